/*
 * Reads, formats, merges and safely replaces the text file of tuned local sizes. ParseTunedText
 * and FormatTunedText convert between text and entries and hand over their result only on success,
 * so a failed call leaves the caller's output as it was. MergeTuned combines old entries with
 * freshly tuned ones. AtomicFile then expects Open, Write and Commit in that order, with its
 * descriptor and temporary path recording how far it got and what the destructor must clean up.
 */
#include "tuned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "gpu/tuned_file.h"

namespace orvex_tune {

namespace {

std::string Errno()
{
    return std::strerror(errno);
}

std::string LineText(size_t line)
{
    return "line " + std::to_string(line) + ": ";
}

// A comma would end the name field early and a line feed would split the entry over two lines.
bool NameIsWritable(const std::string &name)
{
    return !name.empty() && name.find_first_of(",\n") == std::string::npos;
}

}  // namespace

bool ParseTunedText(const std::string &text, std::vector<TunedEntry> *entries, std::string *error)
{
    std::istringstream in(text);
    const TunedFileRecords parsed = ParseTunedWorkSizes(in);
    std::vector<TunedEntry> read;
    std::unordered_set<std::string> names;
    // Records are checked for repeats before the parser's fault is looked at, so a repeated name
    // among them is the error reported when both occur.
    for (const TunedWorkSize &r : parsed.records) {
        if (!names.insert(r.kernelName).second) {
            *error = LineText(r.line) + "kernel '" + r.kernelName + "' has a second entry";
            return false;
        }
        read.push_back(
            TunedEntry{r.kernelName, std::vector<int32_t>(r.localWorkSizes.begin(), r.localWorkSizes.end())});
    }
    switch (parsed.fault) {
        case TunedLineFault::kNotTwoFields:
            *error = LineText(parsed.faultLine) + "not one name and one field of sizes separated by a comma";
            return false;
        case TunedLineFault::kNotOneToThreeSizes:
            *error = LineText(parsed.faultLine) + "not one to three sizes";
            return false;
        case TunedLineFault::kNone:
            break;
    }
    *entries = std::move(read);
    return true;
}

bool FormatTunedText(const std::vector<TunedEntry> &entries, std::string *text, std::string *error)
{
    std::unordered_set<std::string> names;
    std::string out;
    for (const TunedEntry &e : entries) {
        if (!NameIsWritable(e.name)) {
            *error = "kernel name '" + e.name + "' cannot be written (empty, or holds a comma or a line feed)";
            return false;
        }
        if (e.local.empty() || e.local.size() > 3) {
            *error = "kernel '" + e.name + "' has " + std::to_string(e.local.size()) + " sizes (1 to 3 allowed)";
            return false;
        }
        if (!names.insert(e.name).second) {
            *error = "kernel '" + e.name + "' would be written twice";
            return false;
        }
        out += e.name;
        for (size_t i = 0; i < e.local.size(); ++i) {
            // The first size follows a comma and later ones a space: blur with {16, 8} becomes
            // "blur,16 8".
            out += (i == 0 ? "," : " ") + std::to_string(e.local[i]);
        }
        out += '\n';
    }
    *text = std::move(out);
    return true;
}

// Each name in fresh should also be in tunedNames: a kept entry outside that set is copied as it
// is and does not mark its name as placed. Example: kept A, B, C with A, B and D tuned and fresh
// entries for B and D gives the new B, then C, then D; A is dropped.
std::vector<TunedEntry> MergeTuned(const std::vector<TunedEntry> &kept, const std::set<std::string> &tunedNames,
                                   const std::vector<TunedEntry> &fresh)
{
    // Holds pointers into fresh, which outlives the map. For a repeated name emplace keeps the
    // first entry.
    std::map<std::string, const TunedEntry *> freshByName;
    for (const TunedEntry &e : fresh) {
        freshByName.emplace(e.name, &e);
    }
    std::vector<TunedEntry> merged;
    std::unordered_set<std::string> placed;
    for (const TunedEntry &e : kept) {
        if (tunedNames.count(e.name) == 0) {
            merged.push_back(e);
            continue;
        }
        const auto it = freshByName.find(e.name);
        // The insert into placed does two jobs: it stops a second kept line of the same name from
        // adding the entry again, and it keeps the loop below from appending it.
        if (it != freshByName.end() && placed.insert(e.name).second) {
            merged.push_back(*it->second);
        }
    }
    for (const TunedEntry &e : fresh) {
        if (placed.insert(e.name).second) {
            merged.push_back(e);
        }
    }
    return merged;
}

AtomicFile::~AtomicFile()
{
    if (fd >= 0) {
        close(fd);
    }
    // After a successful Commit the temporary name no longer exists, so only an uncommitted file
    // is unlinked.
    if (!committed && !tempPath.empty()) {
        unlink(tempPath.c_str());
    }
}

bool AtomicFile::Open(const std::string &target, std::string *error)
{
    if (target.empty() || target.back() == '/') {
        *error = "cannot write '" + target + "': not a file name";
        return false;
    }
    struct stat st {};
    // A failed stat is not an error here: it is treated as a target that does not exist yet, and
    // mkstemp reports a directory that cannot be written.
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        *error = "cannot write '" + target + "': not a regular file";
        return false;
    }
    // The temporary file sits in the target's own directory because rename cannot move a file
    // across file systems. mkstemp overwrites the X characters in place, so pattern then holds the
    // real name.
    std::string pattern = target + ".tmp.XXXXXX";
    fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = "cannot write '" + target + "': " + Errno();
        return false;
    }
    // Recorded before the mode is changed, so that the destructor removes the file if fchmod
    // fails.
    tempPath = pattern;
    targetPath = target;
    // mkstemp makes the file private; the runtime's file is read by other
    // processes, so it gets the old file's mode or the usual one.
    if (fchmod(fd, exists ? (st.st_mode & 07777) : 0644) != 0) {
        *error = "cannot write '" + target + "': " + Errno();
        return false;
    }
    return true;
}

