// The image matrix over the camera host simulator's registered buffers: what
// it allocates, borrows and frees, checked against the simulator's books.
#include "orvex/util/NXMat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "log_lines.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"

namespace {

using orvex_test::Hex;
using orvex_test::LinesFrom;
using orvex_test::LogCapture;

// Runs the image matrix against the simulator, whose serials, sizes and free list serve as
// independent books for what the matrix allocated, borrowed and gave back. SetUp installs the
// simulator's record in the library, and TearDown requires that the books balance. One group of
// tests checks arithmetic and refusals: bytes from the shape, offsets, bad or oversized
// dimensions. The other follows ownership through wrapping, copying and assignment, with inner
// scopes that end a matrix's life so its buffer can be looked up by serial afterwards. Captured
// log lines are compared exactly where a warning or error is part of the behaviour.
constexpr int kWarn = orvex_test::kLevelWarn;
constexpr int kError = orvex_test::kLevelError;
const char *const kFile = "NXMat.cpp";

// Balances the books after each test, so leaks and double frees fail even where the test body does
// not look for them. Matrices local to the body are already destroyed when TearDown runs.
class NXMatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvexInitInfo info{&record, nullptr};
        ASSERT_EQ(OrvexInit(&info), 0);
    }
    void TearDown() override
    {
        EXPECT_TRUE(sim.Outstanding().empty()) << "a buffer was never freed";
        // Each buffer handed out was given back once, and nothing else was.
        const auto frees = sim.Frees();
        // MallocCalls includes requests the host refused, which have nothing to free, so those are
        // subtracted. A leak makes the left side too small and a second free makes it too large.
        EXPECT_EQ(static_cast<int>(frees.size()), sim.MallocCalls() - failedMallocs);
        for (const auto &f : frees) {
            EXPECT_TRUE(f.known) << "freed something that was not a live buffer: " << f.addr;
        }
    }
    // The simulator's number for the live buffer at `addr` (addresses are
    // reused once a buffer is gone, numbers never).
    uint64_t Serial(const void *addr) const { return sim.Find(addr)->serial; }
    // Searches by serial because the question is usually asked after the buffer is gone, when its
    // address may already belong to a newer one.
    bool Live(uint64_t serial) const
    {
        for (const auto &b : sim.Outstanding()) {
            if (b.serial == serial) {
                return true;
            }
        }
        return false;
    }
    uint32_t SizeOf(const void *addr) const { return sim.Find(addr)->size; }

    // A test that makes the host refuse a request sets this to the number of refusals; otherwise
    // the balance in TearDown is off by that many.
    int failedMallocs = 0;
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
};

TEST(NXMatTypes, ElementSizesAndEmptyMatrix)
{
    const struct {
        // A plain int, so that values outside the enumeration can be listed as well: 10 and -1
        // must give size 0.
        int type;
        int size;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {8, 2}, {9, 4}, {10, 0}, {-1, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(NXMat::SizeOfMatData(static_cast<MAT_DataType>(c.type)), c.size) << c.type;
    }
    NXMat empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.type, -1);
    EXPECT_FALSE(empty.borrowed);
    EXPECT_EQ(empty.ibuf, nullptr);
    EXPECT_EQ(empty.GetDataSize(), 0);
    EXPECT_EQ(empty.Channel() + empty.Height() + empty.Width() + empty.Stride() + empty.GetBufferOffset(), 0);

    // This constructor records a shape without any memory, so IsEmpty speaks of the buffer and not
    // of the dimensions.
    NXMat shaped(3, 4, 5, 6, MAT_S16);
    EXPECT_TRUE(shaped.IsEmpty());
    EXPECT_EQ(shaped.Channel(), 3);
    EXPECT_EQ(shaped.Height(), 4);
    EXPECT_EQ(shaped.Width(), 5);
    EXPECT_EQ(shaped.Stride(), 6);
    EXPECT_EQ(shaped.type, MAT_S16);
    EXPECT_FALSE(shaped.borrowed);
}

