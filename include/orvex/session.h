#include "orvex/host/session.h"
