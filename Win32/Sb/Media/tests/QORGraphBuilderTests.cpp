// The graph builder over the runtime's graph and system filters, with
// files made at test time, and the graph control over a scripted control.

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Utils/DShowUtils.h"
#include "Win32/Utils/QORGraphBuilder.h"
#include "Win32/Utils/QORGraphControl.h"

using com::ComPtr;
using namespace graph_test;

namespace {

// Writes the clips into the fixture's folder and returns their paths as wide strings, the form
// that QORGraphBuilder::Create takes.
class GraphBuilderTest : public GraphFolder {
protected:
    std::u16string Write(const char* name, const playback_test::Clip& clip)
    {
        std::string path = Path(name);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(playback_test::WriteClip(path, clip));
        return Wide(path);
    }
    std::u16string WriteDv(const char* name, int type)
    {
        std::string path = Path(name);
        EXPECT_TRUE(playback_test::WriteDvAvi(path, type, 3));
        return Wide(path);
    }
    // The base clip of these tests: MJPEG pictures with PCM sound. The PCM matters, since it is
    // the case where AddAudioDecoder has nothing to add.
    static playback_test::Clip MjpegAvi()
    {
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.audio = "pcm_s16le";
        return clip;
    }
};

std::u16string NameOfFilter(IBaseFilter* filter)
{
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    // QueryFilterInfo hands out a counted reference to the graph, or null for a filter outside a
    // graph. Without this release each name lookup would keep the graph alive.
    if (info.pGraph)
        info.pGraph->Release();
    return info.achName;
}

std::u16string OwnerName(IPin* pin)
{
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    // QueryPinInfo has already counted a reference to the owner, so Adopt takes it over instead of
    // adding another.
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    return NameOfFilter(owner.Get());
}

// Takes one builder through its whole life: create, add decoders, remove them, release the graph
// and create again. The order matters, as each step checks what the one before it left in the
// public fields.
TEST_F(GraphBuilderTest, AviWithVideoAndAudio)
{
    std::u16string path = Write("clip.avi", MjpegAvi());
    QORGraphBuilder builder;
    ASSERT_EQ(builder.Create(path.c_str(), 0, 0, FALSE, FALSE, TRUE), S_OK);
    EXPECT_TRUE(HasFilter(builder.m_pGraph.Get(), u"Async Source"));
    // m_pSource ends up as the filter whose pins carry the separate streams. Here that is the
    // splitter, not the Async Source that reads the file.
    EXPECT_EQ(NameOfFilter(builder.m_pSource.Get()), u"Splitter");
    EXPECT_TRUE(builder.m_pVideoPin);
    EXPECT_TRUE(builder.m_pAudioPin);
    EXPECT_EQ(builder.m_nVideoStreams, 1);
    EXPECT_EQ(builder.m_nAudioStreams, 1);
    EXPECT_EQ(builder.m_VideoSubtype, MEDIASUBTYPE_MJPG);
    EXPECT_NE(builder.m_dwRotCookie, 0u);

    // A second Create leaves the first file open.
    EXPECT_EQ(builder.Create(path.c_str(), 0, 0, FALSE, FALSE, FALSE), E_FAIL);
    EXPECT_TRUE(builder.m_pSource);

    ASSERT_EQ(builder.AddVideoDecoder(FALSE, FALSE), S_OK);
    // Adding the decoder moves m_pVideoPin from the splitter's output to the decoder's, so
    // whatever is connected next gets decoded pictures. m_pSourceVideoPin keeps the splitter's
    // pin. A second decoder is refused while the first is there.
    EXPECT_EQ(OwnerName(builder.m_pVideoPin.Get()), u"Kestrelon MJPEG Decoder");
    EXPECT_EQ(builder.AddVideoDecoder(FALSE, FALSE), E_FAIL);
    EXPECT_EQ(builder.AddAudioDecoder(), S_OK); // PCM: nothing to add
    EXPECT_FALSE(builder.m_pAudioDecoder);

    EXPECT_EQ(builder.RemoveDecoders(), S_OK);
    EXPECT_FALSE(builder.m_pVideoDecoder);
    // With the decoder gone the working pin falls back to the source pin, so decoders could be
    // added again.
    EXPECT_EQ(builder.m_pVideoPin.Get(), builder.m_pSourceVideoPin.Get());
    EXPECT_FALSE(HasFilter(builder.m_pGraph.Get(), u"Kestrelon MJPEG Decoder"));

    EXPECT_EQ(builder.ReleaseGraph(), S_OK);
    EXPECT_FALSE(builder.m_pGraph);
    EXPECT_EQ(builder.m_nVideoStreams, 0);
    EXPECT_EQ(builder.m_dwRotCookie, 0u);
    // After ReleaseGraph the same builder accepts a new file, which it refused while the first was
    // open. The TRUE in fourth place leads to the single AVI-WAV File Source in place of the
    // reader and splitter seen above.
    EXPECT_EQ(builder.Create(path.c_str(), 0, 0, TRUE, FALSE, FALSE), S_OK);
    EXPECT_EQ(NameOfFilter(builder.m_pSource.Get()), u"AVI-WAV File Source");
}

TEST_F(GraphBuilderTest, MpegSystemStreamAndItsDecoders)
{
    playback_test::Clip clip;
    clip.container = "mpeg";
    clip.video = "mpeg1video";
    clip.audio = "mp2";
    clip.sampleRate = 44100;
    std::u16string path = Write("clip.mpg", clip);
    QORGraphBuilder builder;
    ASSERT_EQ(builder.Create(path.c_str(), 0, 0, FALSE, FALSE, TRUE), S_OK);
    CLSID clsid{};
    // The splitter is recognised by its class id, which does not depend on the name it was given
    // in the graph.
    builder.m_pSource->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_MPEG1Splitter);
    ASSERT_TRUE(builder.m_pVideoPin && builder.m_pAudioPin);
    ASSERT_EQ(builder.AddVideoDecoder(FALSE, FALSE), S_OK);
    EXPECT_EQ(OwnerName(builder.m_pVideoPin.Get()), u"MPEG-1 Video Decoder");
    ASSERT_EQ(builder.AddAudioDecoder(), S_OK);
    // Compressed sound does get a decoder, unlike the PCM clip, and m_pAudioPin moves on to its
    // output just as the video pin does.
    EXPECT_EQ(OwnerName(builder.m_pAudioPin.Get()), u"MPEG Audio Decoder");
}