TEST_F(NXMatTest, CreateAllocatesChannelTimesHeightTimesStrideElements)
{
    // Bytes = channel x height x stride x element size; the width does not count.
    const struct {
        // The second row gives 3 x 2 x 7 x 1 = 42 bytes; counting width 5 instead of stride 7
        // would give 30. The third gives 2 x 3 x 4 x 8 = 192.
        int c, h, w, s;
        MAT_DataType type;
        uint32_t bytes;
    } cases[] = {
        {1, 4, 4, 8, MAT_U16, 64},
        {3, 2, 5, 7, MAT_U8, 42},
        {2, 3, 1, 4, MAT_S64, 192},
        {1, 1, 9, 9, MAT_F32, 36},
    };
    for (const auto &c : cases) {
        const int mallocsBefore = sim.MallocCalls();
        uint64_t id = 0;
        {
            NXMat m;
            ASSERT_EQ(m.Create(c.c, c.h, c.w, c.s, c.type), 0);
            const void *addr = m.data;
            ASSERT_NE(addr, nullptr);
            // Taken while the matrix is alive, because the address can no longer be looked up once
            // the destructor has freed the buffer.
            id = Serial(addr);
            EXPECT_EQ(sim.MallocCalls(), mallocsBefore + 1);
            EXPECT_EQ(SizeOf(addr), c.bytes);
            EXPECT_EQ(m.GetDataSize(), static_cast<int>(c.bytes));
            EXPECT_EQ(m.GetBufferOffset(), 0);
            EXPECT_FALSE(m.IsEmpty());
            EXPECT_FALSE(m.borrowed);
        }
        EXPECT_FALSE(Live(id));
    }
    // An unknown type has element size 0.
    void *buffer = MallocAlign(16);
    ASSERT_NE(buffer, nullptr);
    // The wrapping constructor borrows, so the test has to free the buffer itself.
    NXMat odd(buffer, 1, 2, 2, 2, static_cast<MAT_DataType>(10));
    EXPECT_EQ(odd.GetDataSize(), 0);
    FreeAlign(buffer);
}

TEST_F(NXMatTest, DimensionBelowOneIsRefusedWithItsValues)
{
    // Each row has a single bad dimension. Width is checked too, although it plays no part in the
    // byte count.
    const struct {
        int c, h, w, s;
        const char *text;
    } cases[] = {
        {0, 4, 4, 4, "c:0, h:4, w:4, s:4"},
        {1, 0, 4, 4, "c:1, h:0, w:4, s:4"},
        {1, 4, -2, 4, "c:1, h:4, w:-2, s:4"},
        {1, 4, 4, 0, "c:1, h:4, w:4, s:0"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        NXMat m;
        EXPECT_EQ(m.Create(c.c, c.h, c.w, c.s, MAT_U8), ORVEX_MAT_BAD_DIMENSIONS);
        EXPECT_TRUE(m.IsEmpty());
        const auto lines = LinesFrom(log, kFile, "Create");
        ASSERT_EQ(lines.size(), 1u);
        // The text is compared whole, spelling included.
        EXPECT_EQ(lines[0], std::make_pair(kError, std::string("The buffer size is not valibale, ") + c.text));
    }
    // The refusal comes before the host is asked.
    EXPECT_EQ(sim.MallocCalls(), 0);
}

TEST_F(NXMatTest, FailedAllocationReportsAndLeavesTheMatrixEmpty)
{
    LogCapture log;
    sim.FailNthAllocation(1);
    // The refused request is in MallocCalls but leaves nothing to free: 1 - 1 = 0 expected frees.
    failedMallocs = 1;
    NXMat m;
    EXPECT_EQ(m.Create(1, 4, 4, 4, MAT_U8), ORVEX_MAT_ALLOC_FAILED);
    EXPECT_TRUE(m.IsEmpty());
    const auto lines = LinesFrom(log, kFile, "Create");
    ASSERT_FALSE(lines.empty());
    // Only the last line is fixed, which leaves room for earlier lines logged from the same
    // function.
    EXPECT_EQ(lines.back(), std::make_pair(kError, std::string("Malloc fail.")));
}

TEST_F(NXMatTest, ShapeBeyondDriverMemoryGetsNoBuffer)
{
    // channel x height x stride x element size past the 32 bits in which
    // the host takes a size, including products that wrap 32 bits to a
    // small size: no buffer smaller than the image is ever handed out.
    const struct {
        // The third row is 5 x 0x33333334 = 0x100000004, which cut to 32 bits would ask for 4
        // bytes. The second would become 0. The last is near 2^96, so even a 64-bit product
        // overflows and the limit has to hold without relying on one.
        int c, h, w, s;
        MAT_DataType type;
    } cases[] = {
        {1, 65537, 1, 65536, MAT_U8},   // 2^32 + 65536 bytes
        {2, 32768, 4, 32768, MAT_U32},  // 2^33
        {5, 1, 1, 0x33333334, MAT_U8},  // 2^32 + 4
        {0x7FFFFFFF, 0x7FFFFFFF, 1, 0x7FFFFFFF, MAT_S64},
    };
    for (const auto &c : cases) {
        LogCapture log;
        NXMat m;
        // Every dimension here is at least 1, so the result is the allocation error and not the
        // one for bad dimensions.
        EXPECT_EQ(m.Create(c.c, c.h, c.w, c.s, c.type), ORVEX_MAT_ALLOC_FAILED);
        EXPECT_TRUE(m.IsEmpty());
        const auto lines = LinesFrom(log, kFile, "Create");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::make_pair(kError, std::string("Malloc fail.")));
    }
    EXPECT_EQ(sim.MallocCalls(), 0);
}

