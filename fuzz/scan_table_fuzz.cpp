// sscanf_s and swscanf_s with fuzzed input text against a table of formats:
// every integer size code, counts, strings, characters and scan sets with
// widths and capacities, floats. Input: a format pick (its low bit chooses
// the wide scanner), eight destination capacities (the top bit of the first
// chooses the UTF-8 locale), then the text.
#include "scan_args.h"

namespace {

const char *const kFormats[] = {
    // Integers of every size code, signed and unsigned, every base.
    "%hhd", "%hd", "%d", "%ld", "%lld", "%jd", "%zd", "%td", "%qd", "%Ld", "%I64d", "%I32d", "%Id", "%Nd", "%Fd",
    "%I64u %I32x %Io", "%Ni %Fu", "%hhu %hu %u %lu %llu", "%hhi%hi%i%li", "%o %ho %lo", "%x %hhX %lx %llX", "%p %p",
    "%3d%2u%1x", "%i,%i;%i", "%5lld-%5llu", "%d%%%d",
    // Counts after every kind of field.
    "%hhn%hn%n%ln%lln", "%d%n%s%n", "%*s%n%c%n", "%f%n",
    // Strings and characters, narrow and wide, with widths.
    "%s", "%5s", "%ls", "%hs", "%S", "%hS", "%lS", "%ws", "%s %s %s", "%2s%3s%4s", "%c", "%4c", "%lc", "%C", "%hC",
    "%3lc%3hc", "%c%c%c%c",
    // Scan sets: ranges, negation, a leading ']', reversed and open ranges.
    "%[a-z]", "%[^,],%[^,]", "%[]a-]", "%[z-a]", "%[^]x-]", "%[-a]", "%3[0-9a-fA-F]", "%l[a-z]", "%h[^ ]", "%[^\n]%n",
    "%[", "%[^", "%5[]", "%[a-]%[^-]",
    // Suppression and literals between fields.
    "%*d %s", "%*s %c", "%*[a-z]%d", "%d,%s;%c", " %d %s ", "x%dy%sz",
    // Floats.
    "%f", "%lf", "%e %g", "%Lf", "%5f", "%E%le%Lg", "%f%s", "%3f%3lf"};
constexpr size_t kFormatCount = sizeof(kFormats) / sizeof(kFormats[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    orvex_fuzz::Input in(data, size);
    const uint8_t pick = in.Byte();
    uint8_t caps[orvex_fuzz::kCapacities];
    const uint8_t first = in.Byte();
    const bool utf8 = (first & 0x80) != 0;
    caps[0] = first;
    for (size_t k = 1; k < orvex_fuzz::kCapacities; ++k) {
        caps[k] = in.Byte();
    }
    for (uint8_t &c : caps) {
        c = static_cast<uint8_t>(c % 40);
    }
    orvex_fuzz::ScanAndCheck((pick & 1) != 0, utf8, kFormats[(pick >> 1) % kFormatCount], caps, in.Rest());
    return 0;
}
