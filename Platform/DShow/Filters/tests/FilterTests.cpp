// The system filters one by one: the file source's sniffing and reads, the
// file-source registrations (AVI-WAV, ASF), the DV decoder's resolutions,
// the turns a stream's display matrix gives,
// the colour space converter, the Smart Tee and the audio renderer; then
// bad files and a seeded fuzz of the source and splitters.

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "Platform/DShow/Filters/Av/AvMediaTypes.h"
#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/DShow/Filters/tests/PlaybackSupport.h"
#include "Platform/Mm/WaveOutTap.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Base/SanitizerDefaults.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

#if defined(KESTRELON_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace playback_test {
namespace {

// Writes small media files into a temporary folder, plays them through filters made by class or
// through whole graphs, and checks what reaches recording sinks, the sound tap or the caller as a
// result code. Filters that a test wants used are put into the graph before the file is rendered,
// and settings that shape a connection are made before it. Tests that stop a graph while it
// delivers put a limit on their waits, so a hang becomes a failure. The damaged files at the end
// come from fixed seeds and can be made again from the label of a failure.
constexpr unsigned Fourcc(char a, char b, char c, char d)
{
    return static_cast<unsigned>(a) | static_cast<unsigned>(b) << 8 | static_cast<unsigned>(c) << 16 |
           static_cast<unsigned>(d) << 24;
}

// A failure is only recorded, because a function that returns a value cannot use ASSERT; the
// pointer is then null.
com::ComPtr<IBaseFilter> Create(REFCLSID clsid)
{
    com::ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
    return filter;
}

// The enumerator hands out each pin with a reference, which the Release at the end of the round
// gives back; a pin in the result is kept by its own ComPtr. The order is the filter's, so index 0
// is its first pin of that direction.
std::vector<com::ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<com::ComPtr<IPin>> pins;
    com::ComPtr<IEnumPins> all;
    filter->EnumPins(all.Receive());
    IPin* pin = nullptr;
    while (all->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION which;
        pin->QueryDirection(&which);
        if (which == direction)
            pins.emplace_back(pin);
        pin->Release();
    }
    return pins;
}

// An unconnected pin gives an empty name. Both queries hand out references, to the filter and to
// its graph, that must be released here; the graph may be null for a filter that is in none.
std::u16string NameOfPeer(IPin* pin)
{
    com::ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.Receive())))
        return u"";
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    FILTER_INFO filter{};
    info.pFilter->QueryFilterInfo(&filter);
    if (filter.pGraph)
        filter.pGraph->Release();
    info.pFilter->Release();
    return filter.achName;
}

// GoogleTest makes a new fixture for each test, so every test has its own folder and may reuse
// file names. The writers return the path even when writing failed, with the failure recorded.
class SystemFilterFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { media_fixtures::QuietMediaLogs(); }
    std::string Write(const char* name, const Clip& clip)
    {
        std::string path = m_dir.File(name);
        EXPECT_TRUE(WriteClip(path, clip)) << name;
        return path;
    }
    std::string DvFile(int type = 2)
    {
        std::string path = m_dir.File("dv.avi");
        EXPECT_TRUE(WriteDvAvi(path, type, 10));
        return path;
    }
    testing_support::TempDir m_dir;
};

TEST_F(SystemFilterFiles, FileSourceSniffsTheSubtypeFromTheFirstBytes)
{
    struct Case {
        const char* file;
        Clip clip;
        GUID subtype;
    };
    Clip avi;
    avi.video = "mjpeg";
    avi.pixels = "yuvj420p";
    avi.frames = 2;
    avi.width = 64;
    avi.height = 48;
    // Each clip starts as a copy of an earlier one, so a field that is not set again, such as the
    // 64 x 48 size, carries over.
    Clip mpeg1 = avi;
    mpeg1.container = "mpeg";
    mpeg1.video = "mpeg1video";
    mpeg1.pixels = "yuv420p";
    Clip mpeg2 = mpeg1;
    mpeg2.container = "vob";
    mpeg2.video = "mpeg2video";
    Clip m1v = mpeg1;
    m1v.container = "mpeg1video";
    Clip m2v = mpeg2;
    m2v.container = "mpeg2video";
    Clip mov = avi;
    mov.container = "mov";
    Clip mp2;
    mp2.container = "mp2";
    mp2.audio = "mp2";
    mp2.frames = 2;
    Clip asf;
    asf.container = "asf";
    asf.audio = "wmav2";
    asf.frames = 2;
    const Case cases[] = {
        {"a.avi", avi, MEDIASUBTYPE_Avi},           {"a.mpg", mpeg1, MEDIASUBTYPE_MPEG1System},
        {"a.vob", mpeg2, MEDIASUBTYPE_MPEG2_PROGRAM}, {"a.m1v", m1v, MEDIASUBTYPE_MPEG1Video},
        {"a.m2v", m2v, MEDIASUBTYPE_MPEG2_VIDEO},     {"a.mov", mov, MEDIASUBTYPE_QTMovie},
        {"a.mp2", mp2, MEDIASUBTYPE_MPEG1Audio},
    };
    // A Windows Media file goes to the ASF reader, which reads it itself.
    {
        // Tested apart from the rest because here the class of the source is what counts:
        // AddSourceFilter must choose the ASF reader by itself.
        std::string path = Write("a.asf", asf);
        auto graph = com::ComPtr<IGraphBuilder>();
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ReceiveVoid());
        com::ComPtr<IBaseFilter> source;
        std::u16string file = com::Utf8ToWide(path);
        ASSERT_EQ(graph->AddSourceFilter(file.c_str(), u"Source", source.Receive()), S_OK);
        CLSID clsid{};
        ASSERT_EQ(source->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_ASFReader);
    }
    for (const Case& c : cases) {
        std::string path = Write(c.file, c.clip);
        auto graph = com::ComPtr<IGraphBuilder>();
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ReceiveVoid());
        com::ComPtr<IBaseFilter> source;
        std::u16string file = com::Utf8ToWide(path);
        ASSERT_EQ(graph->AddSourceFilter(file.c_str(), u"Async Source", source.Receive()), S_OK) << c.file;
        auto outputs = Pins(source.Get(), PINDIR_OUTPUT);
        ASSERT_EQ(outputs.size(), 1u);
        com::ComPtr<IEnumMediaTypes> types;
        outputs[0]->EnumMediaTypes(types.Receive());
        AM_MEDIA_TYPE* type = nullptr;
        // The first type offered is the source's verdict on the file; with several types, the
        // later ones do not count here.
        ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
        EXPECT_EQ(type->majortype, MEDIATYPE_Stream);
        EXPECT_EQ(type->subtype, c.subtype) << c.file;
        // Next allocates the type together with its format block, and this frees both.
        DeleteMediaType(type);
    }
    std::string dv = m_dir.File("raw.dv");
    Clip raw;
    raw.container = "dv";
    raw.video = "dvvideo";
    raw.pixels = "yuv411p";
    raw.width = 720;
    raw.height = 480;
    raw.rateNum = 30000;
    raw.rateDen = 1001;
    raw.frames = 1;
    ASSERT_TRUE(WriteClip(dv, raw));
    // Only the bytes are looked at here: no source is opened on the raw DV file.
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(dv);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0x1F) << "a DIF header block, which the source names DVSD";
}