TEST_F(NXMatTest, CreateOverAHeldBufferDropsItFirst)
{
    LogCapture log;
    NXMat m;
    ASSERT_EQ(m.Create(1, 4, 4, 4, MAT_U8), 0);
    const uint64_t first = Serial(m.data);
    // Uses the shape stored by the first Create.
    ASSERT_EQ(m.Create(), 0);
    EXPECT_FALSE(Live(first));
    // The bare form's warning, without the full stop of the others.
    const std::pair<int, std::string> bare{kWarn, "The original buffer is not nullptr"};
    const std::pair<int, std::string> dotted{kWarn, "The original buffer is not nullptr."};
    // Both spellings are looked for and only the bare one may turn up, once.
    EXPECT_EQ(orvex_test::Among(LinesFrom(log, kFile, "Create"), {bare, dotted}),
              (std::vector<std::pair<int, std::string>>{bare}));

    // Release keeps the shape: Create() allocates the same size again, quietly.
    const uint64_t second = Serial(m.data);
    m.Release();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_FALSE(Live(second));
    // The product of all four dimensions is 4 x 4 x 4 = 64, while the buffer has 16 bytes because
    // width is not counted.
    EXPECT_EQ(m.Channel() * m.Height() * m.Width() * m.Stride(), 64);
    // Cleared so that the silence checked below concerns only the next Create.
    log.Clear();
    ASSERT_EQ(m.Create(), 0);
    EXPECT_EQ(SizeOf(m.data), 16u);
    EXPECT_TRUE(log.Records().empty());

    // The wrapping forms say so with a full stop, and free what was owned.
    const uint64_t third = Serial(m.data);
    NXMat other;
    ASSERT_EQ(other.Create(1, 2, 2, 2, MAT_U8), 0);
    ASSERT_EQ(m.Create(other.data, 1, 2, 2, 2, MAT_U8, true), 0);
    EXPECT_FALSE(Live(third));
    nxa_ibuf *handle = sim.Find(other.data)->ibuf;
    // By now `m` only borrows from `other`, so there is nothing to free, but replacing a non-null
    // address still warns. That is the second of the two warnings counted below.
    ASSERT_EQ(m.Create(handle, 1, 2, 2, 2, MAT_U8), 0);
    EXPECT_TRUE(Live(Serial(other.data))) << "a borrowed buffer is never freed";
    size_t withStop = 0;
    for (const auto &line : LinesFrom(log, kFile, "Create")) {
        withStop += line == std::make_pair(kWarn, std::string("The original buffer is not nullptr.")) ? 1 : 0;
    }
    EXPECT_EQ(withStop, 2u);
}

