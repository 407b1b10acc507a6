/*
 * Returns a fixed version text and optionally stores the version number.
 */
#include "orvex/util/nxguardc.h"

const char *GetNxGuardCVersion(unsigned short *verNumber)
{
    if (verNumber != NULL) {
        *verNumber = NXGUARDC_VERSION;
    }
    return "NxGuardC V5.11 bounds-checked routines";
}