TEST_F(SystemFilterFiles, AsyncReaderReadsAlignedAndUnalignedAndStopsAtTheEnd)
{
    std::string path = m_dir.Write("bytes.bin", "0123456789abcdefghij");
    auto source = Create(CLSID_AsyncReader);
    com::ComPtr<IFileSourceFilter> loader;
    ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, loader.ReceiveVoid()), S_OK);
    // The failed Load must leave the filter usable, since the same one loads the real file next.
    std::u16string missing = com::Utf8ToWide(m_dir.File("missing.bin"));
    EXPECT_EQ(loader->Load(missing.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    std::u16string file = com::Utf8ToWide(path);
    ASSERT_EQ(loader->Load(file.c_str(), nullptr), S_OK);
    LPOLESTR name = nullptr;
    ASSERT_EQ(loader->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name), file);
    CoTaskMemFree(name);
    com::ComPtr<IAsyncReader> reader;
    ASSERT_EQ(Pins(source.Get(), PINDIR_OUTPUT)[0]->QueryInterface(IID_IAsyncReader, reader.ReceiveVoid()), S_OK);
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 20);
    BYTE bytes[8] = {};
    EXPECT_EQ(reader->SyncRead(3, 5, bytes), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "34567");
    // From byte 17 only 3 of the 20 are left, so a read of 8 comes up short: S_FALSE, which is
    // still a success code.
    EXPECT_EQ(reader->SyncRead(17, 8, bytes), S_FALSE) << "short at the end";

    // Two buffers of 8 bytes, aligned to 1, so that both requests can be under way together.
    ALLOCATOR_PROPERTIES wanted{2, 8, 1, 0};
    com::ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(reader->RequestAllocator(nullptr, &wanted, allocator.Receive()), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    IMediaSample* first = nullptr;
    IMediaSample* second = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&first, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator->GetBuffer(&second, nullptr, nullptr, 0), S_OK);
    // An IAsyncReader request carries its byte range in the sample's times, multiplied by UNITS:
    // this one asks for bytes 8 to 15, the next for 16 to 23.
    REFERENCE_TIME start = 8 * UNITS, stop = 16 * UNITS;
    first->SetTime(&start, &stop);
    start = 16 * UNITS;
    stop = 24 * UNITS;
    second->SetTime(&start, &stop);
    ASSERT_EQ(reader->Request(first, 1), S_OK);
    ASSERT_EQ(reader->Request(second, 2), S_OK);
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    // Requests come back in the order they were made, each with the number given along with it: 1
    // here, for the first.
    ASSERT_EQ(reader->WaitForNext(1000, &done, &user), S_OK);
    EXPECT_EQ(user, 1u);
    BYTE* data = nullptr;
    done->GetPointer(&data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 8), "89abcdef");
    ASSERT_EQ(reader->WaitForNext(1000, &done, &user), S_FALSE) << "the last request ends past the file";
    // The file ends at byte 20, so 4 of the 8 bytes asked for from byte 16 are there.
    EXPECT_EQ(done->GetActualDataLength(), 4);
    // Both requests have been handed back, so a wait of no time finds nothing. During a flush the
    // same call gives another code, and does so without using up its second.
    EXPECT_EQ(reader->WaitForNext(0, &done, &user), VFW_E_TIMEOUT);
    reader->BeginFlush();
    EXPECT_EQ(reader->WaitForNext(1000, &done, &user), VFW_E_WRONG_STATE);
    reader->EndFlush();
    // `done` pointed at one of these same two samples and is not released for itself. They go back
    // before the allocator is decommitted.
    first->Release();
    second->Release();
    allocator->Decommit();
}

