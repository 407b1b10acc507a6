// Driver memory and the buffer registry over the camera host simulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "log_lines.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"

namespace {

using orvex_test::Hex;
using orvex_test::LogCapture;

// Checks the library's driver memory from both ends: the results of its allocation, lookup and
// free calls, and the simulator's record of what the host was asked for and given back. SetUp
// installs the simulator's record through OrvexInit, which decides where later allocations go, and
// TearDown requires that no buffer is left. Some tests install a second record midway to change
// what the host offers or to tell which record served a call. Messages count as behaviour here:
// Logs splits captured lines into function, text and level for comparison.
const int kDebug = orvex_test::kLevelDebug;
const int kWarn = orvex_test::kLevelWarn;
const int kError = orvex_test::kLevelError;

// Message text after the "file, function, line, " prefix, with its function.
struct Logged {
    std::string function;
    std::string text;
    int level;
};

// The messages at `level` and above. The registry's refusals are its
// warnings and errors, so by default only those are read: a test of them
// is not broken by a debug line.
std::vector<Logged> Logs(const LogCapture &capture, int level = kWarn)
{
    std::vector<Logged> out;
    for (const auto &r : capture.Records()) {
        if (r.level < level) {
            continue;
        }
        // Cuts at the first three separators only, so commas in the text survive. For "a.cpp, Foo,
        // 12, bad size, 4" the positions are 5, 10 and 14, giving function "Foo" and text "bad
        // size, 4".
        const size_t a = r.message.find(", ");
        const size_t b = r.message.find(", ", a + 2);
        const size_t c = r.message.find(", ", b + 2);
        out.push_back(Logged{r.message.substr(a + 2, b - a - 2), r.message.substr(c + 2), r.level});
    }
    return out;
}

// Needs a process in which no allocator has been installed yet. The simulator here is never passed
// to OrvexInit, so its call count must stay at 0.
TEST(RegistryWithoutInit, AllocationNeedsAnInstalledAllocator)
{
    orvex_host::HostSim sim;
    EXPECT_EQ(DriverMemMalloc(64), nullptr);
    EXPECT_EQ(MallocAlign(64), nullptr);
    EXPECT_EQ(sim.MallocCalls(), 0);
}

// TearDown only checks and frees nothing, so each test has to return what it allocated.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Install(record); }
    void TearDown() override { EXPECT_TRUE(sim.Outstanding().empty()) << "the library leaked driver memory"; }
    // Also called inside tests to replace the record. ASSERT_EQ leaves only this function when it
    // fails, not the calling test.
    static void Install(nxa_algo_mem_allocator_t &rec)
    {
        OrvexInitInfo info{&rec, nullptr};
        ASSERT_EQ(OrvexInit(&info), 0);
    }
    char *Alloc(size_t size) { return static_cast<char *>(MallocAlign(size)); }

    orvex_host::HostSim sim;
    // Built from `sim`, so it has to be declared after it.
    nxa_algo_mem_allocator_t record = sim.Allocator();
    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
};

TEST_F(RegistryTest, AllocationGoesToTheHostWithOwnerTagAndAttributes)
{
    char *p = Alloc(1000);
    ASSERT_NE(p, nullptr);
    const auto info = sim.Find(p);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->addr, p);
    EXPECT_EQ(info->size, 1000u);
    EXPECT_EQ(info->owner, "ORVEX_ALGO");
    EXPECT_EQ(info->attr.attr0, 0u);
    EXPECT_EQ(info->attr.attr1, 1u);
    FreeAlign(p);
    const auto frees = sim.Frees();
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].addr, p);
    EXPECT_EQ(frees[0].owner, "ORVEX_ALGO");
    EXPECT_EQ(frees[0].arg, nullptr);
    // The library's own running total must return to zero once the only buffer is freed.
    EXPECT_EQ(g_totalMallocSize, 0);
}

