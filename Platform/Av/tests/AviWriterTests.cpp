/*
 * Checks AviWriter by writing short AVI files into a temporary folder and reading them back by
 * independent means: libavformat through ReadBack, and raw header bytes through ReadHeaders. A
 * test goes through Create, AddStream for its streams, Write and then Finish, and looks at the
 * target file only after that, unless an unfinished or refused file is its subject. DvVideoStream
 * and PcmStream supply the stream descriptions that the DV tests share. The remaining tests cover
 * uncompressed video, display aspect, gaps, bad calls, replacing an old file, files of several
 * RIFFs and a disk that fills up.
 */
#include "Platform/Av/AviWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Av/tests/AviReadBack.h"
#include "tests/support/TempDir.h"

namespace {

using namespace avi_test;
using av::AviStreamFormat;
using av::AviWriter;

// Describes a DV video stream whose unit is one frame: 25/1 a second for PAL, 30000/1001 for NTSC.
// The image size in the bitmap header is the size of one encoded frame, which the tests assert
// EncodeDvFrame really yields (144000 or 120000 bytes).
AviStreamFormat DvVideoStream(bool pal)
{
    AviStreamFormat format;
    format.type = av::kAviStreamVideo;
    format.handler = av::kAviHandlerDvsd;
    format.scale = pal ? 1 : 1001;
    format.rate = pal ? 25 : 30000;
    format.width = 720;
    format.height = pal ? 576 : 480;
    format.format = BitmapHeader(720, format.height, 24, av::kAviHandlerDvsd, pal ? 144000 : 120000);
    return format;
}

// Describes 16-bit stereo PCM. With a sample size of 4 bytes and a rate of 48000/1, the stream's
// positions and lengths count sample frames, not bytes or chunks. The initialFrames value is
// expected to come back unchanged from the stream header.
AviStreamFormat PcmStream(uint32_t initialFrames)
{
    AviStreamFormat format;
    format.type = av::kAviStreamAudio;
    format.scale = 1;
    format.rate = kAudioRate;
    format.sampleSize = 4;
    format.initialFrames = initialFrames;
    format.format = PcmFormat(kAudioRate);
    return format;
}

TEST(AviWriter, TypeTwoDvWithPcmReadsBackAsDvVideoAndAudio)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("type2.avi");
    const std::vector<uint8_t> frame = EncodeDvFrame(true);
    ASSERT_EQ(frame.size(), 144000u);
    // The sound of one PAL frame: 48000 / 25 = 1920 sample frames of 4 bytes, 7680 bytes of
    // silence.
    const std::vector<uint8_t> audio(static_cast<size_t>(kAudioRate / 25) * 4, 0);

    AviWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.AddStream(DvVideoStream(true)), 0);
    // AddStream returns the new stream's index, which later Write calls take as their first
    // argument, so the order of these two calls fixes video as 0 and audio as 1.
    ASSERT_EQ(writer.AddStream(PcmStream(1)), 1);
    writer.SetInterleave(av::AviInterleave::ByTime);
    for (int i = 0; i < 10; ++i) {
        // Position -1 appends at the stream's end.
        ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
        ASSERT_EQ(writer.Write(1, -1, 0, audio.data(), audio.size(), 0), 0);
    }
    // Ten writes of 1920 sample frames make 19200. The count passed for audio is 0, so the writer
    // has to work the length out from the byte size and the sample size.
    EXPECT_EQ(writer.StreamLength(1), 10 * kAudioRate / 25);
    ASSERT_EQ(writer.Finish(), 0);

    const std::vector<StreamReadBack> streams = ReadBack(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_DVVIDEO);
    EXPECT_EQ(streams[0].tag, av::kAviHandlerDvsd);
    EXPECT_EQ(streams[0].packets, 10);
    EXPECT_EQ(streams[1].type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(streams[1].codec, AV_CODEC_ID_PCM_S16LE);
    // Audio is compared by bytes because a demuxer may cut it into packets that differ from the
    // chunks written.
    EXPECT_EQ(streams[1].bytes, static_cast<int64_t>(audio.size()) * 10);
    const Headers headers = ReadHeaders(path);
    // One entry a stream, in the order added: 0 for the video, which leaves the field alone, and
    // the 1 given to PcmStream.
    EXPECT_EQ(headers.initialFrames, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(headers.lengths, (std::vector<uint32_t>{10, 10 * kAudioRate / 25}));
}

// Type-1 DV keeps picture and sound in a single interleaved stream, so only one AddStream call is
// made, and the frames are NTSC to cover the other DV size.
TEST(AviWriter, TypeOneDvIsOneInterleavedStreamThatReadsBackAsDvVideo)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("type1.avi");
    const std::vector<uint8_t> frame = EncodeDvFrame(false);
    ASSERT_EQ(frame.size(), 120000u);

    AviStreamFormat format;
    format.type = av::kAviStreamInterleaved;
    format.handler = av::kAviHandlerDvsd;
    format.scale = 1001;
    format.rate = 30000;
    format.width = 720;
    format.height = 480;
    av::AviDvInfo info;
    // The format record of this stream is an AviDvInfo copied byte for byte, where the video
    // streams of the other tests carry a bitmap header.
    format.format.resize(sizeof info);
    std::memcpy(format.format.data(), &info, sizeof info);
    AviWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.AddStream(format), 0);
    // Explicit positions 0 to 5 each equal the current end of the stream, so they append without
    // leaving a gap.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(writer.Write(0, i, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
    ASSERT_EQ(writer.Finish(), 0);

    const std::string bytes = testing_support::ReadFile(path);
    // The stream header stores the type directly followed by the handler, so the two codes appear
    // as one run of eight characters.
    EXPECT_NE(bytes.find("iavsdvsd"), std::string::npos);
    const std::vector<StreamReadBack> streams = ReadBack(path);
    // At least one, not exactly one: the DV demuxer may add streams of its own for the sound
    // inside the frames.
    ASSERT_GE(streams.size(), 1u);
    EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_DVVIDEO);
    EXPECT_EQ(streams[0].packets, 6);
}

TEST(AviWriter, UncompressedVideoIsWrittenAsDibChunks)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("dib.avi");
    // Type, scale and rate stay at the defaults of AviStreamFormat, so AddStream also has to
    // accept those.
    AviStreamFormat format;
    format.handler = av::kAviHandlerDib;
    format.compressed = false;
    format.width = 16;
    format.height = 8;
    // A row is 16 x 3 = 48 bytes, already a multiple of the 4 bytes that DIB rows are aligned to,
    // so the plain product 384 is the true image size. A width that breaks this would need padding
    // here and in the frame.
    format.format = BitmapHeader(16, 8, 24, 0, 16 * 8 * 3);
    const std::vector<uint8_t> frame(16 * 8 * 3, 0x55);
    AviWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.AddStream(format), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), 0), 0);
    ASSERT_EQ(writer.Finish(), 0);

    const std::string bytes = testing_support::ReadFile(path);
    // A chunk id is the two-digit stream number and a two-letter kind: "db" marks an uncompressed
    // picture, where compressed ones use "dc".
    EXPECT_NE(bytes.find("00db"), std::string::npos);
    const std::vector<StreamReadBack> streams = ReadBack(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_RAWVIDEO);
    EXPECT_EQ(streams[0].packets, 5);
}

// The display aspect a reader takes from a written file: the frame's shape
// stretched by the stream's sample aspect.
AVRational DisplayAspectRead(const std::string& path)
{
    av::InputPtr input;
    EXPECT_EQ(av::OpenInput(path, input, "avi"), 0);
    if (!input)
        return {0, 1};
    EXPECT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    AVStream* stream = input->streams[0];
    const AVRational sample = av_guess_sample_aspect_ratio(input.get(), stream, nullptr);
    // A zero numerator means the aspect is unknown. The 0/1 returned matches no expected case, so
    // a file without an aspect fails the test.
    if (sample.num == 0)
        return {0, 1};
    AVRational display{};
    // For example, 720x576 with a sample aspect of 16:15 gives 11520:8640, which reduces to 4:3.
    av_reduce(&display.num, &display.den, static_cast<int64_t>(stream->codecpar->width) * sample.num,
              static_cast<int64_t>(stream->codecpar->height) * sample.den, 1 << 16);
    return display;
}

