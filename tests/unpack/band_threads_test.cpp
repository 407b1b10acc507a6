// The band runner the unpacking and the image copy share: each job runs
// once, the threaded ones on threads of their own (at most eight; the rest
// on the caller), the caller's job on the caller, and the job of a thread
// that could not be started on the caller too, counted in the result.
// Thread starts are counted and refused by this binary's start spy.
#include "utils/common/band_threads.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "start_spy.h"

namespace {

constexpr int kThreadLimit = 8;  // threads Run starts at most
constexpr char kWorkerName[] = "band-test";

struct Job {
    int runs = 0;
    std::thread::id on;
    std::string name;  // the thread's name while the job ran
};

void *Work(void *arg)
{
    orvex_bands::NameWorker(kWorkerName);
    char name[16] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    auto *job = static_cast<Job *>(arg);
    job->on = std::this_thread::get_id();
    job->name = name;
    ++job->runs;
    return nullptr;
}

std::string ThreadName()
{
    char name[16] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    return name;
}

struct Ran {
    int result;
    int starts;
    std::vector<Job> jobs;  // one past the last job Run may run, which must stay unrun
};

Ran RunBands(int threaded, bool callerJob, const std::vector<int> &failing = {})
{
    Ran ran{0, 0, std::vector<Job>(static_cast<size_t>(threaded) + 2)};
    std::vector<void *> jobs;
    for (Job &j : ran.jobs) {
        jobs.push_back(&j);
    }
    const orvex_test::StartSpy spy(failing);
    ran.result = orvex_bands::Run(Work, jobs.data(), threaded, callerJob);
    ran.starts = spy.Starts();
    return ran;
}

TEST(BandThreads, EachJobRunsOnceOnItsThreadOrOnTheCaller)
{
    const struct {
        int threaded;
        bool callerJob;
    } cases[] = {{0, false},
                 {0, true},
                 {1, false},
                 {4, true},
                 {kThreadLimit, true},
                 {kThreadLimit + 3, true},
                 {kThreadLimit + 1, false}};
    const std::thread::id caller = std::this_thread::get_id();
    const std::string callerName = ThreadName();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threaded << " threaded, caller job " << c.callerJob);
        const Ran ran = RunBands(c.threaded, c.callerJob);
        EXPECT_EQ(ran.result, 0);
        EXPECT_EQ(ran.starts, std::min(c.threaded, kThreadLimit));
        const int last = c.threaded + (c.callerJob ? 1 : 0);  // jobs [0, last) run
        for (int i = 0; i < static_cast<int>(ran.jobs.size()); ++i) {
            SCOPED_TRACE(i);
            const Job &job = ran.jobs[static_cast<size_t>(i)];
            EXPECT_EQ(job.runs, i < last ? 1 : 0);
            if (i >= last) {
                continue;
            }
            if (i < std::min(c.threaded, kThreadLimit)) {
                EXPECT_NE(job.on, caller);
                EXPECT_EQ(job.name, kWorkerName);
            } else {
                EXPECT_EQ(job.on, caller);
                EXPECT_EQ(job.name, callerName) << "the caller was renamed";
            }
        }
        EXPECT_EQ(ThreadName(), callerName);
    }
}

TEST(BandThreads, JobOfAThreadThatCouldNotStartRunsOnTheCaller)
{
    const std::thread::id caller = std::this_thread::get_id();
    const std::string callerName = ThreadName();
    for (const std::vector<int> &failing : {std::vector<int>{0}, {1, 3}, {0, 1, 2, 3}, {2}}) {
        SCOPED_TRACE(testing::Message() << failing.size() << " starts refused");
        const Ran ran = RunBands(4, true, failing);
        EXPECT_EQ(ran.result, static_cast<int>(failing.size()));
        EXPECT_EQ(ran.starts, 4);
        for (int i = 0; i <= 4; ++i) {
            SCOPED_TRACE(i);
            const Job &job = ran.jobs[static_cast<size_t>(i)];
            EXPECT_EQ(job.runs, 1);
            const bool refused = std::find(failing.begin(), failing.end(), i) != failing.end();
            if (i < 4 && !refused) {
                EXPECT_NE(job.on, caller);
            } else {
                EXPECT_EQ(job.on, caller);
                EXPECT_EQ(job.name, callerName) << "the caller was renamed";
            }
        }
        EXPECT_EQ(ran.jobs[5].runs, 0);
        EXPECT_EQ(ThreadName(), callerName);
    }
}

}  // namespace
