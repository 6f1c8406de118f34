// The DV stream library, the DV decoder and the simulated isochronous
// transfers: DV AVI files written and read back, frames cut into packets and
// put back together, bad packets, and the deck's receive and record sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Outside/Dv1394/DvCodec.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Dvavi.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Platform/Win/Kernel/Sync.h"
#include "tests/support/TempDir.h"

using namespace dv1394;

namespace {

// The DvTestFrame calls in these tests pass this same value, so a frame generated again for
// comparison has the same timecode as the one written or sent.
const BYTE kNoTimecode[4] = {0, 0, 0, 0};

// Writes `count` frames of the test pattern into a type-2 DV AVI file
// through the receive side of the library.
std::string WriteDvFile(const std::string& path, int count, BOOL system625 = FALSE)
{
    // Checks in this helper are EXPECT, not ASSERT, because ASSERT can only be used in functions
    // returning void. A failed step is therefore recorded, but the path is still returned and the
    // caller goes on with whatever file there is.
    const DWORD receiver = OpenReceiver();
    EXPECT_EQ(ConfigSplitter(receiver, 10, system625 ? 3 : 2), kDvOk);
    // The block starts zeroed and strncpy copies at most 255 bytes, so byte 255 stays zero and the
    // path is terminated even when it is cut. The format number goes right behind, at offset 256,
    // and must be the one given to ConfigSplitter: 2 for 525 lines, 3 for 625.
    BYTE block[kDvMethodBlockSize] = {};
    std::strncpy(reinterpret_cast<char*>(block), path.c_str(), 255);
    const DWORD format = system625 ? 3 : 2;
    std::memcpy(block + 256, &format, 4);
    EXPECT_EQ(SelectReceiverOutputMethod(receiver, 12, block), kDvOk);
    for (int i = 0; i < count; ++i) {
        std::vector<BYTE> frame = DvTestFrame(static_cast<uint32_t>(i), kNoTimecode, system625, FALSE);
        DVtoPCM(receiver, frame.data(), 0);
        EXPECT_EQ(WriteDVStreamData(receiver, 17, frame.data(), 0), kDvOk);
    }
    // The closing call carries no frame. It has to come after the last frame and before the
    // receiver is closed.
    EXPECT_EQ(WriteDVStreamData(receiver, 16, nullptr, 0), kDvOk);
    CloseReceiver(receiver);
    return path;
}

// Clears the whole block before each selection, so nothing from an earlier file can pass for a
// result of this one. After the call the tests read the format at offset 256, the sound rate at
// 260 and the number of frames at 272. The result is returned unchecked because callers expect
// different codes.
DWORD SelectFile(DWORD transmitter, const std::string& path, BYTE* block)
{
    std::memset(block, 0, kDvMethodBlockSize);
    std::strncpy(reinterpret_cast<char*>(block), path.c_str(), 255);
    return SelectTransmitterInputMethod(transmitter, 18, block);
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment.
DWORD Word(const BYTE* at)
{
    DWORD value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// A receive buffer holding the packets of the given frames.
std::vector<BYTE> ReceiveBuffer(const std::vector<std::vector<BYTE>>& frames, BOOL system625, int dropPacket = -1,
                                int shortPacket = -1)
{
    // Room for 262,144 bytes, zeroed, so whatever follows the last packet stays zero. Callers hand
    // SplitDV the full buffer size, not the offset reached here, so it has to find the end of the
    // packets itself.
    std::vector<BYTE> buffer(0x20000 * 2, 0);
    size_t offset = 0;
    BYTE packet[kDvPacketSize];
    // Counts packets across the frames without restarting, and goes on counting past a dropped one
    // because the loop header steps it. At 250 packets to a 525-line frame, 10 lies in the first
    // frame and 260 would be the same place in the second. The default of -1 matches no packet.
    int index = 0;
    for (const auto& frame : frames) {
        const int packets = static_cast<int>(frame.size() / kDvPacketData);
        for (int i = 0; i < packets; ++i, ++index) {
            if (index == dropPacket)
                continue;
            // The header takes the position within the frame, so it restarts at 0 with each frame,
            // and a dropped packet leaves a gap: 9 is followed by 11. The cast wraps at 256, which
            // matters for the 300 packets of a 625-line frame: packet 256 gets 0 and packet 299
            // gets 43.
            DvCipHeader(packet, system625, static_cast<BYTE>(i), FALSE);
            std::memcpy(packet + kDvCipHeader, frame.data() + static_cast<size_t>(i) * kDvPacketData, kDvPacketData);
            // A short packet is still built whole; only the length handed on is cut to 100. The
            // call moves `offset` along, so packets must be put in sending order.
            DvPutPacket(buffer.data(), buffer.size(), &offset, packet,
                        index == shortPacket ? 100 : static_cast<DWORD>(kDvPacketSize));
        }
    }
    return buffer;
}

// The simulated bus is set through calls without a handle, so its state is shared by the tests of
// the process. It is therefore put back to its defaults both before and after each test, with
// real-time pacing switched off for the test itself. The directory belongs to the fixture object,
// which gtest makes anew for each test.
class Dv1394Streams : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedBusDefault();
        SimulatedStreamRealTime(FALSE);
    }
    void TearDown() override { SimulatedBusDefault(); }
    testing_support::TempDir m_dir;
};

TEST_F(Dv1394Streams, AWrittenFileIsReadBackFrameByFrame)
{
    const std::string path = WriteDvFile(m_dir.File("take.avi"), 3);
    const DWORD transmitter = OpenTransmitter();
    BYTE block[kDvMethodBlockSize];
    EXPECT_EQ(SelectFile(transmitter, path, block), kDvOk);
    EXPECT_EQ(Word(block + 256), 2u);
    EXPECT_EQ(Word(block + 260), 48000u);
    EXPECT_EQ(Word(block + 272), 3u);
    EXPECT_EQ(ConfigAudioEncoder(transmitter, 2, 48000, 8, 0), kDvOk);
    std::vector<BYTE> frame(kDvFrameSize525);
    for (DWORD n = 1; n <= 3; ++n) {
        // The call takes the number by address, so it gets a copy and the loop counter stays out
        // of its reach. Frames are numbered from 1 here but from 0 in DvTestFrame, hence `n - 1`
        // below.
        DWORD number = n;
        ASSERT_EQ(ReadDVStreamData(transmitter, frame.data(), &number, 0), kDvOk);
        const std::vector<BYTE> expected = DvTestFrame(n - 1, kNoTimecode, FALSE, FALSE);
        // Compares only the first 480 bytes: six DIF blocks of 80 bytes, the header, subcode and
        // VAUX blocks that come before the first audio block. Sound and picture data are not
        // compared.
        EXPECT_EQ(std::memcmp(frame.data(), expected.data(), 6 * 80), 0) << n;
    }
    DWORD past = 4;
    EXPECT_EQ(ReadDVStreamData(transmitter, frame.data(), &past, 0), kDvEndOfVideoAudio);
    CloseTransmitter(transmitter);
    EXPECT_EQ(DvStreamOpenHandles(), 0);
}

// A type-2 file's sound goes into its frames as they are sent: the frames
// read back as a raw DV stream carry the file's tone at 48 kHz, in step
// with the pictures, whatever the file's own rate.
TEST_F(Dv1394Streams, TheSoundOfATypeTwoFileGoesIntoTheFramesSent)
{
    // A multiple of five, so the run of samples per frame comes out whole: three times 8,008 is
    // 24,024 samples per channel, or 48,048 values in stereo.
    constexpr int kFrames = 15;
    for (const int rate : {48000, 32000}) {
        const std::string clip = m_dir.File("tone" + std::to_string(rate) + ".avi");
        ASSERT_TRUE(media_fixtures::WriteDvClipWithSoundAt(clip, kFrames, rate));
        const DWORD transmitter = OpenTransmitter();
        BYTE block[kDvMethodBlockSize];
        ASSERT_EQ(SelectFile(transmitter, clip, block), kDvOk);
        // Asks for 48 kHz whichever rate the clip has, so the 32 kHz clip has to be converted on
        // the way.
        ASSERT_EQ(ConfigAudioEncoder(transmitter, 2, 48000, 8, 0), kDvOk);
        std::vector<BYTE> stream;
        std::vector<BYTE> frame(kDvFrameSize525);
        for (DWORD n = 1; n <= kFrames; ++n) {
            DWORD number = n;
            ASSERT_EQ(ReadDVStreamData(transmitter, frame.data(), &number, 0), kDvOk);
            // Works on the frame just read, in place, so it must come after the read and before
            // the frame is added to the stream.
            ASSERT_EQ(PCMtoDV(transmitter, frame.data(), 0), kDvOk);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        CloseTransmitter(transmitter);
        const std::string sent = m_dir.File("sent" + std::to_string(rate) + ".dv");
        ASSERT_TRUE(media_fixtures::WriteBytes(sent, stream));
        media_fixtures::ReadBackFile back;
        ASSERT_TRUE(media_fixtures::ReadBackMediaFile(sent, back));
        EXPECT_EQ(back.videoPackets.size(), static_cast<size_t>(kFrames)) << rate;
        ASSERT_TRUE(back.audio) << rate;
        EXPECT_EQ(back.audioRate, 48000);
        // 1600 and 1602 samples a frame, five frames in 8,008.
        EXPECT_EQ(back.audio16.size(), 2u * 3 * 8008) << rate;
        // The decoded values are interleaved stereo, so half their number is the length in
        // samples. The tone comes as bytes, which is why value `i` is fetched from byte `2 * i`
        // below.
        const std::vector<uint8_t> tone = media_fixtures::Tone(static_cast<int>(back.audio16.size() / 2), 2, 48000);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < back.audio16.size() && 2 * i + 1 < tone.size(); ++i) {
            int16_t want = 0;
            std::memcpy(&want, tone.data() + 2 * i, 2);
            if (std::abs(back.audio16[i] - want) > worst) {
                worst = std::abs(back.audio16[i] - want);
                worstAt = i;
            }
        }
        // At 48 kHz nothing may change, so the match must be exact. The converted 32 kHz sound may
        // be off by up to 60 steps of the 16-bit range; a slip in time against the pictures would
        // show up as a far larger difference.
        EXPECT_LE(worst, rate == 48000 ? 0 : 60) << "the tone at " << rate << " Hz, worst at " << worstAt;
    }
}

TEST_F(Dv1394Streams, FilesThatAreNoDvOrMissingAreRefused)
{
    const std::string sound = m_dir.File("sound.wav");
    media_fixtures::SoundClip clip;
    ASSERT_TRUE(media_fixtures::WriteSound(sound, clip));
    const std::string junk = m_dir.File("junk.avi");
    ASSERT_TRUE(media_fixtures::WriteBytes(junk, std::vector<unsigned char>(5000, 0x41)));
    const DWORD transmitter = OpenTransmitter();
    BYTE block[kDvMethodBlockSize];
    for (const std::string& path : {sound, junk}) {
        const DWORD notDv = SelectFile(transmitter, path, block);
        // Two codes mean that a file was taken, so both must be ruled out. The exact reason for
        // refusal is left open here, while a missing file below must give its own code.
        EXPECT_NE(notDv, kDvOk) << path;
        EXPECT_NE(notDv, kDvAcceptedWithWarning) << path;
    }
    EXPECT_EQ(SelectFile(transmitter, m_dir.File("none.avi"), block), kDvStreamNotReadable);
    CloseTransmitter(transmitter);
}

// Bad DV AVI files at the library: a video file that is no DV and sound of
// four channels are refused; a file cut short in a frame gives its whole
// frames and then the end of the data; a frame of the other system is
// refused when it is read, its neighbours are not.
TEST_F(Dv1394Streams, BadDvFilesAreRefusedOrReadUpToTheFault)
{
    std::vector<std::vector<BYTE>> frames;
    for (uint32_t n = 0; n < 6; ++n)
        frames.push_back(DvTestFrame(n, kNoTimecode, FALSE, FALSE));
    const std::string mjpeg = m_dir.File("mjpeg.avi");
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(mjpeg, 5));
    const std::string four = m_dir.File("four.avi");
    ASSERT_TRUE(media_fixtures::WriteDvType2File(four, frames, 4, 48000));
    const DWORD transmitter = OpenTransmitter();
    BYTE block[kDvMethodBlockSize];
    for (const std::string& path : {mjpeg, four}) {
        const DWORD result = SelectFile(transmitter, path, block);
        EXPECT_NE(result, kDvOk) << path;
        EXPECT_NE(result, kDvAcceptedWithWarning) << path;
    }

