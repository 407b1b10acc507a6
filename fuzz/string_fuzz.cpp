// The bounded string copy, concatenation and tokenising routines, narrow and
// wide, with fuzzed contents, capacities and counts. The destination is an
// exactly sized heap array, and a source that the routine may only read up
// to a bound is left unterminated at exactly that bound, so ASan reports any
// read or write past what the contract allows. Results are checked against
// a model of the documented codes and resets; sources inside the
// destination are checked for a consistent outcome; tokens against the C
// library's re-entrant tokenisers.
#include <cwchar>
#include <vector>

#include "fuzz_input.h"
#include "orvex/util/nxguardc.h"

namespace {

using orvex_fuzz::HeapArray;
using orvex_fuzz::Input;

enum class Op { Copy, CopyN, Cat, CatN, Count };

// The routines of one character width, and the C library's helpers the
// checks compare them with.
template <typename Ch>
struct Routines {
    size_t max;
    errno_t (*copy)(Ch *, size_t, const Ch *);
    errno_t (*copyN)(Ch *, size_t, const Ch *, size_t);
    errno_t (*cat)(Ch *, size_t, const Ch *);
    errno_t (*catN)(Ch *, size_t, const Ch *, size_t);
    Ch *(*tok)(Ch *, const Ch *, Ch **);
    Ch *(*libTok)(Ch *, const Ch *, Ch **);
    size_t (*len)(const Ch *, size_t);
    Ch (*from)(unsigned char);

