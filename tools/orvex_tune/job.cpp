/*
 * Parses job text into Job records, one kernel launch per logical line. ParseJobText strips
 * comments, joins continued lines and hands the result to ParseJob, which splits it into words for
 * ParseGlobal and ParseArg; ParseArg then picks ParseBuffer or ParseScalar by the kind before the
 * colon. A failing step returns false with the reason in *error, except ParseScalar, whose caller
 * words it. ParseJob and ParseJobText fill a local value first, so the caller's output changes
 * only when the whole parse succeeds.
 */
#include "job.h"

#include <cstring>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "numbers.h"

namespace orvex_tune {

namespace {

using orvex_tools::ParseReal;
using orvex_tools::ParseSigned;
using orvex_tools::ParseUnsigned;

std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    // Reading with >> skips runs of white space, so the extra blanks that joined lines contain do
    // not matter.
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Keeps empty parts, so that a stray separator stays visible to the caller: "64x" gives "64" and
// "". A text without the separator comes back as the only part.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Kernel names are OpenCL C identifiers, which also keeps the tuned file's
// separators (comma, white space, line feed) out of them.
bool IsIdentifier(const std::string &name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    // Compares with ASCII ranges, as isalpha would depend on the locale. "_tap9" passes, while
    // "9tap" was refused above.
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "1920x1080" gives {1920, 1080}. After a failure *global may hold some of the sizes, which
// ParseJob drops along with its local Job.
bool ParseGlobal(const std::string &word, std::vector<size_t> *global, std::string *error)
{
    const std::vector<std::string> parts = Split(word, 'x');
    if (parts.size() > 3) {
        *error = "global size '" + word + "' has more than three dimensions";
        return false;
    }
    global->clear();
    for (const std::string &part : parts) {
        uint64_t v = 0;
        if (!ParseUnsigned(part, std::numeric_limits<uint32_t>::max(), &v)) {
            *error = "global size '" + word + "' is not one to three sizes joined by 'x'";
            return false;
        }
        if (v == 0) {
            *error = "global size '" + word + "' has a dimension of 0";
            return false;
        }
        global->push_back(static_cast<size_t>(v));
    }
    return true;
}

struct ScalarKind {
    const char *name;
    ArgKind kind;
    int bytes;
    bool isReal;
    bool isSigned;
};

constexpr ScalarKind kScalarKinds[] = {
    {"i16", ArgKind::kI16, 2, false, true}, {"u16", ArgKind::kU16, 2, false, false},
    {"i32", ArgKind::kI32, 4, false, true}, {"u32", ArgKind::kU32, 4, false, false},
    {"i64", ArgKind::kI64, 8, false, true}, {"u64", ArgKind::kU64, 8, false, false},
    {"f32", ArgKind::kF32, 4, true, true},  {"f64", ArgKind::kF64, 8, true, true},
};

bool ParseScalar(const ScalarKind &k, const std::string &text, JobArg *arg)
{
    arg->kind = k.kind;
    const int bits = k.bytes * 8;
    if (k.isReal) {
        double v = 0;
        if (!ParseReal(text, &v)) {
            return false;
        }
        if (k.bytes == 4) {
            // Checked while still a double, since converting a value beyond float's range is
            // undefined.
            if (v > std::numeric_limits<float>::max() || v < -std::numeric_limits<float>::max()) {
                return false;
            }
            const float f = static_cast<float>(v);
            std::memcpy(arg->value, &f, sizeof f);
        } else {
            std::memcpy(arg->value, &v, sizeof v);
        }
        return true;
    }
    if (k.isSigned) {
        // For 16 bits max is 32767 and the lower bound -32768. The 64-bit case stands apart
        // because 1 << 63 does not fit int64_t.
        const int64_t max = bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (bits - 1)) - 1;
        int64_t v = 0;
        if (!ParseSigned(text, -max - 1, max, &v)) {
            return false;
        }
        // Little-endian hosts: the low bytes come first.
        std::memcpy(arg->value, &v, static_cast<size_t>(k.bytes));
        return true;
    }
    // Shifting a 64-bit value by 64 is undefined, hence the separate case; 16 bits give 65535.
    const uint64_t max = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
    uint64_t v = 0;
    if (!ParseUnsigned(text, max, &v)) {
        return false;
    }
    std::memcpy(arg->value, &v, static_cast<size_t>(k.bytes));
    return true;
}

bool ParseBuffer(const std::vector<std::string> &parts, JobArg *arg, std::string *error)
{
    arg->kind = ArgKind::kBuffer;
    uint64_t bytes = 0;
    // The runtime's argument record carries a buffer size as a signed
    // 32-bit number.
    if (parts.size() < 2 || parts.size() > 3 ||
        !ParseUnsigned(parts[1], static_cast<uint64_t>(std::numeric_limits<int32_t>::max()), &bytes) || bytes == 0) {
        *error = "a buffer is buf:BYTES[:FILL] with 1 to 2147483647 bytes";
        return false;
    }
    // The cast loses nothing, as the limit above is below 2^32. Without a third part, arg->fill is
    // left as the caller passed it.
    arg->bytes = static_cast<uint32_t>(bytes);
    if (parts.size() == 3) {
        if (parts[2] == "zero") {
            arg->fill = Fill::kZero;
        } else if (parts[2] == "rand") {
            arg->fill = Fill::kRandom;
        } else if (parts[2] == "rand10") {
            arg->fill = Fill::kRandom10;
        } else {
            *error = "unknown buffer fill '" + parts[2] + "' (zero, rand or rand10)";
            return false;
        }
    }
    return true;
}

bool ParseArg(const std::string &word, JobArg *arg, std::string *error)
{
    const std::vector<std::string> parts = Split(word, ':');
    if (parts.size() < 2) {
        *error = "argument '" + word + "' is not KIND:VALUE";
        return false;
    }
    if (parts[0] == "buf") {
        if (!ParseBuffer(parts, arg, error)) {
            *error = "argument '" + word + "': " + *error;
            return false;
        }
        return true;
    }
    for (const ScalarKind &k : kScalarKinds) {
        if (parts[0] == k.name) {
            // A scalar takes exactly one value, so "i32:5:6" fails here even though its first two
            // parts are well formed.
            if (parts.size() != 2 || !ParseScalar(k, parts[1], arg)) {
                *error = "argument '" + word + "': not a " + k.name + " value";
                return false;
            }
            return true;
        }
    }
    *error = "argument '" + word + "': unknown kind '" + parts[0] + "' (buf, i16, u16, i32, u32, i64, u64, f32, f64)";
    return false;
}

}  // namespace

bool ParseJob(const std::string &line, Job *job, std::string *error)
{
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2) {
        *error = "a job is NAME GLOBAL ARG... (got '" + line + "')";
        return false;
    }
    if (!IsIdentifier(words[0])) {
        *error = "kernel name '" + words[0] + "' is not an identifier";
        return false;
    }
    Job parsed;
    parsed.name = words[0];
    if (!ParseGlobal(words[1], &parsed.global, error)) {
        return false;
    }
    // The runtime's launch takes an argument list and refuses an empty one.
    if (words.size() == 2) {
        *error = "kernel '" + parsed.name + "' has no arguments; the runtime launches only kernels that take arguments";
        return false;
    }
    for (size_t i = 2; i < words.size(); ++i) {
        JobArg arg;
        if (!ParseArg(words[i], &arg, error)) {
            return false;
        }
        parsed.args.push_back(arg);
    }
    *job = std::move(parsed);
    return true;
}

