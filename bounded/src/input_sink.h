// The destination of a c, s or scan-set field: a character array of a
// given capacity, narrow or wide, that refuses the character that would
// not fit. Characters of the other width are converted on the way in.
#ifndef ORVEX_NXGUARDC_INPUT_SINK_H
#define ORVEX_NXGUARDC_INPUT_SINK_H

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "input_reader.h"

namespace nxguardc {

enum class PutResult { Stored, Full };

template <typename C>
class Sink {
public:
    // dest null: a suppressed field; nothing is stored.
    Sink(void *dest, bool wide, size_t capacity, bool terminate) :
        destination(dest), wideDest(wide), room(terminate ? capacity - 1 : capacity)
    {}

    // Takes the character c just read (further bytes of a multibyte
    // character come from `in`).
    PutResult Put(long c, Reader<C> &in)
    {
        if (destination == nullptr) {
            return PutResult::Stored;
        }
        PutResult r;
        if (wideDest == (sizeof(C) != 1)) {
            r = Store(c);
        } else {
            r = sizeof(C) == 1 ? PutDecoded(c, in) : PutEncoded(c);
        }
        if (r == PutResult::Full) {
            in.Unget(c);
        }
        return r;
    }

    void Terminate()
    {
        if (destination != nullptr) {
            Write(used, 0);
        }
    }
    // A full destination, or an unfinished scan set, leaves it empty.
    void Empty()
    {
        if (destination != nullptr) {
            Write(0, 0);
        }
    }

private:
    PutResult Store(long v)
    {
        if (used == room) {
            return PutResult::Full;
        }
        Write(used++, v);
        return PutResult::Stored;
    }

    void Write(size_t i, long v)
    {
        if (wideDest) {
            static_cast<wchar_t *>(destination)[i] = static_cast<wchar_t>(v);
        } else {
            static_cast<char *>(destination)[i] = static_cast<char>(v);
        }
    }

    // Narrow input into a wide destination: one multibyte character,
    // reading up to the longest sequence; "?" for what does not decode.
    PutResult PutDecoded(long c, Reader<C> &in)
    {
        if (used == room) {
            return PutResult::Full;
        }
        char bytes[MB_LEN_MAX];
        size_t len = 0;
        bytes[len++] = static_cast<char>(c);
        for (;;) {
            wchar_t wc = 0;
            std::mbstate_t state{};
            const size_t r = std::mbrtowc(&wc, bytes, len, &state);
            if (r != static_cast<size_t>(-1) && r != static_cast<size_t>(-2)) {
                return Store(static_cast<long>(static_cast<uint32_t>(wc)));
            }
            const long next = r == static_cast<size_t>(-2) && len < MB_CUR_MAX ? in.Get() : kEnd;
            if (next == kEnd) {
                // The byte that broke a sequence may start the next one.
                if (r == static_cast<size_t>(-1) && len > 1) {
                    in.Unget(static_cast<unsigned char>(bytes[len - 1]));
                }
                return Store('?');
            }
            bytes[len++] = static_cast<char>(next);
        }
    }

    // Wide input into a narrow destination: the character's multibyte
    // form; one that does not convert is skipped.
    PutResult PutEncoded(long c)
    {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
        if (n == static_cast<size_t>(-1)) {
            return PutResult::Stored;
        }
        if (room - used < n) {
            return PutResult::Full;
        }
        for (size_t i = 0; i < n; ++i) {
            Write(used++, static_cast<unsigned char>(bytes[i]));
        }
        return PutResult::Stored;
    }

    void *destination;
    bool wideDest;
    size_t room;
    size_t used = 0;
};

}  // namespace nxguardc

#endif
