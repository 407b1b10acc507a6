/*
 * Prepares names for the trace: one function cuts a name to a fixed buffer, the other quotes and
 * escapes it for JSON. Both work on raw UTF-8 bytes, but only the quoting checks that they are
 * well formed.
 */
#include "json_text.h"

#include <cstdio>
#include <cstring>

namespace hitrace_standin {

namespace {

// Bytes of the UTF-8 character starting at `s` (at most `left`), or 0 when
// no well-formed character starts there.
size_t Utf8Length(const unsigned char *s, size_t left)
{
    size_t n = 0;
    if (s[0] < 0x80) {
        return 1;
    } else if ((s[0] & 0xE0) == 0xC0 && s[0] >= 0xC2) {
        // Lead bytes 0xC0 and 0xC1 are shut out because they could only spell values below 0x80,
        // which have a one-byte form.
        n = 2;
    } else if ((s[0] & 0xF0) == 0xE0) {
        n = 3;
    } else if ((s[0] & 0xF8) == 0xF0 && s[0] <= 0xF4) {
        n = 4;
    } else {
        return 0;
    }
    if (n > left) {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong three- and four-byte forms, surrogates, past U+10FFFF.
    if ((n == 3 && s[0] == 0xE0 && s[1] < 0xA0) || (n == 3 && s[0] == 0xED && s[1] >= 0xA0) ||
        (n == 4 && s[0] == 0xF0 && s[1] < 0x90) || (n == 4 && s[0] == 0xF4 && s[1] >= 0x90)) {
        return 0;
    }
    return n;
}

}  // namespace

void AppendJsonString(std::string *out, const char *text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t left = std::strlen(text);
    out->push_back('"');
    while (left > 0) {
        const unsigned char c = *s;
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out->append(escaped);
        } else if (c >= 0x80) {
            const size_t n = Utf8Length(s, left);
            if (n == 0) {
                out->push_back('?');
            } else {
                out->append(reinterpret_cast<const char *>(s), n);
                // The shared step at the end of the loop counts the character's last byte.
                s += n - 1;
                left -= n - 1;
            }
        } else {
            out->push_back(static_cast<char>(c));
        }
        ++s;
        --left;
    }
    out->push_back('"');
}

void CopyName(char *to, size_t room, const char *text)
{
    size_t n = std::strlen(text);
    if (n >= room) {
        n = room - 1;
        // Back to the start of the character that would be cut.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            // With room 4, "ab" followed by C3 A9 starts at n = 3, on the continuation byte A9,
            // and steps back to 2, so only "ab" is copied.
            --n;
        }
    }
    std::memcpy(to, text, n);
    to[n] = '\0';
}

}  // namespace hitrace_standin
