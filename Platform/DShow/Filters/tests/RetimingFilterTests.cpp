// The filters of the retiming, scene-scan and clip-save graphs: the Indeo
// stand-in encoder, VidScale, the range filter and the time warp, each in
// a graph that ends in the AVI multiplexer and the file writer.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Av/AviWriter.h"
#include "Platform/Av/tests/AviReadBack.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/tests/WritingTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace avi_test;
using namespace writing_test;

// 400,000 units of 100 ns, which is 40 ms.
constexpr REFERENCE_TIME kPalFrame = UNITS / 25;

TEST(IndeoEncoder, WritesMotionJpegAtTheInputSize)
{
    // Declared before the graph and so destroyed after it: the folder outlives the filters that
    // have its file open. The other tests that write files keep the same order.
    testing_support::TempDir folder;
    const std::string path = folder.File("indeo.avi");
    WriterGraph graph(path);
    com::ComPtr<IBaseFilter> source = graph.Add(MakeSource(RgbFrames(320, 240, kPalFrame, 5)), u"Source");
    com::ComPtr<IBaseFilter> encoder = graph.Add(MakeFilter(CLSID_IndeoEncoder), u"Indeo Encoder");
    ASSERT_EQ(ConnectFilters(graph.graph.Get(), source.Get(), encoder.Get()), S_OK);
    ASSERT_EQ(ConnectFilters(graph.graph.Get(), encoder.Get(), graph.mux.Get()), S_OK);
    // The file is read back only after the graph has reported its end. An assertion is used
    // because a file from an unfinished run would make the checks below meaningless.
    ASSERT_EQ(RunToEnd(graph.graph.Get()), EC_COMPLETE);

    const std::vector<StreamReadBack> streams = ReadBack(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_MJPEG);
    EXPECT_EQ(streams[0].packets, 5);
    const Decoded decoded = DecodeVideo(path);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
    // Top and bottom are checked separately so that a picture stored upside down fails. The wide
    // limits leave room for what JPEG loses.
    EXPECT_GT(decoded.topRed, 200);
    EXPECT_LT(decoded.bottomRed, 128);
}

TEST(VidScale, ScalesFramesToTheSizeSetBeforeTheOutputConnects)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("scaled.avi");
    WriterGraph graph(path);
    com::ComPtr<IBaseFilter> source = graph.Add(MakeSource(RgbFrames(720, 576, kPalFrame, 3)), u"Source");
    com::ComPtr<IBaseFilter> scale = graph.Add(MakeFilter(CLSID_VidScale), u"VidScale");
    ASSERT_EQ(ConnectFilters(graph.graph.Get(), source.Get(), scale.Get()), S_OK);
    com::ComPtr<IVidScale> size;
    ASSERT_EQ(size.QueryFrom(scale.Get(), IID_IVidScale), S_OK);
    // A width of zero is refused while the output is still free, so this error comes from the
    // value and not from the connection.
    EXPECT_EQ(size->SetOutputSize(0, 240, 0), E_INVALIDARG);
    // Set between the two connections: once the output is connected the size is fixed, as the
    // refusal further down shows.
    ASSERT_EQ(size->SetOutputSize(320, 240, 0), S_OK);
    ASSERT_EQ(ConnectFilters(graph.graph.Get(), scale.Get(), graph.mux.Get()), S_OK);
    // The decoded size of 320 by 240 also proves that this refused call changed nothing.
    EXPECT_EQ(size->SetOutputSize(160, 120, 0), VFW_E_ALREADY_CONNECTED);
    ASSERT_EQ(RunToEnd(graph.graph.Get()), EC_COMPLETE);

    const Decoded decoded = DecodeVideo(path);
    EXPECT_EQ(decoded.frames, 3);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
}

// One range and what it should let through. Times are in seconds, a stop of 0.0 means no stop, and
// every keyEvery-th source frame, counted from frame 0, is a key frame.
struct RangeCase {
    const char* name;
    double start;
    double stop;
    int keyEvery;
    int videoFrames;
};

