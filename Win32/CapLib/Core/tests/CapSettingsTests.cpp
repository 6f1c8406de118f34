// The capture settings objects: their defaults, the MPEG parameter words
// with their bounds, the records written and read back byte for byte, and
// damaged records refused.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Win32/CapLib/Core/CapSettings.h"

namespace {

// The record as the template store hands it to the reader: without its
// first word.
std::unique_ptr<CRecordBuffer> ReadBack(const CRecordBuffer& written)
{
    BYTE* block = nullptr;
    DWORD size = 0;
    written.GetBlock(&block, &size);
    auto record = std::make_unique<CRecordBuffer>();
    // The new record is four bytes shorter, and the copy begins at the fifth byte of the written
    // one. The written record must hold at least that first word; it is left unchanged.
    record->Allocate(size - 4);
    BYTE* into = nullptr;
    DWORD capacity = 0;
    record->GetBlock(&into, &capacity);
    std::memcpy(into, block + 4, size - 4);
    return record;
}

std::vector<BYTE> Bytes(const CRecordBuffer& record)
{
    BYTE* block = nullptr;
    DWORD size = 0;
    record.GetBlock(&block, &size);
    // The vector is a copy, so it can be compared or damaged after the record is gone. The tests
    // rely on this when they pass a record that lives for one expression.
    return std::vector<BYTE>(block, block + size);
}

// The reverse of Bytes. It drops nothing, so bytes meant for CreateFromRecord must already be
// without the first word, as ReadBack leaves them.
std::unique_ptr<CRecordBuffer> FromBytes(const std::vector<BYTE>& bytes)
{
    auto record = std::make_unique<CRecordBuffer>();
    record->Allocate(static_cast<DWORD>(bytes.size()));
    BYTE* into = nullptr;
    DWORD capacity = 0;
    record->GetBlock(&into, &capacity);
    std::memcpy(into, bytes.data(), bytes.size());
    return record;
}

// The format block must be a VIDEOINFOHEADER. The pointer leads into the settings object, so the
// tests ask again after each setter and do not keep it.
const VIDEOINFOHEADER* VideoInfo(const CCapVideoSettings& settings)
{
    return reinterpret_cast<const VIDEOINFOHEADER*>(settings.GetMediaType()->pbFormat);
}

TEST(CapSettings, NewObjectsHoldTheirDefaults)
{
    CCapMpegSettings mpeg;
    const INT expected[14] = {12, 3, 0, 4, 1843200, 3, 4, 8, 12, 2, 0, 1, 3, 44100};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(mpeg.GetParams()->GetWord(i), expected[i]) << "word " << i;
    // The words after the fourteen with defaults must be zero, up to the full length of the block.
    for (int i = 14; i < CMpegEncoderParams::kWords; ++i)
        EXPECT_EQ(mpeg.GetParams()->GetWord(i), 0);
    EXPECT_EQ(mpeg.GetMediaType()->subtype, MEDIASUBTYPE_YUY2);
    // 352 x 240 pixels at two bytes each.
    EXPECT_EQ(VideoInfo(mpeg)->bmiHeader.biSizeImage, 168960u);
    EXPECT_EQ(mpeg.m_nSubKind, 2u);
    EXPECT_FALSE(mpeg.IsAviKind());

    CCapAviSettings avi;
    EXPECT_TRUE(avi.IsAviKind());
    EXPECT_EQ(avi.m_nOption, 0u);
    EXPECT_FALSE(avi.UsesCompressor());
    EXPECT_EQ(avi.GetAudioType(), nullptr);

    CCapAudioSettings audio;
    const WAVEFORMATEX* wave = audio.GetWaveFormat();
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->nChannels, 2);
    EXPECT_EQ(wave->nSamplesPerSec, 44100u);
    EXPECT_EQ(wave->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(wave->nBlockAlign, 4);
    EXPECT_EQ(audio.GetMediaType()->lSampleSize, 14000u);
}

TEST(CapSettings, SettersKeepTheirWordsWithinBounds)
{
    struct Case {
        INT value;
        INT expected;
    };
    CCapMpegSettings mpeg;
    // Both bounds, 400000 and 15000000, are accepted themselves. A value outside is not moved to
    // the nearest bound: 399999 gives 1843200, the value a new object starts with, and not 400000.
    for (Case c : {Case{399999, 1843200}, Case{15000001, 1843200}, Case{400000, 400000}, Case{15000000, 15000000}}) {
        mpeg.SetBitRate(c.value);
        EXPECT_EQ(mpeg.GetBitRate(), c.expected) << c.value;
    }
    mpeg.SetFrameRateCode(3);
    // Code 6 is refused and the 3 set just before stays. The frame time counts units of 100 ns, so
    // 400000 is 40 ms, or 25 frames a second.
    mpeg.SetFrameRateCode(6);
    EXPECT_EQ(mpeg.GetFrameRateCode(), 3);
    EXPECT_EQ(VideoInfo(mpeg)->AvgTimePerFrame, 400000) << "25 frames a second from the kept code";
    // 32000 is refused, so the rate stays at 44100 and the wave format keeps 44100 * 4 = 176400
    // bytes a second. The accepted 48000 reaches both, giving 48000 * 4 = 192000.
    mpeg.SetAudioSampleRate(32000);
    EXPECT_EQ(mpeg.GetAudioSampleRate(), 44100);
    EXPECT_EQ(mpeg.GetAudioSettings()->GetWaveFormat()->nAvgBytesPerSec, 176400u);
    mpeg.SetAudioSampleRate(48000);
    EXPECT_EQ(mpeg.GetAudioSettings()->GetWaveFormat()->nAvgBytesPerSec, 192000u);
    // Mode 0 means one channel, so a block shrinks from four bytes to two.
    mpeg.SetAudioMode(0);
    EXPECT_EQ(mpeg.GetAudioSettings()->GetWaveFormat()->nChannels, 1);
    EXPECT_EQ(mpeg.GetAudioSettings()->GetWaveFormat()->nBlockAlign, 2);
    mpeg.SetStreamType(2);
    EXPECT_EQ(mpeg.GetParams()->GetWord(0), 15);
    // GetStreamType answers 2 after this call as well, but word 0 goes from 15 to 9. The word and
    // the getter are therefore checked separately.
    mpeg.SetStreamType(7);
    EXPECT_EQ(mpeg.GetStreamType(), 2);
    EXPECT_EQ(mpeg.GetParams()->GetWord(0), 9);
    mpeg.SetFrameSize(720, 480);
    // The bit rate was last set to 15000000; the fixed rate replaces it.
    EXPECT_EQ(mpeg.GetBitRate(), 1149952) << "Video CD runs at its fixed rate";
    EXPECT_EQ(mpeg.GetParams()->GetWord(5), 6);
    EXPECT_EQ(VideoInfo(mpeg)->bmiHeader.biSizeImage, 720u * 480 * 2);
}

TEST(CapSettings, Yv12IsATwelveBitFormat)
{
    CCapMpegSettings mpeg;
    // Format 3 takes twelve bits a pixel, so the image is 352 * 240 * 3 / 2 = 126720 bytes. Format
    // 4 takes three whole bytes, 253440. The image size and the media type's sample size must
    // change together.
    mpeg.SetColourFormat(3);
    EXPECT_EQ(VideoInfo(mpeg)->bmiHeader.biBitCount, 12);
    EXPECT_EQ(VideoInfo(mpeg)->bmiHeader.biSizeImage, 352u * 240 * 3 / 2);
    EXPECT_EQ(mpeg.GetMediaType()->lSampleSize, 352u * 240 * 3 / 2);
    mpeg.SetColourFormat(4);
    EXPECT_EQ(VideoInfo(mpeg)->bmiHeader.biSizeImage, 352u * 240 * 3);
    EXPECT_EQ(mpeg.GetMediaType()->subtype, MEDIASUBTYPE_RGB24);
}

TEST(CapSettings, AnMpegObjectRoundTripsByteForByte)
{
    CCapMpegSettings mpeg;
    // The stream type and the sample rate differ from a new object's, so a reader that returned
    // plain defaults would be found out.
    mpeg.SetStreamType(1);
    mpeg.SetFrameRateCode(3);
    mpeg.SetAudioSampleRate(48000);
    std::unique_ptr<CRecordBuffer> written(mpeg.ToRecord());
    EXPECT_EQ(written->GetCapacity(), mpeg.GetRecordSize());
    EXPECT_EQ(written->GetPosition(), mpeg.GetRecordSize()) << "every byte written";
    std::unique_ptr<CCapVideoSettings> read(CCapVideoSettings::CreateFromRecord(*ReadBack(*written)));
    ASSERT_TRUE(read);
    // The kind must be known before the cast below, since a static cast does not check which class
    // was really made.
    ASSERT_FALSE(read->IsAviKind());
    auto& copy = static_cast<CCapMpegSettings&>(*read);
    EXPECT_EQ(std::memcmp(copy.GetParams()->GetBlock(), mpeg.GetParams()->GetBlock(), CMpegEncoderParams::kBytes), 0);
    EXPECT_EQ(copy.GetAudioSettings()->GetWaveFormat()->nSamplesPerSec, 48000u);
    std::unique_ptr<CRecordBuffer> again(copy.ToRecord());
    EXPECT_EQ(Bytes(*again), Bytes(*written));
}

TEST(CapSettings, AnAviObjectWithACompressorStateRoundTripsByteForByte)
{
    CCapAviSettings avi;
    avi.m_nOption = 2;
    avi.SetUsesCompressor(TRUE);
    avi.SetCompressorName(u"Motion JPEG");
    // Seven bytes, a length that is no multiple of four, so a size rounded on the way out or back
    // would show.
    const BYTE state[] = {1, 2, 3, 4, 5, 6, 7};
    avi.SetCompressorState(state, sizeof state);
    avi.SetKeyFrameRate(15);
    avi.SetQuality(0.75);
    std::unique_ptr<CRecordBuffer> written(avi.ToRecord());
    std::unique_ptr<CCapVideoSettings> read(CCapVideoSettings::CreateFromRecord(*ReadBack(*written)));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->IsAviKind());
    auto& copy = static_cast<CCapAviSettings&>(*read);
    EXPECT_EQ(copy.m_nOption, 2u);
    EXPECT_EQ(std::u16string(copy.GetCompressorName()), u"Motion JPEG");
    BYTE* readState = nullptr;
    int size = 0;
    copy.GetCompressorState(&readState, &size);
    ASSERT_EQ(size, 7);
    EXPECT_EQ(std::memcmp(readState, state, 7), 0);
    // The key frame rate and the quality have no check of their own here; the comparison of all
    // bytes covers them.
    std::unique_ptr<CRecordBuffer> again(copy.ToRecord());
    EXPECT_EQ(Bytes(*again), Bytes(*written));