TEST_F(RegistryTest, ContainmentAtBothEndsOfABuffer)
{
    struct Case {
        // Pool mode places buffers in one shared memory, where the address just past a page-sized
        // buffer can be the start of its neighbour.
        bool pool;
        uint32_t size;
    } cases[] = {{false, 1}, {false, 100}, {false, page}, {true, 100}, {true, page}, {true, page + 1}};
    for (const auto &c : cases) {
        if (c.pool) {
            sim.UsePool(16 * page);
        } else {
            // The mode persists between rows, so each row sets it explicitly.
            sim.UseWholeAllocations();
        }
        // Neighbours are allocated on both sides so that a lookup which strays by one byte has
        // something wrong to find.
        char *before = Alloc(c.size);
        char *p = Alloc(c.size);
        char *after = Alloc(c.size);
        ASSERT_TRUE(before && p && after);
        nxa_ibuf *h = sim.Find(p)->ibuf;
        EXPECT_EQ(getIBufByAddr(p), h);
        EXPECT_EQ(getIBufByAddr(p + c.size - 1), h);
        // The range excludes its end: for 100 bytes, p + 99 belongs to the buffer and p + 100 does
        // not, even though both can lie in the same page.
        EXPECT_NE(getIBufByAddr(p + c.size), h) << c.size;
        EXPECT_NE(getIBufByAddr(p - 1), h) << c.size;
        // Next to a buffer lies either nothing registered or a neighbour.
        for (char *q : {p - 1, p + c.size}) {
            nxa_ibuf *n = getIBufByAddr(q);
            EXPECT_TRUE(n == nullptr || n == sim.Find(before)->ibuf || n == sim.Find(after)->ibuf) << c.size;
        }
        for (char *q : {before, p, after}) {
            FreeAlign(q);
        }
    }
}

TEST_F(RegistryTest, GetMemShiftGivesTheOffsetInsideItsBuffer)
{
    char *p = Alloc(3 * page);
    ASSERT_NE(p, nullptr);
    LogCapture capture;
    const int offsets[] = {0, 1, static_cast<int>(page), static_cast<int>(3 * page - 1)};
    for (int off : offsets) {
        EXPECT_EQ(GetMemShift(p + off), off);
    }
    // Successful lookups log nothing, so the messages counted later come only from the two
    // failures.
    EXPECT_TRUE(capture.Records().empty());

    int local = 0;
    // 0 is also the correct offset of a buffer's start, so only the warning tells a failed lookup
    // apart.
    EXPECT_EQ(GetMemShift(&local), 0);
    EXPECT_EQ(GetMemShift(p + 3 * page), 0);
    const auto logs = Logs(capture);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, "please make sure the ptr from galloc  " + Hex(&local) + "\n");
    EXPECT_EQ(logs[0].level, kWarn);
    EXPECT_EQ(logs[0].function, "GetMemShift");
    FreeAlign(p);
}

TEST_F(RegistryTest, InteriorFreeReleasesTheWholeBuffer)
{
    char *p = Alloc(1000);
    char *other = Alloc(1000);
    ASSERT_TRUE(p && other);
    // The library finds the buffer that contains the address and frees all of it. Passing the
    // interior address on would not match a buffer known to the host.
    DriverMemFree(p + 100);
    EXPECT_EQ(getIBufByAddr(p), nullptr);
    EXPECT_NE(getIBufByAddr(other), nullptr);
    const auto frees = sim.Frees();
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].addr, p) << "the host is given the buffer's start";
    EXPECT_TRUE(frees[0].known && frees[0].ownerMatched);
    // Offset 999 is the last byte of 1000, the furthest address that still selects this buffer.
    FreeAlign(other + 999);
    EXPECT_TRUE(sim.Outstanding().empty());
}