TEST_F(SystemFilterFiles, FileSourcesByClassRenderTheirStreams)
{
    struct Case {
        const char* name;
        const CLSID* clsid;
        // Called inside the loop, so each file is written just before it is played.
        std::function<std::string()> write;
        size_t frames;
        long long samples;
    };
    Clip asf;
    asf.container = "asf";
    asf.video = "wmv2";
    asf.audio = "wmav2";
    asf.sampleRate = 44100;
    // The counts follow from the play time: ten frames of 1001/30000 s at 48000 Hz make 16016
    // samples, and 17640 at 44100 Hz are 0.4 s. The comparison below allows 4096 either way.
    const Case cases[] = {
        {"AVI-WAV File Source", &CLSID_AVIDoc, [&] { return DvFile(); }, 10, 16016},
        {"ASF File Source", &CLSID_ASFReader, [&] { return Write("clip.asf", asf); }, 10, 17640},
    };
    for (const Case& c : cases) {
        std::string path = c.write();
        Playback playback;
        if (std::string(c.name) == "ASF File Source") {
            HRESULT hr = playback.Render(path);
            EXPECT_EQ(hr, S_OK) << "RenderFile takes a Windows Media file to the ASF reader";
        }
        auto source = Create(*c.clsid);
        com::ComPtr<IFileSourceFilter> loader;
        ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, loader.ReceiveVoid()), S_OK);
        std::u16string file = com::Utf8ToWide(path);
        ASSERT_EQ(loader->Load(file.c_str(), nullptr), S_OK) << c.name;
        std::u16string name = com::Utf8ToWide(c.name);
        ASSERT_EQ(playback.Graph()->AddFilter(source.Get(), name.c_str()), S_OK);
        for (auto& pin : Pins(source.Get(), PINDIR_OUTPUT))
            EXPECT_EQ(playback.Graph()->Render(pin.Get()), S_OK) << c.name;
        ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE) << c.name;
        EXPECT_EQ(playback.Video().Records().size(), c.frames) << c.name;
        EXPECT_NEAR(static_cast<double>(playback.Audio().AudioSamples()), static_cast<double>(c.samples), 4096)
            << c.name;
    }
}

// A pipe, a folder or a device named as a media file: every filter that
// opens a file by name refuses it at once, and so does the graph's
// RenderFile; none waits for the pipe's writer.
TEST_F(SystemFilterFiles, FileSourcesRefuseAPipeAFolderOrADeviceWithoutWaiting)
{
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
    // does here. Pipe and folder are named .avi so that their extension gives no ground for a
    // refusal; /dev/zero would never come to an end if it were read.
    testing_support::Fifo pipe(m_dir.File("pipe.avi"));
    const std::string folder = m_dir.File("folder.avi");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const std::string& path : {pipe.Path(), folder, std::string("/dev/zero")}) {
        const std::u16string file = com::Utf8ToWide(path);
        for (const CLSID* clsid : {&CLSID_AsyncReader, &CLSID_AVIDoc, &CLSID_ASFReader}) {
            SCOPED_TRACE(path + (clsid == &CLSID_AsyncReader ? ", file source" : ", splitter's own source"));
            auto source = Create(*clsid);
            com::ComPtr<IFileSourceFilter> loader;
            ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, loader.ReceiveVoid()), S_OK);
            EXPECT_TRUE(FAILED(loader->Load(file.c_str(), nullptr)));
        }
        Playback playback;
        EXPECT_TRUE(FAILED(playback.Render(path))) << path;
    }
    // Asked after all the attempts, so one that had waited, by any of the three classes or
    // RenderFile, shows here.
    EXPECT_FALSE(pipe.Released()) << "an open waited for the pipe's writer";
}

TEST_F(SystemFilterFiles, DvDecoderScalesToItsDisplayResolution)
{
    std::string path = DvFile();
    struct Case {
        int resolution;
        int width;
        int height;
    };
    // The sizes are listed, not computed: the smallest is 88 wide, where 720 / 8 would give 90.
    const Case cases[] = {{DVRESOLUTION_FULL, 720, 480},
                          {DVRESOLUTION_HALF, 360, 240},
                          {DVRESOLUTION_QUARTER, 180, 120},
                          {DVRESOLUTION_DC, 88, 60}};
    for (const Case& c : cases) {
        Playback playback;
        auto decoder = Create(CLSID_DVVideoCodec);
        com::ComPtr<IIPDVDec> display;
        ASSERT_EQ(decoder->QueryInterface(IID_IIPDVDec, display.ReceiveVoid()), S_OK);
        // Set before the file is rendered, because the size becomes part of the type that the
        // decoder and the sink agree on when they connect.
        ASSERT_EQ(display->put_IPDisplay(c.resolution), S_OK);
        int got = 0;
        display->get_IPDisplay(&got);
        EXPECT_EQ(got, c.resolution);
        // The refused value must also leave the earlier one in force, which the connected size
        // below shows.
        EXPECT_EQ(display->put_IPDisplay(999), E_INVALIDARG);
        // With the decoder already in the graph, rendering uses this one, with its setting, before
        // it would make another.
        playback.Graph()->AddFilter(decoder.Get(), u"DV Decoder");
        ASSERT_EQ(playback.Render(path), S_OK);
        ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
        const CMediaType connected = playback.Video().ConnectedType();
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.Format());
        EXPECT_EQ(info->bmiHeader.biWidth, c.width);
        EXPECT_EQ(info->bmiHeader.biHeight, c.height);
        std::vector<Record> frames = playback.Video().Records();
        ASSERT_EQ(frames.size(), 10u);
        EXPECT_EQ(frames[0].size, static_cast<long>(info->bmiHeader.biSizeImage));
        // Each frame of the clip has a brightness that follows from its number, so a pixel of
        // frame 3 shows that scaling kept both the picture and the order.
        EXPECT_NEAR(frames[3].first[0], RgbOfLevel(LevelOf(3)), 4);
    }
}

