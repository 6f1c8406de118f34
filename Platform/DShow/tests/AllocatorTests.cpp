/*
 * Checks the memory allocator and its media samples through their COM interfaces: property
 * negotiation, commit and decommit, blocking for a buffer, lifetime, sample properties and reuse
 * of memory. Helpers make an allocator with a given buffer count and size, and take a sample from
 * it. The order is the same throughout: set properties, commit, take samples, release them,
 * decommit. For the blocking tests, a derived allocator exposes its count of waiting threads, so a
 * test acts once the other thread is really waiting and does not rely on a sleep.
 */
#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/DShow/DShow.h"

namespace {

using namespace std::chrono_literals;

// The allocator comes back configured but not committed, so callers must call Commit before taking
// a sample. An alignment of 1 and no prefix leave the requested size unchanged.
com::ComPtr<IMemAllocator> AllocatorWith(LONG buffers, LONG size)
{
    com::ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(CreateMemoryAllocator(allocator.Receive()), S_OK);
    ALLOCATOR_PROPERTIES request{buffers, size, 1, 0}, actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    return allocator;
}

// A memory allocator that shows how many threads wait in its GetBuffer.
class WatchedAllocator final : public CMemAllocator {
public:
    explicit WatchedAllocator(HRESULT* result) : CMemAllocator(NAME("Watched allocator"), nullptr, result) {}
    LONG Waiting()
    {
        // The count is changed under the allocator's own lock, so it is read under the same one.
        CAutoLock lock(this);
        return m_lWaiting;
    }
};

com::ComPtr<WatchedAllocator> WatchedAllocatorWith(LONG buffers, LONG size)
{
    HRESULT hr = S_OK;
    auto allocator = com::ComPtr<WatchedAllocator>(new WatchedAllocator(&hr));
    EXPECT_EQ(hr, S_OK);
    ALLOCATOR_PROPERTIES request{buffers, size, 1, 0}, actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    return allocator;
}

// Whether `count` threads came to wait in GetBuffer within ten seconds: a
// waiter counts itself under the allocator's lock just before it blocks.
bool WaitersArrive(WatchedAllocator* allocator, LONG count)
{
    // The deadline turns a thread that does not arrive into a test failure instead of a hang.
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        if (allocator->Waiting() == count)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Passes no flags, so it blocks when all buffers are out. A single-threaded test must have a free
// buffer when it calls this.
com::ComPtr<IMediaSample> Take(IMemAllocator* allocator)
{
    com::ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0), S_OK);
    return sample;
}

TEST(MemAllocator, RefusesAlignmentsTheMemoryCannotGive)
{
    com::ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CreateMemoryAllocator(allocator.Receive()), S_OK);
    // An alignment must divide the allocation granularity (64 KiB).
    for (LONG align : {0, 0x20000}) {
        ALLOCATOR_PROPERTIES request{2, 100, align, 0}, actual{};
        EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BADALIGN) << align;
    }
    // 100 bytes and a prefix of 8 make 108, which is not a multiple of 16, so the allocator has to
    // enlarge the buffer. The smallest size that passes the checks below is 104, as 104 + 8 = 112.
    ALLOCATOR_PROPERTIES request{2, 100, 16, 8}, actual{};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cbAlign, 16);
    EXPECT_EQ((actual.cbBuffer + actual.cbPrefix) % 16, 0) << "buffers after their prefix stay aligned";
    EXPECT_GE(actual.cbBuffer, 100);
}