    std::unique_ptr<CCapVideoSettings> copied(CCapVideoSettings::CreateCopy(avi));
    EXPECT_EQ(Bytes(*std::unique_ptr<CRecordBuffer>(copied->ToRecord())), Bytes(*written));
    avi.SetUsesCompressor(FALSE);
    avi.GetCompressorState(&readState, &size);
    EXPECT_EQ(size, 0) << "no compressor, no state";
}

TEST(CapSettings, DamagedRecordsGiveNoObject)
{
    CCapMpegSettings mpeg;
    const std::vector<BYTE> good = Bytes(*ReadBack(*std::unique_ptr<CRecordBuffer>(mpeg.ToRecord())));
    // The undamaged bytes must be readable first, otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(std::unique_ptr<CCapVideoSettings>(CCapVideoSettings::CreateFromRecord(*FromBytes(good))));
    // Offsets in the read-back MPEG record: the kind at 4, the media type
    // record at 40 (its cbFormat word at 40 + 80), the audio record after it.
    const DWORD mediaAt = 40;
    // The format block of 88 bytes, a VIDEOINFOHEADER, after 84 bytes that end with the cbFormat
    // word. The audio record therefore starts at 40 + 172 = 212, its wave format at 212 + 92 =
    // 304, and the parameter block's length follows that format's 18 bytes at 322.
    const DWORD mediaSize = 88 + 84;
    const DWORD audioAt = mediaAt + mediaSize;
    struct Damage {
        const char* what;
        DWORD offset;
        DWORD value;
    };
    const Damage damages[] = {
        {"kind 3", 4, 3},
        {"kind 0", 4, 0},
        {"media type cbFormat past the bytes", mediaAt + 80, 0x7FFFFFF0},
        {"media type record length past the bytes", mediaAt, 0x7FFFFFF0},
        {"audio record length past the bytes", audioAt, 0xFFFFFF00},
        {"audio format not PCM", audioAt + 92, 0x55},
        {"parameter block of 95 bytes", audioAt + 18 + 92, 95},
        {"a wave format for video", mediaAt + 8 + 44, 0x05589F81},
    };
    for (const Damage& damage : damages) {
        // Each round starts from a new copy of the good bytes, so a refusal comes from one damage
        // alone.
        std::vector<BYTE> bytes = good;
        ASSERT_LE(damage.offset + 4, bytes.size()) << damage.what;
        std::memcpy(bytes.data() + damage.offset, &damage.value, 4);
        // A GUID has sixteen bytes and the table's value holds the first four. The whole
        // identifier is written here, so the reader meets a genuine format type that does not
        // belong to video, and not a random one.
        if (damage.offset == mediaAt + 8 + 44) {
            const GUID wave = FORMAT_WaveFormatEx;
            std::memcpy(bytes.data() + damage.offset, &wave, sizeof wave);
        }
        EXPECT_FALSE(std::unique_ptr<CCapVideoSettings>(CCapVideoSettings::CreateFromRecord(*FromBytes(bytes))))
            << damage.what;
    }
    // A negative and a huge compressor state size.
    CCapAviSettings avi;
    const std::vector<BYTE> aviGood = Bytes(*ReadBack(*std::unique_ptr<CRecordBuffer>(avi.ToRecord())));
    // Comes to 48 + 172 + 80 + 2 = 302. That is not a multiple of four, so the size is written
    // with memcpy and not through a DWORD pointer.
    const DWORD stateSizeAt = 48 + mediaSize + 80 + 2;
    // As a signed number the first is -1, which a plain check against an upper limit would let
    // through. The second is positive, but far larger than the record.
    for (DWORD size : {0xFFFFFFFFu, 0x40000000u}) {
        std::vector<BYTE> bytes = aviGood;
        std::memcpy(bytes.data() + stateSizeAt, &size, 4);
        EXPECT_FALSE(std::unique_ptr<CCapVideoSettings>(CCapVideoSettings::CreateFromRecord(*FromBytes(bytes))))
            << size;
    }
    EXPECT_TRUE(std::unique_ptr<CCapVideoSettings>(CCapVideoSettings::CreateFromRecord(*FromBytes(aviGood))));
}

} // namespace
