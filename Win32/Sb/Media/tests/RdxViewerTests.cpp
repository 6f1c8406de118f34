// The render objects: how a clip is placed and scaled, which graph is built
// for which file, the DV decode size, teardown, and missing or odd files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Media/RdxVideoViewer.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Utils/MessageBoxes.h"
#include "tests/support/TempDir.h"

// The messages come from the program's own language module.
#define KESTRELON_UTILS_FIXTURE_MODULES KESTRELON_PROGRAM_MODULES
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

// A memory surface the viewers draw on.
class Destination {
public:
    // Two bytes a pixel, with each line rounded up to a multiple of four: a width of 361 needs 722
    // bytes and gets 724. The same sum is passed as the pitch below, and the two must agree or
    // lines would run past the buffer.
    Destination(INT width, INT height) : m_bits(static_cast<size_t>((width * 2 + 3) & ~3) * height)
    {
        EXPECT_EQ(srfCreate(width, height, 1, &m_handle), 0);
        EXPECT_EQ(srfSetDestMemory(m_handle, m_bits.data(), (width * 2 + 3) & ~3), 0);
    }
    // Runs before the members are destroyed, so the surface is gone before the memory it draws on.
    ~Destination() { srfDelete(m_handle); }
    DWORD Handle() const { return m_handle; }

private:
    std::vector<BYTE> m_bits;
    DWORD m_handle = 0;
};

// The messages shown while it lives.
class ShownMessages {
public:
    // The handler captures this, so the object must stay where it is while installed. m_shown is
    // declared before m_previous and so exists by the time the handler can be called. IDOK answers
    // at once in place of a user.
    ShownMessages()
        : m_previous(AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
              m_shown.push_back(text);
              return IDOK;
          }))
    {
    }
    ~ShownMessages() { AfxSetMessageBoxHandler(m_previous); }
    const std::vector<std::string>& Shown() const { return m_shown; }

private:
    std::vector<std::string> m_shown;
    AfxMessageBoxHandler m_previous;
};

// Builds the expected text from the loaded language module, so the tests hold for whatever wording
// it has. The modules must be loaded first.
std::string Message(UINT id, const std::string& path)
{
    CString text;
    FormatResourceMessage(id, path.c_str(), text);
    return std::string(text);
}

bool GraphHolds(IGraphBuilder* graph, const char16_t* name)
{
    com::ComPtr<IBaseFilter> filter;
    // A null graph counts as not holding the filter. The reference that FindFilterByName returns
    // is dropped with the local pointer.
    return graph != nullptr && SUCCEEDED(graph->FindFilterByName(name, filter.Receive()));
}

// The filter graphs of this process registered in the running object
// table, by the names the graph utilities give them.
int GraphsInRunningObjectTable()
{
    com::ComPtr<IRunningObjectTable> table;
    com::ComPtr<IEnumMoniker> running;
    // -1 keeps a table that can't be read apart from one that holds no graphs.
    if (FAILED(GetRunningObjectTable(0, table.Receive())) || FAILED(table->EnumRunning(running.Receive())))
        return -1;
    char process[16];
    // Takes 13 characters and the terminator, which fits the 16. Matching the process id at the
    // end of the name leaves out graphs of other processes.
    std::snprintf(process, sizeof process, " pid %08x", static_cast<unsigned>(GetCurrentProcessId()));
    const std::u16string suffix(process, process + std::char_traits<char>::length(process));
    int count = 0;
    IMoniker* moniker = nullptr;
    while (running->Next(1, &moniker, nullptr) == S_OK) {
        LPOLESTR name = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name))) {
            const std::u16string text(name);
            if (text.starts_with(u"!FilterGraph ") && text.ends_with(suffix))
                ++count;
            // The name is allocated for the caller, who must free it; the text was copied above.
            CoTaskMemFree(name);
        }
        // Outside the check on the name, so a moniker whose name could not be read is released
        // too.
        moniker->Release();
    }
    return count;
}

INT DecodedWidth(const RDXVideoViewer& viewer)
{
    INT width = 0;
    EXPECT_EQ(fgGetVidInfo(viewer.GetPlayer(), 1, 2, &width), 0);
    return width;
}

