// Tests of a cross build run under the emulator the build names
// (CMAKE_CROSSCOMPILING_EMULATOR), which the build hands the tests as
// ORVEX_TEST_EMULATOR, a shell command prefix. The programs a test starts are
// built for the target too: the build machine runs them only through it.
#ifndef ORVEX_TEST_EMULATION_H
#define ORVEX_TEST_EMULATION_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex_test {

#ifdef ORVEX_TEST_EMULATOR
constexpr bool kUnderEmulation = true;
#else
constexpr bool kUnderEmulation = false;
#endif

// The shell command that starts `program`, a program of this build.
inline std::string ProgramCommand(const std::string &program)
{
#ifdef ORVEX_TEST_EMULATOR
    return std::string(ORVEX_TEST_EMULATOR) + " '" + program + "'";
#else
    return "'" + program + "'";
#endif
}

// Death tests of the threadsafe style start the test program anew, by
// exec of its own command line: under emulation they start it through a
// shell that runs the emulator with that command line. For the rest of the
// process; does nothing natively.
inline void DeathTestChildrenThroughEmulator()
{
#ifdef ORVEX_TEST_EMULATOR
    std::vector<std::string> argv = {"/bin/sh", "-c", std::string("exec ") + ORVEX_TEST_EMULATOR + " \"$@\"", "sh"};
    for (const std::string &word : ::testing::internal::GetArgvs()) {
        argv.push_back(word);
    }
    ::testing::internal::SetInjectableArgvs(argv);
#endif
}

}  // namespace orvex_test

#endif  // ORVEX_TEST_EMULATION_H
