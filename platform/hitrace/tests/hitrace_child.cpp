// A program that uses the system trace as the library does, nothing of the
// stand-in's own: a span on its main thread around one on a named worker, a
// counter, and a span still open when it returns from main.
#include <sys/prctl.h>

#include <cstring>
#include <thread>

#include "hitrace/trace.h"

int main(int argc, char **argv)
{
    if (argc != 2 || std::strcmp(argv[1], "trace") != 0) {
        return 2;
    }
    OH_HiTrace_StartTrace("child.main");
    std::thread worker([] {
        prctl(PR_SET_NAME, "child-worker", 0, 0, 0);
        OH_HiTrace_StartTrace("child.worker");
        OH_HiTrace_FinishTrace();
    });
    worker.join();
    OH_HiTrace_FinishTrace();
    OH_HiTrace_CountTrace("child.count", 42);
    OH_HiTrace_StartTrace("child.open at exit");
    return 0;
}