TEST(RdxVideoViewer, MorphTablesPlaceAndStepAsTheClipAsks)
{
    struct Case {
        const char* name;
        INT width, height, videoWidth, videoHeight, stretch;
        INT y, lines, secondLine, step;
    };
    const Case cases[] = {
        // Filled: every destination line, 2 source lines and 2.25 columns a step.
        {"fill", 320, 240, 720, 480, 1, 0, 240, 2 << 16, 0x24000},
        // Interlaced: 288 lines of one field, two steps of 1.2 a line.
        {"interlaced", 320, 240, 352, 576, 1, 0, 240, static_cast<INT>(2 * 1.2 * 65536.0), static_cast<INT>(1.1 * 65536.0)},
        // Flatter than the destination without fill: letterboxed.
        {"letterbox", 320, 320, 720, 480, 0, 53, 213, static_cast<INT>(480.0 / 213 * 65536.0), 0x24000},
    };
    for (const Case& c : cases) {
        // Both go in as the destination's top and height and come back as those of the picture.
        INT y = 0, height = c.height;
        std::vector<SMORPH_ENTRY> table;
        RDXVideoViewer::BuildMorphTable(y, c.width, height, c.videoWidth, c.videoHeight, c.stretch, table);
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(height, c.lines) << c.name;
        // Fatal, because the checks below index the first two entries.
        ASSERT_EQ(table.size(), static_cast<size_t>(c.lines)) << c.name;
        EXPECT_EQ(table[0].srcLine, 0) << c.name;
        EXPECT_EQ(table[1].srcLine, c.secondLine) << c.name;
        EXPECT_EQ(table[1].hStep, c.step) << c.name;
    }
}

class RdxVideoViewerTest : public ::testing::Test {
protected:
    // The expected messages are formatted from the modules, so a test does not start without them.
    void SetUp() override
    {
        media_fixtures::QuietMediaLogs();
        ASSERT_TRUE(m_modules.IsLoaded());
    }

    std::string Clip(const char* name, const char* container, const char* video, int width = 320, int height = 240)
    {
        playback_test::Clip clip;
        clip.container = container;
        clip.video = video;
        clip.width = width;
        clip.height = height;
        if (std::string(video) == "mjpeg") {
            clip.pixels = "yuvj420p";
            // Packs the FOURCC with its first letter in the lowest byte.
            clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        }
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(playback_test::WriteClip(path, clip));
        return path;
    }

    testing_support::TempDir m_dir;
    testing_support::LoadedResourceModules m_modules;
};

TEST_F(RdxVideoViewerTest, TheExtensionChoosesTheChain)
{
    Destination destination(320, 240);
    struct Case {
        const char* file;
        const char* container;
        const char* video;
        const char16_t* first;
    };
    // The mixed-case .Asf must choose the same chain as a lower-case extension would.
    for (const Case& c : {Case{"clip.wmv", "asf", "wmv2", u"ASF Source"}, Case{"clip.Asf", "asf", "wmv2", u"ASF Source"},
                          Case{"clip.avi", "avi", "mjpeg", u"Async Source"}}) {
        RDXVideoViewer viewer(Clip(c.file, c.container, c.video).c_str(), 0, 400, nullptr, destination.Handle(), 1, 1);
        EXPECT_EQ(viewer.IsValid(), 1) << c.file;
        EXPECT_TRUE(GraphHolds(viewer.GetGraph(), c.first)) << c.file;
    }
}