// The turns a stream's display matrix gives: a phone's portrait video says
// -90 degrees (turned a quarter clockwise to stand upright); a mirroring
// matrix or an angle off the quarters counts as none.
TEST(StreamTurns, TheDisplayMatrixGivesTheQuarterTurnsClockwise)
{
    struct Case {
        const char* what;
        bool matrix;
        double degrees;
        bool mirrored;
        int turns;
    };
    // The turns are the angle negated, in quarters, modulo 4: -90 gives 1, 90 gives -1 and so 3,
    // and 270 gives -3 and so 1. The mirrored case has the portrait's angle, so only the mirroring
    // can make it 0.
    const Case cases[] = {{"no matrix", false, 0, false, 0},        {"upright", true, 0, false, 0},
                          {"portrait", true, -90, false, 1},        {"upside down", true, 180, false, 2},
                          {"turned left", true, 90, false, 3},      {"a full turn less", true, 270, false, 1},
                          {"off the quarters", true, 45, false, 0}, {"mirrored", true, -90, true, 0}};
    for (const Case& c : cases) {
        AVFormatContext* context = avformat_alloc_context();
        ASSERT_NE(context, nullptr);
        AVStream* stream = avformat_new_stream(context, nullptr);
        ASSERT_NE(stream, nullptr);
        if (c.matrix) {
            // The side data belongs to the stream and goes with the context below. It holds nine
            // 32-bit numbers, a 3 x 3 matrix.
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            ASSERT_NE(matrix, nullptr);
            // The angles are the matrix's own, counter-clockwise, as ffprobe
            // shows them; the setter takes the clockwise angle.
            av_display_rotation_set(matrix, -c.degrees);
            // Only after the rotation is set, because setting it writes the whole matrix and would
            // undo the flip.
            if (c.mirrored)
                av_display_matrix_flip(matrix, 1, 0);
        }
        EXPECT_EQ(dshow::QuarterTurnsOf(*stream), c.turns) << c.what;
        avformat_free_context(context);
    }
}

TEST_F(SystemFilterFiles, ColourSpaceConverterJoinsDecoderAndRenderer)
{
    std::string path = DvFile();
    com::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ReceiveVoid());
    // The sink takes only RGB565, which is what calls for a converter between it and the decoder.
    auto* sink = new RecordingSink(MEDIATYPE_Video, MEDIASUBTYPE_RGB565);
    auto held = Hold(sink);
    graph->AddFilter(held.Get(), u"Sink");
    auto converter = Create(CLSID_Colour);
    graph->AddFilter(converter.Get(), u"ColourSpace Convertor");
    com::ComPtr<IMediaFilter> filter;
    graph->QueryInterface(IID_IMediaFilter, filter.ReceiveVoid());
    // Without a clock nothing waits for a frame's time, so the clip runs as fast as it decodes.
    filter->SetSyncSource(nullptr);
    std::u16string file = com::Utf8ToWide(path);
    HRESULT hr = graph->RenderFile(file.c_str(), nullptr);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    // Shows that the graph used the converter put in beforehand, by the name it was added under.
    EXPECT_EQ(NameOfPeer(sink->InputPin()), u"ColourSpace Convertor") << "the converter already in the graph";
    com::ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    com::ComPtr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaEvent, events.ReceiveVoid());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(static_cast<LONG>(kLongWait), &code), S_OK);
    control->Stop();
    std::vector<Record> frames = sink->Records();
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[0].size, 720 * 2 * 480);
    // Blue is the low five bits of a 16-bit pixel, which lie in its first byte; shifted by 3 they
    // are back on the scale of 0 to 255. A level of 130 would come back as 128: up to 7 is lost,
    // hence the wider tolerance than for 24-bit pictures.
    int blue = (frames[5].first[0] & 0x1F) << 3;
    EXPECT_NEAR(blue, RgbOfLevel(LevelOf(5)), 10);
}

