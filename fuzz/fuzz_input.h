// Helpers shared by the fuzz targets: a reader that takes numbers off the
// front of the fuzzer's input, exactly sized heap copies for ASan to guard,
// and a check that turns a broken rule into a crash the fuzzer reports.
#ifndef ORVEX_FUZZ_INPUT_H
#define ORVEX_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace orvex_fuzz {

#define ORVEX_FUZZ_CHECK(cond)                                                            \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Takes bytes from the front of the input; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t *data, size_t size) : bytes(data), byteCount(size) {}

    bool Empty() const { return byteCount == 0; }
    uint8_t Byte() { return byteCount == 0 ? 0 : (--byteCount, *bytes++); }
    uint32_t U16()
    {
        const uint32_t lo = Byte();
        return lo | static_cast<uint32_t>(Byte()) << 8;
    }
    // The bytes up to the first `stop` byte (or the end), which is consumed.
    std::string Until(uint8_t stop)
    {
        const void *end = byteCount == 0 ? nullptr : std::memchr(bytes, stop, byteCount);
        const size_t n = end == nullptr ? byteCount : static_cast<size_t>(static_cast<const uint8_t *>(end) - bytes);
        std::string out(reinterpret_cast<const char *>(bytes), n);
        const size_t taken = end == nullptr ? n : n + 1;
        bytes += taken;
        byteCount -= taken;
        return out;
    }
    std::string Rest() { return Until(0); }

private:
    const uint8_t *bytes;
    size_t byteCount;
};

// An array of exactly n elements on the heap (at least one, so an empty
// request still gives a pointer): ASan reports any access past it.
template <typename T>
struct HeapArray {
    explicit HeapArray(size_t n) : count(n), data(static_cast<T *>(std::malloc((n == 0 ? 1 : n) * sizeof(T))))
    {
        if (data == nullptr) {
            std::abort();
        }
    }
    ~HeapArray() { std::free(data); }
    HeapArray(const HeapArray &) = delete;
    HeapArray &operator=(const HeapArray &) = delete;
    size_t count;
    T *data;
};

// Widens input bytes to wide characters; the top byte values stand for
// characters beyond 0xFFFF so that the wide paths meet those too.
inline wchar_t Widen(unsigned char c)
{
    return c >= 0xF8 ? static_cast<wchar_t>(0x1F000 + c) : static_cast<wchar_t>(c);
}

inline std::wstring Widen(const std::string &s)
{
    std::wstring out;
    for (unsigned char c : s) {
        out.push_back(Widen(c));
    }
    return out;
}

}  // namespace orvex_fuzz

#endif