TEST_F(RdxVideoViewerTest, DvDecodesAtHalfSizeIntoSmallDestinationsAndNeverSmaller)
{
    const std::string path = m_dir.File("dv.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(path, 2, 5));
    struct Case {
        INT width, height, decoded;
    };
    // Half of the 720 columns is 360, so a destination 360 wide takes the half size, while 361 is
    // one column too many and needs the full decode. At 160 a smaller decode would do, but 360 is
    // the floor.
    for (const Case& c : {Case{360, 240, 360}, Case{160, 120, 360}, Case{361, 240, 720}, Case{720, 480, 720}}) {
        Destination destination(c.width, c.height);
        RDXVideoViewer viewer(path.c_str(), 0, 100, nullptr, destination.Handle(), 1, 1);
        ASSERT_EQ(viewer.IsValid(), 1);
        EXPECT_EQ(DecodedWidth(viewer), c.decoded) << c.width << " x " << c.height;
    }
}

TEST_F(RdxVideoViewerTest, TeardownAndRebuildLeaveNoGraphBehind)
{
    Destination destination(320, 240);
    const std::string path = Clip("clip.avi", "avi", "mjpeg");
    const int before = GraphsInRunningObjectTable();
    ASSERT_GE(before, 0) << "the table can be counted";
    // Made with new so that it can be destroyed before the last checks.
    auto* viewer = new RDXVideoViewer(path.c_str(), 0, 400, nullptr, destination.Handle(), 1, 1);
    ASSERT_EQ(viewer->IsValid(), 1);
    EXPECT_EQ(GraphsInRunningObjectTable(), before + 1) << "the viewer's graph";
    IGraphBuilder* first = viewer->GetGraph();
    // The test's own reference keeps the pointer usable after the rebuilds and lets Release tell
    // how many others are left.
    first->AddRef();
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        viewer->Rebuild();
        ASSERT_EQ(viewer->IsValid(), 1);
        // The first graph is still alive through the test's reference, so a steady count shows
        // that a rebuild withdraws the old registration itself.
        EXPECT_EQ(GraphsInRunningObjectTable(), before + 1) << "after rebuild " << rebuild;
    }
    EXPECT_EQ(first->Release(), 0u) << "the rebuilt viewer let its first graph go";
    IGraphBuilder* last = viewer->GetGraph();
    last->AddRef();
    delete viewer;
    // Counted while the test still holds the last graph: its registration must end with the
    // viewer, not with the graph.
    EXPECT_EQ(GraphsInRunningObjectTable(), before);
    EXPECT_EQ(last->Release(), 0u);
}

TEST_F(RdxVideoViewerTest, AMissingFileIsReportedAndLeavesTheViewerInvalid)
{
    Destination destination(320, 240);
    const std::string path = m_dir.File("gone.avi");
    // Installed before the viewer, whose constructor is what shows the message. Comparing the
    // whole list also rules out a second message.
    ShownMessages messages;
    RDXVideoViewer viewer(path.c_str(), 0, 400, nullptr, destination.Handle(), 1, 1);
    EXPECT_EQ(viewer.IsValid(), 0);
    EXPECT_EQ(messages.Shown(), std::vector<std::string>{Message(2022, path)});
}

TEST_F(RdxVideoViewerTest, AnOddWidthIsReportedOnceAndTheClipStillPlays)
{
    Destination destination(320, 240);
    // The width of 322 is even; it is odd only in the sense of unusual.
    const std::string path = Clip("odd.avi", "avi", "mjpeg", 322, 240);
    ShownMessages messages;
    RDXVideoViewer viewer(path.c_str(), 0, 400, nullptr, destination.Handle(), 0, 1);
    EXPECT_EQ(viewer.IsValid(), 1);
    // If every build reported the width, the constructor and two rebuilds would leave three
    // messages instead of one.
    viewer.Rebuild();
    viewer.Rebuild();
    EXPECT_EQ(viewer.IsValid(), 1);
    EXPECT_EQ(messages.Shown(), std::vector<std::string>{Message(61465, path)});
}

TEST_F(RdxVideoViewerTest, FilesWithoutSplitterOrVideoFallBackAndFailCleanly)
{
    Destination destination(320, 240);
    // 4,096 equal bytes under an extension that names no media type, so nothing can split the
    // file. The viewer is invalid but still has a graph with the file's source in it.
    const std::string noise = m_dir.Write("noise.xyz", std::string(4096, '\x5A'));
    RDXVideoViewer unread(noise.c_str(), 0, 400, nullptr, destination.Handle(), 1, 1);
    EXPECT_EQ(unread.IsValid(), 0);
    EXPECT_TRUE(GraphHolds(unread.GetGraph(), u"Async Source")) << "handed over as its bare source";

    // A proper sound file fails for a different reason: it can be read, but has no pictures for
    // the viewer to show.
    media_fixtures::SoundClip sound;
    const std::string wav = m_dir.File("sound.wav");
    ASSERT_TRUE(media_fixtures::WriteSound(wav, sound));
    RDXVideoViewer silent(wav.c_str(), 0, 400, nullptr, destination.Handle(), 1, 1);
    EXPECT_EQ(silent.IsValid(), 0) << "a file without video";
}

} // namespace