// A DV file decoded into a smart tee: its capture pin into the playback's
// video sink, its preview pin into `preview`.
void TeeGraph(Playback& playback, const std::string& path, IBaseFilter* tee, RecordingSink* preview,
              const com::ComPtr<IBaseFilter>& heldPreview, com::ComPtr<IBaseFilter>& source,
              com::ComPtr<IBaseFilter>& decoder)
{
    IGraphBuilder* graph = playback.Graph();
    graph->AddFilter(tee, u"Smart Tee");
    graph->AddFilter(heldPreview.Get(), u"Preview Sink");
    source = Create(CLSID_AVIDoc);
    com::ComPtr<IFileSourceFilter> loader;
    source->QueryInterface(IID_IFileSourceFilter, loader.ReceiveVoid());
    std::u16string file = com::Utf8ToWide(path);
    ASSERT_EQ(loader->Load(file.c_str(), nullptr), S_OK);
    graph->AddFilter(source.Get(), u"Source");
    decoder = Create(CLSID_DVVideoCodec);
    graph->AddFilter(decoder.Get(), u"DV Decoder");
    com::ComPtr<IPin> capture, previewPin, input;
    tee->FindPin(u"Capture", capture.Receive());
    tee->FindPin(u"Preview", previewPin.Receive());
    tee->FindPin(u"Input", input.Receive());
    ASSERT_TRUE(capture && previewPin && input);
    // Connected from the source downwards, so the type of the picture is settled at each input
    // before the next output is connected. Only the first output of the source is used; any other
    // stays open.
    ASSERT_EQ(graph->ConnectDirect(Pins(source.Get(), PINDIR_OUTPUT)[0].Get(),
                                   Pins(decoder.Get(), PINDIR_INPUT)[0].Get(), nullptr),
              S_OK);
    ASSERT_EQ(graph->Connect(Pins(decoder.Get(), PINDIR_OUTPUT)[0].Get(), input.Get()), S_OK);
    ASSERT_EQ(graph->Connect(capture.Get(), playback.Video().InputPin()), S_OK);
    ASSERT_EQ(graph->Connect(previewPin.Get(), preview->InputPin()), S_OK);
}

TEST_F(SystemFilterFiles, SmartTeeFeedsCaptureAndAnUntimedPreview)
{
    Playback playback;
    auto tee = Create(CLSID_SmartTee);
    auto* preview = new RecordingSink(MEDIATYPE_Video);
    auto heldPreview = Hold(preview);
    com::ComPtr<IBaseFilter> source, decoder;
    TeeGraph(playback, DvFile(), tee.Get(), preview, heldPreview, source, decoder);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
    std::vector<Record> captured = playback.Video().Records();
    ASSERT_EQ(captured.size(), 10u) << "capture gets every frame";
    // The second frame starts one NTSC frame time after the first, so the capture side keeps its
    // time stamps.
    EXPECT_EQ(captured[1].start, 333667);
    std::vector<Record> previewed = preview->Records();
    // The preview may lose frames, so only a range is checked: at least one, and no more than the
    // file has.
    EXPECT_GE(previewed.size(), 1u);
    EXPECT_LE(previewed.size(), 10u);
}

// A preview sink whose first picture stays inside it until the test is
// stopping the tee, and a while longer: a stop that does not wait for the
// delivery returns while it is still inside.
class SlowPreview : public RecordingSink {
public:
    SlowPreview() : RecordingSink(MEDIATYPE_Video) {}
    // Atomic because the test reads it without the lock while the delivery thread may be writing
    // it.
    std::atomic<bool> inside{false};
    // Whether a picture came in, bounded by `limit`.
    bool WaitEntered(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The condition is tested before waiting, so a picture that came in earlier counts; false
        // means the limit ran out.
        return m_changed.wait_for(lock, limit, [&] { return m_entered; });
    }
    // The test is about to stop the tee: the picture inside may finish.
    void Stopping()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        m_changed.notify_all();
    }

protected:
    HRESULT Render(IMediaSample* sample) override
    {
        inside = true;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_entered = true;
            m_changed.notify_all();
            // Bounded, so a test that gives up early does not leave the delivery thread here for
            // good. Later pictures pass straight through, since `m_stopping` is never reset.
            m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_stopping; });
        }
        // The lock is free again by now. The pause gives a Stop that does not wait the time to
        // return while `inside` is still true.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        HRESULT hr = RecordingSink::Render(sample);
        inside = false;
        return hr;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_stopping = false;
};

TEST_F(SystemFilterFiles, ASmartTeeStopsOnlyOnceItsPreviewDeliveryIsOver)
{
    // Once the tee has stopped, the filter after its preview may be taken
    // out of the graph and freed: no delivery may still be inside it.
    Playback playback;
    auto tee = Create(CLSID_SmartTee);
    auto* preview = new SlowPreview;
    auto heldPreview = Hold(preview);
    com::ComPtr<IBaseFilter> source, decoder;
    TeeGraph(playback, DvFile(), tee.Get(), preview, heldPreview, source, decoder);
    ASSERT_FALSE(HasFatalFailure());
    com::ComPtr<IMediaControl> control;
    playback.Graph()->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(preview->WaitEntered(std::chrono::seconds(30))) << "a preview picture was delivered";
    // Called before Stop and not after: Stop waits for the picture, and the picture waits for
    // this.
    preview->Stopping();
    // Only the tee is stopped, with the rest of the graph still running; the graph's own stop
    // follows after the check.
    EXPECT_EQ(tee->Stop(), S_OK);
    EXPECT_FALSE(preview->inside) << "the tee's stop waited for the delivery under way";
    control->Stop();
}

