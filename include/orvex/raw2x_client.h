#include "orvex/host/raw2x_client.h"