bool AtomicFile::Write(const std::string &text, std::string *error)
{
    if (fd < 0) {
        *error = "cannot write '" + targetPath + "': not open";
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the text, so done advances by what was taken and the loop
        // resumes from there. An interrupted call is repeated; a return of 0 counts as failure,
        // which keeps the loop from spinning.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *error = "cannot write '" + tempPath + "': " + Errno();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data is synced before Commit can rename the file, so the target's name is not given to
    // contents still waiting to reach the disk.
    if (fsync(fd) != 0) {
        *error = "cannot write '" + tempPath + "': " + Errno();
        return false;
    }
    // fd is cleared before close, so the destructor will not close the same descriptor again even
    // when close reports an error. It also makes a second Write fail as not open.
    const int closing = fd;
    fd = -1;
    if (close(closing) != 0) {
        *error = "cannot write '" + tempPath + "': " + Errno();
        return false;
    }
    return true;
}

bool AtomicFile::Commit(std::string *error)
{
    // A descriptor still open means Write has not run or stopped early, so the target is left
    // alone.
    if (tempPath.empty() || fd >= 0) {
        *error = "cannot write '" + targetPath + "': nothing written";
        return false;
    }
    if (std::rename(tempPath.c_str(), targetPath.c_str()) != 0) {
        *error = "cannot replace '" + targetPath + "': " + Errno();
        return false;
    }
    committed = true;
    return true;
}

bool ReadWholeFile(const std::string &path, std::string *text, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read '" + path + "': " + Errno();
        return false;
    }
    std::ostringstream content;
    // For an empty file this insertion sets the fail bit on content, not on in, so the result is
    // an empty text and success.
    content << in.rdbuf();
    if (in.bad()) {
        *error = "cannot read '" + path + "'";
        return false;
    }
    *text = content.str();
    return true;
}

}  // namespace orvex_tune