TEST_F(RegistryTest, BadAddressesGiveTheirDocumentedResult)
{
    // Stays live through all cases, so that a call which frees something by mistake brings the
    // count of outstanding buffers down from 1.
    char *p = Alloc(64);
    ASSERT_NE(p, nullptr);
    int local = 0;
    // A prefix only, because a line number follows it in the message.
    const std::string nullLookup = "getIBufByAddr is failed in getIBufByAddr() line(";
    struct Case {
        const char *what;
        std::function<void()> call;
        std::vector<std::pair<int, std::string>> logs;  // level, text prefix
    } cases[] = {
        {"free unregistered", [&] { DriverMemFree(&local); }, {}},
        {"free just past a buffer", [&] { DriverMemFree(p + 64); }, {}},
        {"FreeAlign(null)", [] { FreeAlign(nullptr); }, {}},
        {"DriverMemFree(null)",
         [] { DriverMemFree(nullptr); },
         {{kError, "Input ptr for driver_mem_free is NULL, return."}}},
        {"lookup null", [] { EXPECT_EQ(getIBufByAddr(nullptr), nullptr); }, {{kError, nullLookup}}},
        {"lookup unregistered", [&] { EXPECT_EQ(getIBufByAddr(&local), nullptr); }, {}},
        {"shift of null",
         [] { EXPECT_EQ(GetMemShift(nullptr), 0); },
         {{kError, nullLookup}, {kWarn, "please make sure the ptr from galloc  " + Hex(nullptr) + "\n"}}},
    };
    for (const auto &c : cases) {
        LogCapture capture;
        c.call();
        const auto logs = Logs(capture);
        // Fatal on a mismatch, since the loop below uses the same index for both lists.
        ASSERT_EQ(logs.size(), c.logs.size()) << c.what;
        for (size_t i = 0; i < logs.size(); ++i) {
            EXPECT_EQ(logs[i].level, c.logs[i].first) << c.what;
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(logs[i].text.rfind(c.logs[i].second, 0), 0u) << c.what << ": " << logs[i].text;
        }
        EXPECT_EQ(sim.Outstanding().size(), 1u) << c.what << " must not free anything";
    }
    FreeAlign(p);
}

TEST_F(RegistryTest, ShowMemNotFreeListsInAllocationOrder)
{
    char *a = Alloc(10);
    char *b = Alloc(20);
    ASSERT_TRUE(a && b);
    const auto listing = [] {
        // Created per call, so each listing sees only its own messages.
        LogCapture capture;
        ShowMemNotFree();
        std::vector<std::string> texts;
        // The listing is logged at debug level, which the default threshold would drop.
        for (const auto &l : Logs(capture, kDebug)) {
            EXPECT_EQ(l.level, kDebug);
            texts.push_back(l.text);
        }
        return texts;
    };
    // Looks up the handle while building the expected text, so it has to be called while the
    // buffer is still registered.
    const auto line = [](int i, void *addr) {
        return "g_bufferList[" + std::to_string(i) + "] " + Hex(addr) + " ibuf:" + Hex(getIBufByAddr(addr));
    };
    EXPECT_EQ(listing(), (std::vector<std::string>{line(0, a), line(1, b)}));
    FreeAlign(a);
    // The index is a position in the list, not an identity: `b` moves from 1 to 0 once `a` is
    // gone.
    EXPECT_EQ(listing(), (std::vector<std::string>{line(0, b)}));
    FreeAlign(b);
    EXPECT_TRUE(listing().empty());
}

TEST_F(RegistryTest, HostWithoutHandlesGetsItsMemoryBack)
{
    struct Case {
        bool missing;  // no get_ibuf member at all, or one that returns null
        std::string message;
    } cases[] = {{true, "getIbuf is NULL , pls checkout your mem_allocator version."},
                 {false, "DriverMemMalloc get ibuf fail p:"}};
    for (const auto &c : cases) {
        sim.SetGetIbufMissing(c.missing);
        // Exactly one of the two faults is active in each row.
        sim.SetGetIbufReturnsNull(!c.missing);
        // Fetched after the switches are set, because a missing member shows only in a new record.
        nxa_algo_mem_allocator_t older = sim.Allocator();
        Install(older);
        const int callsBefore = sim.MallocCalls();
        LogCapture capture;
        EXPECT_EQ(MallocAlign(128), nullptr);
        // Memory is obtained before its handle is looked for, so this failure happens with a
        // buffer in hand that has to go back to the host.
        EXPECT_EQ(sim.MallocCalls(), callsBefore + 1) << "the host was asked first";
        const auto logs = Logs(capture);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].level, kError);
        EXPECT_EQ(logs[0].function, "DriverMemMalloc");
        EXPECT_EQ(logs[0].text.rfind(c.message, 0), 0u) << logs[0].text;
        EXPECT_TRUE(sim.Outstanding().empty()) << "the memory went back to the host";
        ASSERT_FALSE(sim.Frees().empty());
        EXPECT_EQ(sim.Frees().back().owner, "ORVEX_ALGO");
        // Only the message for a null handle carries the address. It is compared with the address
        // the host got back, which shows that the same memory was returned.
        if (!c.missing) {
            EXPECT_EQ(logs[0].text, c.message + Hex(sim.Frees().back().addr));
        }
    }
}

