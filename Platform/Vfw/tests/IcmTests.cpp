/*
 * Exercises the Video for Windows compressor calls against the table of compressors the program
 * offers: listing and lookup, query-only handles, depth and size negotiation, and a real run of
 * encoding. ICInfo answers straight from the table, while ICOpen gives a handle through which the
 * ICCompress and ICSendMessage calls go until ICClose. Formats travel as BITMAPINFOHEADER records,
 * which the Header helper fills for uncompressed input. The table is shared by the whole process,
 * so the test that swaps it has to put the standard one back for the tests that run after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Vfw/CompressorTable.h"
#include "Platform/Vfw/Vfw.h"

namespace {

// Makes a string of the text up to its terminating null, so that EXPECT_EQ compares characters and
// not addresses.
std::u16string Description(const ICINFO& info) { return info.szDescription; }

// The positive heights passed here mean bottom-up rows, and biSizeImage may stay 0 because the
// format is BI_RGB.
BITMAPINFOHEADER Header(LONG width, LONG height, WORD bits)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = BI_RGB;
    return header;
}

TEST(Icm, EnumeratesEveryInstalledCompressorByIndexAndFindsItByHandler)
{
    ICINFO info{};
    DWORD count = 0;
    // The handler argument doubles as an index when it is a small number, so count is both the
    // next index to ask for and the number found so far. The first index past the end makes ICInfo
    // fail and ends the loop.
    while (ICInfo(ICTYPE_VIDEO, count, &info)) {
        EXPECT_EQ(info.dwSize, sizeof(ICINFO));
        EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
        ICINFO byHandler{};
        ASSERT_TRUE(ICInfo(ICTYPE_VIDEO, info.fccHandler, &byHandler));
        EXPECT_EQ(byHandler.fccHandler, info.fccHandler);
        EXPECT_FALSE(Description(byHandler).empty());
        ++count;
    }
    // Every row of the table is backed by an encoder of this FFmpeg.
    EXPECT_EQ(count, vfw::StandardCompressors().size());
}

TEST(Icm, HandlersAreComparedWithoutCaseAndUnknownOnesAreNotFound)
{
    ICINFO info{};
    EXPECT_TRUE(ICInfo(ICTYPE_VIDEO, mmioFOURCC('D', 'V', 'S', 'D'), &info));
    // The answer carries the table's own spelling, dvsd, and not the DVSD that was asked for.
    EXPECT_EQ(info.fccHandler, mmioFOURCC('d', 'v', 's', 'd'));
    EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, mmioFOURCC('I', 'V', '5', '0'), &info));
    // The type has to match as well: MJPG is found as a video handler but not as an audio one.
    EXPECT_FALSE(ICInfo(ICTYPE_AUDIO, mmioFOURCC('M', 'J', 'P', 'G'), &info));
    // The same code opens in query mode in the next test, so it is the compress mode that makes
    // this call fail.
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, mmioFOURCC('I', 'V', '3', '2'), ICMODE_COMPRESS), nullptr);
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, mmioFOURCC('Z', 'Q', '9', 'X'), ICMODE_QUERY), nullptr);
}

TEST(Icm, QueryModeNamesACodeOnlyADecoderKnows)
{
    struct Case {
        FOURCC code;
        const char16_t* description;
    };
    // Codes of files the program reads but no compressor here writes.
    const Case cases[] = {{mmioFOURCC('I', 'V', '3', '2'), u"Intel Indeo 3"},
                          {mmioFOURCC('m', 'r', 'l', 'e'), u"Microsoft RLE"}};
    for (const Case& c : cases) {
        ICINFO info{};
        EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, c.code, &info)) << "not in the installed compressors";
        HIC hic = ICOpen(ICTYPE_VIDEO, c.code, ICMODE_QUERY);
        ASSERT_NE(hic, nullptr);
        // ICGetInfo returns the number of bytes it filled in, not an ICERR code, so success is the
        // full size of the record.
        EXPECT_EQ(ICGetInfo(hic, &info, sizeof info), static_cast<LRESULT>(sizeof info));
        EXPECT_EQ(info.fccHandler, c.code);
        // No capability flags, since nothing can be compressed through such a handle.
        EXPECT_EQ(info.dwFlags, 0u);
        EXPECT_EQ(Description(info), c.description);
        BITMAPINFOHEADER in = Header(320, 240, 24);
        // The input is a plain 24-bit frame that other compressors accept, so the refusal comes
        // from the handle and not from the format. Beginning to compress has to be refused in the
        // same way.
        EXPECT_EQ(ICCompressQuery(hic, &in, nullptr), ICERR_UNSUPPORTED);
        EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(&in), 0), ICERR_UNSUPPORTED);
        EXPECT_EQ(ICClose(hic), ICERR_OK);
    }
}

TEST(Icm, QueryModeAnswersTheProbeQuestions)
{
    HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('c', 'v', 'i', 'd'), ICMODE_QUERY);
    ASSERT_NE(hic, nullptr);
    ICINFO info{};
    EXPECT_EQ(ICGetInfo(hic, &info, sizeof info), static_cast<LRESULT>(sizeof info));
    EXPECT_EQ(Description(info), u"Cinepak Codec");
    EXPECT_NE(info.dwFlags & VIDCF_TEMPORAL, 0u);
    EXPECT_NE(info.dwFlags & VIDCF_QUALITY, 0u);
    DWORD keyRate = 0;
    DWORD quality = 0;
    // These messages write their answer through the address in the first parameter; the 4 is the
    // size in bytes of the DWORD it points to.
    EXPECT_EQ(ICSendMessage(hic, ICM_GETDEFAULTKEYFRAMERATE, reinterpret_cast<DWORD_PTR>(&keyRate), 4), ICERR_OK);
    EXPECT_EQ(ICSendMessage(hic, ICM_GETDEFAULTQUALITY, reinterpret_cast<DWORD_PTR>(&quality), 4), ICERR_OK);
    EXPECT_EQ(keyRate, 15u);
    // Quality runs from 0 to 10000, so this is three quarters of the scale.
    EXPECT_EQ(quality, 7500u);
    // No dialog, no state block.
    EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, static_cast<DWORD_PTR>(-1), 0), ICERR_UNSUPPORTED);
    EXPECT_FALSE(ICQueryConfigure(hic));
    EXPECT_EQ(ICConfigure(hic, nullptr), ICERR_UNSUPPORTED);
    EXPECT_EQ(ICGetStateSize(hic), 0u);
    EXPECT_EQ(ICClose(hic), ICERR_OK);
    // A closed handle has to be recognised as stale: the second close and the message after it
    // both get an error code instead of reaching a freed object.
    EXPECT_EQ(ICClose(hic), ICERR_BADHANDLE);
    EXPECT_EQ(ICSendMessage(hic, ICM_GETINFO, 0, 0), ICERR_BADHANDLE);
}

struct DepthCase {
    FOURCC handler;
    WORD bits;
    bool accepted;
    // The depth expected in the compressed format's header; 0 in refused cases, where it is not
    // looked at.
    WORD outputBits;
};

// The depth negotiation of the AVI writer and the probe: offered 24, 16 and
// 8 bits, Video 1 takes only 16, the others 24 (and 16 or 32), none 8.
TEST(Icm, CompressQueryAndOutputFormatFollowEachRowsDepths)
{
    // The output depth belongs to the compressor and need not follow the input: MP42 offered 32
    // bits still describes its output as 24.
    const DepthCase cases[] = {
        {mmioFOURCC('M', 'S', 'V', 'C'), 24, false, 0}, {mmioFOURCC('M', 'S', 'V', 'C'), 16, true, 16},
        {mmioFOURCC('C', 'R', 'A', 'M'), 16, true, 16}, {mmioFOURCC('M', 'J', 'P', 'G'), 24, true, 24},
        {mmioFOURCC('M', 'J', 'P', 'G'), 8, false, 0},  {mmioFOURCC('M', 'P', '4', '2'), 32, true, 24},
        {mmioFOURCC('H', 'F', 'Y', 'U'), 16, false, 0}, {mmioFOURCC('c', 'v', 'i', 'd'), 24, true, 24},
    };
    for (const DepthCase& c : cases) {
        HIC hic = ICOpen(ICTYPE_VIDEO, c.handler, ICMODE_QUERY);
        ASSERT_NE(hic, nullptr);
        BITMAPINFOHEADER in = Header(320, 240, c.bits);
        EXPECT_EQ(ICCompressQuery(hic, &in, nullptr) == ICERR_OK, c.accepted) << c.bits;
        if (c.accepted) {
            // Exactly a bare header, so out below is large enough for ICCompressGetFormat to fill.
            ASSERT_EQ(ICCompressGetFormatSize(hic, &in), static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)));
            BITMAPINFOHEADER out{};
            ASSERT_EQ(ICCompressGetFormat(hic, &in, &out), ICERR_OK);
            EXPECT_EQ(out.biBitCount, c.outputBits);
            EXPECT_EQ(out.biPlanes, 1);
            EXPECT_EQ(out.biWidth, 320);
            EXPECT_EQ(out.biHeight, 240);
            // The format a compressor proposes for an input has to be accepted when offered back
            // together with that input.
            EXPECT_EQ(ICCompressQuery(hic, &in, &out), ICERR_OK);
        } else {
            // The call returns either a byte count or an error code, and error codes are negative.
            EXPECT_LT(ICCompressGetFormatSize(hic, &in), 0);
        }
        ICClose(hic);
    }
}

TEST(Icm, DvTakesOnlyDvFrameSizes)
{
    HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('d', 'v', 's', 'd'), ICMODE_QUERY);
    ASSERT_NE(hic, nullptr);
    for (const auto& [width, height, accepted] :
         {std::tuple{720, 480, true}, std::tuple{720, 576, true}, std::tuple{640, 480, false}}) {
        // The depth stays at 24 bits in each case, so only the frame size can decide the outcome.
        BITMAPINFOHEADER in = Header(width, height, 24);
        EXPECT_EQ(ICCompressQuery(hic, &in, nullptr) == ICERR_OK, accepted) << width << "x" << height;
    }
    ICClose(hic);
}

TEST(Icm, CompressesFramesWithKeyFlags)
{
    HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('M', 'P', '4', '2'), ICMODE_COMPRESS);
    ASSERT_NE(hic, nullptr);
    BITMAPINFOHEADER in = Header(64, 48, 24);
    BITMAPINFOHEADER out{};
    ASSERT_EQ(ICCompressGetFormat(hic, &in, &out), ICERR_OK);
    ICCOMPRESSFRAMES frames{};
    frames.lQuality = 9000;
    frames.lKeyRate = 3;
    frames.dwRate = 25;
    frames.dwScale = 1;
    // The key frame distance and rate have to be handed over before ICCompressBegin, when the
    // encoder is set up.
    ASSERT_EQ(ICSendMessage(hic, ICM_COMPRESS_FRAMES_INFO, reinterpret_cast<DWORD_PTR>(&frames), sizeof frames),
              ICERR_OK);
    ASSERT_EQ(ICCompressBegin(hic, &in, &out), ICERR_OK);
    // A row is 64 * 3 = 192 bytes, already a multiple of four, so the frame needs no row padding
    // and takes 9216 bytes.
    std::vector<BYTE> bits(64 * 48 * 3);
    // The compressor's own upper bound for one compressed frame; the same buffer is reused for
    // each of them.
    std::vector<BYTE> packet(static_cast<std::size_t>(ICCompressGetSize(hic, &in, &out)));
    std::vector<bool> keys;
    for (LONG frame = 0; frame < 6; ++frame) {
        // The pattern moves on by 13 per frame, modulo 256, so that successive frames differ: byte
        // 0 is 0, then 13, then 26.
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<BYTE>(i * 7 + frame * 13);
        DWORD flags = 0;
        DWORD ckid = 0;
        ASSERT_EQ(ICCompress(hic, frame == 0 ? ICCOMPRESS_KEYFRAME : 0, &out, packet.data(), &in, bits.data(), &ckid,
                             &flags, frame, 0, ICQUALITY_DEFAULT, nullptr, nullptr),
                  static_cast<DWORD>(ICERR_OK));
        // After the call biSizeImage holds the size of the packet just written.
        EXPECT_GT(out.biSizeImage, 0u);
        keys.push_back((flags & AVIIF_KEYFRAME) != 0);
    }
    // Only frame 0 was asked to be a key frame. Frame 3 becomes one through lKeyRate, which is 3.
    EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_EQ(ICCompressEnd(hic), ICERR_OK);
    ICClose(hic);
}

TEST(Icm, ATableOfTheCallersOwnReplacesTheStandardOne)
{
    // Static storage keeps the rows alive for as long as the override is in force. The second row
    // names an encoder that FFmpeg does not have.
    static const vfw::CompressorRow fake[] = {
        {mmioFOURCC('M', 'J', 'P', 'G'), u"Fake", u"Fake MJPEG QKLM", "mjpeg", 0, vfw::kDepth24, 24,
         vfw::SizeRule::Any, 1, 5000},
        {mmioFOURCC('X', 'X', 'X', 'X'), u"None", u"Not installed", "no-such-encoder", 0, vfw::kDepth24, 24,
         vfw::SizeRule::Any, 1, 5000},
    };
    vfw::OverrideCompressors(fake);
    // The checks up to RestoreCompressors are EXPECT and not ASSERT, because an early return would
    // leave the fake table in place.
    ICINFO info{};
    EXPECT_TRUE(ICInfo(ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), &info));
    EXPECT_EQ(Description(info), u"Fake MJPEG QKLM");
    EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, mmioFOURCC('X', 'X', 'X', 'X'), &info));
    // Rows without an encoder are left out of the numbering too: MJPG is index 0 and nothing
    // follows it.
    EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, 1, &info));
    vfw::RestoreCompressors();
    EXPECT_TRUE(ICInfo(ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), &info));
    EXPECT_EQ(Description(info), u"Motion JPEG");
}

} // namespace
