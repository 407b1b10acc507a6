// sscanf_s and swscanf_s with a fuzzed format and input text. Input: a mode
// byte (bit 0: wide), eight destination capacities, the format up to a zero
// byte, then the text.
#include "scan_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    orvex_fuzz::Input in(data, size);
    const bool wide = (in.Byte() & 1) != 0;
    uint8_t caps[orvex_fuzz::kCapacities];
    for (uint8_t &c : caps) {
        c = in.Byte();
    }
    const std::string format = in.Until(0);
    orvex_fuzz::ScanAndCheck(wide, format, caps, in.Rest());
    return 0;
}
