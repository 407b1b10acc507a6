// The tuned work-size file's reader on fuzzed file contents, two ways.
// ParseTunedWorkSizes reads a stream whose buffer is the fuzzer's own input,
// so ASan reports any read past its last byte; its records and its first bad
// line must match a model of the format written from the file's definition.
// ReadOptimizedLocalWorkSz then reads the same bytes as a file into a
// runtime's table: each name once, the sizes sign-extended, the records
// after the first refused one left out, and the one warning of the failure.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz_input.h"
#include "gpu/tuned_file.h"
#include "hilog/hilog_capture.h"
#include "hilog/log.h"

namespace {

// Reads the fuzzer's bytes in place: nothing is copied, so the stream ends
// exactly where the input does.
class InputBuffer : public std::streambuf {
public:
    InputBuffer(const uint8_t *data, size_t size)
    {
        char *begin = const_cast<char *>(reinterpret_cast<const char *>(data));
        setg(begin, begin, begin + size);
    }
};

// A record as the format defines it.
struct ModelRecord {
    size_t line;
    std::string name;
    std::vector<int> sizes;
};

struct ModelFile {
    std::vector<ModelRecord> records;
    TunedLineFault fault = TunedLineFault::kNone;
    size_t faultLine = 0;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Successive reads of signed 32-bit decimal integers, each after any white
// space, with an optional sign; the first read that finds no digits or a
// value out of range ends the reading and keeps nothing.
std::vector<int> ModelIntegers(const std::string &text)
{
    std::vector<int> values;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
        const bool negative = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            ++at;
        }
        const size_t digitsStart = at;
        int64_t magnitude = 0;
        for (; at < text.size() && IsDigit(text[at]); ++at) {
            magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), INT64_C(1) << 40);
        }
        const int64_t value = negative ? -magnitude : magnitude;
        if (at == digitsStart || value < INT32_MIN || value > INT32_MAX) {
            return values;
        }
        values.push_back(static_cast<int>(value));
    }
}

