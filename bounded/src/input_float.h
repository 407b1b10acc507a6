// The text of a floating-point field: collected in a frame buffer that
// moves to a growing heap buffer when full, converted with the C library,
// and zeroed before release.
#ifndef ORVEX_NXGUARDC_INPUT_FLOAT_H
#define ORVEX_NXGUARDC_INPUT_FLOAT_H

#include <cstdlib>
#include <cwchar>
#include <new>

#include "input_field.h"

namespace nxguardc {

constexpr size_t kFloatFrameChars = 350;
constexpr size_t kFloatGrowthStop = 214748360;

template <typename C>
class FloatText {
public:
    FloatText() = default;
    ~FloatText()
    {
        memset_s(frame, sizeof frame, 0, sizeof frame);
        Release(heapChars, capacity);
    }
    FloatText(const FloatText &) = delete;
    FloatText &operator=(const FloatText &) = delete;

    void Clear() { len = 0; }
    // False when the text cannot grow any further.
    bool Push(long c)
    {
        if (len + 1 >= capacity && !Grow()) {
            return false;
        }
        Data()[len++] = static_cast<C>(c);
        return true;
    }
    const C *Terminated()
    {
        Data()[len] = C(0);
        return Data();
    }

private:
    C *Data() { return heapChars != nullptr ? heapChars : frame; }

    bool Grow()
    {
        if (capacity * 2 >= kFloatGrowthStop) {
            return false;
        }
        const size_t cap = capacity * 2 + 1;
        C *grown = new (std::nothrow) C[cap];
        if (grown == nullptr) {
            return false;
        }
        memcpy_s(grown, cap * sizeof(C), Data(), len * sizeof(C));
        Release(heapChars, capacity);
        heapChars = grown;
        capacity = cap;
        return true;
    }

    static void Release(C *heap, size_t cap)
    {
        if (heap != nullptr) {
            memset_s(heap, cap * sizeof(C), 0, cap * sizeof(C));
            delete[] heap;
        }
    }

    C frame[kFloatFrameChars];  // written before read; zeroed on release
    C *heapChars = nullptr;
    size_t capacity = kFloatFrameChars;
    size_t len = 0;
};

inline float ToFloat(const char *s)
{
    return std::strtof(s, nullptr);
}
inline double ToDouble(const char *s)
{
    return std::strtod(s, nullptr);
}
inline float ToFloat(const wchar_t *s)
{
    return std::wcstof(s, nullptr);
}
inline double ToDouble(const wchar_t *s)
{
    return std::wcstod(s, nullptr);
}

// Stores the text's value in the destination's type: float by default,
// double with l, ll, L, j, q, t or z. L means a double here too: callers
// pass a double for it, and a long double store would run past it.
template <typename C>
void StoreFloat(void *dest, SizeCode size, const C *text)
{
    switch (size) {
        case SizeCode::Long:
        case SizeCode::Int64:
        case SizeCode::LongDouble:
            *static_cast<double *>(dest) = ToDouble(text);
            break;
        default:
            *static_cast<float *>(dest) = ToFloat(text);
            break;
    }
}

}  // namespace nxguardc

#endif