// Wrapping the matrix's own buffer again (a new shape over the same memory,
// by address or by the buffer's handle) must not free it under the new view:
// the buffer stays alive, stays owned and is freed once, with the matrix.
TEST_F(NXMatTest, RewrappingItsOwnBufferKeepsItOwned)
{
    // The same buffer given back as its start with the borrow flag off, as its start with the flag
    // on, as an address inside it, and as its handle.
    enum class Form { OwnedAddress, BorrowedAddress, InnerAddress, Handle };
    for (Form form : {Form::OwnedAddress, Form::BorrowedAddress, Form::InnerAddress, Form::Handle}) {
        const int row = static_cast<int>(form);
        uint64_t id = 0;
        {
            NXMat m;
            ASSERT_EQ(m.Create(1, 8, 8, 8, MAT_U8), 0);
            char *own = static_cast<char *>(m.data);
            id = Serial(own);
            switch (form) {
                case Form::OwnedAddress:
                    ASSERT_EQ(m.Create(own, 1, 4, 16, 16, MAT_U8, false), 0);
                    break;
                case Form::BorrowedAddress:
                    // The request to borrow is overruled because the matrix already owns this
                    // memory. If it were obeyed, no owner would be left to free the buffer.
                    ASSERT_EQ(m.Create(own, 1, 4, 16, 16, MAT_U8, true), 0);
                    break;
                case Form::InnerAddress:
                    // Starts 32 bytes in and uses 2 x 8 = 16 bytes, ending at 48 of 64.
                    ASSERT_EQ(m.Create(own + 32, 1, 2, 8, 8, MAT_U8, true), 0);
                    break;
                case Form::Handle:
                    ASSERT_EQ(m.Create(sim.Find(own)->ibuf, 1, 4, 16, 16, MAT_U8), 0);
                    break;
            }
            EXPECT_TRUE(Live(id)) << row;
            EXPECT_FALSE(m.borrowed) << row;
            // With the inner form `data` no longer points at the buffer's start, yet the whole
            // buffer must still go when the matrix does.
            EXPECT_EQ(m.data, own + (form == Form::InnerAddress ? 32 : 0)) << row;
        }
        EXPECT_FALSE(Live(id)) << row;
    }
}

TEST_F(NXMatTest, BorrowedAddressRecordsItsOffsetInsideTheRegisteredBuffer)
{
    char *buffer = static_cast<char *>(MallocAlign(4096));
    ASSERT_NE(buffer, nullptr);
    {
        LogCapture log;
        // Takes 8 x 8 x 2 = 128 bytes from offset 256. The constructor has no borrow argument here
        // and borrows.
        NXMat byCtor(buffer + 256, 1, 8, 8, 8, MAT_U16);
        NXMat byCreate;
        ASSERT_EQ(byCreate.Create(buffer + 512, 1, 8, 8, 8, MAT_U8, true), 0);
        EXPECT_EQ(byCtor.GetBufferOffset(), 256);
        EXPECT_EQ(byCtor.GetDataSize(), 128);
        EXPECT_TRUE(byCtor.borrowed);
        // Wrapping by address leaves the handle empty, even though the address lies in a
        // registered buffer.
        EXPECT_EQ(byCtor.ibuf, nullptr);
        EXPECT_EQ(byCreate.GetBufferOffset(), 512);
        EXPECT_TRUE(log.Records().empty());

        // An address outside every buffer: offset 0 and the registry's warning, once.
        int local[16] = {};
        NXMat unregistered(local, 1, 4, 4, 4, MAT_U8);
        EXPECT_EQ(unregistered.GetBufferOffset(), 0);
        const std::vector<std::pair<int, std::string>> warning{
            {kWarn, "please make sure the ptr from galloc  " + Hex(local) + "\n"}};
        EXPECT_EQ(orvex_test::Among(LinesFrom(log, "ostra_malloc.cpp", "GetMemShift"), warning), warning);
        // The check above finds the expected text; this one shows that no other warning or error
        // came with it.
        EXPECT_EQ(orvex_test::AtOrAbove(log, kWarn).size(), 1u) << "nothing else goes wrong";
    }
    // Both matrices have been destroyed by this point, so the buffer's survival shows that neither
    // freed it.
    EXPECT_TRUE(sim.Find(buffer).has_value()) << "borrowing matrices never free";
    FreeAlign(buffer);
}

TEST_F(NXMatTest, WrappedAddressCanBeHandedOver)
{
    void *buffer = MallocAlign(256);
    ASSERT_NE(buffer, nullptr);
    const uint64_t id = Serial(buffer);
    {
        NXMat m;
        // The final `false` passes ownership to the matrix, which is why this test never calls
        // FreeAlign. The shape, 4 x 16 x 4 = 256 bytes, fills the buffer exactly.
        ASSERT_EQ(m.Create(buffer, 1, 4, 4, 16, MAT_U32, false), 0);
        EXPECT_FALSE(m.borrowed);
        EXPECT_EQ(m.GetDataSize(), 256);
    }
    EXPECT_FALSE(Live(id));
}

