// The record buffer every template record is built in, the stored media
// type and the capture compressor settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "Win32/Produce/Templates/MediaTypeRecord.h"
#include "Win32/Produce/Templates/VideoCompressorSettings.h"
#include "Win32/Produce/tests/TemplateTestSupport.h"

namespace {

using template_test::BytesOf;
using template_test::RecordOf;

// Reads four bytes at a byte offset counted from the block's start, leading word included; the
// offset need not be a multiple of 4 (6 is used below). A refused read fails the test without
// stopping it, so the value returned then means nothing.
DWORD WordAt(const CRecordBuffer& record, DWORD offset)
{
    DWORD value = 0;
    EXPECT_TRUE(record.ReadDword(offset, &value)) << "offset " << offset;
    return value;
}

// A new block starts with a word holding its capacity less 4, here 12 - 4 = 8, and the position
// starts behind it at 4. An append with FALSE puts a count word before the data: 4 + 4 + 4 = 12
// fills the block, and the next append returns 0 without moving the position.
TEST(RecordBuffer, AFullBlockRefusesFurtherFields)
{
    CRecordBuffer record;
    record.Allocate(12);
    const DWORD value = 0xCAFE;
    EXPECT_EQ(record.Append(&value, 4, FALSE), 1);
    EXPECT_EQ(BytesOf(record), (std::vector<BYTE>{8, 0, 0, 0, 4, 0, 0, 0, 0xFE, 0xCA, 0, 0}));
    EXPECT_EQ(record.GetPosition(), 12u);
    EXPECT_EQ(record.Append(&value, 4, FALSE), 0);
    EXPECT_EQ(record.GetPosition(), 12u);
}

TEST(RecordBuffer, AFieldThatDoesNotFitIsRefusedWhole)
{
    CRecordBuffer record;
    record.Allocate(16);
    const std::vector<BYTE> big(9, 0xAB);
    // Nine bytes and their count word need 13, but only 16 - 4 = 12 are left. Neither the count
    // nor part of the data may be written, or a reader would find a field that is not there. Eight
    // bytes then fit exactly.
    EXPECT_EQ(record.Append(big.data(), 9, FALSE), 0);
    EXPECT_EQ(record.GetPosition(), 4u);
    EXPECT_EQ(BytesOf(record), (std::vector<BYTE>{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record.Append(big.data(), 8, FALSE), 1);
    EXPECT_EQ(record.GetPosition(), 16u);
}

// TRUE appends the bytes without a count word, so the position goes from 4 to 6. The nested block
// follows with its own leading word, 100 - 4 = 96, which is then found at offset 6, and the
// position ends at 6 + 100 = 106.
TEST(RecordBuffer, RawAppendsAndNestedRecords)
{
    CRecordBuffer nested;
    nested.Allocate(100);
    CRecordBuffer record;
    record.Allocate(120);
    const WORD raw = 0x0102;
    ASSERT_EQ(record.Append(&raw, 2, TRUE), 1);
    EXPECT_EQ(record.GetPosition(), 6u);
    ASSERT_EQ(record.AppendBuffer(nested, TRUE), 1);
    EXPECT_EQ(record.GetPosition(), 106u);
    EXPECT_EQ(WordAt(record, 6), 96u);
}

TEST(RecordBuffer, RewindOverwritesTheLeadingWord)
{
    CRecordBuffer record;
    record.Allocate(16);
    record.Rewind();
    EXPECT_EQ(record.GetPosition(), 0u);
    const DWORD value = 7;
    // At position 0 the field's count word takes the place of the capacity word, and the value
    // follows at 4.
    ASSERT_EQ(record.Append(&value, 4, FALSE), 1);
    EXPECT_EQ(WordAt(record, 0), 4u);
    EXPECT_EQ(WordAt(record, 4), 7u);
}

TEST(RecordBuffer, ReadsStayInsideTheBlock)
{
    CRecordBuffer record;
    record.Allocate(8);
    DWORD value = 0;
    EXPECT_TRUE(record.ReadDword(4, &value));
    EXPECT_FALSE(record.ReadDword(5, &value));
    // Adding 4 to this offset wraps round to 2 in 32 bits, so a bounds check made on that sum
    // would let the read through.
    EXPECT_FALSE(record.ReadDword(0xFFFFFFFE, &value));
    WCHAR text[4];
    // Eight bytes from offset 4 would end at 12, past the 8 of the block.
    EXPECT_FALSE(record.ReadText(4, 8, text, 4));
}

// The layout is the leading word, then two counted fields: 4 + (4 + 72) + (4 + 88) = 172. The
// media type's bytes therefore start at 8, the format's count is at 80 and the format's bytes
// start at 84.
TEST(MediaTypeRecord, TheDefaultTypeSerialisesTo172Bytes)
{
    CMediaTypeRecord type;
    std::unique_ptr<CRecordBuffer> record(type.ToRecord());
    EXPECT_EQ(record->GetCapacity(), 172u);
    EXPECT_EQ(WordAt(*record, 0), 168u);
    EXPECT_EQ(WordAt(*record, 4), 72u);
    EXPECT_EQ(WordAt(*record, 80), 88u);
    // The stored pointers are zero words; biCompression is V, Y, U, Y.
    EXPECT_EQ(WordAt(*record, 8 + 60), 0u);
    EXPECT_EQ(WordAt(*record, 8 + 68), 0u);
    EXPECT_EQ(WordAt(*record, 84 + 48 + 16), mmioFOURCC('V', 'Y', 'U', 'Y'));

    CMediaTypeRecord back(*record);
    EXPECT_TRUE(back.IsVideo());
    EXPECT_NEAR(back.GetFrameRate(), 29.97, 0.001);
    EXPECT_EQ(back.m_pMediaType->lSampleSize, 168960u);
    EXPECT_EQ(back.m_pMediaType->formattype, FORMAT_VideoInfo);
}

TEST(MediaTypeRecord, FrameRateAndSize)
{
    CMediaTypeRecord type;
    EXPECT_NE(type.SetFrameRate(25.0), 0);
    BYTE* format = nullptr;
    type.GetFormat(&format);
    // The frame time is in units of 100 ns: 10,000,000 / 25 = 400000.
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(format)->AvgTimePerFrame, 400000);
    EXPECT_DOUBLE_EQ(type.GetFrameRate(), 25.0);
    EXPECT_NE(type.SetFrameSize(720, 480), 0);
    INT width = 0;
    INT height = 0;
    type.GetFrameSize(&width, &height);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 480);
    // SetFrameSize does not work out biSizeImage again. The read also goes through the pointer
    // fetched before the call, so it relies on the format block staying where it was.
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(format)->bmiHeader.biSizeImage, 168960u);
}

