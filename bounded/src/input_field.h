// One conversion of a scanning format: parsing of the part
// after '%' and the rules that follow from its size code. Shared by the
// engines and by GrdClearDestBuf.
#ifndef ORVEX_NXGUARDC_INPUT_FIELD_H
#define ORVEX_NXGUARDC_INPUT_FIELD_H

#include "input_traits.h"

namespace nxguardc {

enum class SizeCode { None, Char, Short, Long, Int64, LongDouble, Int32, Wide };

struct FieldFormat {
    bool suppress = false;
    bool hasWidth = false;
    bool badWidth = false;
    size_t width = 0;
    SizeCode size = SizeCode::None;
    long type = 0;  // the conversion character; 0 when the format ended
};

// A width digit is refused once the width so far exceeds this.
constexpr size_t kWidthGuard = 21474836;

template <typename C>
inline long FmtChar(const C *p)
{
    return InTraits<C>::Value(*p);
}

// Size characters: one entry per leading character; the doubled h and l
// and the I32 / I64 suffixes are looked at in ParseSize.
struct SizeChar {
    char ch;
    SizeCode code;
};
constexpr SizeChar kSizeChars[] = {
    {'h', SizeCode::Short}, {'l', SizeCode::Long},  {'L', SizeCode::LongDouble}, {'j', SizeCode::Int64},
    {'q', SizeCode::Int64}, {'t', SizeCode::Int64}, {'z', SizeCode::Int64},      {'w', SizeCode::Wide},
    {'I', SizeCode::Int64}, {'N', SizeCode::None},  {'F', SizeCode::None},
};

template <typename C>
const C *ParseSize(const C *p, const SizeChar &entry, FieldFormat *field)
{
    const long c = FmtChar(p);
    ++p;
    if (c == 'h' && FmtChar(p) == 'h') {
        field->size = SizeCode::Char;
        return p + 1;
    }
    if (c == 'l' && FmtChar(p) == 'l') {
        field->size = SizeCode::Int64;
        return p + 1;
    }
    if (c == 'I' && FmtChar(p) == '3' && FmtChar(p + 1) == '2') {
        field->size = SizeCode::Int32;
        return p + 2;
    }
    if (c == 'I' && FmtChar(p) == '6' && FmtChar(p + 1) == '4') {
        field->size = SizeCode::Int64;
        return p + 2;
    }
    if (entry.code != SizeCode::None) {
        field->size = entry.code;
    }
    return p;
}

template <typename C>
const SizeChar *FindSizeChar(long c)
{
    for (const SizeChar &e : kSizeChars) {
        if (c == e.ch) {
            return &e;
        }
    }
    return nullptr;
}

// Parses width, '*' and size characters after '%' and stops on the type
// character (left in field->type). Returns the position after the type.
template <typename C>
const C *ParseField(const C *p, FieldFormat *field)
{
    for (;;) {
        const long c = FmtChar(p);
        if (c >= '0' && c <= '9') {
            if (field->width > kWidthGuard) {
                field->badWidth = true;
            }
            field->width = field->width * 10 + static_cast<size_t>(c - '0');
            field->hasWidth = true;
            ++p;
        } else if (c == '*') {
            field->suppress = true;
            ++p;
        } else if (const SizeChar *entry = FindSizeChar<C>(c)) {
            p = ParseSize(p, *entry, field);
        } else {
            field->type = c;
            return c == 0 ? p : p + 1;
        }
        if (field->badWidth) {
            return p;
        }
    }
}

// Whether a c, s or scan-set destination holds wide characters: h makes it
// narrow, l or w wide; otherwise C and S take the engine's other width.
template <typename C>
bool WideDest(const FieldFormat &field)
{
    if (field.size == SizeCode::Short || field.size == SizeCode::Char) {
        return false;
    }
    if (field.size == SizeCode::Long || field.size == SizeCode::Wide) {
        return true;
    }
    const bool other = field.type == 'C' || field.type == 'S';
    return sizeof(C) == 1 ? other : !other;
}

// Largest capacity, in elements, of a character-array destination.
inline size_t DestLimit(bool wide)
{
    return wide ? WMEM_MAX_LEN : MEM_MAX_LEN;
}

}  // namespace nxguardc

#endif