TEST(MemAllocator, HandsOutBuffersOnlyWhileCommitted)
{
    auto allocator = AllocatorWith(1, 64);
    com::ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(allocator->Commit(), S_OK);
    sample = Take(allocator.Get());
    EXPECT_EQ(sample->GetSize(), 64);
    com::ComPtr<IMediaSample> second;
    // The one buffer is held by this same thread, so without AM_GBF_NOWAIT the call would wait
    // forever.
    EXPECT_EQ(allocator->GetBuffer(second.Receive(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_FALSE(second);

    ALLOCATOR_PROPERTIES request{2, 64, 1, 0}, actual{};
    // The same request is refused for two different reasons and then accepted: first the allocator
    // is committed, then it is decommitted with a sample still out, and at last the sample is
    // back.
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
    allocator->Decommit();
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
    sample.Reset();
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
}

TEST(MemAllocator, DecommitWakesAThreadWaitingForABuffer)
{
    auto allocator = WatchedAllocatorWith(1, 64);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Holding the only buffer is what forces the second thread to wait.
    com::ComPtr<IMediaSample> held = Take(allocator.Get());
    auto waiter = std::async(std::launch::async, [&] {
        com::ComPtr<IMediaSample> sample;
        return allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0);
    });
    ASSERT_TRUE(WaitersArrive(allocator.Get(), 1)) << "a full allocator makes the caller wait";
    // A zero wait only asks for the state: the call has not returned, so the thread is still
    // blocked.
    EXPECT_EQ(waiter.wait_for(0ms), std::future_status::timeout);
    allocator->Decommit();
    // The held sample has not been returned, so it is the decommit alone that ends the wait, with
    // an error and no buffer.
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);
}

TEST(MemAllocator, ReturnedBufferWakesAWaitingThread)
{
    auto allocator = WatchedAllocatorWith(1, 64);
    ASSERT_EQ(allocator->Commit(), S_OK);
    com::ComPtr<IMediaSample> held = Take(allocator.Get());
    // The sample taken here is a temporary that is released before the future becomes ready, so
    // the buffer is back when the test decommits.
    auto waiter = std::async(std::launch::async, [&] { return Take(allocator.Get()) ? S_OK : E_FAIL; });
    ASSERT_TRUE(WaitersArrive(allocator.Get(), 1));
    // Returning the buffer while the allocator stays committed must satisfy the waiter with a
    // sample, not an error.
    held.Reset();
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), S_OK);
    allocator->Decommit();
}

TEST(MemAllocator, CommittedAllocatorOutlivesItsOwnersUntilDecommitted)
{
    auto allocator = AllocatorWith(2, 32);
    ASSERT_EQ(allocator->Commit(), S_OK);
    com::ComPtr<IMediaSample> out = Take(allocator.Get());
    // Detach gives up the smart pointer without releasing, so this raw pointer now carries the
    // test's reference and must be released by hand.
    IMemAllocator* raw = allocator.Detach();
    // The added reference exists so that Release can report the count: what remains is at least
    // the test's own reference and the one held by the commit.
    raw->AddRef();
    EXPECT_GE(raw->Release(), 2u) << "the commit holds a reference";
    raw->Decommit();
    // Drops the test's last reference while a sample is still out, so the pointer must not be used
    // after this.
    raw->Release();
    // The outstanding sample still belongs to a live allocator; returning
    // it finishes the decommit and frees everything.
    out.Reset();
}

TEST(MediaSample, TimesReportWhatWasSet)
{
    auto allocator = AllocatorWith(1, 16);
    allocator->Commit();
    auto sample = Take(allocator.Get());
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME from = 100, to = 200;
    // With no stop time set, the sample reports the start plus one unit, 101 here, and says so
    // with a success code that is not S_OK.
    sample->SetTime(&from, nullptr);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(stop, 101);
    sample->SetTime(&from, &to);
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(stop, 200);
    EXPECT_EQ(sample->GetMediaTime(&start, &stop), VFW_E_MEDIA_TIME_NOT_SET);
    // The buffer is 16 bytes, so a length of 17 is refused and exactly 16 is the largest accepted.
    EXPECT_EQ(sample->SetActualDataLength(17), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(16), S_OK);
    sample.Reset();
    allocator->Decommit();
}