// Lines end at line feeds (the last one may have none); an empty line is
// skipped; any other is a name, a comma and the sizes, where a comma that
// ends the line counts for nothing.
ModelFile ModelRead(const char *data, size_t size)
{
    ModelFile model;
    size_t lineNumber = 0;
    for (size_t start = 0; start < size;) {
        const void *lf = std::memchr(data + start, '\n', size - start);
        const size_t end = lf == nullptr ? size : static_cast<size_t>(static_cast<const char *>(lf) - data);
        const std::string line(data + start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        size_t commas = 0;
        for (char c : line) {
            commas += c == ',' ? 1 : 0;
        }
        const size_t fields = commas + 1 - (line.back() == ',' ? 1 : 0);
        const size_t firstComma = line.find(',');
        ModelRecord record{lineNumber, line.substr(0, firstComma), {}};
        if (fields == 2) {
            record.sizes = ModelIntegers(line.substr(firstComma + 1, line.find(',', firstComma + 1) - firstComma - 1));
        }
        if (fields != 2 || record.sizes.empty() || record.sizes.size() > 3) {
            model.fault = fields != 2 ? TunedLineFault::kNotTwoFields : TunedLineFault::kNotOneToThreeSizes;
            model.faultLine = lineNumber;
            return model;
        }
        model.records.push_back(record);
    }
    return model;
}

void CheckParse(const uint8_t *data, size_t size, const ModelFile &model)
{
    InputBuffer buffer(data, size);
    std::istream in(&buffer);
    const TunedFileRecords parsed = ParseTunedWorkSizes(in);
    ORVEX_FUZZ_CHECK(parsed.fault == model.fault);
    ORVEX_FUZZ_CHECK(parsed.faultLine == model.faultLine);
    ORVEX_FUZZ_CHECK(parsed.records.size() == model.records.size());
    for (size_t i = 0; i < parsed.records.size(); ++i) {
        const TunedWorkSize &r = parsed.records[i];
        ORVEX_FUZZ_CHECK(!r.localWorkSizes.empty() && r.localWorkSizes.size() <= 3);
        ORVEX_FUZZ_CHECK(r.kernelName.find_first_of(",\n") == std::string::npos);
        ORVEX_FUZZ_CHECK(r.line == model.records[i].line);
        ORVEX_FUZZ_CHECK(r.kernelName == model.records[i].name);
        ORVEX_FUZZ_CHECK(r.localWorkSizes == model.records[i].sizes);
    }
}

// A runtime object without a driver whose tuned table can be read.
class TableProbe : public VXC::OpenCL {
public:
    const std::unordered_map<std::string, std::vector<size_t>> &Tuned() const { return optimizedLocalWorkSizes; }
};

std::vector<std::string> g_warnings;

void Collect(void *, int, int level, unsigned int, const char *, const char *message)
{
    if (level == LOG_WARN) {
        g_warnings.emplace_back(message);
    }
}

// The one warning of a failed read: the reader's prefix (any source line)
// and the text. The system log drops a message over 1023 characters whole,
// which only a long kernel name can make: none may go missing that would
// fit even with a six-digit line number.
void CheckWarning(const std::string &text)
{
    constexpr size_t kLongestMessage = 1023;
    const std::string head = "opencl_interface.cpp, ReadOptimizedLocalWorkSz, ";
    if (text.empty()) {
        ORVEX_FUZZ_CHECK(g_warnings.empty());
        return;
    }
    if (g_warnings.empty()) {
        ORVEX_FUZZ_CHECK(head.size() + std::strlen("123456, ") + text.size() > kLongestMessage);
        return;
    }
    ORVEX_FUZZ_CHECK(g_warnings.size() == 1);
    const std::string &got = g_warnings[0];
    size_t at = head.size();
    ORVEX_FUZZ_CHECK(got.compare(0, at, head) == 0);
    while (at < got.size() && IsDigit(got[at])) {
        ++at;
    }
    ORVEX_FUZZ_CHECK(at > head.size() && got.compare(at, std::string::npos, ", " + text) == 0);
}

// The bytes as a file only this process sees, for the reader that opens a
// path.
std::string FilePath(const uint8_t *data, size_t size)
{
    static const int fd = memfd_create("tuned-work-sizes", 0);
    ORVEX_FUZZ_CHECK(fd >= 0 && ftruncate(fd, 0) == 0);
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        ORVEX_FUZZ_CHECK(n > 0);
        done += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

void CheckTable(const uint8_t *data, size_t size, const ModelFile &model)
{
    const std::string path = FilePath(data, size);
    std::unordered_map<std::string, std::vector<size_t>> want;
    std::string warning;
    for (const ModelRecord &r : model.records) {
        if (want.count(r.name) != 0) {
            // What the log prints of the name ends at its first NUL.
            warning = "InsertOpenCLProfiling2DInfo is failed. kernelName:" + std::string(r.name.c_str());
            break;
        }
        std::vector<size_t> &sizes = want[r.name];
        for (int v : r.sizes) {
            sizes.push_back(static_cast<size_t>(static_cast<int64_t>(v)));
        }
    }
    if (warning.empty() && model.fault != TunedLineFault::kNone) {
        warning =
            (model.fault == TunedLineFault::kNotTwoFields ? "config is invalid. file:" : "invalid config file ") + path;
    }
    TableProbe cl;
    g_warnings.clear();
    ORVEX_FUZZ_CHECK(ReadOptimizedLocalWorkSz(path, &cl) == warning.empty());
    ORVEX_FUZZ_CHECK(cl.Tuned() == want);
    CheckWarning(warning);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool capturing = (HilogCaptureSetSink(Collect, nullptr), true);
    (void)capturing;
    const ModelFile model = ModelRead(reinterpret_cast<const char *>(data), size);
    CheckParse(data, size, model);
    CheckTable(data, size, model);
    return 0;
}