TEST_F(GraphBuilderTest, DvDecoderAtFullResolution)
{
    std::u16string path = WriteDv("dv.avi", 2);
    QORGraphBuilder builder;
    // Set before the decoder is added; the resolution is then read back from the decoder's own
    // interface below.
    builder.m_bDvFullResolution = TRUE;
    // The -1 asks for no audio stream, so m_pAudioPin stays empty.
    ASSERT_EQ(builder.Create(path.c_str(), 0, -1, FALSE, FALSE, TRUE), S_OK);
    EXPECT_FALSE(builder.m_pAudioPin);
    ASSERT_EQ(builder.AddVideoDecoder(FALSE, FALSE), S_OK);
    EXPECT_EQ(OwnerName(builder.m_pVideoPin.Get()), u"DV Decoder");
    ComPtr<IIPDVDec> dv;
    ASSERT_EQ(dv.QueryFrom(builder.m_pVideoDecoder.Get(), IID_IIPDVDec), S_OK);
    int display = 0;
    EXPECT_EQ(dv->get_IPDisplay(&display), S_OK);
    EXPECT_EQ(display, 1000);
}

TEST_F(GraphBuilderTest, NoVideoStreamChosen)
{
    std::u16string path = Write("clip.avi", MjpegAvi());
    QORGraphBuilder builder;
    // With -1 for the video the stream is still counted but not taken. AddVideoDecoder then has no
    // pin to start from and answers E_POINTER, not the E_FAIL of a second decoder.
    ASSERT_EQ(builder.Create(path.c_str(), -1, 0, FALSE, FALSE, FALSE), S_OK);
    EXPECT_FALSE(builder.m_pVideoPin);
    EXPECT_EQ(builder.m_nVideoStreams, 1);
    EXPECT_EQ(builder.AddVideoDecoder(FALSE, FALSE), E_POINTER);
}

