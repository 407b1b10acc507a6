// What happens at process exit: every test runs its scenario in a child
// process that exits normally, and reads the child's log lines back. Under
// AddressSanitizer a use of a destroyed manager or a leak fails the child.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hilog/hilog_capture.h"
#include "host_sim/host_sim.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"

namespace {

int g_pipe = -1;

void WriteLine(const std::string &line)
{
    const std::string out = line + "\n";
    (void)!write(g_pipe, out.data(), out.size());
}

void PipeSink(void *, int, int, unsigned int, const char *, const char *message)
{
    WriteLine(message);
}

// Text after the "file, function, line, " prefix.
std::string TextOf(const std::string &line)
{
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) {
        at = line.find(", ", at == 0 ? 0 : at + 2);
    }
    return at == std::string::npos ? line : line.substr(at + 2);
}

struct ChildRun {
    int status = -1;
    std::vector<std::string> texts;
    size_t IndexOf(const std::string &text) const
    {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == text) {
                return i;
            }
        }
        return texts.size();
    }
    size_t Count(const std::string &text) const
    {
        size_t n = 0;
        for (const auto &t : texts) {
            n += t == text;
        }
        return n;
    }
};

// Runs `scenario` in a child that then calls exit(0).
ChildRun RunChild(const std::function<void()> &scenario)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_pipe = fds[1];
        HilogCaptureSetSink(&PipeSink, nullptr);
        scenario();
        std::exit(0);
    }
    close(fds[1]);
    ChildRun run;
    std::string pending;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        pending.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
        run.texts.push_back(TextOf(pending.substr(start, nl - start)));
    }
    waitpid(pid, &run.status, 0);
    return run;
}

std::string Removed(const std::string &key)
{
    return "session " + key + " notify ready remove";
}

// The child's host lives until after the library's singletons are gone and
// reports, just before it goes, how many of its buffers were never freed.
orvex_host::HostSim &ChildHost()
{
    static orvex_host::HostSim sim;
    static bool reported = [] {
        std::atexit([] { WriteLine("OUTSTANDING " + std::to_string(ChildHost().Outstanding().size())); });
        return true;
    }();
    (void)reported;
    return sim;
}

void InitChild()
{
    static nxa_algo_mem_allocator_t record = ChildHost().Allocator();
    OrvexInitInfo info{&record, nullptr};
    OrvexInit(&info);
}

std::string CreateSession(bool handBack)
{
    Session *s = OrvexGetSession();
    const std::string key = std::to_string(static_cast<int>(s->GetKey()));
    WriteLine("KEY " + key);
    if (handBack) {
        s->Destory();
    }
    return key;
}

struct Scenario {
    const char *name;
    bool init;
    bool destroyFirst;
    int sessions;
    bool handBack;
    bool holdBuffer;  // the first session still owns a RAW buffer at exit
};

void PrintTo(const Scenario &sc, std::ostream *os)
{
    *os << sc.name;
}

class ExitTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ExitTest, EverySessionIsDestroyedOnceAndTeardownIsClean)
{
    const Scenario sc = GetParam();
    const ChildRun run = RunChild([&sc] {
        ChildHost();
        if (sc.init) {
            InitChild();
        }
        if (sc.destroyFirst) {
            OrvexDestroy();
        }
        for (int i = 0; i < sc.sessions; ++i) {
            Session *s = nullptr;
            if (i == 0 && sc.holdBuffer) {
                s = OrvexGetSession();
                *s->GetMRawProcessOutParams() = MakeUniqueArr<uint16_t>(64);
                WriteLine("KEY " + std::to_string(static_cast<int>(s->GetKey())));
                continue;
            }
            CreateSession(sc.handBack);
        }
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << sc.name;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << sc.name;

    size_t keys = 0;
    for (const auto &t : run.texts) {
        if (t.rfind("KEY ", 0) == 0) {
            ++keys;
            EXPECT_EQ(run.Count(Removed(t.substr(4))), 1u) << sc.name << " " << t;
        }
    }
    EXPECT_EQ(keys, static_cast<size_t>(sc.sessions));
    const size_t managerGone = run.IndexOf("Session managent destoryed");
    const size_t queueGone = run.IndexOf("BlockQueue destoryed, queue size is 0");
    const size_t contextGone = run.IndexOf("ContextAI destoryed");
    ASSERT_LT(managerGone, run.texts.size()) << sc.name;
    EXPECT_LT(managerGone, queueGone) << sc.name;
    EXPECT_LT(queueGone, contextGone) << sc.name;
    if (sc.init) {
        EXPECT_LT(run.IndexOf("Session managent Loop destoryed"), managerGone) << sc.name;
    }
    EXPECT_EQ(run.Count("OUTSTANDING 0"), 1u) << sc.name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ExitTest,
                         ::testing::Values(Scenario{"never handed back", true, false, 3, false, true},
                                           Scenario{"handed back after OrvexDestroy", true, true, 2, true, false},
                                           Scenario{"queued without a release thread", false, false, 5, true, false},
                                           Scenario{"queued while the release thread runs", true, false, 10, true,
                                                    false},
                                           Scenario{"without any init", false, false, 2, false, false}),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
