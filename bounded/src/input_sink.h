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
    // character come from `in`). Always inlined: a sink whose member is
    // called out of line needs a stack address, and its caller a canary
    // checked for every field.
    __attribute__((always_inline)) PutResult Put(long c, Reader<C> &in)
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

    // Narrow input into a wide destination: one multibyte character.
    PutResult PutDecoded(long c, Reader<C> &in) { return used == room ? PutResult::Full : Store(Decode(c, in)); }

    // Wide input into a narrow destination: the character's multibyte form.
    PutResult PutEncoded(long c)
    {
        const size_t n = Encode(c, static_cast<char *>(destination) + used, room - used);
        if (n == kNoRoom) {
            return PutResult::Full;
        }
        used += n;
        return PutResult::Stored;
    }

    // The two conversions below need a buffer, so they are kept out of line
    // and static: the sink itself, used for every character, then never
    // needs a stack address, and only these carry a stack canary.

    // The value of the multibyte character that starts with c, reading up
    // to the longest sequence; "?" for what does not decode.
    __attribute__((noinline)) static long Decode(long c, Reader<C> &in)
    {
        char bytes[MB_LEN_MAX];
        size_t len = 0;
        bytes[len++] = static_cast<char>(c);
        for (;;) {
            wchar_t wc = 0;
            std::mbstate_t state{};
            const size_t r = std::mbrtowc(&wc, bytes, len, &state);
            if (r != static_cast<size_t>(-1) && r != static_cast<size_t>(-2)) {
                return static_cast<long>(static_cast<uint32_t>(wc));
            }
            const long next = r == static_cast<size_t>(-2) && len < MB_CUR_MAX ? in.Get() : kEnd;
            if (next == kEnd) {
                // The byte that broke a sequence may start the next one.
                if (r == static_cast<size_t>(-1) && len > 1) {
                    in.Unget(static_cast<unsigned char>(bytes[len - 1]));
                }
                return '?';
            }
            bytes[len++] = static_cast<char>(next);
        }
    }

    static constexpr size_t kNoRoom = static_cast<size_t>(-1);

    // Stores the multibyte form of c at `to` if it fits in `space` bytes.
    // Returns the bytes stored (none for a character that does not convert:
    // it is skipped), or kNoRoom.
    __attribute__((noinline)) static size_t Encode(long c, char *to, size_t space)
    {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
        if (n == static_cast<size_t>(-1)) {
            return 0;
        }
        if (space < n) {
            return kNoRoom;
        }
        for (size_t i = 0; i < n; ++i) {
            to[i] = bytes[i];
        }
        return n;
    }

    void *destination;
    bool wideDest;
    size_t room;
    size_t used = 0;
};

}  // namespace nxguardc

#endif