// AC-3 sound is a stream like any other, decoded when it is connected.
TEST_F(GraphBuilderTest, DolbyAudioIsTaken)
{
    playback_test::Clip clip = MjpegAvi();
    clip.audio = "ac3";
    std::u16string path = Write("ac3.avi", clip);
    QORGraphBuilder builder;
    ASSERT_EQ(builder.Create(path.c_str(), 0, 0, FALSE, FALSE, FALSE), S_OK);
    EXPECT_EQ(builder.m_nAudioStreams, 1);
    EXPECT_TRUE(builder.m_pAudioPin);
    // The subtype is known straight after Create; AddAudioDecoder has not been called.
    EXPECT_EQ(builder.m_AudioSubtype, MEDIASUBTYPE_DOLBY_AC3);
}

TEST_F(GraphBuilderTest, FileNoSourceTakesFails)
{
    std::string path = Path("noise.bin");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    // A byte pattern that is the same on every run: 7919 & 0xFF is 0xEF, so the file begins 0x00,
    // 0xEF, 0xDE.
    for (int i = 0; i < 4096; ++i)
        std::fputc((i * 7919) & 0xFF, file);
    // Closed before Create opens the file, so that the buffered bytes are on disk by then.
    std::fclose(file);
    QORGraphBuilder builder;
    EXPECT_TRUE(FAILED(builder.Create(Wide(path).c_str(), 0, 0, FALSE, FALSE, FALSE)));
    EXPECT_FALSE(builder.m_bBuilt);
    // Every failed source was taken out again.
    EXPECT_TRUE(FilterNames(builder.m_pGraph.Get()).empty());
}

TEST_F(GraphBuilderTest, StreamSourceGetsASplitterAndIsClassifiedAgain)
{
    std::u16string path = Write("clip.avi", MjpegAvi());
    QORGraphBuilder builder;
    // Builds by hand what Create would set up, so that ClassifyPins can be tested alone: a graph,
    // and a source that delivers the file as one unsplit stream. ClassifyPins has to add the
    // splitter, make it m_pSource and then count that filter's pins.
    ASSERT_EQ(DShowUtils::CreateFilterGraph(builder.m_pGraph.Receive()), S_OK);
    ASSERT_EQ(builder.m_pGraph->AddSourceFilter(path.c_str(), u"Async Source", builder.m_pSource.Receive()), S_OK);
    ASSERT_EQ(builder.ClassifyPins(0, 0), S_OK);
    EXPECT_EQ(NameOfFilter(builder.m_pSource.Get()), u"Splitter");
    EXPECT_EQ(builder.m_nVideoStreams, 1);
    EXPECT_EQ(builder.m_nAudioStreams, 1);
    EXPECT_TRUE(builder.m_pVideoPin && builder.m_pAudioPin);
}

TEST_F(GraphBuilderTest, MjpegDrawMode)
{
    std::u16string path = Write("clip.avi", MjpegAvi());
    struct Case {
        BOOL drawFilter;
        const char16_t* decoder;
        BOOL drawFlag;
    };
    const Case cases[] = {{TRUE, u"Avi Draw", TRUE}, {FALSE, u"Kestrelon MJPEG Decoder", FALSE}};
    for (const Case& each : cases) {
        QORGraphBuilder builder;
        // Raised in both cases, so the FALSE expected in the second shows that the flag follows
        // the argument given to AddVideoDecoder.
        builder.m_bDrawFilter = TRUE;
        ASSERT_EQ(builder.Create(path.c_str(), 0, -1, FALSE, FALSE, FALSE), S_OK);
        ASSERT_EQ(builder.AddVideoDecoder(TRUE, each.drawFilter), S_OK);
        EXPECT_EQ(OwnerName(builder.m_pVideoPin.Get()), each.decoder);
        EXPECT_EQ(builder.m_bDrawFilter, each.drawFlag);
    }
}

