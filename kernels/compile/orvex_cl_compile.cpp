// Build-time compiler of the kernel program: joins the OpenCL C sources into
// one program source, builds it through the runtime's own BuildCLFile and
// writes the device binary with SaveBinary, exactly as the runtime later
// reads it.
//     orvex_cl_compile <joined.cl> <program.bin> <source.cl>...
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "orvex/gpu/OpenCL.h"
#include "orvex/util/logger.h"

namespace {

// Writes the sources one after the other into path.
bool Join(const std::string &path, int count, char **sources)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        FILE *in = std::fopen(sources[i], "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "cannot read %s\n", sources[i]);
            ok = false;
            break;
        }
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), in)) > 0) {
            ok = ok && std::fwrite(chunk, 1, got, out) == got;
        }
        ok = ok && std::fputc('\n', out) != EOF;
        std::fclose(in);
    }
    return std::fclose(out) == 0 && ok;
}

// What went wrong, or null.
const char *Compile(const std::string &source, const std::string &binary)
{
    VXC::OpenCL cl;
    VXC::OpenCLLoader *loader = new (std::nothrow) VXC::OpenCLLoader();
    if (loader == nullptr || !cl.Init(loader, false)) {
        return "no OpenCL device through the driver in " ORVEX_VENDOR_LIB_DIR;
    }
    if (!cl.BuildCLFile(source)) {
        return "the program does not build";
    }
    if (!cl.SaveBinary(source, binary)) {
        return "the program binary cannot be written";
    }
    return nullptr;
}

void Show(const std::string &path)
{
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
            std::fwrite(chunk, 1, got, stderr);
        }
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <joined.cl> <program.bin> <source.cl>...\n", argv[0]);
        return 2;
    }
    const std::string source = argv[1];
    const std::string binary = argv[2];
    if (!Join(source, argc - 3, argv + 3)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], source.c_str());
        return 1;
    }
    // The runtime's messages (a build log among them) go to a file beside
    // the joined source, shown only when something failed.
    const std::string logPath = source + ".log";
    VXC::Logger::InitFileTiming(logPath);
    const char *failure = Compile(source, binary);
    VXC::Logger::Release();
    if (failure != nullptr) {
        Show(logPath);
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], binary.c_str(), failure);
        return 1;
    }
    std::remove(logPath.c_str());
    return 0;
}
