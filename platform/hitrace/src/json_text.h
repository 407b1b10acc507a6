// Text of the trace's JSON: names as JSON strings, cut to a fixed room.
#ifndef ORVEX_STANDIN_HITRACE_JSON_TEXT_H
#define ORVEX_STANDIN_HITRACE_JSON_TEXT_H

#include <cstddef>
#include <string>

namespace hitrace_standin {

// Appends `text` as a JSON string, quotes included; bytes that are not
// UTF-8 become '?'.
void AppendJsonString(std::string *out, const char *text);

// Copies at most `room` - 1 bytes of `text` into `to`, ending on a whole
// UTF-8 character, and terminates it.
void CopyName(char *to, size_t room, const char *text);

}  // namespace hitrace_standin

#endif
