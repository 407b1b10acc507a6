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
    explicit Reader(GrdInputSource *source) : src_(source) {}
    ~Reader() { Finish(); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The next character's value, or kEnd.
    long Get()
    {
        const long c = ReadOne();
        if (c == kEnd) {
            hitEnd_ = true;
        } else {
            ++taken_;
        }
        return c;
    }

    // Returns the character last read; an end or width mark is ignored.
    void Unget(long c)
    {
        if (c < 0) {
            return;
        }
        --taken_;
        if ((src_->flags & GRD_INPUT_STDIN) != 0) {
            InTraits<C>::StreamUnget(c, src_->file);
            return;
        }
        src_->cur = Cur() - 1;
        ++src_->count;
        if ((src_->flags & GRD_INPUT_FILE) != 0) {
            --src_->consumed;
        }
    }

    // Characters consumed in this call.
    size_t Taken() const { return taken_; }
    // True once a read found the end of input.
    bool HitEnd() const { return hitEnd_; }

private:
    const C *Cur() const { return static_cast<const C *>(src_->cur); }

    long ReadOne()
    {
        if ((src_->flags & GRD_INPUT_STDIN) == 0) {
            if (src_->count != 0 || Refill()) {
                return TakeHeld();
            }
            if ((src_->flags & GRD_INPUT_STDIN) == 0) {
                return kEnd;
            }
        }
        return InTraits<C>::StreamGet(src_->file);
    }

    long TakeHeld()
    {
        const C *p = Cur();
        src_->cur = p + 1;
        --src_->count;
        if ((src_->flags & GRD_INPUT_FILE) != 0) {
            ++src_->consumed;
        }
        return InTraits<C>::Value(*p);
    }

    // Fills the file buffer; false at the end of a string or file. The
    // first read records the position; a stream that cannot tell it (or a
    // buffer that cannot be had) is read one character at a time instead.
    bool Refill()
    {
        if ((src_->flags & GRD_INPUT_FILE) == 0) {
            return false;
        }
        if (src_->buffer == nullptr && !Start()) {
            return false;
        }
        C *units = reinterpret_cast<C *>(src_->buffer);
        const size_t n = std::fread(units, sizeof(C), GRD_INPUT_REFILL_BYTES / sizeof(C), src_->file);
        if (n == 0) {
            return false;
        }
        size_t skip = 0;
        if ((src_->flags & GRD_INPUT_BUFFERED) == 0 && src_->startOffset == 0) {
            skip = InTraits<C>::MarkLength(units, n);
        }
        src_->flags |= GRD_INPUT_BUFFERED;
        src_->cur = units + skip;
        src_->count = n - skip;
        src_->consumed += skip;
        return src_->count != 0 || Refill();
    }

    bool Start()
    {
        src_->startOffset = std::ftell(src_->file);
        if (src_->startOffset >= 0) {
            src_->buffer = new (std::nothrow) char[InTraits<C>::kBufferBytes];
        }
        if (src_->buffer == nullptr) {
            src_->flags = GRD_INPUT_STDIN;
            src_->count = 0;
            return false;
        }
        src_->consumed = 0;
        return true;
    }

    // Puts the stream just after the last character consumed, unless the
    // whole file was read, and releases the buffer.
    void Finish()
    {
        if (src_->buffer == nullptr) {
            return;
        }
        if (src_->count != 0 || !std::feof(src_->file)) {
            std::fseek(src_->file, src_->startOffset, SEEK_SET);
            std::fseek(src_->file, static_cast<long>(src_->consumed * sizeof(C)), SEEK_CUR);
        }
        delete[] src_->buffer;
        src_->buffer = nullptr;
        src_->count = 0;
        src_->cur = nullptr;
    }

    GrdInputSource *src_;
    size_t taken_ = 0;
    bool hitEnd_ = false;
};

}  // namespace nxguardc

#endif
