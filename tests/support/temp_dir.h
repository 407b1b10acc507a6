// A fresh directory for one test, under TMPDIR (or /tmp), removed with all
// it holds at the end; and the file helpers the tests use with it.
#ifndef ORVEX_TEST_TEMP_DIR_H
#define ORVEX_TEST_TEMP_DIR_H

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvex_test {

class TempDir {
public:
    TempDir()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvex_test.XXXXXX";
        dirPath = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
    }
    ~TempDir()
    {
        if (!dirPath.empty()) {
            (void)nftw(dirPath.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool Made() const { return !dirPath.empty(); }
    const std::string &Path() const { return dirPath; }
    // The path of `name` in the directory (written or not).
    std::string File(const std::string &name) const { return dirPath + "/" + name; }

    // Writes the bytes to `name` in the directory and returns its path.
    std::string Write(const std::string &name, const std::string &bytes) const
    {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The names in the directory.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        DIR *d = opendir(dirPath.c_str());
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
    static int RemoveOne(const char *path, const struct stat *, int, struct FTW *)
    {
        (void)std::remove(path);
        return 0;
    }

    std::string dirPath;
};

inline bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A file's bytes, or "<missing>" when there is no such file (an empty file
// and no file compare differently).
inline std::string ReadOrMissing(const std::string &path)
{
    return Exists(path) ? ReadFile(path) : "<missing>";
}

}  // namespace orvex_test

#endif
