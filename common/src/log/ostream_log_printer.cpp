#include "orvex/util/ostream_log_printer.h"

#include <unistd.h>

#include <iomanip>
#include <iostream>

#include "log/log_tag_prefix.h"
#include "orvex/util/string_format.h"

namespace VXC {
namespace {

// A line that cannot be built (an allocation failed) is dropped.
void WriteLine(std::ostream &out, const std::string &now, const char *levelText, const std::string &tag,
               const std::string &fmt, va_list args)
{
    const pid_t pid = getpid();
    const pid_t tid = gettid();
    const std::string message = StringFormat::ToString(fmt, args);
    // The ids in decimal and right-aligned whatever flags the stream's owner
    // left set; those flags are back before anything else is written.
    const std::ios::fmtflags flags = out.flags();
    out << now;
    out.flags(std::ios::dec | std::ios::right);
    out << std::setw(6) << pid << ' ' << std::setw(6) << tid;
    out.flags(flags);
    out << ' ' << levelText << g_logTagPrefix << tag << ": " << message << std::endl;
}

}  // namespace

OStreamLogPrinter::OStreamLogPrinter(std::ostream *stream) : stream(stream) {}

OStreamLogPrinter::~OStreamLogPrinter() = default;

void OStreamLogPrinter::PrintStringLiteral(Logger::Level, const char *levelText, const char *tag, const char *fmt,
                                           va_list args)
{
    if (stream == nullptr || stream->fail() || levelText == nullptr || tag == nullptr || fmt == nullptr) {
        return;
    }
    try {
        WriteLine(*stream, NowToString(), levelText, tag, fmt, args);
    } catch (...) {
    }
}

void OStreamLogPrinter::PrintString(Logger::Level, const std::string &levelText, const std::string &tag,
                                    const std::string &fmt, va_list args)
{
    if (stream == nullptr || stream->fail()) {
        return;
    }
    try {
        WriteLine(*stream, NowToString(), levelText.c_str(), tag, fmt, args);
    } catch (...) {
    }
}

ConsoleLogPrinter::ConsoleLogPrinter() : OStreamLogPrinter(&std::cout) {}

ConsoleLogPrinter::~ConsoleLogPrinter() = default;

// The base only keeps the address of file, which is constructed next.
FileLogPrinter::FileLogPrinter(const std::string &path) : OStreamLogPrinter(&file)
{
    file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
}

FileLogPrinter::~FileLogPrinter() = default;

}  // namespace VXC