    // Cut short in the middle of its last frame.
    const std::string cut = m_dir.File("cut.avi");
    ASSERT_TRUE(media_fixtures::WriteDvType2File(cut, frames, 2, 48000));
    ASSERT_TRUE(media_fixtures::CutDvFileInItsLastFrame(cut));
    ASSERT_EQ(SelectFile(transmitter, cut, block), kDvOk);
    // Six frames were written, but the torn last one is not counted.
    EXPECT_EQ(Word(block + 272), 5u);
    ASSERT_EQ(ConfigAudioEncoder(transmitter, 2, 48000, 8, 0), kDvOk);
    // Sixteen bytes more than a frame, filled with 0xEE, so that a write running over the end
    // changes the byte checked after each read. Both loops below use this buffer.
    std::vector<BYTE> frame(kDvFrameSize525 + 16, 0xEE);
    for (DWORD n = 1; n <= 6; ++n) {
        DWORD number = n;
        const DWORD read = ReadDVStreamData(transmitter, frame.data(), &number, 0);
        EXPECT_EQ(read, n <= 5 ? kDvOk : kDvEndOfVideoAudio) << n;
        EXPECT_EQ(frame[kDvFrameSize525], 0xEE) << "nothing past the frame";
    }

    // The fourth of six frames is of 625/50.
    std::vector<std::vector<BYTE>> mixed = frames;
    // Index 3 is frame number 4 for the library. A 625-line frame has 144,000 bytes against
    // 120,000, so copying it whole would run past the buffer.
    mixed[3] = DvTestFrame(3, kNoTimecode, TRUE, FALSE);
    const std::string other = m_dir.File("mixed.avi");
    ASSERT_TRUE(media_fixtures::WriteDvType2File(other, mixed, 2, 48000));
    ASSERT_EQ(SelectFile(transmitter, other, block), kDvOk);
    // The odd frame does not show at selection: the file is taken as 525-line with six frames, and
    // the mismatch comes up only when frame 4 is read.
    EXPECT_EQ(Word(block + 256), 2u);
    EXPECT_EQ(Word(block + 272), 6u);
    ASSERT_EQ(ConfigAudioEncoder(transmitter, 2, 48000, 8, 0), kDvOk);
    for (DWORD n = 1; n <= 6; ++n) {
        DWORD number = n;
        const DWORD read = ReadDVStreamData(transmitter, frame.data(), &number, 0);
        if (n == 4) {
            // The code itself is left open, but it must not be success, the end of the data or a
            // mere sound fault, since a caller would treat those differently from a bad picture.
            EXPECT_NE(read, kDvOk);
            EXPECT_NE(read, kDvEndOfVideoAudio);
            EXPECT_NE(read, kDvBadAudio);
        } else {
            EXPECT_EQ(read, kDvOk) << n;
            // Sound must still go into frames 5 and 6, so the refused frame may not upset the
            // reading after it.
            EXPECT_EQ(PCMtoDV(transmitter, frame.data(), 0), kDvOk) << n;
            EXPECT_FALSE(DvFrameIs625(frame.data())) << n;
        }
        EXPECT_EQ(frame[kDvFrameSize525], 0xEE) << "nothing past the frame";
    }
    CloseTransmitter(transmitter);
    EXPECT_EQ(DvStreamOpenHandles(), 0);
}