    errno_t Call(Op op, Ch *d, size_t m, const Ch *s, size_t n) const
    {
        switch (op) {
            case Op::Copy:
                return copy(d, m, s);
            case Op::CopyN:
                return copyN(d, m, s, n);
            case Op::Cat:
                return cat(d, m, s);
            default:
                return catN(d, m, s, n);
        }
    }
};

char Byte(unsigned char c)
{
    return static_cast<char>(c);
}

wchar_t Wide(unsigned char c)
{
    return orvex_fuzz::Widen(c);
}

template <typename Ch>
const Routines<Ch> &R();
template <>
const Routines<char> &R<char>()
{
    static const Routines<char> r{MEM_MAX_LEN, strcpy_s, strncpy_s, strcat_s, strncat_s,
                                  strtok_s,    strtok_r, strnlen,   Byte};
    return r;
}
template <>
const Routines<wchar_t> &R<wchar_t>()
{
    static const Routines<wchar_t> r{WMEM_MAX_LEN, wcscpy_s, wcsncpy_s, wcscat_s, wcsncat_s,
                                     wcstok_s,     wcstok,   wcsnlen,   Wide};
    return r;
}

template <typename Ch>
std::vector<Ch> Chars(const std::string &bytes)
{
    std::vector<Ch> out;
    for (unsigned char c : bytes) {
        out.push_back(R<Ch>().from(c));
    }
    return out;
}

// How many source characters the routine may read when the source has no
// terminator before them.
template <typename Ch>
size_t SourceBound(Op op, const std::vector<Ch> &dest, size_t count)
{
    const size_t destMax = dest.size();
    switch (op) {
        case Op::Copy:
            return destMax;
        case Op::CopyN:
            return count < destMax ? count : destMax;
        case Op::Cat:
            return destMax - R<Ch>().len(dest.data(), destMax);
        default:
            return count;
    }
}

template <typename Ch>
errno_t Reset(std::vector<Ch> &d, errno_t code)
{
    d[0] = Ch(0);
    return code;
}

// Writes n characters of src and a terminator at d[at].
template <typename Ch>
errno_t Put(std::vector<Ch> &d, size_t at, const Ch *src, size_t n)
{
    std::copy(src, src + n, d.begin() + static_cast<long>(at));
    d[at + n] = Ch(0);
    return ERR_OK;
}

// Appending decides overlap on the addresses first: the range it tests runs
// over the characters the result would take, even past the capacity.
template <typename Ch>
errno_t Append(std::vector<Ch> &d, const Ch *dest, const Ch *src, size_t bound)
{
    const size_t destMax = d.size();
    const size_t dl = R<Ch>().len(d.data(), destMax);
    const size_t sl = R<Ch>().len(src, bound);
    const auto at = [](const Ch *p) { return reinterpret_cast<uintptr_t>(p); };
    const uintptr_t da = at(dest);
    const uintptr_t sa = at(src);
    if ((da < sa && sa <= da + (dl + sl) * sizeof(Ch)) || (sa < da && da <= sa + sl * sizeof(Ch))) {
        const bool pastEnd = sa >= da + dl * sizeof(Ch);
        return Reset(d, dl == destMax && pastEnd ? ERR_INVAL_CLEARED : ERR_OVERLAP_CLEARED);
    }
    if (dl + sl >= destMax) {
        return Reset(d, dl == destMax ? ERR_INVAL_CLEARED : ERR_RANGE_CLEARED);
    }
    return Put(d, dl, src, sl);
}

// The documented outcome for a source apart from the destination, whose
// address `dest` only the appending routines look at.
template <typename Ch>
errno_t Model(Op op, std::vector<Ch> &d, const Ch *dest, const Ch *src, size_t count)
{
    const size_t destMax = d.size();
    if (destMax == 0 || destMax > R<Ch>().max) {
        return ERR_RANGE;
    }
    if (src == nullptr) {
        return Reset(d, ERR_INVAL_CLEARED);
    }
    const bool counted = op == Op::CopyN || op == Op::CatN;
    if (counted && count > R<Ch>().max) {
        return Reset(d, ERR_RANGE_CLEARED);
    }
    if (op == Op::Cat || op == Op::CatN) {
        const size_t dl = R<Ch>().len(d.data(), destMax);
        return Append(d, dest, src, op == Op::Cat ? destMax - dl : count);
    }
    if (op == Op::CopyN && count == 0) {
        return Reset(d, ERR_OK);
    }
    const bool byCount = op == Op::CopyN && count < destMax;
    const size_t len = R<Ch>().len(src, byCount ? count : destMax);
    if (len == destMax) {
        return Reset(d, ERR_RANGE_CLEARED);
    }
    return Put(d, 0, src, len);
}

struct Case {
    Op op;
    bool unterminated;
    bool inside;  // the source lies inside the destination
    bool nullSource;
    size_t destMax;
    size_t count;
    std::string dest;
    std::string src;
};

template <typename Ch>
void Separate(const Case &c)
{
    std::vector<Ch> want = Chars<Ch>(c.dest);
    std::vector<Ch> src = Chars<Ch>(c.src);
    const size_t bound = want.empty() ? 0 : SourceBound(c.op, want, c.count);
    if (!c.unterminated || src.size() < bound) {
        src.push_back(Ch(0));
    } else {
        src.resize(bound);
    }
    HeapArray<Ch> d(c.destMax);
    std::copy(want.begin(), want.end(), d.data);
    HeapArray<Ch> s(src.size());
    std::copy(src.begin(), src.end(), s.data);
    const Ch *from = c.nullSource ? nullptr : s.data;
    const errno_t rc = R<Ch>().Call(c.op, d.data, c.destMax, from, c.count);
    ORVEX_FUZZ_CHECK(rc == Model(c.op, want, d.data, from, c.count));
    ORVEX_FUZZ_CHECK(std::equal(want.begin(), want.end(), d.data));
}

// With the source inside the destination only the shape of the outcome is
// fixed: a refusal resets, a success leaves a terminated string.
template <typename Ch>
void Inside(const Case &c)
{
    std::vector<Ch> init = Chars<Ch>(c.dest);
    init.back() = Ch(0);
    HeapArray<Ch> d(c.destMax);
    std::copy(init.begin(), init.end(), d.data);
    const Ch *src = d.data + c.count % c.destMax;
    const errno_t rc = R<Ch>().Call(c.op, d.data, c.destMax, src, c.count);
    if (rc == ERR_OK) {
        ORVEX_FUZZ_CHECK(R<Ch>().len(d.data, c.destMax) < c.destMax);
    } else {
        ORVEX_FUZZ_CHECK(rc == ERR_RANGE_CLEARED || rc == ERR_INVAL_CLEARED || rc == ERR_OVERLAP_CLEARED);
        ORVEX_FUZZ_CHECK(d.data[0] == Ch(0));
    }
}

// strtok_s and wcstok_s give the tokens of the C library's re-entrant
// tokenisers, and leave the context at the string's terminator.
template <typename Ch>
void Tokens(const std::string &text, const std::string &delimBytes)
{
    std::vector<Ch> str = Chars<Ch>(text);
    str.push_back(Ch(0));
    std::vector<Ch> delims = Chars<Ch>(delimBytes);
    delims.push_back(Ch(0));
    HeapArray<Ch> buf(str.size());
    std::copy(str.begin(), str.end(), buf.data);
    HeapArray<Ch> dl(delims.size());
    std::copy(delims.begin(), delims.end(), dl.data);
    const size_t length = R<Ch>().len(buf.data, str.size());
    Ch *ctx = nullptr;
    Ch *libCtx = nullptr;
    for (size_t i = 0; i <= str.size(); ++i) {
        Ch *tok = R<Ch>().tok(i == 0 ? buf.data : nullptr, dl.data, &ctx);
        Ch *want = R<Ch>().libTok(i == 0 ? str.data() : nullptr, delims.data(), &libCtx);
        ORVEX_FUZZ_CHECK((tok == nullptr) == (want == nullptr));
        if (tok == nullptr) {
            ORVEX_FUZZ_CHECK(ctx == buf.data + length);
            ORVEX_FUZZ_CHECK(R<Ch>().tok(nullptr, dl.data, &ctx) == nullptr);
            return;
        }
        const size_t n = R<Ch>().len(want, str.size());
        ORVEX_FUZZ_CHECK(tok - buf.data == want - str.data());
        ORVEX_FUZZ_CHECK(R<Ch>().len(tok, n + 1) == n && std::equal(want, want + n, tok));
    }
    ORVEX_FUZZ_CHECK(!"the tokeniser never ended");
}

template <typename Ch>
void Run(const Case &c)
{
    if (c.inside && c.destMax != 0) {
        Inside<Ch>(c);
    } else {
        Separate<Ch>(c);
    }
}

size_t Count(Input &in)
{
    const uint8_t pick = in.Byte();
    return pick == 0xFF ? size_t{MEM_MAX_LEN} + 1 : pick == 0xFE ? size_t{WMEM_MAX_LEN} + 1 : pick % 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const uint8_t mode = in.Byte();
    const bool wide = (mode & 0x80) != 0;
    const int op = mode % (static_cast<int>(Op::Count) + 1);
    if (op == static_cast<int>(Op::Count)) {
        const std::string text = in.Until(0);
        const std::string delims = in.Rest();
        wide ? Tokens<wchar_t>(text, delims) : Tokens<char>(text, delims);
        return 0;
    }
    const uint8_t flags = in.Byte();
    Case c{
        static_cast<Op>(op), (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, in.Byte() % 48u, Count(in), {}, {}};
    for (size_t i = 0; i < c.destMax; ++i) {
        c.dest.push_back(static_cast<char>(in.Byte()));
    }
    c.src = in.Rest();
    wide ? Run<wchar_t>(c) : Run<char>(c);
    return 0;
}