TEST_F(SystemFilterFiles, AudioRendererPlaysInRealTimeAndOffersItsClockAndVolume)
{
    // Set before the graph is built, so that it is in place whenever the audio device is opened.
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1); // the null device
    std::string path = m_dir.File("tone.wav");
    ASSERT_TRUE(media_fixtures::WriteSound(path, {media_fixtures::SoundKind::Wav16, 22050, 2, 0.3}));
    com::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ReceiveVoid());
    std::u16string file = com::Utf8ToWide(path);
    ASSERT_EQ(graph->RenderFile(file.c_str(), nullptr), S_OK);
    com::ComPtr<IBasicAudio> audio;
    ASSERT_EQ(graph->QueryInterface(IID_IBasicAudio, audio.ReceiveVoid()), S_OK);
    // Volume is in hundredths of a decibel from -10000 to 0: -2000 is 20 dB down, and 1 lies just
    // above full volume and is refused.
    EXPECT_EQ(audio->put_Volume(-2000), S_OK);
    long volume = 0;
    audio->get_Volume(&volume);
    EXPECT_EQ(volume, -2000);
    EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
    com::ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    com::ComPtr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaEvent, events.ReceiveVoid());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    com::ComPtr<IMediaFilter> filter;
    graph->QueryInterface(IID_IMediaFilter, filter.ReceiveVoid());
    com::ComPtr<IReferenceClock> clock;
    ASSERT_EQ(filter->GetSyncSource(clock.Receive()), S_OK);
    // The clock object is asked for an interface that an audio renderer has and a plain system
    // clock does not.
    com::ComPtr<IBasicAudio> fromClock;
    EXPECT_EQ(clock->QueryInterface(IID_IBasicAudio, fromClock.ReceiveVoid()), S_OK)
        << "the audio renderer is the graph's clock";
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(static_cast<LONG>(kLongWait), &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(control->Stop(), S_OK);
}

// The sound of a run starts when the clock reaches its time, as the run's
// pictures do: a run set to start later holds the device silent until
// then, and one whose start has passed skips the sound it missed.
TEST_F(SystemFilterFiles, TheSoundOfARunStartsOnTheClocksTimeForIt)
{
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1); // the null device
    if (mm::WaveOutHasSoundCard())
        GTEST_SKIP() << "a sound card answers";
    std::string path = m_dir.File("tone.wav");
    ASSERT_TRUE(media_fixtures::WriteSound(path, {media_fixtures::SoundKind::Wav16, 22050, 2, 1.0}));
    com::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ReceiveVoid());
    ASSERT_EQ(graph->RenderFile(com::Utf8ToWide(path).c_str(), nullptr), S_OK);
    com::ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    com::ComPtr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaEvent, events.ReceiveVoid());
    com::ComPtr<IMediaSeeking> seeking;
    graph->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid());
    com::ComPtr<IMediaFilter> filter;
    graph->QueryInterface(IID_IMediaFilter, filter.ReceiveVoid());
    // The graph picks its clock, the audio renderer's, as it first pauses.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    com::ComPtr<IReferenceClock> clock;
    ASSERT_EQ(filter->GetSyncSource(clock.Receive()), S_OK);
    ASSERT_TRUE(clock);

    std::mutex lock;
    REFERENCE_TIME firstHeard = -1;
    unsigned long long heard = 0;
    // The tap holds references to locals of this test and may be called from another thread: hence
    // the lock, and hence its removal at the end of the test.
    mm::SetWaveOutTap([&](HWAVEOUT, const char*, DWORD size) {
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        std::lock_guard<std::mutex> guard(lock);
        if (firstHeard < 0)
            firstHeard = now;
        heard += size;
    });
    // Paused at the start, then run from `offset` on the clock.
    const auto play = [&](REFERENCE_TIME offset) {
        {
            std::lock_guard<std::mutex> guard(lock);
            firstHeard = -1;
            heard = 0;
        }
        LONGLONG zero = 0;
        // Each play starts again from the beginning, whatever the one before it reached; `offset`
        // moves only the time of the run.
        seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        OAFilterState state = State_Stopped;
        // Waits up to 5 s for the pause to complete, so that the sound is ready before the clock
        // is read and the start is reckoned from it.
        ASSERT_EQ(control->GetState(5000, &state), S_OK);
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        // IMediaFilter's Run takes the start time on the clock, which IMediaControl's Run does not
        // let the caller choose.
        ASSERT_EQ(filter->Run(now + offset), S_OK);
        LONG code = 0;
        EXPECT_EQ(events->WaitForCompletion(static_cast<LONG>(kLongWait), &code), S_OK);
        EXPECT_EQ(control->Stop(), S_OK);
        std::lock_guard<std::mutex> guard(lock);
        // For a start in the past this holds by itself; it bites for the play that starts 300 ms
        // ahead. `firstHeard` below 0 means that nothing was heard at all, which the byte counts
        // below catch.
        EXPECT_TRUE(firstHeard < 0 || firstHeard >= now + offset) << "nothing sounded before the run's start";
    };
    // 22050 sample frames a second of 4 bytes each, 88200 bytes, which is also the whole sound, as
    // it lasts one second.
    const unsigned long long bytesPerSecond = 22050 * 4;
    play(300 * MILLISECONDS);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(heard, bytesPerSecond) << "all of the sound, after the wait";
    }
    play(-400 * MILLISECONDS);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_GT(heard, 0u);
        // Of 88200 bytes at most 52920 may be heard. It is an upper limit only, since time that
        // passes between reading the clock and the run takes away more.
        EXPECT_LE(heard, bytesPerSecond * 6 / 10) << "the 400 ms the run missed are skipped";
    }
    mm::SetWaveOutTap({});
}