TEST_F(Dv1394Streams, AClipWithoutSoundIsAcceptedWithAWarningAndPalIsFormat3)
{
    const std::string silent = m_dir.File("silent.avi");
    ASSERT_TRUE(media_fixtures::WriteDvBenchmarkClip(silent, 4));
    const std::string pal = WriteDvFile(m_dir.File("pal.avi"), 2, TRUE);
    const DWORD transmitter = OpenTransmitter();
    BYTE block[kDvMethodBlockSize];
    // The warning still counts as a selection: the frame count is filled in. The same transmitter
    // then takes the second file without being closed in between.
    EXPECT_EQ(SelectFile(transmitter, silent, block), kDvAcceptedWithWarning);
    EXPECT_EQ(Word(block + 272), 4u);
    EXPECT_EQ(SelectFile(transmitter, pal, block), kDvOk);
    EXPECT_EQ(Word(block + 256), 3u);
    EXPECT_EQ(Word(block + 272), 2u);
    CloseTransmitter(transmitter);
}

TEST_F(Dv1394Streams, PacketsPutBackTogetherGiveTheFrame)
{
    for (BOOL system625 : {FALSE, TRUE}) {
        const std::vector<BYTE> frame = DvTestFrame(7, kNoTimecode, system625, FALSE);
        std::vector<BYTE> dma(DvPacketsPerFrame(system625) * kDvPacketSize);
        DvFrameToPackets(frame.data(), system625, TRUE, dma.data());
        std::vector<BYTE> back(frame.size());
        // Starts as FALSE so that the TRUE expected below can only come from the packets, where
        // DvFrameToPackets was told to put it.
        BOOL repeat = FALSE;
        ASSERT_TRUE(DvPacketsToFrame(dma.data(), system625, back.data(), &repeat));
        EXPECT_TRUE(repeat);
        EXPECT_EQ(back, frame);
        // The same packets must be refused when they are taken for the other system.
        EXPECT_FALSE(DvPacketsToFrame(dma.data(), !system625, back.data(), &repeat));
    }
}