TEST_F(NXMatTest, HandleBackedMatrixTakesTheHandlesAddressAndNeverFreesIt)
{
    void *buffer = MallocAlign(600);
    ASSERT_NE(buffer, nullptr);
    nxa_ibuf *handle = sim.Find(buffer)->ibuf;
    {
        NXMat m;
        ASSERT_EQ(m.Create(handle, 3, 10, 10, 10, MAT_U16), 0);
        EXPECT_EQ(m.data, handle->getAddr(handle));
        EXPECT_EQ(m.ibuf, handle);
        EXPECT_TRUE(m.borrowed);
        EXPECT_EQ(m.GetBufferOffset(), 0);
        // 3 x 10 x 10 x 2 bytes, the full allocation.
        EXPECT_EQ(m.GetDataSize(), 600);
        NXMat copy(m);
        EXPECT_EQ(copy.ibuf, nullptr) << "a copy does not carry the handle";
    }
    EXPECT_TRUE(sim.Find(buffer).has_value());
    FreeAlign(buffer);
}

TEST_F(NXMatTest, CopyIsAViewThatTheOwnerOutlives)
{
    // Held by pointer so that reset() can end the owner's life after its views have gone.
    auto owner = std::make_unique<NXMat>();
    ASSERT_EQ(owner->Create(2, 4, 4, 4, MAT_U8), 0);
    void *addr = owner->data;
    const uint64_t id = Serial(addr);
    {
        NXMat copy(*owner);
        EXPECT_EQ(copy.data, addr);
        EXPECT_TRUE(copy.borrowed);
        EXPECT_EQ(copy.GetDataSize(), 32);
        EXPECT_EQ(copy.Channel(), 2);
        NXMat assigned;
        // Assignment to an empty matrix behaves like the copy constructor: same address, no
        // ownership.
        assigned = *owner;
        EXPECT_EQ(assigned.data, addr);
        EXPECT_TRUE(assigned.borrowed);
    }
    EXPECT_TRUE(Live(id)) << "views destroyed first leave the buffer allocated";
    owner.reset();
    EXPECT_FALSE(Live(id));
}

TEST_F(NXMatTest, AssignmentOntoAnOwnerFreesItsBufferUnlessTheSourceUsesIt)
{
    // Onto an owner of another buffer: the old buffer goes at once.
    {
        NXMat a, b;
        ASSERT_EQ(a.Create(1, 4, 4, 4, MAT_U8), 0);
        ASSERT_EQ(b.Create(1, 8, 8, 8, MAT_U8), 0);
        const uint64_t oldA = Serial(a.data);
        void *bufB = b.data;
        a = b;
        // The old buffer is freed during the assignment, not when `a` is destroyed. From here `a`
        // is a view and `b` remains the only owner.
        EXPECT_FALSE(Live(oldA)) << "the replaced buffer leaked";
        EXPECT_EQ(a.data, bufB);
        EXPECT_TRUE(a.borrowed);
        EXPECT_EQ(a.GetDataSize(), 64);
        EXPECT_TRUE(Live(Serial(bufB)));
    }
    // Self-assignment, and a view of the owner's own buffer (at its start or
    // inside it): the buffer stays, is still owned, and is freed once later.
    for (int offset : {-1, 0, 256}) {
        uint64_t id = 0;
        {
            NXMat owner;
            ASSERT_EQ(owner.Create(1, 32, 32, 32, MAT_U8), 0);
            void *addr = owner.data;
            id = Serial(addr);
            // An offset of -1 stands for self-assignment and leaves this view unused. At 256 the
            // view covers 16 bytes, well inside the owner's 1024.
            NXMat view(static_cast<char *>(addr) + (offset < 0 ? 0 : offset), 1, 4, 4, 4, MAT_U8);
            if (offset < 0) {
                const NXMat &self = owner;
                owner = self;
            } else {
                owner = view;
            }
            EXPECT_TRUE(Live(id)) << offset;
            // The owner takes over the view's address and shape but stays the owner; becoming a
            // borrower would leave the buffer without anyone to free it.
            EXPECT_FALSE(owner.borrowed) << offset;
            EXPECT_EQ(owner.GetBufferOffset(), offset < 0 ? 0 : offset);
        }
        EXPECT_FALSE(Live(id)) << offset;
    }
    // Onto a borrowing matrix nothing is freed.
    void *buffer = MallocAlign(64);
    ASSERT_NE(buffer, nullptr);
    {
        NXMat borrower(buffer, 1, 8, 8, 8, MAT_U8);
        NXMat source;
        ASSERT_EQ(source.Create(1, 2, 2, 2, MAT_U8), 0);
        // The borrower moves on to the source's memory, and the buffer it viewed before stays with
        // the test.
        borrower = source;
        EXPECT_TRUE(sim.Find(buffer).has_value());
    }
    FreeAlign(buffer);
}

}  // namespace