TEST(AviWriter, EveryVideoStreamDeclaresItsDisplayAspect)
{
    // An aspect of 0:0 asks for none and leaves the choice to the writer. The first three sizes
    // must then come out as 4:3 although their own shapes are 3:2, 5:4 and 22:15, while 640x360
    // and 16x8 keep their shape. The last case shows that an aspect asked for wins over the 4:3
    // the same size gets by default.
    struct Case {
        int width, height;
        uint32_t aspectX, aspectY;
        int displayX, displayY;
    };
    const Case cases[] = {
        {720, 480, 0, 0, 4, 3},  {720, 576, 0, 0, 4, 3},  {352, 240, 0, 0, 4, 3},
        {320, 240, 0, 0, 4, 3},  {640, 360, 0, 0, 16, 9}, {16, 8, 0, 0, 2, 1},
        {720, 576, 16, 9, 16, 9},
    };
    testing_support::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " asked " << c.aspectX << ":" << c.aspectY);
        // The cases share one path, so each Finish also has to replace the file the case before
        // left.
        const std::string path = folder.File("aspect.avi");
        AviStreamFormat format;
        format.handler = av::kAviHandlerDib;
        format.compressed = false;
        format.width = c.width;
        format.height = c.height;
        format.aspectX = c.aspectX;
        format.aspectY = c.aspectY;
        const uint32_t size = static_cast<uint32_t>(c.width * c.height * 3);
        format.format = BitmapHeader(c.width, c.height, 24, 0, size);
        const std::vector<uint8_t> frame(size, 0x40);
        AviWriter writer;
        ASSERT_EQ(writer.Create(path), 0);
        ASSERT_EQ(writer.AddStream(format), 0);
        ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
        ASSERT_EQ(writer.Finish(), 0);
        const AVRational display = DisplayAspectRead(path);
        EXPECT_EQ(display.num, c.displayX);
        EXPECT_EQ(display.den, c.displayY);
        EXPECT_EQ(ReadBack(path).at(0).packets, 1);
    }
}