TEST(MediaPlacer, PassesTheRangeFromAKeyFrameOnAndEndsAtTheStop)
{
    // The source has 25 frames in one second. From 0.4 to 0.8 pass frames 10 to 19, ten in all.
    // From 0.2 the first frame in range is 5, but with key frames at 0, 4, 8 and so on the copy
    // begins at 8 and runs to 19, twelve frames. From 0.6 to the end pass frames 15 to 24, ten
    // again.
    const RangeCase cases[] = {
        {"every frame a key frame", 0.4, 0.8, 1, 10},
        {"starts at the next key frame", 0.2, 0.8, 4, 12},
        {"no stop: to the end", 0.6, 0.0, 1, 10},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir folder;
        const std::string path = folder.File("range.avi");
        WriterGraph graph(path);
        SampleSourceOptions video;
        video.type = DvVideoType(true);
        video.samples = 25;
        const std::vector<uint8_t> frame = EncodeDvFrame(true);
        video.bufferSize = static_cast<LONG>(frame.size());
        // The lambda holds its own copy of the encoded frame, so it does not depend on the local
        // vector. Every sample carries the same picture, as the test counts frames and does not
        // look at them.
        video.make = [frame](int) { return std::vector<BYTE>(frame.begin(), frame.end()); };
        // The value is copied out of the case, so the callback keeps no reference to the loop
        // variable.
        video.key = [every = c.keyEvery](int index) { return index % every == 0; };
        SampleSourceOptions audio;
        audio.type = PcmType(48000);
        audio.samples = 25;
        // 1920 samples at 48000 a second last 40 ms, so each audio buffer covers the time of one
        // video frame. At 4 bytes a sample that is 7680 bytes.
        audio.bufferSize = 1920 * 4;
        audio.make = [](int index) { return std::vector<BYTE>(1920 * 4, static_cast<BYTE>(index)); };
        com::ComPtr<IBaseFilter> videoSource = graph.Add(MakeSource(video), u"Video");
        com::ComPtr<IBaseFilter> audioSource = graph.Add(MakeSource(audio), u"Audio");
        com::ComPtr<IBaseFilter> placer = graph.Add(MakeFilter(CLSID_MediaPlacer), u"MediaPlacer");
        com::ComPtr<IPin> videoIn, videoOut, audioIn, audioOut;
        ASSERT_EQ(placer->FindPin(u"Video Input", videoIn.Receive()), S_OK);
        ASSERT_EQ(placer->FindPin(u"Video Output", videoOut.Receive()), S_OK);
        ASSERT_EQ(placer->FindPin(u"Audio Input", audioIn.Receive()), S_OK);
        ASSERT_EQ(placer->FindPin(u"Audio Output", audioOut.Receive()), S_OK);
        // The pins are joined by hand so that each source meets the placer's input of its own
        // kind. Video is also joined to the multiplexer before audio, which makes it stream 0 and
        // audio stream 1 in the checks below.
        ASSERT_EQ(graph.graph->ConnectDirect(FreePin(videoSource.Get(), PINDIR_OUTPUT).Get(), videoIn.Get(), nullptr),
                  S_OK);
        ASSERT_EQ(graph.graph->ConnectDirect(FreePin(audioSource.Get(), PINDIR_OUTPUT).Get(), audioIn.Get(), nullptr),
                  S_OK);
        ASSERT_EQ(graph.graph->ConnectDirect(videoOut.Get(), FreePin(graph.mux.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        ASSERT_EQ(graph.graph->ConnectDirect(audioOut.Get(), FreePin(graph.mux.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        com::ComPtr<IMediaPlacer> range;
        ASSERT_EQ(range.QueryFrom(placer.Get(), IID_IMediaPlacer), S_OK);
        ASSERT_EQ(range->ClearRange(), S_OK);
        ASSERT_EQ(range->SetRange(0, 0, c.start, c.stop), S_OK);
        ASSERT_EQ(RunToEnd(graph.graph.Get()), EC_COMPLETE);

        const std::vector<StreamReadBack> streams = ReadBack(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].packets, c.videoFrames);
        // Without a stop the range ends with the source, at one second.
        const double stop = c.stop > 0 ? c.stop : 1.0;
        // Audio begins at the start time itself and does not wait for the video's key frame. The
        // second case shows it: 0.6 seconds give 15 buffers, or 115,200 bytes, beside only 12
        // video frames. The rounding is needed because differences such as 0.8 - 0.2 are not exact
        // in binary, and a plain cast could drop a whole buffer.
        EXPECT_EQ(streams[1].bytes, static_cast<int64_t>(std::llround((stop - c.start) * 25)) * 1920 * 4);
        LONGLONG position = 0;
        EXPECT_EQ(range->GetPosition(&position), S_OK);
        // The position is in 100 ns units while the case is in seconds: a start of 0.4 becomes
        // 4,000,000.
        EXPECT_GE(position, static_cast<LONGLONG>(c.start * UNITS));
    }
}

// The clip-save graph's shape: a file's compressed video copied through the
// range filter, with the graph seekable through the file writer and the
// multiplexer back to the splitter.
TEST(MediaPlacer, CopiesARangeOfAFileAndLetsTheGraphSeekTheSource)
{
    testing_support::TempDir folder;
    const std::string source = folder.File("source.avi");
    {
        // The block closes the writer's scope before the graph opens the same file for reading;
        // Finish() has to succeed first for the file to be complete.
        av::AviWriter writer;
        av::AviStreamFormat format;
        format.handler = av::kAviHandlerDvsd;
        format.rate = 25;
        format.width = 720;
        format.height = 576;
        format.format = BitmapHeader(720, 576, 24, av::kAviHandlerDvsd, 144000);
        const std::vector<uint8_t> frame = EncodeDvFrame(true);
        ASSERT_EQ(writer.Create(source), 0);
        ASSERT_EQ(writer.AddStream(format), 0);
        // Twenty key frames at 25 a second make a source of 0.8 seconds. As each is a key frame,
        // the range can begin exactly at its start.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
        ASSERT_EQ(writer.Finish(), 0);
    }
    const std::string path = folder.File("clip.avi");
    WriterGraph graph(path);
    com::ComPtr<IBaseFilter> reader;
    ASSERT_EQ(graph.graph->AddSourceFilter(win::Utf8ToUtf16(source).c_str(), u"Async Source", reader.Receive()),
              S_OK);
    com::ComPtr<IBaseFilter> splitter = graph.Add(MakeFilter(CLSID_AviSplitter), u"AVI Splitter");
    ASSERT_EQ(ConnectFilters(graph.graph.Get(), reader.Get(), splitter.Get()), S_OK);
    com::ComPtr<IBaseFilter> placer = graph.Add(MakeFilter(CLSID_MediaPlacer), u"MediaPlacer");
    com::ComPtr<IPin> videoIn, videoOut;
    ASSERT_EQ(placer->FindPin(u"Video Input", videoIn.Receive()), S_OK);
    ASSERT_EQ(placer->FindPin(u"Video Output", videoOut.Receive()), S_OK);
    ASSERT_EQ(graph.graph->ConnectDirect(FreePin(splitter.Get(), PINDIR_OUTPUT).Get(), videoIn.Get(), nullptr), S_OK);
    ASSERT_EQ(graph.graph->ConnectDirect(videoOut.Get(), FreePin(graph.mux.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
    com::ComPtr<IMediaPlacer> range;
    ASSERT_EQ(range.QueryFrom(placer.Get(), IID_IMediaPlacer), S_OK);
    // From 0.2 to 0.6 seconds lie frames 5 to 14, the ten packets expected at the end.
    ASSERT_EQ(range->SetRange(0, 0, 0.2, 0.6), S_OK);

    com::ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(seeking.QueryFrom(graph.graph.Get(), IID_IMediaSeeking), S_OK);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    // The graph reports the whole source, 20 x 400,000 = 8,000,000 units or 0.8 seconds, and not
    // the 0.4 seconds of the range set above. So the question has travelled back from the writer
    // to the splitter.
    EXPECT_EQ(duration, 20 * kPalFrame);
    ASSERT_EQ(RunToEnd(graph.graph.Get()), EC_COMPLETE);

    const std::vector<StreamReadBack> streams = ReadBack(path);
    ASSERT_EQ(streams.size(), 1u);
    // Still DV, so the frames were copied and not encoded anew.
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_DVVIDEO);
    EXPECT_EQ(streams[0].packets, 10);
}

TEST(MediaPlacer, RefusesBadRangesAndOtherSubtypesOnceOneIsSet)
{
    // No graph is needed: the settings and the input pin's answers can be tested on the filter
    // alone.
    com::ComPtr<IBaseFilter> placer = MakeFilter(CLSID_MediaPlacer);
    com::ComPtr<IMediaPlacer> range;
    ASSERT_EQ(range.QueryFrom(placer.Get(), IID_IMediaPlacer), S_OK);
    EXPECT_EQ(range->SetRange(0, 0, -1.0, 2.0), E_INVALIDARG);
    EXPECT_EQ(range->SetRange(0, 0, 3.0, 2.0), E_INVALIDARG);
    // NaN needs its own cases, since every ordering comparison with it is false: a check written
    // as "start < 0" or "stop < start" lets it through.
    const double nan = std::nan("");
    EXPECT_EQ(range->SetRange(0, 0, nan, 2.0), E_INVALIDARG);
    EXPECT_EQ(range->SetRange(0, 0, 1.0, nan), E_INVALIDARG);
    // Later than a media time can hold (in 100 ns units): taken as the
    // latest time there is, which nothing reaches.
    ASSERT_EQ(range->SetRange(0, 0, 1.0e12, 1.0e12 + 1.0), S_OK);
    double start = 0.0, stop = 0.0;
    ASSERT_EQ(range->GetRange(&start, &stop), S_OK);
    // 1.0e12 seconds would be 1.0e19 units, above the 64-bit limit of about 9.22e18. Held at that
    // limit the start reads back as about 9.22e11 seconds, which passes here, while an overflow
    // into a negative or small number would not.
    EXPECT_GT(start, 1.0e11);
    ASSERT_EQ(range->SetVideoSubtype(MEDIASUBTYPE_RGB24), S_OK);
    com::ComPtr<IPin> videoIn;
    ASSERT_EQ(placer->FindPin(u"Video Input", videoIn.Receive()), S_OK);
    CMediaType dv = DvVideoType(true);
    // QueryAccept answers a refusal with S_FALSE, which is a success code, so the exact value is
    // compared and FAILED() would not do.
    EXPECT_EQ(videoIn->QueryAccept(&dv), S_FALSE);
    CMediaType rgb = RgbType(64, 48, kPalFrame);
    EXPECT_EQ(videoIn->QueryAccept(&rgb), S_OK);
}

// The speed multiplies the length, so 2.0 makes the result twice as long, not twice as fast. The
// frames expected are 20 x speed x rate / 25: for speed 0.5 at 25 that is 10, and for speed 1 at
// 50 it is 40.
struct WarpCase {
    float speed;
    float rate;
    int frames;
};

TEST(TimeWarp, RetimesByTheFactorAtTheFrameRate)
{
    // Twenty frames of 25 a second: twice as long, half as long, the same
    // length at twice the rate.
    const WarpCase cases[] = {{2.0f, 25.0f, 40}, {0.5f, 25.0f, 10}, {1.0f, 50.0f, 40}};
    for (const WarpCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " at " + std::to_string(c.rate));
        testing_support::TempDir folder;
        const std::string path = folder.File("warped.avi");
        WriterGraph graph(path);
        com::ComPtr<IBaseFilter> source = graph.Add(MakeSource(RgbFrames(64, 48, kPalFrame, 20)), u"Source");
        com::ComPtr<IBaseFilter> warp = graph.Add(MakeFilter(CLSID_TimeWarp), u"Time Warp");
        com::ComPtr<ITimeWarp> settings;
        ASSERT_EQ(settings.QueryFrom(warp.Get(), IID_ITimeWarp), S_OK);
        // Set before either pin is connected, so both connections are made with the warp already
        // known.
        ASSERT_EQ(settings->SetWarp(3, c.speed, c.rate), S_OK);
        ASSERT_EQ(ConnectFilters(graph.graph.Get(), source.Get(), warp.Get()), S_OK);
        ASSERT_EQ(ConnectFilters(graph.graph.Get(), warp.Get(), graph.mux.Get()), S_OK);
        ASSERT_EQ(RunToEnd(graph.graph.Get()), EC_COMPLETE);

        av::InputPtr input;
        ASSERT_EQ(av::OpenInput(path, input, "avi"), 0);
        // The declared rate is checked apart from the frame count, because a file could hold the
        // right number of frames and still play them at the wrong speed.
        EXPECT_NEAR(av_q2d(input->streams[0]->avg_frame_rate), c.rate, 0.01);
        EXPECT_EQ(ReadBack(path)[0].packets, c.frames);
    }
}

// A source of 30 or 29.97 frames a second, its stamps its frames' exact
// times rounded to the unit, at half speed in the mode that blends nothing
// (0): every output frame shows the source frame at its time (output frame
// n the source frame n / 2), the file has twice the frames and declares
// the rate exactly.

// The first byte of each stored frame of `input`, in file order.
std::vector<int> FirstBytesOfFrames(AVFormatContext* input)
{
    av::PacketPtr packet(av_packet_alloc());
    std::vector<int> bytes;
    // Ends at the first negative result, whether end of file or an error; callers therefore check
    // the number of bytes returned.
    while (av_read_frame(input, packet.get()) >= 0) {
        // An empty packet has no first byte to read. It is left out of the result, so a frame
        // stored empty makes the count come up short.
        if (packet->size > 0)
            bytes.push_back(packet->data[0]);
        // Each successful read hands over a reference to the packet's data, which must be released
        // before the packet is used again.
        av_packet_unref(packet.get());
    }
    return bytes;
}

TEST(TimeWarp, EveryFrameShowsTheSourceAtItsTimeAtTheNtscAndThirtyRates)
{
    struct Rate {
        int num;
        int den;
    };
    for (const Rate rate : {Rate{30, 1}, Rate{30000, 1001}}) {
        SCOPED_TRACE(std::to_string(rate.num) + "/" + std::to_string(rate.den));
        constexpr int kFrames = 120;
        testing_support::TempDir folder;
        const std::string path = folder.File("warped.avi");
        WriterGraph graph(path);
        // Each stamp is worked out from the frame number, so rounding errors do not add up. At
        // 30000/1001 frames 1, 2 and 3 get 333,667, 667,333 and 1,001,000: the gaps differ by one
        // unit, and the filter has to cope with that.
        const auto stamp = [rate](int k) {
            return static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(k) * UNITS * rate.den / rate.num));
        };
        SampleSourceOptions frames = RgbFrames(64, 48, stamp(1), kFrames);
        // Replaces the even spacing that stamp(1) alone would give with the exact time of each
        // frame.
        frames.start = stamp;
        const auto paint = frames.make;
        frames.make = [paint](int index) {
            std::vector<BYTE> bytes = paint(index);
            // Marks the frame with its own number. All 120 numbers fit in a byte, so each is
            // distinct, and the frames are stored uncompressed, so the mark can be read back from
            // the file.
            bytes[0] = static_cast<BYTE>(index);
            return bytes;
        };
        com::ComPtr<IBaseFilter> source = graph.Add(MakeSource(frames), u"Source");
        com::ComPtr<IBaseFilter> warp = graph.Add(MakeFilter(CLSID_TimeWarp), u"Time Warp");
        com::ComPtr<ITimeWarp> settings;
        ASSERT_EQ(settings.QueryFrom(warp.Get(), IID_ITimeWarp), S_OK);
        // The float holds 30000/1001 only approximately, so the filter has to find the exact
        // fraction again for the rate check below to hold.
        ASSERT_EQ(settings->SetWarp(0, 2.0f, static_cast<float>(static_cast<double>(rate.num) / rate.den)), S_OK);
        ASSERT_EQ(ConnectFilters(graph.graph.Get(), source.Get(), warp.Get()), S_OK);
        ASSERT_EQ(ConnectFilters(graph.graph.Get(), warp.Get(), graph.mux.Get()), S_OK);
        ASSERT_EQ(RunToEnd(graph.graph.Get()), EC_COMPLETE);

        av::InputPtr input;
        ASSERT_EQ(av::OpenInput(path, input, "avi"), 0);
        // Cross-multiplied to compare two fractions without rounding. It also accepts a fraction
        // that is equal but not written with the same numbers.
        EXPECT_EQ(input->streams[0]->avg_frame_rate.num * rate.den, input->streams[0]->avg_frame_rate.den * rate.num);
        const std::vector<int> shown = FirstBytesOfFrames(input.get());
        EXPECT_EQ(shown.size(), 2u * kFrames);
        int wrong = 0;
        // Counts the mismatches instead of reporting each, so one shift does not print hundreds of
        // failures. Output frames 0 and 1 should show source frame 0, and 238 and 239 source frame
        // 119.
        for (size_t n = 0; n < shown.size(); ++n)
            wrong += shown[n] != static_cast<int>(n / 2);
        EXPECT_EQ(wrong, 0) << "of " << shown.size() << " frames";
    }
}

// Half speed in the modes that blend: the two nearest frames (3) make
// every other output frame the even mix of the source frames it lies
// between; the frames around the time (6) soften a single bright frame
// over the frames about it. The source's frames carry their index x 8 in
// every byte, and frame 10 is white in the second case.
TEST(TimeWarp, BlendsTheFramesAboutEachNewFrame)
{
    constexpr int kFrames = 24;
    for (const int mode : {3, 6}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        testing_support::TempDir folder;
        const std::string path = folder.File("warped.avi");
        WriterGraph graph(path);
        SampleSourceOptions frames = RgbFrames(64, 48, kPalFrame, kFrames);
        const auto paint = frames.make;
        frames.make = [paint, mode](int index) {
            std::vector<BYTE> bytes = paint(index);
            const BYTE level = mode == 6 ? (index == 10 ? 240 : 0) : static_cast<BYTE>(index * 8);
            // Every byte gets the same level, so the first byte that is read back stands for the
            // whole frame. The highest level in mode 3 is 23 x 8 = 184, which fits in a byte.
            std::fill(bytes.begin(), bytes.end(), level);
            return bytes;
        };
        com::ComPtr<IBaseFilter> source = graph.Add(MakeSource(frames), u"Source");
        com::ComPtr<IBaseFilter> warp = graph.Add(MakeFilter(CLSID_TimeWarp), u"Time Warp");
        com::ComPtr<ITimeWarp> settings;
        ASSERT_EQ(settings.QueryFrom(warp.Get(), IID_ITimeWarp), S_OK);
        ASSERT_EQ(settings->SetWarp(mode, 2.0f, 25.0f), S_OK);
        ASSERT_EQ(ConnectFilters(graph.graph.Get(), source.Get(), warp.Get()), S_OK);
        ASSERT_EQ(ConnectFilters(graph.graph.Get(), warp.Get(), graph.mux.Get()), S_OK);
        ASSERT_EQ(RunToEnd(graph.graph.Get()), EC_COMPLETE);

        av::InputPtr input;
        ASSERT_EQ(av::OpenInput(path, input, "avi"), 0);
        const std::vector<int> shown = FirstBytesOfFrames(input.get());
        // An assertion, because the checks below index up to frame 24 and would read past the end
        // of a shorter list.
        ASSERT_EQ(shown.size(), 2u * kFrames);
        // Frame 7 lies between source frames 3 and 4, with levels 24 and 32, and should hold 3 x 8
        // + 4 = 28. An even frame such as 6 falls on source frame 3 and keeps its 24.
        if (mode == 3) {
            // The last frame has no frame after it to blend with.
            for (size_t n = 0; n + 1 < shown.size(); ++n)
                EXPECT_EQ(shown[n], static_cast<int>(n / 2 * 8 + (n % 2) * 4)) << "frame " << n;
        } else {
            // Output frame 20 is the time of source frame 10: 1.5 of 2.5
            // parts of it; frames 19 and 21 lie half a frame from it.
            EXPECT_EQ(shown[20], 240 * 3 / 5);
            EXPECT_GT(shown[19], 0);
            EXPECT_LT(shown[19], shown[20]);
            EXPECT_GT(shown[21], 0);
            EXPECT_LT(shown[21], shown[20]);
            // Frame 18 falls on source frame 9, one frame before the bright one, and still takes
            // some light from it. Frames 16 and 24 fall on source frames 8 and 12, two frames
            // away, and must stay black, which bounds how far the blend reaches.
            EXPECT_GT(shown[18], 0);
            EXPECT_EQ(shown[16], 0);
            EXPECT_EQ(shown[24], 0);
        }
    }
}

TEST(TimeWarp, RefusesSpeedsRatesAndModesOutOfRange)
{
    com::ComPtr<IBaseFilter> warp = MakeFilter(CLSID_TimeWarp);
    com::ComPtr<ITimeWarp> settings;
    ASSERT_EQ(settings.QueryFrom(warp.Get(), IID_ITimeWarp), S_OK);
    // Each refused call has just one bad value, so each check tests one limit: speed and rate must
    // not be zero, and modes 11 and -1 lie just outside the range.
    EXPECT_EQ(settings->SetWarp(0, 0.0f, 25.0f), E_INVALIDARG);
    EXPECT_EQ(settings->SetWarp(0, 1.0f, 0.0f), E_INVALIDARG);
    EXPECT_EQ(settings->SetWarp(11, 1.0f, 25.0f), E_INVALIDARG);
    EXPECT_EQ(settings->SetWarp(-1, 1.0f, 25.0f), E_INVALIDARG);
    // Mode 10 is the highest accepted, the neighbour of the refused 11.
    EXPECT_EQ(settings->SetWarp(10, 1.5f, 29.97f), S_OK);
    // Starting from zeros that differ from the values expected, the checks fail if GetWarp reports
    // success without filling them in.
    int mode = 0;
    float speed = 0, rate = 0;
    ASSERT_EQ(settings->GetWarp(&mode, &speed, &rate), S_OK);
    EXPECT_EQ(mode, 10);
    EXPECT_FLOAT_EQ(speed, 1.5f);
    EXPECT_FLOAT_EQ(rate, 29.97f);
}

} // namespace
