/*
 * Reads sound files through the AVIFile calls and converts their samples through the ACM calls,
 * checking counts, formats and error codes. A fixture writes a short tone into a temporary folder,
 * the test opens it, takes its audio stream and reads the format and blocks from that, and some
 * tests then hand those bytes to a conversion stream. A format is read in two steps, size first
 * and bytes second. A conversion runs as open, prepare, convert, unprepare, close, with source and
 * target owned by the test throughout. Damaged and mutated files go down the same path, where a
 * refusal is as good as a shorter stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Vfw/Vfw.h"
#include "tests/support/TempDir.h"

namespace {

using media_fixtures::SoundClip;
using media_fixtures::SoundKind;

// A folder of the test's own, with FFmpeg quiet about damaged input.
class Folder : public testing_support::TempDir {
public:
    Folder() { media_fixtures::QuietMediaLogs(); }
};

// Writes one tone and returns its path. A failed write is recorded without stopping, because
// gtest's ASSERT macros cannot be used in a function that returns a value, so the path comes back
// either way.
std::string Sound(const Folder& folder, const std::string& name, SoundKind kind, int rate, int channels,
                  double seconds = 1.0)
{
    const std::string path = folder.File(name);
    SoundClip clip;
    clip.kind = kind;
    clip.sampleRate = rate;
    clip.channels = channels;
    clip.seconds = seconds;
    EXPECT_TRUE(media_fixtures::WriteSound(path, clip)) << name;
    return path;
}

// Asks for the size with a null buffer, then reads that many bytes. The buffer is never smaller
// than WAVEFORMATEX, so the copy stays in bounds when the stored format is shorter, and the
// missing fields read as zero. Extra bytes behind the fixed part are dropped here; the tests that
// decode ADPCM read the format themselves to keep them.
WAVEFORMATEX FormatOf(PAVISTREAM stream)
{
    LONG size = 0;
    EXPECT_EQ(AVIStreamReadFormat(stream, 0, nullptr, &size), AVIERR_OK);
    std::vector<BYTE> bytes(static_cast<std::size_t>(std::max<LONG>(size, sizeof(WAVEFORMATEX))));
    EXPECT_EQ(AVIStreamReadFormat(stream, 0, bytes.data(), &size), AVIERR_OK);
    WAVEFORMATEX format{};
    std::memcpy(&format, bytes.data(), sizeof format);
    return format;
}

// One second of 22,050 Hz stereo 16-bit sound: a block is 2 channels × 2 bytes = 4 bytes, so the
// stream has scale 4 and rate 22,050 × 4 = 88,200. Rate over scale gives 22,050 samples a second,
// where a sample means one block for both channels.
TEST(AviFileRead, APcmWaveIsOneAudioStreamOfBlocks)
{
    Folder folder;
    const std::string path = Sound(folder, "tone.wav", SoundKind::Wav16, 22050, 2);
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFILEINFO info{};
    ASSERT_EQ(AVIFileInfo(file, &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(info.dwStreams, 1u);
    EXPECT_STREQ(info.szFileType, "WAVE");
    // Without video, the file counts in its audio stream's samples.
    EXPECT_EQ(info.dwScale, 4u);
    EXPECT_EQ(info.dwRate, 88200u);
    EXPECT_EQ(info.dwLength, 22050u);
    PAVISTREAM stream = nullptr;
    // Index 1 is one past the only audio stream. The refused call must leave the pointer null, so
    // that a caller never releases a stream it did not get.
    EXPECT_NE(AVIFileGetStream(file, &stream, streamtypeAUDIO, 1), AVIERR_OK);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeAUDIO, 0), AVIERR_OK);
    // The stream keeps the file's data.
    EXPECT_EQ(AVIFileRelease(file), 0u);

    AVISTREAMINFO s{};
    ASSERT_EQ(AVIStreamInfo(stream, &s, sizeof s), AVIERR_OK);
    EXPECT_EQ(s.fccType, streamtypeAUDIO);
    EXPECT_EQ(s.dwScale, 4u);
    EXPECT_EQ(s.dwRate, 88200u);
    EXPECT_EQ(s.dwSampleSize, 4u);
    EXPECT_EQ(s.dwLength, 22050u);
    EXPECT_EQ(AVIStreamStart(stream), 0);
    EXPECT_EQ(AVIStreamLength(stream), 22050);
    // 22,050 samples at 88,200 / 4 a second are 1000 ms; the other way, 500 ms is sample 11,025.
    EXPECT_EQ(AVIStreamSampleToTime(stream, 22050), 1000);
    EXPECT_EQ(AVIStreamTimeToSample(stream, 500), 11025);

    const WAVEFORMATEX format = FormatOf(stream);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);

    // Both counts start at -1, a value no read reports, so a call that forgot to write them would
    // show.
    LONG bytes = -1;
    LONG samples = -1;
    // With a null buffer the read copies nothing and only reports the room that the samples need:
    // one block of 4 bytes.
    ASSERT_EQ(AVIStreamRead(stream, 0, 1, nullptr, 0, &bytes, &samples), AVIERR_OK);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(samples, 1);
    std::vector<BYTE> buffer(400);
    ASSERT_EQ(AVIStreamRead(stream, 1000, 100, buffer.data(), 400, &bytes, &samples), AVIERR_OK);
    EXPECT_EQ(samples, 100);
    const std::vector<unsigned char> whole = media_fixtures::ReadBytes(path);
    // The fixture's header takes 44 bytes and sample 1000 lies 1000 × 4 = 4000 bytes behind it, so
    // 100 samples must equal the 400 file bytes from offset 4044.
    EXPECT_EQ(std::memcmp(buffer.data(), whole.data() + 44 + 4000, 400), 0);
    // Near the end a read comes back short; at the end, empty.
    ASSERT_EQ(AVIStreamRead(stream, 22000, 100, buffer.data(), 400, &bytes, &samples), AVIERR_OK);
    // 22,050 - 22,000 leaves 50 of the 100 samples asked for. The read still succeeds, so callers
    // must go by the count and not by the result code.
    EXPECT_EQ(samples, 50);
    ASSERT_EQ(AVIStreamRead(stream, 22050, 100, buffer.data(), 400, &bytes, &samples), AVIERR_OK);
    EXPECT_EQ(samples, 0);
    // Three bytes cannot hold one 4-byte block. This has to be an error: success with no samples
    // would look just like the end of the stream.
    EXPECT_EQ(AVIStreamRead(stream, 0, 10, buffer.data(), 3, &bytes, &samples), AVIERR_BUFFERTOOSMALL);
    EXPECT_EQ(AVIStreamRelease(stream), 0u);
}

// A sound kind and the format tag that its stream must report.
struct KindCase {
    SoundKind kind;
    WORD tag;
};

// Reading does not decode: the stream hands out the format as stored, and turning it into PCM is
// left to ACM. Each round therefore also asks ACM for the PCM form of the format it found.
TEST(AviFileRead, CompressedWavesKeepTheirFormatTags)
{
    Folder folder;
    const KindCase cases[] = {
        {SoundKind::Wav8, WAVE_FORMAT_PCM},           {SoundKind::WavImaAdpcm, WAVE_FORMAT_IMA_ADPCM},
        {SoundKind::WavMsAdpcm, WAVE_FORMAT_ADPCM},   {SoundKind::WavAlaw, WAVE_FORMAT_ALAW},
        {SoundKind::WavMulaw, WAVE_FORMAT_MULAW},     {SoundKind::WavMp3, WAVE_FORMAT_MPEGLAYER3},
    };
    for (const KindCase& c : cases) {
        // The same file name serves each round, so the stream and the file are released at the end
        // of the loop body before the next sound is written over it.
        const std::string path = Sound(folder, "kind.wav", c.kind, 22050, 1);
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK) << c.tag;
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeAUDIO, 0), AVIERR_OK);
        const WAVEFORMATEX format = FormatOf(stream);
        EXPECT_EQ(format.wFormatTag, c.tag);
        EXPECT_EQ(format.nSamplesPerSec, 22050u);
        EXPECT_GT(AVIStreamLength(stream), 0);
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        // The flag fixes only the tag set in pcm; rate, channels and width are for the call to
        // fill in, which is why the rest of the structure starts at zero.
        ASSERT_EQ(acmFormatSuggest(nullptr, &format, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(pcm.nSamplesPerSec, 22050u);
        EXPECT_EQ(pcm.nChannels, 1);
        // The only PCM row is the 8-bit one and keeps its 8 bits. The compressed kinds have no PCM
        // width of their own to keep and are offered 16.
        EXPECT_EQ(pcm.wBitsPerSample, c.tag == WAVE_FORMAT_PCM ? 8 : 16);
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
}

// Sets the format tag of a WAV whose "fmt " chunk comes first: 12 bytes of RIFF header and 8 of
// chunk header put the tag at bytes 20 and 21, low byte first, so 0x1234 is stored as 0x34, 0x12.
// The bytes are taken by value, which leaves the caller's copy unchanged. Needs at least 22 bytes.
std::vector<unsigned char> WithFormatTag(std::vector<unsigned char> wav, WORD tag)
{
    wav[20] = static_cast<unsigned char>(tag & 0xFF);
    wav[21] = static_cast<unsigned char>(tag >> 8);
    return wav;
}

// Damaged and odd files give an error or a shorter stream, never a crash.
TEST(AviFileRead, BadFilesFailCleanly)
{
    Folder folder;
    const std::string good = Sound(folder, "good.wav", SoundKind::Wav16, 11025, 1);
    const std::vector<unsigned char> bytes = media_fixtures::ReadBytes(good);
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpen(&file, folder.File("missing.wav").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);

    const std::string empty = folder.File("empty.wav");
    media_fixtures::WriteBytes(empty, {});
    EXPECT_NE(AVIFileOpen(&file, empty.c_str(), OF_READ, nullptr), AVIERR_OK);

    // Half the data: the stream is as long as what is there.
    const std::string truncated = folder.File("truncated.wav");
    // The header still announces the full 11,025 samples × 2 = 22,050 bytes, but only 5000 follow
    // it. The length must come from the bytes present: 5000 / 2 = 2500 samples.
    media_fixtures::WriteBytes(truncated, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 44 + 5000));
    ASSERT_EQ(AVIFileOpen(&file, truncated.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeAUDIO, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(stream), 2500);
    AVIStreamRelease(stream);
    AVIFileRelease(file);

    // A data chunk of no bytes: an empty stream or no stream.
    std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 44);
    // Bytes 40 to 43 are the data chunk's size. The RIFF size at bytes 4 to 7 has to agree with
    // it: 44 bytes in all, less the 8 of the RIFF tag and size, makes 36.
    header[40] = header[41] = header[42] = header[43] = 0;
    header[4] = 36;
    header[5] = header[6] = header[7] = 0;
    const std::string zero = folder.File("zero.wav");
    media_fixtures::WriteBytes(zero, header);
    // Refusing the file, having no audio stream and giving an empty stream are all accepted; the
    // checks inside apply only to a stream that was really handed out.
    if (AVIFileOpen(&file, zero.c_str(), OF_READ, nullptr) == AVIERR_OK) {
        if (AVIFileGetStream(file, &stream, streamtypeAUDIO, 0) == AVIERR_OK) {
            EXPECT_EQ(AVIStreamLength(stream), 0);
            BYTE buffer[8];
            LONG read = -1;
            EXPECT_EQ(AVIStreamRead(stream, 0, 2, buffer, 8, nullptr, &read), AVIERR_OK);
            EXPECT_EQ(read, 0);
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }

    // An unknown format tag has no PCM form.
    const std::string odd = folder.File("odd.wav");
    media_fixtures::WriteBytes(odd, WithFormatTag(bytes, 0x1234));
    if (AVIFileOpen(&file, odd.c_str(), OF_READ, nullptr) == AVIERR_OK) {
        if (AVIFileGetStream(file, &stream, streamtypeAUDIO, 0) == AVIERR_OK) {
            const WAVEFORMATEX format = FormatOf(stream);
            WAVEFORMATEX pcm{};
            pcm.wFormatTag = WAVE_FORMAT_PCM;
            // The tag is the one thing changed from a valid PCM file, so the refusal can only come
            // from the tag.
            EXPECT_EQ(acmFormatSuggest(nullptr, &format, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG),
                      ACMERR_NOTPOSSIBLE);
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
}

// Seeded mutations of a small WAV: every call on whatever opens must stay
// within the file's data (the sanitizer builds check the reads).
TEST(AviFileRead, SurvivesMutatedFiles)
{
    Folder folder;
    const std::vector<std::string> seeds = {
        Sound(folder, "seed16.wav", SoundKind::Wav16, 8000, 2, 0.1),
        Sound(folder, "seedima.wav", SoundKind::WavImaAdpcm, 8000, 1, 0.2),
    };
    // A fixed seed gives the same 300 mutants on every run, so a failure can be reproduced.
    std::mt19937 random(19);
    const std::string path = folder.File("mutant.wav");
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        // Even rounds start from the stereo PCM seed and odd rounds from the IMA ADPCM one; the
        // seed is read afresh, so edits do not pile up over the rounds.
        std::vector<unsigned char> bytes = media_fixtures::ReadBytes(seeds[static_cast<std::size_t>(round) % 2]);
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // Taken modulo the current size, which an earlier edit of this round may have cut. The
            // floor of 8 bytes in the truncating case keeps this from dividing by zero.
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0:
                bytes[at] = static_cast<unsigned char>(random());
                break;
            case 1:
                // Flips one bit near the front, where the chunk sizes and format fields lie.
                // Positions beyond 60 all fall on byte 60, so the headers are hit far more often
                // than an even spread over the file would do.
                bytes[std::min<std::size_t>(at, 60)] ^= static_cast<unsigned char>(1u << (random() % 8));
                break;
            default:
                // Cuts the file at a random place, but never below 8 bytes.
                bytes.resize(std::max<std::size_t>(at, 8));
                break;
            }
        }
        media_fixtures::WriteBytes(path, bytes);
        PAVIFILE file = nullptr;
        if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
            continue;
        ++opened;
        AVIFILEINFO info{};
        // The result is not checked here: with damaged headers either answer is fine, as long as
        // the call stays within its data.
        AVIFileInfo(file, &info, sizeof info);
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, streamtypeAUDIO, 0) == AVIERR_OK) {
            // The whole format: a decoder reads the extra bytes behind it.
            LONG size = 0;
            AVIStreamReadFormat(stream, 0, nullptr, &size);
            // Padded up to a full WAVEFORMATEX, so the reference made from it below is backed by
            // enough bytes even when the mutant's format is shorter.
            std::vector<BYTE> formatBytes(static_cast<std::size_t>(std::max<LONG>(size, sizeof(WAVEFORMATEX))));
            AVIStreamReadFormat(stream, 0, formatBytes.data(), &size);
            const auto& format = *reinterpret_cast<const WAVEFORMATEX*>(formatBytes.data());
            const LONG length = AVIStreamLength(stream);
            std::vector<BYTE> buffer(4096);
            LONG bytesRead = 0;
            // The first, a middle and the last sample, the end and a place past it. For an empty
            // stream the third start is 0 - 1 = -1, so a negative start must be answered without
            // an error too.
            for (LONG start : {LONG{0}, length / 2, length - 1, length, length + 5}) {
                EXPECT_EQ(AVIStreamRead(stream, start, AVISTREAMREAD_CONVENIENT, buffer.data(), 4096, &bytesRead,
                                        nullptr),
                          AVIERR_OK);
                EXPECT_LE(bytesRead, 4096);
            }
            WAVEFORMATEX pcm{};
            pcm.wFormatTag = WAVE_FORMAT_PCM;
            HACMSTREAM acm = nullptr;
            // The stream is opened only if a PCM form was suggested, so the block below runs with
            // a valid handle; a mutant that ACM refuses is simply passed over.
            if (acmFormatSuggest(nullptr, &format, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR
                && acmStreamOpen(&acm, nullptr, &format, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME)
                       == MMSYSERR_NOERROR) {
                std::vector<BYTE> out(1 << 20);
                ACMSTREAMHEADER header{};
                header.cbStruct = sizeof header;
                header.pbSrc = buffer.data();
                header.cbSrcLength = static_cast<DWORD>(bytesRead);
                header.pbDst = out.data();
                header.cbDstLength = static_cast<DWORD>(out.size());
                acmStreamPrepareHeader(acm, &header, 0);
                acmStreamConvert(acm, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
                // Whether the conversion succeeds does not matter; the count it reports must not
                // exceed the room it was given.
                EXPECT_LE(header.cbDstLengthUsed, header.cbDstLength);
                acmStreamUnprepareHeader(acm, &header, 0);
                acmStreamClose(acm, 0);
            }
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    // Without this the test would also pass if every mutant were refused at the open and nothing
    // behind it ever ran.
    EXPECT_GT(opened, 0);
}

// One second of 8-bit mono at 22,050 Hz becomes 16-bit stereo at 44,100 Hz. Twice the rate,
// channels and width make 8 times the bytes: 22,050 × 8 = 176,400.
TEST(Acm, ConvertsPcmToAnotherRateWidthAndChannelCount)
{
    WAVEFORMATEX in{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    WAVEFORMATEX out{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HACMSTREAM stream = nullptr;
    // A query only asks whether the conversion is possible and opens nothing, so it needs no place
    // for a handle.
    ASSERT_EQ(acmStreamOpen(nullptr, nullptr, &in, &out, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &in, &out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
              MMSYSERR_NOERROR);
    DWORD size = 0;
    ASSERT_EQ(acmStreamSize(stream, 22050, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    // The answer sizes the target buffer below, so it has to cover the whole converted second;
    // more than that is allowed.
    EXPECT_GE(size, 176400u);
    // 8-bit PCM is unsigned with silence at 128. An amplitude of 100 keeps the tone within 28 to
    // 228, so no sample wraps round.
    std::vector<BYTE> source(22050);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<BYTE>(128 + std::lround(100 * std::sin(2 * M_PI * 440.0 * i / 22050)));
    std::vector<BYTE> target(size);
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = source.data();
    header.cbSrcLength = 22050;
    header.pbDst = target.data();
    header.cbDstLength = size;
    // The same header is refused before it is prepared and accepted after it.
    EXPECT_EQ(acmStreamConvert(stream, &header, 0), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
    // The END flag marks the last block, so the converter also delivers what it still holds back.
    // Without it the output could fall short of the full second.
    ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_END),
              MMSYSERR_NOERROR);
    EXPECT_EQ(header.cbSrcLengthUsed, 22050u);
    // Resampling may gain or lose a few samples at the edges: 64 bytes are 16 blocks of 4.
    EXPECT_NEAR(static_cast<double>(header.cbDstLengthUsed), 176400.0, 64.0);
    EXPECT_EQ(header.cbDstLengthUsed % 4, 0u);
    EXPECT_NE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, 0u);
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
    // The handle value is still in the variable after the close; a second close must recognise it
    // as no longer valid.
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE);
}

// Packed 24-bit PCM and 64-bit float, which sound editors write, convert
// to 16-bit PCM: a tone at half of full scale stays at half of it.
TEST(Acm, ConvertsWidePcmAndDoubleFloatTo16Bits)
{
    struct Case {
        WORD tag;
        WORD bits;
    } const cases[] = {{WAVE_FORMAT_PCM, 24}, {WAVE_FORMAT_IEEE_FLOAT, 64}};
    for (const Case& c : cases) {
        // Bytes per mono sample: 24 / 8 = 3 or 64 / 8 = 8. One second is then 48,000 × 3 = 144,000
        // or 48,000 × 8 = 384,000 source bytes.
        const WORD align = static_cast<WORD>(c.bits / 8);
        WAVEFORMATEX in{c.tag, 1, 48000, 48000u * align, align, c.bits, 0};
        WAVEFORMATEX out{WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
        WAVEFORMATEX suggested{};
        suggested.wFormatTag = WAVE_FORMAT_PCM;
        ASSERT_EQ(acmFormatSuggest(nullptr, &in, &suggested, sizeof suggested, ACM_FORMATSUGGESTF_WFORMATTAG),
                  MMSYSERR_NOERROR)
            << c.bits;
        EXPECT_EQ(suggested.wBitsPerSample, 16) << c.bits;
        HACMSTREAM stream = nullptr;
        ASSERT_EQ(acmStreamOpen(&stream, nullptr, &in, &out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
                  MMSYSERR_NOERROR)
            << c.bits;
        std::vector<BYTE> source(48000u * align);
        for (std::size_t i = 0; i < 48000; ++i) {
            const double value = 0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 48000);
            if (c.bits == 24) {
                // 8,388,607 is the largest 24-bit value, so the tone peaks near 4,194,303. The
                // loop below stores three bytes a sample, lowest first and with no padding, as
                // packed PCM needs.
                const auto sample = static_cast<std::int32_t>(std::lround(value * 8388607));
                for (int b = 0; b < 3; ++b)
                    source[i * 3 + b] = static_cast<BYTE>(sample >> (8 * b));
            } else {
                std::memcpy(&source[i * 8], &value, 8);
            }
        }
        std::vector<BYTE> target(96000 + 8192);
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof header;
        header.pbSrc = source.data();
        header.cbSrcLength = static_cast<DWORD>(source.size());
        header.pbDst = target.data();
        header.cbDstLength = static_cast<DWORD>(target.size());
        ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_END),
                  MMSYSERR_NOERROR)
            << c.bits;
        EXPECT_NEAR(static_cast<double>(header.cbDstLengthUsed), 96000.0, 64.0) << c.bits;
        // Each pair of bytes is joined low byte first and cast to 16 bits before it widens, so
        // that bit 15 counts as the sign; otherwise -1 would read as 65,535 and spoil the maximum.
        int loudest = 0;
        for (DWORD i = 0; i + 1 < header.cbDstLengthUsed; i += 2)
            loudest = std::max(loudest,
                               std::abs(static_cast<int>(static_cast<std::int16_t>(target[i] | target[i + 1] << 8))));
        // Half of 32,768 is 16,384. A byte order or scale error in the source would land far
        // outside the 200 allowed.
        EXPECT_NEAR(loudest, 16384, 200) << c.bits;
        EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
    }
}

TEST(Acm, DecodesAdpcmToPcmAndRefusesWhatItCannot)
{
    Folder folder;
    const std::string path = Sound(folder, "ima.wav", SoundKind::WavImaAdpcm, 22050, 1);
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeAUDIO, 0), AVIERR_OK);
    // The format is kept with its extra bytes, since the same buffer is passed to the suggestion
    // and to the open below.
    LONG size = 0;
    AVIStreamReadFormat(stream, 0, nullptr, &size);
    std::vector<BYTE> formatBytes(static_cast<std::size_t>(size));
    AVIStreamReadFormat(stream, 0, formatBytes.data(), &size);
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(formatBytes.data());
    LONG bytes = 0;
    // A second at 4 bits a sample is about 22,050 / 2 = 11,025 bytes plus block headers, so 64 KiB
    // leaves ample room for it in a single read.
    std::vector<BYTE> source(1 << 16);
    ASSERT_EQ(AVIStreamRead(stream, 0, AVISTREAMREAD_CONVENIENT, source.data(), static_cast<LONG>(source.size()),
                            &bytes, nullptr),
              AVIERR_OK);
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    ASSERT_EQ(acmFormatSuggest(nullptr, format, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG), MMSYSERR_NOERROR);
    HACMSTREAM acm = nullptr;
    ASSERT_EQ(acmStreamOpen(&acm, nullptr, format, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
              MMSYSERR_NOERROR);
    DWORD room = 0;
    ASSERT_EQ(acmStreamSize(acm, static_cast<DWORD>(bytes), &room, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    std::vector<BYTE> target(room);
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = source.data();
    header.cbSrcLength = static_cast<DWORD>(bytes);
    header.pbDst = target.data();
    header.cbDstLength = room;
    acmStreamPrepareHeader(acm, &header, 0);
    ASSERT_EQ(acmStreamConvert(acm, &header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    // A second of 16-bit mono, give or take the last block's padding.
    EXPECT_NEAR(static_cast<double>(header.cbDstLengthUsed), 44100.0, 2048.0);
    // The right length alone could also be silence. The root mean square over the samples must
    // exceed 1000, which shows that a tone was really decoded.
    double energy = 0.0;
    for (DWORD i = 0; i + 1 < header.cbDstLengthUsed; i += 2) {
        const double s = static_cast<SHORT>(target[i] | target[i + 1] << 8);
        energy += s * s;
    }
    EXPECT_GT(std::sqrt(energy / (header.cbDstLengthUsed / 2)), 1000.0);
    acmStreamUnprepareHeader(acm, &header, 0);
    acmStreamClose(acm, 0);
    AVIStreamRelease(stream);
    AVIFileRelease(file);

    WAVEFORMATEX odd{0x1234, 1, 22050, 11025, 256, 4, 0};
    EXPECT_EQ(acmStreamOpen(&acm, nullptr, &odd, &pcm, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    // The variable still held the handle closed above, so null here proves that the failed open
    // clears it.
    EXPECT_EQ(acm, nullptr);
    // 24-bit PCM is accepted as a source but not as a target, even from plain 16-bit PCM at the
    // same rate.
    WAVEFORMATEX to24{WAVE_FORMAT_PCM, 1, 22050, 66150, 3, 24, 0};
    WAVEFORMATEX from{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    EXPECT_EQ(acmStreamOpen(&acm, nullptr, &from, &to24, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
}

} // namespace