TEST(AviWriter, PositionsPastTheEndLeaveEmptyFramesAndEarlierOnesAreRefused)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("gaps.avi");
    const std::vector<uint8_t> frame = EncodeDvFrame(true);
    const std::vector<uint8_t> audio(400, 0);
    AviWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.AddStream(DvVideoStream(true)), 0);
    ASSERT_EQ(writer.AddStream(PcmStream(0)), 1);
    ASSERT_EQ(writer.Write(0, 0, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
    // Jumps from the end at 1 to position 3, so positions 1 and 2 become empty frames and the
    // length is 4.
    ASSERT_EQ(writer.Write(0, 3, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
    // The 400 bytes are 100 sample frames, placed at 1000, which puts the end at 1100.
    ASSERT_EQ(writer.Write(1, 1000, 0, audio.data(), audio.size(), 0), 0);
    EXPECT_EQ(writer.StreamLength(0), 4);
    EXPECT_EQ(writer.StreamLength(1), 1100);
    ASSERT_EQ(writer.Finish(), 0);

    EXPECT_EQ(ReadHeaders(path).lengths, (std::vector<uint32_t>{4, 1100}));
    const std::vector<StreamReadBack> streams = ReadBack(path);
    ASSERT_EQ(streams.size(), 2u);
    // Only 400 bytes of sound were passed in, yet 4400 are read back: the gap before position 1000
    // must be filled with real data for the sound to stay in its place.
    EXPECT_EQ(streams[1].bytes, 1100 * 4);
}

TEST(AviWriter, BadCallsAreRefusedWithoutWritingAFile)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("bad.avi");
    const std::vector<uint8_t> frame = EncodeDvFrame(true);
    AviWriter writer;
    // Nothing has been created yet, so both adding a stream and writing must fail.
    EXPECT_LT(writer.AddStream(DvVideoStream(true)), 0);
    EXPECT_LT(writer.Write(0, -1, 1, frame.data(), frame.size(), 0), 0);
    ASSERT_EQ(writer.Create(path), 0);
    AviStreamFormat noRate = DvVideoStream(true);
    noRate.rate = 0;
    EXPECT_LT(writer.AddStream(noRate), 0);
    // Getting index 0 shows that the refused stream before it took up no index.
    ASSERT_EQ(writer.AddStream(DvVideoStream(true)), 0);
    ASSERT_EQ(writer.AddStream(PcmStream(0)), 1);
    const uint8_t threeBytes[3] = {};
    // Three bytes are not a whole number of 4-byte sample frames.
    EXPECT_LT(writer.Write(1, -1, 0, threeBytes, 3, 0), 0);
    EXPECT_LT(writer.Write(2, -1, 1, frame.data(), frame.size(), 0), 0);
    // Moves the end of the stream to 6, so that position 2 on the next line lies behind it.
    ASSERT_EQ(writer.Write(0, 5, 1, frame.data(), frame.size(), 0), 0);
    EXPECT_LT(writer.Write(0, 2, 1, frame.data(), frame.size(), 0), 0);
    // Streams can no longer be added once data has been written.
    EXPECT_LT(writer.AddStream(PcmStream(0)), 0);
    // The path is taken while the writer is still active, so that the same file can be looked for
    // after Abandon: it must exist before and be gone after, and the target must never have
    // appeared.
    const std::string temp = writer.TempPath();
    struct stat info {};
    EXPECT_EQ(stat(temp.c_str(), &info), 0);
    writer.Abandon();
    EXPECT_NE(stat(temp.c_str(), &info), 0);
    EXPECT_NE(stat(path.c_str(), &info), 0);
}

TEST(AviWriter, TargetKeepsItsOldContentUntilTheNewFileIsComplete)
{
    testing_support::TempDir folder;
    const std::string path = folder.Write("old.avi", "old content");
    const std::vector<uint8_t> frame = EncodeDvFrame(true);
    {
        // This writer goes out of scope without Finish, which must leave the target as it was.
        AviWriter writer;
        ASSERT_EQ(writer.Create(path), 0);
        ASSERT_EQ(writer.AddStream(DvVideoStream(true)), 0);
        ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
        EXPECT_EQ(testing_support::ReadFile(path), "old content");
    }
    EXPECT_EQ(testing_support::ReadFile(path), "old content");

    AviWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.AddStream(DvVideoStream(true)), 0);
    ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
    ASSERT_EQ(writer.Finish(), 0);
    EXPECT_EQ(testing_support::ReadFile(path).compare(0, 4, "RIFF"), 0);
}

// Lowers the RIFF limit so that a file of about 6 MB already needs the continuation RIFFs that
// normally appear only in very large files.
TEST(AviWriter, SmallRiffLimitSpreadsTheFileOverAvixRiffsThatReadBackWhole)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("avix.avi");
    const std::vector<uint8_t> frame = EncodeDvFrame(true);
    const std::vector<uint8_t> audio(static_cast<size_t>(kAudioRate / 25) * 4, 0);
    AviWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.AddStream(DvVideoStream(true)), 0);
    ASSERT_EQ(writer.AddStream(PcmStream(0)), 1);
    // At 1 MiB a RIFF, the 40 x (144000 + 7680) = 6067200 bytes of data need at least 6 RIFFs, the
    // bound checked below.
    writer.SetRiffLimit(1u << 20);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
        ASSERT_EQ(writer.Write(1, -1, 0, audio.data(), audio.size(), 0), 0);
    }
    ASSERT_EQ(writer.Finish(), 0);

    const Headers headers = ReadHeaders(path);
    EXPECT_GE(headers.riffs, 6);
    // The length in the stream header must count the frames of all RIFFs, not just those of the
    // first.
    EXPECT_EQ(headers.lengths[0], 40u);
    const std::vector<StreamReadBack> streams = ReadBack(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].packets, 40);
    EXPECT_EQ(streams[1].bytes, static_cast<int64_t>(audio.size()) * 40);
}

