// The DV splitter's own locks on the lock ladder, seen through the filter
// itself: its state lock taken while a frame goes through under its receive
// lock stops the program, naming both, and a flush of its input keeps to the
// ladder.

#include <cstdlib>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/tests/RecordingSink.h"
#include "Platform/DShow/Filters/tests/WritingTestSupport.h"

namespace {

using namespace writing_test;

constexpr LONG kPalFrameBytes = 144000;

// A DV video sink that makes a call on the streaming thread as each frame
// arrives, before it records the frame.
class CallingSink final : public playback_test::RecordingSink {
public:
    explicit CallingSink(std::function<void()> call)
        : RecordingSink(MEDIATYPE_Video, MEDIASUBTYPE_dvsd), m_call(std::move(call))
    {
    }

protected:
    HRESULT Render(IMediaSample* sample) override
    {
        m_call();
        return RecordingSink::Render(sample);
    }

private:
    std::function<void()> m_call;
};

// Interleaved PAL DV frames; the splitter copies the video out as it is,
// so the frames' bytes need not decode.
SampleSourceOptions PalDvFrames(int frames)
{
    SampleSourceOptions options;
    options.type.InitMediaType();
    options.type.SetType(&MEDIATYPE_Interleaved);
    options.type.SetSubtype(&MEDIASUBTYPE_dvsd);
    options.type.SetFormatType(&FORMAT_DvInfo);
    options.type.SetSampleSize(kPalFrameBytes);
    auto* info = reinterpret_cast<DVINFO*>(options.type.AllocFormatBuffer(sizeof(DVINFO)));
    *info = DVINFO{};
    info->dwDVVAuxSrc = 0x20u << 16; // the 50-field system
    options.samples = frames;
    options.duration = UNITS / 25;
    options.bufferSize = kPalFrameBytes;
    options.make = [](int) { return std::vector<BYTE>(kPalFrameBytes, 0); };
    return options;
}

TEST(DvSplitterLockRanksDeathTest, ItsStateLockTakenUnderItsReceiveLockStopsTheProgramNamingBoth)
{
    if (!kLockRanksChecked)
        GTEST_SKIP() << "this build does not check the lock ladder";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            com::ComPtr<IGraphBuilder> graph = MakeGraph();
            com::ComPtr<IBaseFilter> source = MakeSource(PalDvFrames(3));
            com::ComPtr<IBaseFilter> splitter = MakeFilter(CLSID_DVSplitter);
            // The sink asks the splitter for a pin, which takes the
            // splitter's state lock, while the splitter's Receive holds its
            // receive lock and delivers the frame.
            IBaseFilter* asked = splitter.Get();
            com::ComPtr<IBaseFilter> sink = playback_test::Hold(new CallingSink([asked] {
                com::ComPtr<IPin> pin;
                asked->FindPin(u"Input", pin.Receive());
            }));
            graph->AddFilter(source.Get(), u"Source");
            graph->AddFilter(splitter.Get(), u"DV Splitter");
            graph->AddFilter(sink.Get(), u"Sink");
            if (ConnectFilters(graph.Get(), source.Get(), splitter.Get()) == S_OK &&
                ConnectFilters(graph.Get(), splitter.Get(), sink.Get()) == S_OK)
                RunToEnd(graph.Get(), 20000);
        },
        "taking a lock of rank 2 \\(filter state\\) named \"DV splitter state\" while holding a lock of rank 3 "
        "\\(pin receive\\) named \"DV splitter receive\"");
}

// The end of a flush waits for the frame under way by taking the receive
// lock, and lets it go before it takes the state locks.
TEST(DvSplitterLockRanksDeathTest, AFlushOfItsInputKeepsToTheLadder)
{
    if (!kLockRanksChecked)
        GTEST_SKIP() << "this build does not check the lock ladder";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            com::ComPtr<IBaseFilter> splitter = MakeFilter(CLSID_DVSplitter);
            com::ComPtr<IPin> input;
            splitter->FindPin(u"Input", input.Receive());
            const bool flushed = input && input->BeginFlush() == S_OK && input->EndFlush() == S_OK;
            std::exit(flushed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
