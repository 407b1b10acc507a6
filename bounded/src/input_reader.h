// Reads characters for an input engine from its source record: a string,
// a file through the engine's buffer, or a stream one character at a time.
#ifndef ORVEX_NXGUARDC_INPUT_READER_H
#define ORVEX_NXGUARDC_INPUT_READER_H

#include <new>

#include "input_traits.h"

namespace nxguardc {

template <typename C>
class Reader {
public:
    explicit Reader(GrdInputSource *source) : src(source) {}
    ~Reader() { Finish(); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The next character's value, or kEnd.
    long Get()
    {
        const long c = ReadOne();
        if (c == kEnd) {
            hitEnd = true;
        } else {
            ++taken;
        }
        return c;
    }

    // Returns the character last read; an end or width mark is ignored.
    void Unget(long c)
    {
        if (c < 0) {
            return;
        }
        --taken;
        if ((src->flags & GRD_INPUT_STDIN) != 0) {
            InTraits<C>::StreamUnget(c, src->file);
            return;
        }
        src->cur = Cur() - 1;
        ++src->count;
        if ((src->flags & GRD_INPUT_FILE) != 0) {
            --src->consumed;
        }
    }

    // Characters consumed in this call.
    size_t Taken() const { return taken; }
    // True once a read found the end of input.
    bool HitEnd() const { return hitEnd; }

private:
    const C *Cur() const { return static_cast<const C *>(src->cur); }

    long ReadOne()
    {
        if ((src->flags & GRD_INPUT_STDIN) == 0) {
            if (src->count != 0 || Refill()) {
                return TakeHeld();
            }
            if ((src->flags & GRD_INPUT_STDIN) == 0) {
                return kEnd;
            }
        }
        return InTraits<C>::StreamGet(src->file);
    }

    long TakeHeld()
    {
        const C *p = Cur();
        src->cur = p + 1;
        --src->count;
        if ((src->flags & GRD_INPUT_FILE) != 0) {
            ++src->consumed;
        }
        return InTraits<C>::Value(*p);
    }

    // Fills the file buffer; false at the end of a string or file. The
    // first read records the position; a stream that cannot tell it (or a
    // buffer that cannot be had) is read one character at a time instead.
    bool Refill()
    {
        if ((src->flags & GRD_INPUT_FILE) == 0) {
            return false;
        }
        if (src->buffer == nullptr && !Start()) {
            return false;
        }
        C *units = reinterpret_cast<C *>(src->buffer);
        const size_t n = std::fread(units, sizeof(C), GRD_INPUT_REFILL_BYTES / sizeof(C), src->file);
        if (n == 0) {
            return false;
        }
        size_t skip = 0;
        if ((src->flags & GRD_INPUT_BUFFERED) == 0 && src->startOffset == 0) {
            skip = InTraits<C>::MarkLength(units, n);
        }
        src->flags |= GRD_INPUT_BUFFERED;
        src->cur = units + skip;
        src->count = n - skip;
        src->consumed += skip;
        return src->count != 0 || Refill();
    }

    bool Start()
    {
        src->startOffset = std::ftell(src->file);
        if (src->startOffset >= 0) {
            src->buffer = new (std::nothrow) char[InTraits<C>::kBufferBytes];
        }
        if (src->buffer == nullptr) {
            src->flags = GRD_INPUT_STDIN;
            src->count = 0;
            return false;
        }
        src->consumed = 0;
        return true;
    }

    // Puts the stream just after the last character consumed, unless the
    // whole file was read, and releases the buffer.
    void Finish()
    {
        if (src->buffer == nullptr) {
            return;
        }
        if (src->count != 0 || !std::feof(src->file)) {
            std::fseek(src->file, src->startOffset, SEEK_SET);
            std::fseek(src->file, static_cast<long>(src->consumed * sizeof(C)), SEEK_CUR);
        }
        delete[] src->buffer;
        src->buffer = nullptr;
        src->count = 0;
        src->cur = nullptr;
    }

    GrdInputSource *src;
    size_t taken = 0;
    bool hitEnd = false;
};

}  // namespace nxguardc

#endif