// Stopping a graph whose sound is in the middle of its last samples and
// its end: the audio renderer may be handed a sample while its stop has
// begun, and must still let the end of the stream go, or the splitter's
// stop waits for its delivery thread for ever. Each stop is bounded; a stop
// that never returns ends the process with the failure.
TEST_F(SystemFilterFiles, StoppingNearTheEndOfTheSoundNeverWaitsForTheRenderer)
{
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1); // the null device
    Clip clip;
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.width = 64;
    clip.height = 48;
    clip.frames = 20;
    clip.rateNum = 10;
    clip.audio = "pcm_s16le";
    const std::string path = Write("tone.avi", clip);
    com::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ReceiveVoid());
    ASSERT_EQ(graph->RenderFile(com::Utf8ToWide(path).c_str(), nullptr), S_OK);
    com::ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    com::ComPtr<IMediaSeeking> seeking;
    graph->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid());
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    // A fixed seed gives the same positions and pauses every time; how the threads fall within
    // them still varies, which is why there are a hundred rounds.
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        // Paused, the device holds its fill of sound and the splitter's
        // queue the samples after it; running, the end comes near.
        LONGLONG start = static_cast<LONGLONG>(random() % 15) * 1000000;
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        // Even rounds stop a paused graph from somewhere in the first 1.4 s. Odd rounds go to 30
        // ms before the end, run, and stop after 0 to 39 ms, so the stop falls before, on or after
        // the end of the sound.
        if (round % 2 == 0) {
            ASSERT_TRUE(SUCCEEDED(control->Pause()));
            OAFilterState state = State_Stopped;
            control->GetState(5000, &state);
        } else {
            start = duration - 300000;
            seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
            ASSERT_TRUE(SUCCEEDED(control->Run()));
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        }
        // Stopped on a thread of its own, so that this one can watch the time.
        auto stopped = std::async(std::launch::async, [&] { return control->Stop(); });
        if (stopped.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            std::fprintf(stderr, "The graph's stop of round %d never returned\n", round);
            std::fflush(stderr);
            // Leaves without running destructors: that of a future from std::async waits for its
            // thread, and would hang here just as the stop did.
            std::_Exit(1);
        }
        EXPECT_EQ(stopped.get(), S_OK) << "round " << round;
    }
}

// A wave file whose sound is in a format nobody knows: the container
// opens, but the splitter has no stream to offer.
std::vector<unsigned char> WaveOfAnUnknownFormat()
{
    std::vector<unsigned char> bytes;
    auto put = [&](unsigned value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    auto tag = [&](const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); };
    constexpr unsigned kData = 4096;
    tag("RIFF");
    // Everything after this field: 4 for WAVE, 8 + 16 for the format chunk, 8 + 4096 for the data,
    // 4132 in all, written as 24 10 00 00 in hexadecimal.
    put(4 + 8 + 16 + 8 + kData, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(0, 2); // the format tag: none
    put(1, 2);
    put(8000, 4);
    put(8000, 4);
    put(1, 2);
    put(8, 2);
    tag("data");
    put(kData, 4);
    for (unsigned i = 0; i < kData; ++i)
        bytes.push_back(static_cast<unsigned char>(i * 7));
    return bytes;
}

TEST_F(SystemFilterFiles, FilesASplitterCannotOpenThroughAReaderFailAndLeaveNothingBehind)
{
    std::string path = m_dir.File("unknown.wav");
    ASSERT_TRUE(media_fixtures::WriteBytes(path, WaveOfAnUnknownFormat()));
    std::u16string file = com::Utf8ToWide(path);
    for (int round = 0; round < 8; ++round) {
        auto source = Create(CLSID_AsyncReader);
        com::ComPtr<IFileSourceFilter> loader;
        ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, loader.ReceiveVoid()), S_OK);
        // Loading succeeds, because the reader only serves bytes; it is the connection to the
        // parser that must fail.
        ASSERT_EQ(loader->Load(file.c_str(), nullptr), S_OK);
        auto parser = Create(CLSID_WAVEParser);
        com::ComPtr<IPin> output = Pins(source.Get(), PINDIR_OUTPUT)[0];
        com::ComPtr<IPin> input = Pins(parser.Get(), PINDIR_INPUT)[0];
        EXPECT_TRUE(FAILED(output->Connect(input.Get(), nullptr))) << "round " << round;
        // A parser that failed must not keep output pins from the attempt.
        EXPECT_TRUE(Pins(parser.Get(), PINDIR_OUTPUT).empty());
    }
#if defined(KESTRELON_ADDRESS_SANITIZER)
    // Checked after the loop, when the filters of all eight rounds have been let go, so whatever
    // is unreachable by now was lost by a failed connection.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found memory the failed opens left";
#endif
}

// Bytes of a file, changed by a seeded generator.
std::vector<unsigned char> Mutate(std::vector<unsigned char> bytes, unsigned seed)
{
    std::mt19937 random(seed);
    int changes = 1 + static_cast<int>(random() % 24);
    // A file cut down to nothing ends the loop, as a remainder by a size of 0 is not defined.
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] = static_cast<unsigned char>(random());
            break;
        case 1:
            bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8));
            break;
        case 2:
            bytes[at] = random() % 2 ? 0xFF : 0x00;
            break;
        default:
            // A cut never makes the file longer and takes at most half of it: of 1000 bytes, a cut
            // at 300 leaves 500 and one at 800 leaves 800.
            bytes.resize(std::max<size_t>(at, bytes.size() / 2)); // truncated
            break;
        }
    }
    return bytes;
}

