#include "orvex/host/frame_records.h"