TEST_F(RegistryTest, FailedHostAllocationIsLogged)
{
    sim.FailNthAllocation(1);
    LogCapture capture;
    EXPECT_EQ(DriverMemMalloc(4096), nullptr);
    const auto logs = Logs(capture);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].text, "allocate buffer is failed for driver_mem_malloc. size:4096");
    EXPECT_EQ(logs[0].function, "DriverMemMalloc");
    EXPECT_EQ(logs[0].level, kError);
}

// The host takes a size as unsigned 32-bit: whatever fits reaches it whole
// (2 to 4 GiB too, which DriverMemMalloc's int argument carries as
// negative), and only what does not fit is refused before the host is asked.
std::vector<uint32_t> g_askedSizes;

// Notes the size and refuses, so requests of several GiB can be tested without reserving any
// memory. It is a plain function with a global list because the record holds function pointers,
// which cannot capture state.
void *RecordSizeAndFail(uint32_t size, const char *, DriverMemAttr *)
{
    g_askedSizes.push_back(size);
    return nullptr;
}

TEST_F(RegistryTest, SizesThatFit32BitsReachTheHostWholeAndOnlyLargerAreRefused)
{
    nxa_algo_mem_allocator_t asking = record;
    asking.driver_mem_malloc = RecordSizeAndFail;
    Install(asking);
    g_askedSizes.clear();
    // The second value, 2^31, turns into -2147483648 when carried in an int and has to reach the
    // host as 2147483648 again.
    const size_t fits[] = {static_cast<size_t>(INT_MAX), static_cast<size_t>(INT_MAX) + 1, 3ull << 30, UINT32_MAX};
    for (size_t size : fits) {
        EXPECT_EQ(MallocAlign(size), nullptr);
    }
    ASSERT_EQ(g_askedSizes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_askedSizes[i], fits[i]);
    }
    // Starts after the four requests that the host refused, so only the two refusals by the
    // library are counted.
    LogCapture capture;
    // Cut to 32 bits, 2^32 would become a request for 0 bytes, so the size has to be checked
    // before it is narrowed.
    EXPECT_EQ(MallocAlign(static_cast<size_t>(UINT32_MAX) + 1), nullptr);
    EXPECT_EQ(MallocAlign(SIZE_MAX), nullptr);
    EXPECT_EQ(g_askedSizes.size(), 4u) << "a cut-down request never reaches the host";
    EXPECT_EQ(Logs(capture).size(), 2u);
    Install(record);
}

TEST_F(RegistryTest, MakeUniqueArrRequestsCountTimesElementSize)
{
    struct Case {
        int count;
        std::function<std::pair<bool, uint32_t>(int)> make;  // holds memory, bytes the host was asked
        uint32_t elementSize;
    };
    // The size as the host recorded it. It has to be read while the holder is alive, which is why
    // the lambdas below call it before they return.
    const auto asked = [this](const void *p) { return p == nullptr ? 0u : sim.Find(p)->size; };
    const auto u8 = [&](int n) {
        // The holder goes out of scope when the lambda returns and gives the memory back, so no
        // row leaves a buffer behind.
        auto a = MakeUniqueArr<uint8_t>(n);
        return std::make_pair(a != nullptr, asked(a.get()));
    };
    const auto u16 = [&](int n) {
        auto a = MakeUniqueArr<uint16_t>(n);
        return std::make_pair(a != nullptr, asked(a.get()));
    };
    const auto u64 = [&](int n) {
        auto a = MakeUniqueArr<uint64_t>(n);
        return std::make_pair(a != nullptr, asked(a.get()));
    };
    // The last row is a large image plane: 4000 x 3000 x 2 = 24,000,000 bytes.
    const Case cases[] = {{10, u16, 2}, {1, u8, 1}, {7, u64, 8}, {4000 * 3000, u16, 2}};
    for (const auto &c : cases) {
        const auto got = c.make(c.count);
        EXPECT_TRUE(got.first) << c.count;
        EXPECT_EQ(got.second, static_cast<uint32_t>(c.count) * c.elementSize) << c.count;
    }
    EXPECT_TRUE(sim.Outstanding().empty()) << "the holders gave their memory back";

    // Zero and negative counts are refused before any size is computed; converted to unsigned, -1
    // would turn into a huge request.
    for (int count : {0, -1, INT_MIN}) {
        LogCapture capture;
        EXPECT_FALSE(u16(count).first);
        const auto logs = Logs(capture);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].text, "sz is less than zero.");
        EXPECT_EQ(logs[0].level, kError);
    }
    // Only the four valid rows reached the host.
    EXPECT_EQ(sim.MallocCalls(), static_cast<int>(std::size(cases)));
}