// Renders and runs a damaged file: a DirectShow failure, or a run that
// ends (EC_COMPLETE or EC_ERRORABORT) and stops.
void ExpectFailsOrEnds(const std::string& path, const std::string& label)
{
    Playback playback;
    HRESULT hr = playback.Render(path);
    if (FAILED(hr)) {
        // Facility 4 is FACILITY_ITF, where DirectShow's own VFW_E codes lie; the general codes
        // after it are the only others accepted.
        EXPECT_TRUE(HRESULT_FACILITY(hr) == 4 || hr == E_FAIL || hr == E_OUTOFMEMORY ||
                    hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == E_INVALIDARG)
            << label << std::hex << " " << hr;
        return;
    }
    // The run gets 15 s, and anything but the two codes below, such as a run that never ends, is a
    // failure.
    LONG code = playback.RunToEnd(15000);
    EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << label << " ended with " << code;
    EXPECT_EQ(playback.Stop(), S_OK) << label;
}

TEST_F(SystemFilterFiles, BadFilesFailOrEndWithoutHanging)
{
    std::string dv = DvFile();
    std::vector<unsigned char> good = media_fixtures::ReadBytes(dv);
    std::vector<unsigned char> random(20000);
    std::mt19937 generator(7);
    for (unsigned char& b : random)
        b = static_cast<unsigned char>(generator());
    std::vector<unsigned char> riffGarbage = random;
    // The literal is in two parts because the A of AVI is a hexadecimal digit and would be read
    // into the \x00 before it. The 16 bytes copied leave out the closing zero.
    std::memcpy(riffGarbage.data(), "RIFF\x10\x4e\x00\x00" "AVI LIST", 16);
    std::vector<unsigned char> packGarbage = random;
    // Starts with the pack start code of an MPEG program stream, 00 00 01 BA, so the file looks
    // like one until the noise begins.
    const unsigned char pack[] = {0, 0, 1, 0xBA, 0x44};
    std::memcpy(packGarbage.data(), pack, sizeof pack);
    // Ends straight after the name of the format chunk, without even its size, while the RIFF
    // header promises 36 bytes more.
    std::vector<unsigned char> waveHead = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Besides noise, two pieces of a good file: its first two fifths, so it breaks off in the
    // middle, and all but its first 2048 bytes, so the start of its headers is gone.
    const Case cases[] = {
        {"empty.avi", {}},
        {"garbage.avi", riffGarbage},
        {"garbage.mpg", packGarbage},
        {"unknown.xyz", random},
        {"short.wav", waveHead},
        {"truncated.avi", std::vector<unsigned char>(good.begin(), good.begin() + good.size() * 2 / 5)},
        {"headless.avi", std::vector<unsigned char>(good.begin() + 2048, good.end())},
    };
    for (const Case& c : cases) {
        std::string path = m_dir.File(c.name);
        ASSERT_TRUE(media_fixtures::WriteBytes(path, c.bytes));
        ExpectFailsOrEnds(path, c.name);
    }
}

TEST_F(SystemFilterFiles, SeededMutationsOfSmallFilesNeverCrashOrHang)
{
    Clip avi;
    avi.video = "mjpeg";
    avi.pixels = "yuvj420p";
    avi.codecTag = Fourcc('M', 'J', 'P', 'G');
    avi.width = 64;
    avi.height = 48;
    avi.frames = 4;
    avi.audio = "pcm_s16le";
    avi.sampleRate = 8000;
    avi.channels = 1;
    Clip mpeg = avi;
    mpeg.container = "mpeg";
    mpeg.video = "mpeg1video";
    mpeg.pixels = "yuv420p";
    // Clears the tag copied from the AVI clip, which names its Motion JPEG codec. The sound's rate
    // changes too, as MPEG layer II has no 8000 Hz.
    mpeg.codecTag = 0;
    mpeg.audio = "mp2";
    mpeg.sampleRate = 44100;
    std::string wav = m_dir.File("seed.wav");
    ASSERT_TRUE(media_fixtures::WriteSound(wav, {media_fixtures::SoundKind::Wav16, 8000, 1, 0.2}));
    const std::pair<const char*, std::string> seeds[] = {
        {"avi", Write("seed.avi", avi)}, {"mpg", Write("seed.mpg", mpeg)}, {"wav", wav}};
    // 24 damaged files from each of the three good ones, 72 in all.
    constexpr unsigned kRounds = 24;
    for (const auto& [extension, path] : seeds) {
        std::vector<unsigned char> original = media_fixtures::ReadBytes(path);
        ASSERT_FALSE(original.empty());
        for (unsigned seed = 1; seed <= kRounds; ++seed) {
            std::string mutated = m_dir.File("fuzz." + std::string(extension));
            // The first letter is added so that the three kinds draw different numbers for the
            // same round: round 1 has seed 7919 + 97 = 8016 for avi and 7919 + 109 = 8028 for mpg.
            // Each file overwrites the one before it; kind and round are enough to make it again.
            ASSERT_TRUE(media_fixtures::WriteBytes(mutated, Mutate(original, seed * 7919 + extension[0])));
            ExpectFailsOrEnds(mutated, std::string(extension) + " seed " + std::to_string(seed));
        }
    }
}

} // namespace
} // namespace playback_test