// Each case breaks one of the two conditions, the major type or the format type, so both must hold
// before the format is read as a VIDEOINFOHEADER. IsVideo looks at the major type alone.
TEST(MediaTypeRecord, AccessorsApplyToVideoInfoOnly)
{
    struct Case {
        GUID major;
        GUID format;
    };
    for (const Case& c : {Case{MEDIATYPE_Audio, FORMAT_VideoInfo}, Case{MEDIATYPE_Video, GUID_NULL}}) {
        CMediaTypeRecord type;
        type.m_pMediaType->majortype = c.major;
        type.m_pMediaType->formattype = c.format;
        EXPECT_EQ(type.GetFrameRate(), 0.0);
        EXPECT_EQ(type.SetFrameRate(25.0), 0);
        EXPECT_EQ(type.SetFrameSize(1, 2), 0);
        // Starting from -1 shows that GetFrameSize writes zeros when it refuses, rather than
        // leaving the caller's variables as they were.
        INT width = -1;
        INT height = -1;
        type.GetFrameSize(&width, &height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_EQ(type.IsVideo(), c.major == MEDIATYPE_Video);
    }
}

TEST(MediaTypeRecord, CountsPastTheRecordAreRefused)
{
    CMediaTypeRecord type;
    std::unique_ptr<CRecordBuffer> record(type.ToRecord());
    std::vector<BYTE> bytes = BytesOf(*record);
    // A format count larger than the bytes that follow.
    const DWORD huge = 0x7FFFFFF0;
    std::memcpy(&bytes[80], &huge, 4);
    // The same count is also stored inside the media type, as cbFormat at 8 + 64. With both
    // changed alike they still agree, so only a comparison with the record's real size can refuse
    // them.
    std::memcpy(&bytes[8 + 64], &huge, 4);
    EXPECT_FALSE(CMediaTypeRecord::IsValidRecord(*RecordOf(bytes)));
    CMediaTypeRecord refused(*RecordOf(bytes));
    // A refused record leaves the object with a usable 88-byte format, not with the count it read.
    EXPECT_EQ(refused.m_pMediaType->cbFormat, 88u);
    // Cut short.
    bytes = BytesOf(*record);
    // The leading word still says 168 and the format should run to 172, but the block now ends at
    // 120.
    bytes.resize(120);
    EXPECT_FALSE(CMediaTypeRecord::IsValidRecord(*RecordOf(bytes)));
}

TEST(VideoCompressorSettings, AFiveCharacterNameMakesA288ByteRecord)
{
    CVideoCompressorSettings settings;
    settings.SetName(u"Codec");
    std::unique_ptr<CRecordBuffer> record(settings.ToRecord());
    ASSERT_EQ(record->GetCapacity(), 288u);
    EXPECT_EQ(WordAt(*record, 0), 284u);
    // Five characters and a terminator at two bytes each make 12. The name fills 76 to 87, which
    // puts the next field's count at 88 and its value at 92.
    EXPECT_EQ(WordAt(*record, 72), 12u);
    EXPECT_EQ(WordAt(*record, 88), 4u);
    EXPECT_EQ(WordAt(*record, 92), 0u);
    const std::vector<BYTE> bytes = BytesOf(*record);
    // The capacity does not follow the name's length, so a short name leaves unused bytes at the
    // end; they must be zero.
    EXPECT_TRUE(std::all_of(bytes.begin() + 96, bytes.end(), [](BYTE b) { return b == 0; }));
}

TEST(VideoCompressorSettings, RoundTripWithAStateBlock)
{
    CVideoCompressorSettings settings;
    settings.m_guid = FORMAT_VideoInfo;
    settings.SetEnabled(1);
    settings.SetName(u"Motion JPEG");
    settings.SetKeyFrameRate(15);
    settings.SetQuality(0.75);
    settings.SetPFramesPerKeyFrame(3);
    // A value above 32 bits shows that both halves of the window size are stored.
    settings.SetWindowSize(1ull << 40);
    const BYTE state[] = {1, 2, 3, 4, 5};
    settings.SetState(state, 5);
    std::unique_ptr<CRecordBuffer> record(settings.ToRecord());
    // The state block adds its 5 bytes to the 288 of a record without one; the longer name adds
    // nothing.
    EXPECT_EQ(record->GetCapacity(), 293u);
    CVideoCompressorSettings back(*record);
    EXPECT_EQ(back.m_guid, FORMAT_VideoInfo);
    EXPECT_EQ(back.m_bEnabled, 1);
    EXPECT_EQ(std::u16string(back.GetName()), u"Motion JPEG");
    EXPECT_EQ(back.m_nKeyFrameRate, 15);
    EXPECT_EQ(back.m_dQuality, 0.75);
    EXPECT_EQ(back.m_nPFramesPerKeyFrame, 3);
    EXPECT_EQ(back.m_nWindowSize, 1ull << 40);
    ASSERT_EQ(back.GetStateSize(), 5);
    EXPECT_EQ(std::memcmp(back.m_pState, state, 5), 0);
    CVideoCompressorSettings copy(back);
    // A copy holds a state block of its own, so the two objects do not share the memory.
    EXPECT_NE(copy.m_pState, back.m_pState);
    EXPECT_EQ(copy.GetStateSize(), 5);
}

TEST(VideoCompressorSettings, StateSizeRules)
{
    CVideoCompressorSettings settings;
    const BYTE state[] = {9, 9};
    settings.SetEnabled(1);
    settings.SetState(state, 2);
    // Disabling the compressor drops its state block, pointer and size together.
    settings.SetEnabled(0);
    EXPECT_EQ(settings.m_pState, nullptr);
    EXPECT_EQ(settings.GetStateSize(), 0);
    settings.SetStateSize(-5);
    EXPECT_EQ(settings.m_nStateSize, 0);
    // A name longer than its field is cut, terminated.
    std::u16string longName(150, u'n');
    settings.SetName(longName.c_str());
    // The field holds 100 characters, the last kept for the terminator.
    EXPECT_EQ(std::u16string(settings.GetName()).size(), 99u);
}

TEST(VideoCompressorSettings, CountsPastTheRecordAreRefused)
{
    CVideoCompressorSettings settings;
    settings.SetName(u"Codec");
    std::unique_ptr<CRecordBuffer> record(settings.ToRecord());
    // These are the name's count and the word that is 0 in a record without a state block. With
    // the second one spoilt the name is still intact, yet it comes back empty: the whole record is
    // checked before anything is taken from it.
    for (DWORD offset : {72u, 92u}) {
        std::vector<BYTE> bytes = BytesOf(*record);
        const DWORD huge = 0x40000000;
        std::memcpy(&bytes[offset], &huge, 4);
        EXPECT_FALSE(CVideoCompressorSettings::IsValidRecord(*RecordOf(bytes))) << offset;
        CVideoCompressorSettings refused(*RecordOf(bytes));
        EXPECT_EQ(refused.m_pState, nullptr);
        EXPECT_EQ(refused.GetName()[0], 0);
    }
}

} // namespace