// A record of the test's own whose allocations are counted before they go
// to the simulator, so the test can tell which record served a call.
int g_secondMallocs = 0;
int g_secondFrees = 0;
nxa_algo_mem_allocator_t g_forward{};

// Counts the call and passes it on through `g_forward`, which must be filled before this function
// is installed.
void *SecondMalloc(uint32_t size, const char *owner, DriverMemAttr *attr)
{
    ++g_secondMallocs;
    return g_forward.driver_mem_malloc(size, owner, attr);
}

int SecondFree(void *addr, const char *owner, void *arg)
{
    ++g_secondFrees;
    return g_forward.driver_mem_free(addr, owner, arg);
}

TEST_F(RegistryTest, SecondInitSwitchesEveryLaterAllocation)
{
    char *first = Alloc(64);
    ASSERT_NE(first, nullptr);
    // Has to be the simulator's unchanged record: if it contained SecondMalloc, the forwarding
    // would call itself without end.
    g_forward = sim.Allocator();
    nxa_algo_mem_allocator_t second = g_forward;
    second.driver_mem_malloc = SecondMalloc;
    second.driver_mem_free = SecondFree;
    Install(second);
    second.driver_mem_malloc = nullptr;  // the library works with its own copy

    char *later = Alloc(64);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(g_secondMallocs, 1);
    // Freed after the switch, yet it must bypass SecondFree because it was allocated through the
    // first record.
    FreeAlign(first);
    EXPECT_EQ(g_secondFrees, 0) << "a buffer goes back through the record that allocated it";
    FreeAlign(later);
    EXPECT_EQ(g_secondFrees, 1);
    // Both records end in the same simulator, so it sees the allocation made before the switch and
    // the one after it.
    EXPECT_EQ(sim.MallocCalls(), 2);
    EXPECT_TRUE(sim.Outstanding().empty());
}

TEST_F(RegistryTest, ChangingTheHostRecordAfterInitHasNoEffect)
{
    // Clears the test's record after SetUp has installed it. Allocation still works because the
    // library took its own copy.
    record.driver_mem_malloc = nullptr;
    record.get_ibuf = nullptr;
    char *p = Alloc(64);
    EXPECT_NE(p, nullptr);
    FreeAlign(p);
}

TEST_F(RegistryTest, ConcurrentAllocationLookupAndFree)
{
    sim.UsePool(64 * page);
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Ranges from 100 to 100 + 70 + 299 = 469 bytes. With one buffer per thread at a
                // time, eight threads stay well within the pool's 64 pages.
                const int size = 100 + t * 10 + i;
                auto buf = MakeUniqueArr<uint8_t>(size);
                ASSERT_NE(buf, nullptr);
                std::memset(buf.get(), t, static_cast<size_t>(size));
                // Looks up the last byte while other threads add and remove entries; the answer
                // must still be this thread's own buffer.
                EXPECT_EQ(getIBufByAddr(buf.get() + size - 1), sim.Find(buf.get())->ibuf);
                // The size is always at least i + 100, so i % size is simply i and the address
                // stays inside the buffer.
                EXPECT_EQ(GetMemShift(buf.get() + i % size), i % size);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    // Read after all threads have joined: 8 x 300 = 2400 requests.
    EXPECT_EQ(sim.MallocCalls(), kThreads * kRounds);
}

}  // namespace