TEST_F(Dv1394Streams, SplitDvReportsWholeAndLostFrames)
{
    const std::vector<BYTE> a = DvTestFrame(1, kNoTimecode, FALSE, FALSE);
    const std::vector<BYTE> b = DvTestFrame(2, kNoTimecode, FALSE, FALSE);
    // `drop` and `cut` are packet indexes for ReceiveBuffer, with -1 for none. Both faults used,
    // 10 and 20, fall in the first frame, so the second is whole in each case and only the first
    // result differs.
    struct Case {
        const char* name;
        int drop;
        int cut;
        std::vector<DWORD> results;
    };
    const Case cases[] = {
        {"whole", -1, -1, {kSplitFrameMore, kSplitFrameDone}},
        {"a packet lost", 10, -1, {kSplitLostMore, kSplitFrameDone}},
        {"a short packet", -1, 20, {kSplitLostMore, kSplitFrameDone}},
    };
    for (const Case& c : cases) {
        const DWORD receiver = OpenReceiver();
        ConfigSplitter(receiver, 10, 2);
        std::vector<BYTE> buffer = ReceiveBuffer({a, b}, FALSE, c.drop, c.cut);
        std::vector<BYTE> frame(kDvFrameSize525 + 16, 0xEE);
        // These carry the position from one SplitDV call to the next, so they are set to 0 once
        // per buffer and not touched inside the loop.
        DWORD counter = 0, work = 0;
        std::vector<DWORD> results;
        // Two calls are expected; the limit of four keeps a splitter that never reports an end
        // from looping forever, and the extra results then fail the comparison.
        for (int i = 0; i < 4; ++i) {
            const DWORD result = SplitDV(receiver, &counter, &work, buffer.data(),
                                         static_cast<DWORD>(buffer.size()), frame.data());
            results.push_back(result);
            if (result == kSplitFrameDone || result == kSplitLostDone || result == kSplitUsedUp)
                break;
        }
        EXPECT_EQ(results, c.results) << c.name;
        // Both frames are delivered into the same buffer, so after the last call it must hold the
        // second one, untouched by the fault in the first.
        EXPECT_EQ(std::memcmp(frame.data(), b.data(), b.size()), 0) << c.name;
        EXPECT_EQ(frame[kDvFrameSize525], 0xEE) << c.name;  // nothing past the frame
        CloseReceiver(receiver);
    }
}

