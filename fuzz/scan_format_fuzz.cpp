// sscanf_s and swscanf_s with a fuzzed format and input text. Input: a mode
// byte (bit 0: wide, bit 1: UTF-8 locale), eight destination capacities, the
// format up to a zero byte, then the text.
#include "scan_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    orvex_fuzz::Input in(data, size);
    const uint8_t mode = in.Byte();
    uint8_t caps[orvex_fuzz::kCapacities];
    for (uint8_t &c : caps) {
        c = in.Byte();
    }
    const std::string format = in.Until(0);
    orvex_fuzz::ScanAndCheck((mode & 1) != 0, (mode & 2) != 0, format, caps, in.Rest());
    return 0;
}
