// Helpers shared by the GPU runtime tests.
#ifndef ORVEX_GPURT_TEST_UTIL_H
#define ORVEX_GPURT_TEST_UTIL_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"

namespace gpurt_test {

constexpr int kDebug = orvex_test::kLevelDebug;
constexpr int kInfo = orvex_test::kLevelInfo;
constexpr int kWarn = orvex_test::kLevelWarn;
constexpr int kError = orvex_test::kLevelError;

using orvex_test::At;

// "file, function, <line>, text" for any line number.
inline bool IsPrefixed(const std::string &message, const std::string &file, const std::string &function,
                       const std::string &text)
{
    const std::string head = file + ", " + function + ", ";
    if (message.compare(0, head.size(), head) != 0) {
        return false;
    }
    size_t pos = head.size();
    size_t digits = 0;
    while (pos < message.size() && message[pos] >= '0' && message[pos] <= '9') {
        ++pos;
        ++digits;
    }
    return digits > 0 && message.compare(pos, std::string::npos, ", " + text) == 0;
}

// A directory removed with its files at the end of the test.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/gpurt_test_XXXXXX";
        const char *made = mkdtemp(pattern);
        dirPath = made != nullptr ? made : "/tmp";
    }
    ~TempDir()
    {
        for (const std::string &f : files) {
            std::remove(f.c_str());
        }
        rmdir(dirPath.c_str());
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Writes the bytes to a file of this directory and returns its path.
    std::string Write(const std::string &name, const std::string &bytes)
    {
        const std::string path = Path(name);
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    // A path in this directory, removed at the end whether or not it is written.
    std::string Path(const std::string &name)
    {
        files.push_back(dirPath + "/" + name);
        return files.back();
    }

private:
    std::string dirPath;
    std::vector<std::string> files;
};

inline std::string ReadFile(const std::string &path)
{
    std::string bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
            bytes.append(chunk, got);
        }
        std::fclose(f);
    }
    return bytes;
}

}  // namespace gpurt_test

#endif
