// A scratch directory for one test, removed with what it holds.
#ifndef ORVEX_TUNE_TEST_SCRATCH_DIR_H
#define ORVEX_TUNE_TEST_SCRATCH_DIR_H

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tune_test {

// Owns one directory from construction to destruction. An empty dirPath means that it could not be
// made, so a test should check Made first: operator/ would otherwise give "/name", at the root.
class ScratchDir {
public:
    ScratchDir()
    {
        // A writable array, because mkdtemp replaces the six X's in place.
        char pattern[] = "/tmp/orvex_tune_test.XXXXXX";
        const char *made = mkdtemp(pattern);
        dirPath = made != nullptr ? made : "";
    }
    ~ScratchDir()
    {
        if (!dirPath.empty()) {
            std::system(("rm -rf '" + dirPath + "'").c_str());
        }
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool Made() const { return !dirPath.empty(); }
    const std::string &Path() const { return dirPath; }
    std::string operator/(const std::string &name) const { return dirPath + "/" + name; }

    // Writes a file of the directory and returns its path.
    std::string Put(const std::string &name, const std::string &text) const
    {
        // The unnamed stream is closed at the end of this statement, so the text is written out
        // before the path is returned.
        std::ofstream(*this / name) << text;
        return *this / name;
    }
    // A file's bytes, or "<missing>".
    static std::string Read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // A failed open leaves the stream false; an empty file opens and gives "", so the two
        // differ.
        return in ? s.str() : "<missing>";
    }

    // The names in the directory.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        DIR *d = opendir(dirPath.c_str());
        // If the directory cannot be opened, the loop is skipped and the list is empty.
        for (dirent *e = d != nullptr ? readdir(d) : nullptr; e != nullptr; e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        if (d != nullptr) {
            closedir(d);
        }
        return names;
    }

private:
    std::string dirPath;
};

}  // namespace tune_test

#endif
