// The wrapped algorithm's virtual slots, both ways: the client calls entries
// 2, 3, 4 and 6 of an object whose table a host laid out by hand, and a host
// object derived from Raw2xAlgorithm answers at those entries.
#include <gtest/gtest.h>

#include <vector>

#include "host_raw2x/wrapped_raw2x.h"
#include "orvex/host/raw2x_client.h"

namespace {

// An object as a host built without our headers: a table pointer first.
struct Probe {
    void *const *table;
    std::vector<int> calls;  // slot numbers, in call order
    int32_t mount = -1;
    Raw2xParam *param = nullptr;
};

void SlotDestroy(Probe *self)
{
    self->calls.push_back(0);
}
int32_t SlotStart(Probe *self, int32_t *mount)
{
    self->calls.push_back(2);
    self->mount = *mount;
    return 0;
}
void SlotStop(Probe *self)
{
    self->calls.push_back(3);
}
int32_t SlotRaw(Probe *self, Raw2xParam *param)
{
    self->calls.push_back(4);
    self->param = param;
    return 0;
}
int32_t SlotFive(Probe *self, Raw2xParam *)
{
    self->calls.push_back(5);
    return 0;
}
int32_t SlotRgb(Probe *self, Raw2xParam *param)
{
    self->calls.push_back(6);
    self->param = param;
    return 0;
}

template <typename Fn>
void *Entry(Fn fn)
{
    return reinterpret_cast<void *>(fn);
}

void *const kTable[] = {Entry(SlotDestroy), Entry(SlotDestroy), Entry(SlotStart), Entry(SlotStop),
                        Entry(SlotRaw),     Entry(SlotFive),    Entry(SlotRgb)};

TEST(Raw2xSlots, ClientCallsEntriesTwoThreeFourAndSix)
{
    Probe probe{kTable, {}};
    Raw2xParam param{};
    {
        Raw2xClient client(reinterpret_cast<Raw2xAlgorithm *>(&probe));
        client.Start(Raw2xStartParams{270}, true);
        EXPECT_TRUE(client.Process(param, Raw2yuvCommand));
        EXPECT_EQ(probe.param, &param);
        EXPECT_TRUE(client.Process(param, RGB2YuvCommand));
        EXPECT_EQ(probe.mount, 270);
    }
    EXPECT_EQ(probe.calls, (std::vector<int>{2, 4, 6, 3})) << "the destructor stops it; nothing deletes it";
}

TEST(Raw2xSlots, DerivedHostObjectAnswersAtThoseEntries)
{
    orvex_host::WrappedRaw2x algo;
    Raw2xAlgorithm *base = &algo;
    void **table = *reinterpret_cast<void ***>(base);
    int32_t mount = 90;
    Raw2xParam param{};
    EXPECT_EQ(reinterpret_cast<int32_t (*)(Raw2xAlgorithm *, int32_t *)>(table[2])(base, &mount), 0);
    EXPECT_TRUE(algo.Running());
    EXPECT_EQ(algo.StartMounts(), std::vector<int32_t>{90});
    // Empty records are refused, but each call lands in its own entry.
    EXPECT_NE(reinterpret_cast<int32_t (*)(Raw2xAlgorithm *, Raw2xParam *)>(table[4])(base, &param), 0);
    EXPECT_NE(reinterpret_cast<int32_t (*)(Raw2xAlgorithm *, Raw2xParam *)>(table[6])(base, &param), 0);
    reinterpret_cast<void (*)(Raw2xAlgorithm *)>(table[3])(base);
    const auto calls = algo.CallCount();
    EXPECT_EQ(calls.start, 1);
    EXPECT_EQ(calls.raw2yuv, 1);
    EXPECT_EQ(calls.rgb2yuv, 1);
    EXPECT_EQ(calls.stop, 1);
    EXPECT_FALSE(algo.Running());
}

}  // namespace
