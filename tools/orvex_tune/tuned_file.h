// The tuned work-size file the runtime reads at bring-up: one line per
// kernel, "name,<1 to 3 integers separated by spaces>", each name once.
#ifndef ORVEX_TUNE_TUNED_FILE_H
#define ORVEX_TUNE_TUNED_FILE_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orvex_tune {

struct TunedEntry {
    std::string name;
    std::vector<int32_t> local;  // one to three sizes, in dimension order
};

inline bool operator==(const TunedEntry &a, const TunedEntry &b)
{
    return a.name == b.name && a.local == b.local;
}

// Reads a file's text with the runtime's own parser; a name given twice,
// which the runtime's table refuses, is refused here too. The error names the
// first line the runtime would refuse and why.
bool ParseTunedText(const std::string &text, std::vector<TunedEntry> *entries, std::string *error);

// The text of the entries, one line each. Fails (saying why) on an entry
// the reader could not take back: an empty name, a name with a comma or a
// line feed, no or more than three sizes, or a name given twice.
bool FormatTunedText(const std::vector<TunedEntry> &entries, std::string *text, std::string *error);

// The entries to write after tuning: the kept ones in their order, each
// tuned kernel's old entry replaced in place by its new one (or dropped when
// it has none now), and new kernels' entries appended in tuning order.
std::vector<TunedEntry> MergeTuned(const std::vector<TunedEntry> &kept, const std::set<std::string> &tunedNames,
                                   const std::vector<TunedEntry> &fresh);

// A file replaced as a whole or not at all: the text goes to a temporary
// file beside the target, which takes the target's name only on Commit.
// An existing target is untouched until then; an uncommitted temporary file
// is removed on destruction.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file, so that an unwritable target is found
    // before any work is done.
    bool Open(const std::string &target, std::string *error);
    // Writes the whole text and syncs it; may be called once.
    bool Write(const std::string &text, std::string *error);
    // Renames the temporary file over the target.
    bool Commit(std::string *error);
    const std::string &TempPath() const { return tempPath; }

private:
    std::string targetPath;
    std::string tempPath;
    int fd = -1;
    bool committed = false;
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string &path, std::string *text, std::string *error);

}  // namespace orvex_tune

#endif