bool ParseJobText(const std::string &text, const std::string &origin, std::vector<Job> *jobs, std::string *error)
{
    std::vector<Job> parsed;
    std::unordered_set<std::string> names;
    std::istringstream in(text);
    std::string line;
    std::string pending;
    int lineNumber = 0;
    int firstLine = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        // The carriage return of a CRLF line end would hide the backslash, as the search below
        // passes over spaces and tabs only.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (pending.empty()) {
            firstLine = lineNumber;
        }
        const size_t last = line.find_last_not_of(" \t");
        const bool continued = last != std::string::npos && line[last] == '\\';
        if (continued) {
            line.erase(last);
        }
        // The added space keeps the last word of one line apart from the first of the next, so a
        // single word cannot run across lines.
        pending += line + " ";
        if (continued) {
            continue;
        }
        // A blank or comment-only line ends a continued job too, and is skipped when nothing was
        // pending.
        if (pending.find_first_not_of(" \t") != std::string::npos) {
            Job job;
            std::string why;
            const std::string where = origin + ":" + std::to_string(firstLine) + ": ";
            if (!ParseJob(pending, &job, &why)) {
                *error = where + why;
                return false;
            }
            if (!names.insert(job.name).second) {
                *error = where + "kernel '" + job.name + "' is listed twice";
                return false;
            }
            parsed.push_back(std::move(job));
        }
        pending.clear();
    }
    // A finished job clears pending, so text left here means the input ended while a continuation
    // was still open.
    if (!pending.empty()) {
        *error = origin + ":" + std::to_string(firstLine) + ": the last line ends in '\\'";
        return false;
    }
    *jobs = std::move(parsed);
    return true;
}

// Writes sizes in the form ParseGlobal reads: {64, 8} gives "64x8", and an empty list gives an
// empty string.
std::string SizesText(const std::vector<size_t> &sizes)
{
    std::string text;
    for (size_t i = 0; i < sizes.size(); ++i) {
        text += (i == 0 ? "" : "x") + std::to_string(sizes[i]);
    }
    return text;
}

}  // namespace orvex_tune