TEST_F(Dv1394Streams, SplitDvDropsFramesOfTheOtherSystem)
{
    const std::vector<BYTE> pal = DvTestFrame(1, kNoTimecode, TRUE, FALSE);
    const DWORD receiver = OpenReceiver();
    ConfigSplitter(receiver, 10, 2);
    std::vector<BYTE> buffer = ReceiveBuffer({pal}, TRUE);
    std::vector<BYTE> frame(kDvFrameSize525);
    DWORD counter = 0, work = 0;
    // The first call already reports the buffer as used up, and the counter stays at 0, so the
    // foreign frame is neither delivered nor counted as lost.
    EXPECT_EQ(SplitDV(receiver, &counter, &work, buffer.data(), static_cast<DWORD>(buffer.size()), frame.data()),
              kSplitUsedUp);
    EXPECT_EQ(counter, 0u);
    CloseReceiver(receiver);
}

TEST_F(Dv1394Streams, TheDecoderShowsTheFrameNumberAtThePreviewSizes)
{
    const DWORD decoder = DvcOpenDecoder(0);
    ASSERT_NE(decoder, 0u);
    // The number is drawn into the picture, which lets the second loop read it back from the
    // decoded pixels.
    const std::vector<BYTE> frame = DvTestFrame(0x5A3, kNoTimecode, FALSE, FALSE);
    // libavcodec's own decode of the frame, as a raw DV file holds it.
    const std::string raw = m_dir.File("frame.dv");
    {
        FILE* out = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(frame.data(), 1, frame.size(), out);
        std::fclose(out);
    }
    media_fixtures::ReferencePicture reference;
    ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(raw, 0, reference));
    ASSERT_EQ(reference.width, 720);
    ASSERT_EQ(reference.height, 480);
    // The decoder's picture at each size against the reference's mean over
    // the pixels each of its pixels covers.
    for (const auto& size : {std::pair{720, 480}, std::pair{360, 240}, std::pair{90, 60}}) {
        std::vector<BYTE> bits(static_cast<size_t>(size.first) * size.second * 4);
        // Width and height of the wanted picture come first; the output buffer must hold four
        // bytes for each of its pixels.
        const DWORD parameters[8] = {static_cast<DWORD>(size.first), static_cast<DWORD>(size.second), 1, 32, 1, 1,
                                     256, 0};
        ASSERT_EQ(DvcDecode(decoder, frame.data(), bits.data(), parameters), 1u);
        // The number of source pixels behind one output pixel: 1 by 1 at full size, 2 by 2 at
        // 360x240 and 8 by 8, a mean over 64, at 90x60.
        const int across = 720 / size.first, down = 480 / size.second;
        double difference = 0;
        int samples = 0;
        for (int y = 0; y < size.second; y += 2)
            for (int x = 0; x < size.first; x += 2) {
                int r = 0, g = 0, b = 0;
                for (int dy = 0; dy < down; ++dy)
                    for (int dx = 0; dx < across; ++dx) {
                        const media_fixtures::Rgb p = reference.At(x * across + dx, y * down + dy);
                        r += p.r, g += p.g, b += p.b;
                    }
                const int n = across * down;
                // Rows are stored bottom-up with the bytes in blue, green, red order. At 360x240
                // the top row, y = 0, is row 239 of the buffer and starts at byte 344,160.
                const BYTE* got = bits.data() + (static_cast<size_t>(size.second - 1 - y) * size.first + x) * 4;
                difference += std::abs(got[2] - r / n) + std::abs(got[1] - g / n) + std::abs(got[0] - b / n);
                ++samples;
            }
        // The mean error per colour channel, hence the 3. Full size must nearly match the
        // reference; the smaller sizes get a wider limit, as the decoder need not scale by a plain
        // mean.
        EXPECT_LT(difference / (3.0 * samples), size.first == 720 ? 1.5 : 12.0) << size.first;
    }
    // Uses the same decoder again in another order, so that it also has to go from a small picture
    // to a larger one. At 90x60 only the decoding is checked, not the number.
    for (const auto& size : {std::pair{360, 240}, std::pair{720, 480}, std::pair{90, 60}}) {
        std::vector<BYTE> bits(static_cast<size_t>(size.first) * size.second * 4);
        const DWORD parameters[8] = {static_cast<DWORD>(size.first), static_cast<DWORD>(size.second), 1, 32, 1, 1,
                                     256, 0};
        ASSERT_EQ(DvcDecode(decoder, frame.data(), bits.data(), parameters), 1u);
        if (size.first >= 360) {
            // Bottom-up rows: read them from the last.
            const int stride = size.first * 4;
            // Starting at the last row with a negative stride walks the bottom-up picture from top
            // to bottom.
            EXPECT_EQ(DvTestFrameNumber(bits.data() + static_cast<size_t>(size.second - 1) * stride, size.first,
                                        size.second, -stride),
                      0x5A3);
        }
    }
    // Holds a single pixel, while 1440x960 would need 5,529,600 bytes, so the size has to be
    // refused before anything is written. The error is then asked of the same decoder, before it
    // is closed.
    std::vector<BYTE> bits(4);
    const DWORD tooBig[8] = {1440, 960, 1, 32, 1, 1, 256, 0};
    EXPECT_EQ(DvcDecode(decoder, frame.data(), bits.data(), tooBig), 0u);
    EXPECT_EQ(DvcGetLastErrorDecoder(decoder), kDvcInvalidOptions);
    DvcCloseDecoder(decoder);
}

} // namespace