// ASF streams are counted whether taken or not, so the second of two
// video streams can be chosen.
TEST(GraphBuilderAsf, EveryStreamIsCounted)
{
    CMediaType asf = TypeOf(MEDIATYPE_AsfStream, MEDIASUBTYPE_AsfVideoStream);
    asf.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(asf.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    // In units of 100 nanoseconds: 400,000 are 40 milliseconds, or 25 frames per second.
    info->AvgTimePerFrame = 400000;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 320;
    info->bmiHeader.biHeight = 240;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    // The first field of a FOURCC-based subtype is the FOURCC itself, so the format and the codec
    // agree.
    info->bmiHeader.biCompression = MEDIASUBTYPE_MJPG.Data1;
    // Two video outputs of the same type and one audio output. Only their position and name tell
    // the video streams apart, so a wrong choice shows in which pin gets connected.
    ComPtr<IBaseFilter> source = FakeFilter::Make({Output({asf}, u"Stream 1"), Output({asf}, u"Stream 2"),
                                                   Output({TypeOf(MEDIATYPE_AsfStream, MEDIASUBTYPE_AsfAudioStream)},
                                                          u"Stream 3")});
    QORGraphBuilder builder;
    ASSERT_EQ(DShowUtils::CreateFilterGraph(builder.m_pGraph.Receive()), S_OK);
    ASSERT_EQ(builder.m_pGraph->AddFilter(source.Get(), u"ASF File Source"), S_OK);
    // Set by hand because Create, which would find the source from a file, is not used here.
    builder.m_pSource = source;
    // Index 1 takes the second video stream and -1 takes no audio; the audio stream is counted
    // even so.
    ASSERT_EQ(builder.ClassifyPins(1, -1), S_OK);
    EXPECT_EQ(builder.m_nVideoStreams, 2);
    EXPECT_EQ(builder.m_nAudioStreams, 1);
    ASSERT_TRUE(builder.m_pSourceVideoPin);
    // The chosen pin is the output of the handler put behind the stream, not the ASF pin itself.
    EXPECT_EQ(OwnerName(builder.m_pSourceVideoPin.Get()), u"ICM Handler");
    // The handler sits on the second stream.
    ComPtr<IPin> second, connected;
    ASSERT_EQ(DShowUtils::FindPinByName(source.Get(), u"Stream 2", second.Receive()), S_OK);
    EXPECT_EQ(second->ConnectedTo(connected.Receive()), S_OK);
}

TEST(GraphControl, ActsOnlyOutsideTheRequestedState)
{
    struct Case {
        OAFilterState state;
        int runs, pauses, stops;
    };
    const Case cases[] = {
        {State_Running, 0, 1, 1},
        {State_Paused, 1, 0, 1},
        {State_Stopped, 1, 1, 0},
    };
    for (const Case& each : cases) {
        ScriptedControl control;
        // The scripted state stays where the case puts it, whatever is called. From State_Stopped,
        // Run and Pause each count one, yet Stop after them still counts none. A call that finds
        // its state already reached answers S_OK without touching the control.
        control.state = each.state;
        QORGraphControl graph(&control);
        EXPECT_EQ(graph.Run(), S_OK);
        EXPECT_EQ(graph.Pause(), S_OK);
        EXPECT_EQ(graph.Stop(), S_OK);
        EXPECT_EQ(control.runs, each.runs) << each.state;
        EXPECT_EQ(control.pauses, each.pauses) << each.state;
        EXPECT_EQ(control.stops, each.stops) << each.state;
    }
}

TEST(GraphControl, TransitionIsAskedThreeTimes)
{
    ScriptedControl control;
    // Running, so that the Stop further down has something to do.
    control.state = State_Running;
    control.stateResult = VFW_S_STATE_INTERMEDIATE;
    QORGraphControl graph(&control);
    OAFilterState state = State_Stopped;
    // An intermediate answer is asked for again, three times in all, and then passed on to the
    // caller instead of being turned into an error.
    EXPECT_EQ(graph.GetState(&state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(control.stateCalls, 3);
    // Stop goes on and stops (then "Graph not stopped" is logged).
    control.stateCalls = 0;
    EXPECT_EQ(graph.Stop(), S_OK);
    EXPECT_EQ(control.stops, 1);
    // Six calls are two full rounds of three, as the state never settles. Stop still answers S_OK.
    EXPECT_EQ(control.stateCalls, 6);
}

TEST(GraphControl, EmptyWrapper)
{
    // A null control is allowed at construction; the calls themselves report it with E_POINTER.
    QORGraphControl graph(nullptr);
    OAFilterState state = 0;
    EXPECT_EQ(graph.GetState(&state), E_POINTER);
    EXPECT_EQ(graph.Run(), E_POINTER);
    EXPECT_EQ(graph.Stop(), E_POINTER);
}

} // namespace