TEST(MediaSample, PropertiesRoundTripAndPartialRecordsTouchOnlyTheirFields)
{
    auto allocator = AllocatorWith(1, 16);
    allocator->Commit();
    auto sample = Take(allocator.Get());
    auto sample2 = com::ComPtr<IMediaSample2>();
    ASSERT_EQ(sample2.QueryFrom(sample.Get(), IID_IMediaSample2), S_OK);

    CMediaType type(&MEDIATYPE_Audio);
    AM_SAMPLE2_PROPERTIES props{};
    // Reading the record first fills in the fields this test does not change, so the write below
    // hands those back as they were.
    ASSERT_EQ(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)), S_OK);
    props.dwSampleFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_TYPECHANGED;
    props.tStart = 10;
    props.tStop = 20;
    props.lActual = 8;
    // Any id other than AM_STREAM_MEDIA would do; the difference lets the last part of the test
    // see that the id was reset.
    props.dwStreamId = 0x80000000;
    props.pMediaType = &type;
    ASSERT_EQ(sample2->SetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)), S_OK);

    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 8);
    AM_MEDIA_TYPE* carried = nullptr;
    ASSERT_EQ(sample->GetMediaType(&carried), S_OK);
    EXPECT_EQ(carried->majortype, MEDIATYPE_Audio);
    // GetMediaType returns a copy that belongs to the caller.
    DeleteMediaType(carried);

    // A record that ends before the stream id leaves the id and the type.
    AM_SAMPLE2_PROPERTIES partial{};
    // The size is the offset of the stream id, so the record covers the flags, length and times
    // but not the id, nor the type pointer behind it.
    partial.cbData = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
    // Leaving out AM_SAMPLE_SPLICEPOINT clears the sync point set earlier, which shows that fields
    // inside the short record are replaced.
    partial.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    partial.lActual = 4;
    partial.tStart = 30;
    partial.tStop = 40;
    ASSERT_EQ(sample2->SetProperties(partial.cbData, reinterpret_cast<BYTE*>(&partial)), S_OK);
    AM_SAMPLE2_PROPERTIES after{};
    sample2->GetProperties(sizeof after, reinterpret_cast<BYTE*>(&after));
    EXPECT_EQ(after.dwStreamId, 0x80000000u);
    EXPECT_NE(after.pMediaType, nullptr);
    EXPECT_EQ(after.tStart, 30);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);

    // Both interfaces refer to the one sample, and the allocator has a single buffer. If either
    // were kept, the next Take would block.
    sample2.Reset();
    sample.Reset();
    // A sample comes back from its allocator clean.
    auto again = Take(allocator.Get());
    AM_SAMPLE2_PROPERTIES fresh{};
    com::ComPtr<IMediaSample2> again2;
    again2.QueryFrom(again.Get(), IID_IMediaSample2);
    again2->GetProperties(sizeof fresh, reinterpret_cast<BYTE*>(&fresh));
    EXPECT_EQ(fresh.dwStreamId, AM_STREAM_MEDIA);
    EXPECT_EQ(fresh.dwSampleFlags, 0u);
    EXPECT_EQ(fresh.pMediaType, nullptr);
    again2.Reset();
    again.Reset();
    allocator->Decommit();
}

} // namespace

namespace {

// The memory of every buffer of an allocator, filled with `fill` when it
// is not null; whether every byte held `expected` before, when not null.
bool EveryBuffer(IMemAllocator* allocator, LONG buffers, const BYTE* fill, const BYTE* expected)
{
    // Keeps the samples until the function returns, so each Take has to hand out a different
    // buffer. The allocator must be committed with at least this many free buffers, or Take
    // blocks.
    std::vector<com::ComPtr<IMediaSample>> taken;
    bool held = true;
    for (LONG i = 0; i < buffers; ++i) {
        taken.push_back(Take(allocator));
        BYTE* data = nullptr;
        EXPECT_EQ(taken.back()->GetPointer(&data), S_OK);
        const LONG size = taken.back()->GetSize();
        // The old contents are compared before the fill below overwrites them; with no expected
        // byte the loop does not run.
        for (LONG at = 0; expected != nullptr && at < size; ++at)
            held = held && data[at] == *expected;
        if (fill != nullptr)
            std::memset(data, *fill, static_cast<size_t>(size));
    }
    return held;
}

// A graph made for every scene makes its allocators anew: an allocator of
// the same size as one that went takes that one's memory, already in
// place, rather than fresh memory to be faulted in and zeroed again; one
// of another size takes memory of its own.
TEST(MemAllocator, OneOfTheSameSizeTakesTheMemoryOfOneThatWent)
{
    constexpr LONG kBuffers = 3;
    constexpr LONG kSize = 720 * 480 * 3;
    // Not zero, so memory that was used before can be told from fresh memory.
    const BYTE written = 0x5A;
    {
        auto first = AllocatorWith(kBuffers, kSize);
        ASSERT_EQ(first->Commit(), S_OK);
        EveryBuffer(first.Get(), kBuffers, &written, nullptr);
        // The commit holds a reference to the allocator, so without this call it would outlive the
        // block and its memory would not be given up.
        first->Decommit();
    }
    // A size 4096 bytes larger must not match the memory left behind, and zeros in all buffers
    // show that it did not.
    auto other = AllocatorWith(kBuffers, kSize + 4096);
    ASSERT_EQ(other->Commit(), S_OK);
    const BYTE zero = 0;
    EXPECT_TRUE(EveryBuffer(other.Get(), kBuffers, nullptr, &zero));
    // Made while the other allocator is still alive. Finding the old byte throughout proves that
    // the first one's memory was taken over, and also that a new allocator's buffers are not
    // certain to be zero.
    auto next = AllocatorWith(kBuffers, kSize);
    ASSERT_EQ(next->Commit(), S_OK);
    EXPECT_TRUE(EveryBuffer(next.Get(), kBuffers, nullptr, &written));
    next->Decommit();
    other->Decommit();
}

} // namespace