// A small file system mounted for one test, which frames fill; the test
// is skipped where no file system can be mounted (a user without the
// right).
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : m_folder(folder)
    {
        mkdir(folder.c_str(), 0700);
        // The file system holds 1 MiB in memory. A failed mount is only remembered, for the test
        // to ask about through Mounted().
        m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk()
    {
        // A lazy unmount detaches the folder at once even if something in it is still open. The
        // test declares its disk after the TempDir, so this runs before that folder is removed.
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// Frames written until the disk is full: a writer told to keep what
// reached the disk ends the file with the frames written whole (less those
// given up for the indexes' room), which reads back; any other deletes it.
TEST(AviWriter, AFullDiskKeepsTheFramesWrittenWholeWhenAsked)
{
    testing_support::TempDir folder;
    // One frame is 12288 bytes, so at most 85 fit in the 1 MiB of a SmallDisk.
    const std::vector<uint8_t> frame(64 * 64 * 3, 0x33);
    AviStreamFormat format;
    format.handler = av::kAviHandlerDib;
    format.compressed = false;
    format.width = 64;
    format.height = 64;
    format.format = BitmapHeader(64, 64, 24, 0, static_cast<uint32_t>(frame.size()));
    for (const bool keep : {true, false}) {
        SmallDisk disk(folder.File(keep ? "kept" : "lost"));
        if (!disk.Mounted())
            GTEST_SKIP() << "no file system can be mounted here";
        const std::string path = folder.File(keep ? "kept/clip.avi" : "lost/clip.avi");
        AviWriter writer;
        writer.SetKeepOnFullDisk(keep);
        ASSERT_EQ(writer.Create(path), 0);
        ASSERT_EQ(writer.AddStream(format), 0);
        int written = 0;
        int error = 0;
        // Runs until the first refused write, and that frame is not counted in written.
        while ((error = writer.Write(0, -1, 1, frame.data(), frame.size(), 0)) == 0)
            ++written;
        EXPECT_EQ(error, AVERROR(ENOSPC));
        // Finish reports the full disk in both cases, even when it has kept a playable file, so
        // only the file's presence tells them apart.
        EXPECT_EQ(writer.Finish(), AVERROR(ENOSPC)) << keep;
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info) == 0, keep);
        if (keep) {
            const std::vector<StreamReadBack> streams = ReadBack(path);
            ASSERT_EQ(streams.size(), 1u);
            EXPECT_GT(streams[0].packets, written / 2);
            EXPECT_LE(streams[0].packets, written);
            // An exact multiple of the frame size shows that no frame was cut short.
            EXPECT_EQ(streams[0].bytes, streams[0].packets * static_cast<int64_t>(frame.size()));
        }
    }
}

// A real OpenDML file past 1 GiB, read back by libavformat; its folder and
// the file go when the test ends.
TEST(AviWriter, FilePastOneGibibyteReadsBackEveryFrame)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("big.avi");
    const std::vector<uint8_t> frame = EncodeDvFrame(true);
    const std::vector<uint8_t> audio(static_cast<size_t>(kAudioRate / 25) * 4, 0);
    constexpr int kFrames = 8000; // 8000 x (144000 + 7680) bytes: about 1.13 GiB
    AviWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.AddStream(DvVideoStream(true)), 0);
    ASSERT_EQ(writer.AddStream(PcmStream(0)), 1);
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
        ASSERT_EQ(writer.Write(1, -1, 0, audio.data(), audio.size(), 0), 0);
    }
    ASSERT_EQ(writer.Finish(), 0);

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 1ll << 30);
    // Demuxed here instead of through ReadBack, which does not hand out nb_frames.
    av::InputPtr input;
    ASSERT_EQ(av::OpenInput(path, input, "avi"), 0);
    ASSERT_EQ(input->nb_streams, 2u);
    EXPECT_EQ(input->streams[0]->codecpar->codec_id, AV_CODEC_ID_DVVIDEO);
    // This count is known before any packet is read, so it tests what the file declares, while the
    // loop below tests what can really be read.
    EXPECT_EQ(input->streams[0]->nb_frames, kFrames);
    int64_t videoPackets = 0;
    int64_t audioBytes = 0;
    av::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == 0)
            ++videoPackets;
        else
            audioBytes += packet->size;
        av_packet_unref(packet.get());
    }
    EXPECT_EQ(videoPackets, kFrames);
    EXPECT_EQ(audioBytes, static_cast<int64_t>(audio.size()) * kFrames);
    input.reset();
    // SetRiffLimit is not called, so the writer's default limit applies, and this size must pass
    // it exactly once.
    EXPECT_EQ(ReadHeaders(path).riffs, 2);
}

} // namespace
