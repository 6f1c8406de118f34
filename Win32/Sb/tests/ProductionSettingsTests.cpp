/*
 * Pins down the production settings: the byte layout of the stored record, the limits of the
 * setters, the sound format reported for each output type and the list of video compressors.
 * Layout cases read raw bytes at fixed offsets, because records also come from templates and must
 * keep their shape. The Windows Media sound format and the MPEG encoder words share the bytes from
 * 628 on, so the output type decides how they are read. The codec cases swap in a scripted
 * registry through a fixture that puts the previous one back, while the last case asks the
 * system's own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Win32/Sb/Document/ProductionSettings.h"

namespace {

// The little-endian value of `size` bytes at `offset` of the record.
DWORD BytesAt(const ProductionParams& params, size_t offset, size_t size)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(&params);
    DWORD value = 0;
    // Byte i lands at bit 8 * i, so the bytes 0x40 0x01 0 0 give 320. The size may be at most 4,
    // the width of a DWORD.
    for (size_t i = 0; i < size; ++i)
        value |= DWORD{bytes[offset + i]} << (8 * i);
    return value;
}

TEST(ProductionParams, DefaultsLieAtTheirOffsets)
{
    // One expected default: where it lies, how many bytes it takes and its value. The text only
    // labels a failure.
    struct Field {
        size_t offset;
        size_t size;
        DWORD value;
        const char* what;
    } const fields[] = {
        {0, 4, 0, "output path"},
        {260, 4, 0, "second path"},
        {520, 4, 1, "output type AVI"},
        {524, 4, 320, "width"},
        {528, 4, 240, "height"},
        {532, 4, 66667, "frame time"},
        {536, 2, 24, "bits per pixel"},
        {540, 4, 0x73646976, "fccType 'vids'"},
        {544, 4, 0x20424944, "fccHandler 'DIB '"},
        {548, 4, 7, "key frame every"},
        {552, 4, 10000, "quality"},
        {556, 4, 153000, "bytes per second"},
        {560, 4, 14, "flags"},
        {564, 4, 728, "format slot: the record's own header"},
        {568, 4, 40, "format size"},
        {572, 4, 0, "state slot"},
        {576, 4, 0, "state size"},
        {580, 4, 0, "interleave"},
        {584, 4, 1, "writer parameter"},
        {588, 4, 4, "writer parameter"},
        {592, 4, 2, "value A"},
        {600, 4, 352, "MPEG width"},
        {604, 4, 240, "MPEG height"},
        {612, 4, 0, "GOP"},
        {620, 4, 0, "MPEG format"},
        {628, 4, 0, "MPEG bit rate"},
        {648, 4, 0, "audio options"},
        {712, 4, 0, "PCM index"},
        {716, 4, 0, "DV index"},
        {728, 4, 40, "biSize"},
        {732, 4, 320, "biWidth"},
        {736, 4, 240, "biHeight"},
        {740, 2, 1, "biPlanes"},
        {742, 2, 24, "biBitCount"},
        {744, 4, 0, "biCompression"},
        {748, 4, 230400, "biSizeImage"},
        {764, 4, 0, "biClrImportant"},
    };
    // The slots at 564 and 572 are four bytes wide even where a pointer takes eight; a native
    // pointer there would shift everything after it. The format slot holds 728, the offset of the
    // header inside the same record, instead of an address. The image size is 320 * 240 * 3 =
    // 230400.
    const ProductionParams params;
    for (const Field& field : fields)
        EXPECT_EQ(BytesAt(params, field.offset, field.size), field.value) << field.offset << " " << field.what;
    CProductionSettings settings;
    // The format pointer leads into the settings' own record, so a change to the record's header
    // is seen through it.
    EXPECT_EQ(settings.GetFormat(), &settings.GetParams().m_Format);
    EXPECT_EQ(settings.m_bSelectionOnly, 0);
    EXPECT_EQ(settings.GetCodecCount(), 0);
    EXPECT_TRUE(settings.GetTitle().IsEmpty());
}

TEST(ProductionParams, AWholeRecordCopyPointsItsFormatAtItsOwnHeader)
{
    ProductionParams stored;
    stored.m_nOutputType = CProductionSettings::kDv;
    stored.m_Format.biWidth = 720;
    // A record from a 32-bit template holds that program's address here.
    stored.m_Compress.lpFormat = 0x0012F3A8;
    stored.m_Compress.cbParms = 4;
    stored.m_Compress.lpParms = 0x00150000;
    ProductionParams copy;
    // The copy takes the values but not the foreign address: lpFormat becomes 728 again, while
    // type and width come across.
    copy.CopyFrom(stored);
    EXPECT_EQ(copy.m_Compress.lpFormat, 728u);
    EXPECT_EQ(copy.m_nOutputType, CProductionSettings::kDv);
    EXPECT_EQ(copy.m_Format.biWidth, 720);

    CProductionSettings settings;
    const BYTE state[4] = {1, 2, 3, 4};
    // The compressor state is passed beside the record, since the address in lpParms means nothing
    // here. Its length comes from cbParms, which must match the buffer: 4 bytes.
    settings.SetParams(stored, state);
    EXPECT_EQ(settings.GetParams().m_Compress.lpFormat, 728u);
    EXPECT_EQ(settings.GetFormat()->biWidth, 720);
    ASSERT_NE(settings.GetCompressorState(), nullptr);
    // A different address with equal bytes shows that the settings keep their own copy, so the
    // caller's buffer may go away.
    EXPECT_NE(settings.GetCompressorState(), static_cast<const void*>(state));
    EXPECT_EQ(std::memcmp(settings.GetCompressorState(), state, 4), 0);
    EXPECT_EQ(settings.GetParams().m_Compress.cbParms, 4u);
    // A null state drops the kept one, and the size falls to 0 with it.
    settings.SetParams(ProductionParams(), nullptr);
    EXPECT_EQ(settings.GetCompressorState(), nullptr);
    EXPECT_EQ(settings.GetParams().m_Compress.cbParms, 0u);
}

TEST(ProductionSettings, OutputPathsAreKeptWholeHoweverLong)
{
    // This path has 11 + 150 + 1 + 150 + 10 = 322 characters, more than the 260 bytes between the
    // record's two path fields.
    const std::string deep = "/home/user/" + std::string(150, 'd') + "/" + std::string(150, 'd') + "/movie.avi";
    const std::string shallow = "/home/user/movie.avi";
    // The longest path that still fits, with one byte left for the terminating zero.
    const std::string longest(ProductionParams::kPathLength - 1, 'p');
    for (const std::string& path : {shallow, longest, deep}) {
        CProductionSettings settings;
        settings.SetOutputPath(path.c_str());
        settings.SetSecondPath(path.c_str());
        EXPECT_EQ(std::string(settings.GetOutputPath()), path);
        EXPECT_EQ(std::string(settings.GetSecondPath()), path);
        // The record keeps a path only whole: never cut short.
        const bool fits = path.size() < ProductionParams::kPathLength;
        EXPECT_EQ(std::string(settings.GetParams().m_szOutputPath), fits ? path : "") << path.size();
        EXPECT_EQ(std::string(settings.GetParams().m_szSecondPath), fits ? path : "") << path.size();
        // A template's record applied with the paths of the settings'
        // own record keeps the path.
        ProductionParams fromTemplate;
        // For the deep path the copied field is empty. SetParams has to see that it equals the
        // field already in the record and keep the full path, not take it as a cleared one.
        std::memcpy(fromTemplate.m_szOutputPath, settings.GetParams().m_szOutputPath,
                    sizeof fromTemplate.m_szOutputPath);
        settings.SetParams(fromTemplate, nullptr);
        EXPECT_EQ(std::string(settings.GetOutputPath()), path);
    }
    CProductionSettings settings;
    // The long path is held outside the record, so a later short one must also replace that copy
    // or the getter would still return the old path.
    settings.SetOutputPath(deep.c_str());
    settings.SetOutputPath(shallow.c_str());
    EXPECT_EQ(std::string(settings.GetOutputPath()), shallow) << "a shorter path replaces a long one";
}

TEST(ProductionSettings, RangedSettersKeepTheOldValueOutsideTheirRange)
{
    // Pointers to members let one loop run every setter and getter pair. `stored` holds values
    // that must be accepted, mostly both ends of the range, and `kept` holds values that must be
    // ignored.
    struct Case {
        const char* what;
        void (CProductionSettings::*set)(INT);
        INT (CProductionSettings::*get)() const;
        std::vector<INT> kept;
        std::vector<INT> stored;
    } const cases[] = {
        {"bit rate", &CProductionSettings::SetMpegBitRate, &CProductionSettings::GetMpegBitRate, {399999, 15000001, -1},
         {400000, 15000000}},
        {"rate code", &CProductionSettings::SetMpegFrameRateCode, &CProductionSettings::GetMpegFrameRateCode, {0, 6},
         {1, 5}},
        {"mode", &CProductionSettings::SetMpegMode, &CProductionSettings::GetMpegMode, {-1, 6}, {0, 5}},
        {"stereo", &CProductionSettings::SetMpegStereo, &CProductionSettings::GetMpegStereo, {2, -1}, {1, 0}},
        {"rate index", &CProductionSettings::SetMpegAudioRateIndex, &CProductionSettings::GetMpegAudioRateIndex,
         {10, -1}, {9, 0}},
        {"sample rate", &CProductionSettings::SetMpegSampleRate, &CProductionSettings::GetMpegSampleRate,
         {32000, 22050}, {44100, 48000}},
    };
    for (const Case& c : cases) {
        CProductionSettings settings;
        for (INT value : c.stored) {
            (settings.*c.set)(value);
            EXPECT_EQ((settings.*c.get)(), value) << c.what;
        }
        // The accepted values run first, so the value to be kept is a known one. For the bit rate
        // it is 15000000, and a refusal that reset it to the default 0 would fail.
        const INT before = (settings.*c.get)();
        for (INT value : c.kept) {
            (settings.*c.set)(value);
            EXPECT_EQ((settings.*c.get)(), before) << c.what << " " << value;
        }
    }
    CProductionSettings settings;
    // 16 is one past the largest accepted value and leaves the 0 in place; 15 is stored, and is
    // read back as raw bytes at 644.
    settings.SetMpegPresetValue(16);
    EXPECT_EQ(settings.GetParams().m_nMpegEncoder[3], 0);
    settings.SetMpegPresetValue(15);
    EXPECT_EQ(BytesAt(settings.GetParams(), 644, 4), 15u);
}

TEST(ProductionSettings, MpegFormatSetsItsPictureGroupAndARefusedFormatChangesNothing)
{
    CProductionSettings settings;
    // Format 2 comes before the refused ones because it moves the picture group from its default 0
    // to 15, so a reset by 7 or -1 would be noticed.
    settings.SetMpegFormat(2);
    EXPECT_EQ(settings.GetMpegFormat(), 2);
    EXPECT_EQ(settings.GetParams().m_nMpegGop, 15);
    EXPECT_EQ(settings.GetParams().m_nMpegAnchor, 3);
    settings.SetMpegFormat(7);
    EXPECT_EQ(settings.GetMpegFormat(), 2);
    EXPECT_EQ(settings.GetParams().m_nMpegGop, 15);
    settings.SetMpegFormat(-1);
    EXPECT_EQ(settings.GetParams().m_nMpegGop, 15);
    // The group length follows the format, 15 for 2 and 12 for 1, while the anchor distance is 3
    // for both.
    settings.SetMpegFormat(1);
    EXPECT_EQ(settings.GetParams().m_nMpegGop, 12);
    EXPECT_EQ(settings.GetParams().m_nMpegAnchor, 3);
}

TEST(ProductionSettings, MpegFrameSizeAlsoSizesTheOutputAndAudioOptionsSelect)
{
    CProductionSettings settings;
    // 288 differs from the default height of 240, so the output size checked below can only come
    // from this call.
    settings.SetMpegFrameSize(352, 288);
    INT width = 0;
    INT height = 0;
    settings.GetMpegFrameSize(&width, &height);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    EXPECT_EQ(settings.GetParams().m_nWidth, 352);
    EXPECT_EQ(settings.GetParams().m_nHeight, 288);

    // The call returns the option it was given. The option picks where the second argument goes:
    // 48000 becomes the sample rate under option 4, and 3 becomes the mode under option 0. In both
    // of these calls stereo ends up equal to the third argument.
    EXPECT_EQ(settings.SelectAudioOption(2, 1, 0), 2);
    EXPECT_EQ(settings.SelectAudioOption(4, 48000, 1), 4);
    EXPECT_EQ(settings.GetMpegStereo(), 1);
    EXPECT_EQ(settings.GetMpegSampleRate(), 48000);
    settings.SelectAudioOption(0, 3, 0);
    EXPECT_EQ(settings.GetMpegStereo(), 0);
    EXPECT_EQ(settings.GetMpegMode(), 3);
    settings.SelectAudioOption(6, 1, 1);
    settings.SetAudioFlag3(9);
    settings.SetParamB(5);
    EXPECT_EQ(BytesAt(settings.GetParams(), 680, 4), 9u);
    EXPECT_EQ(BytesAt(settings.GetParams(), 596, 4), 5u);
}

TEST(ProductionSettings, AudioFormatsOfTheOutputTypes)
{
    // Type 3 reads only the DV index; 1, 4 and 5 read the PCM index. PCM index 1 means no sound,
    // with 0 channels. From 2 on, each group of four shares a rate: 2 to 5 have 11025, 6 to 9 have
    // 22050 and 10 to 13 have 44100, each going from mono 8 bit to stereo 16 bit. PCM indexes 0,
    // 14 and -3 fall back to 11025 mono 8 bit with ok 0.
    struct Case {
        INT type;
        INT pcmIndex;
        INT dvIndex;
        WORD channels;
        DWORD rate;
        WORD bits;
        WORD align;
        DWORD bytes;
        INT ok;
    } const cases[] = {
        {1, 0, 0, 1, 11025, 8, 1, 11025, 0},
        {1, 1, 0, 0, 0, 8, 0, 0, 1},
        {1, 2, 0, 1, 11025, 8, 1, 11025, 1},
        {1, 5, 0, 2, 11025, 16, 4, 44100, 1},
        {1, 9, 0, 2, 22050, 16, 4, 88200, 1},
        {4, 10, 0, 1, 44100, 8, 1, 44100, 1},
        {5, 13, 0, 2, 44100, 16, 4, 176400, 1},
        {1, 14, 0, 1, 11025, 8, 1, 11025, 0},
        {1, -3, 0, 1, 11025, 8, 1, 11025, 0},
        {3, 0, 0, 2, 32000, 16, 4, 128000, 1},
        {3, 0, 1, 2, 0, 16, 4, 0, 1},
        {3, 0, 2, 2, 44100, 16, 4, 176400, 1},
        {3, 0, 3, 2, 48000, 16, 4, 192000, 1},
        {3, 0, 4, 2, 0, 16, 4, 0, 0},
    };
    for (const Case& c : cases) {
        CProductionSettings settings;
        // The fields are written straight into the record, so indexes outside the table, such as
        // -3 or 14, reach GetAudioFormat.
        settings.GetParams().m_nOutputType = c.type;
        settings.GetParams().m_nPcmFormatIndex = c.pcmIndex;
        settings.GetParams().m_nDvAudioIndex = c.dvIndex;
        WAVEFORMATEX format{};
        // Starts at -1, which is neither expected result, so a call that left the flag untouched
        // would fail.
        INT ok = -1;
        settings.GetAudioFormat(&format, &ok);
        const std::string what = "type " + std::to_string(c.type) + " pcm " + std::to_string(c.pcmIndex) + " dv "
            + std::to_string(c.dvIndex);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM) << what;
        EXPECT_EQ(format.nChannels, c.channels) << what;
        EXPECT_EQ(format.nSamplesPerSec, c.rate) << what;
        EXPECT_EQ(format.wBitsPerSample, c.bits) << what;
        // Align is channels * bits / 8 and the byte rate is align * rate. PCM index 5 gives 2 * 16
        // / 8 = 4 and 4 * 11025 = 44100.
        EXPECT_EQ(format.nBlockAlign, c.align) << what;
        EXPECT_EQ(format.nAvgBytesPerSec, c.bytes) << what;
        EXPECT_EQ(ok, c.ok) << what;
    }
    CProductionSettings mpeg;
    mpeg.GetParams().m_nOutputType = CProductionSettings::kMpeg;
    mpeg.SetMpegStereo(1);
    mpeg.SetMpegSampleRate(48000);
    WAVEFORMATEX format{};
    INT ok = 0;
    mpeg.GetAudioFormat(&format, &ok);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(ok, 1);
}

TEST(ProductionSettings, StreamSoundIsWhatTheEncodersWrite)
{
    // The MPEG sound as the encoder writes it: a DVD stream always at
    // 48 kHz, a Video CD stream in stereo at 44.1 kHz, MPEG-1 as chosen.
    struct MpegCase {
        // Variant 0 is the DVD stream, 1 is MPEG-1 and 2 is the Video CD stream. sampleRate is
        // what the user chose, written is what the encoder produces.
        INT variant;
        INT stereo;
        INT sampleRate;
        WORD channels;
        DWORD written;
    };
    const MpegCase cases[] = {
        {0, 1, 44100, 2, 48000}, {0, 0, 48000, 1, 48000}, {1, 1, 44100, 2, 44100},
        {1, 0, 48000, 1, 48000}, {2, 0, 48000, 2, 44100},
    };
    CProductionSettings settings;
    settings.SetOutputType(CProductionSettings::kMpeg);
    // Puts a value into the bytes at 628 that Windows Media's format also uses. Its upper half is
    // 4000000 / 65536 = 61, which would later read as 61 channels if the words were taken over.
    settings.SetMpegBitRate(4000000);
    WAVEFORMATEX format{};
    INT bytes = 0;
    for (const MpegCase& c : cases) {
        settings.SetMpegFormat(c.variant);
        settings.SetMpegStereo(c.stereo);
        settings.SetMpegSampleRate(c.sampleRate);
        format = WAVEFORMATEX{};
        // The tag is the caller's: for MPEG the call fills in channels and rate but leaves this
        // value as it was.
        format.wFormatTag = 0x55;
        settings.GetStreamAudioFormat(&bytes, &format);
        EXPECT_EQ(format.wFormatTag, 0x55) << c.variant;
        EXPECT_EQ(format.nChannels, c.channels) << c.variant << " " << c.stereo;
        EXPECT_EQ(format.nSamplesPerSec, c.written) << c.variant << " " << c.sampleRate;
        // Two bytes per sample: mono at 48000 gives 96000 bytes per second, stereo at 44100 gives
        // 176400.
        EXPECT_EQ(bytes, static_cast<INT>(c.written * c.channels * 2)) << c.variant;
    }

    // After a switch Windows Media never reads MPEG's words as its sound.
    settings.SetOutputType(CProductionSettings::kWindowsMedia);
    format = WAVEFORMATEX{};
    settings.GetStreamAudioFormat(&bytes, &format);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(bytes, 176400);

    // The byte rate and align are left at 0, so the byte count expected below has to be calculated
    // from the other fields.
    WAVEFORMATEX wide{WAVE_FORMAT_PCM, 6, 22050, 0, 0, 8, 0};
    settings.GetParams().SetWindowsMediaFormat(wide);
    EXPECT_EQ(BytesAt(settings.GetParams(), 630, 2), 6u);
    EXPECT_EQ(BytesAt(settings.GetParams(), 632, 4), 22050u);
    EXPECT_EQ(BytesAt(settings.GetParams(), 642, 2), 8u);
    // The record keeps all 6 channels, but the stream is reported with at most 2: 22050 * 2 * 1
    // byte = 44100.
    settings.GetStreamAudioFormat(&bytes, &format);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(bytes, 44100);

    // Nor MPEG Windows Media's sound as its bit rate.
    settings.SetOutputType(CProductionSettings::kMpeg);
    // The channel count 6 sits in the upper half of the bit rate's four bytes and would read as at
    // least 6 * 65536 = 393216.
    EXPECT_EQ(settings.GetMpegBitRate(), 0);

    // RealMedia sound is 44.1 kHz, stereo for stereo music (content 3) only.
    settings.SetOutputType(CProductionSettings::kRealVideo);
    for (INT content : {0, 2, 3}) {
        settings.SetParamA(content);
        format = WAVEFORMATEX{};
        settings.GetStreamAudioFormat(&bytes, &format);
        EXPECT_EQ(format.nChannels, content == 3 ? 2 : 1) << content;
        EXPECT_EQ(format.nSamplesPerSec, 44100u) << content;
    }

    // Other types leave the format alone.
    settings.SetOutputType(CProductionSettings::kAvi);
    format = WAVEFORMATEX{};
    // -1 and the zeroed format serve as marks: both must still be there after the call.
    bytes = -1;
    settings.GetStreamAudioFormat(&bytes, &format);
    EXPECT_EQ(bytes, -1);
    EXPECT_EQ(format.nChannels, 0);
}

// A compressor registry of scripted entries: handler, description, whether
// it opens for compression, the depths it accepts and its format size.
struct FakeCompressor {
    DWORD handler;
    std::u16string description;
    bool compresses;
    std::vector<WORD> depths;
    LRESULT formatSize;
};

// Stands in for the system's compressor functions. The registry takes plain functions without a
// context argument, so the script, the count of open handles and the queried depths are static and
// shared by all tests.
struct FakeRegistry {
    static inline std::vector<FakeCompressor> s_compressors;
    static inline int s_open = 0;
    static inline std::vector<WORD> s_queried;

    // Returns the first entry with this handler, so a later duplicate opens as the first one. The
    // pointer goes into the vector and is valid only until the script changes.
    static const FakeCompressor* Find(DWORD handler)
    {
        for (const FakeCompressor& c : s_compressors) {
            if (c.handler == handler)
                return &c;
        }
        return nullptr;
    }
    static void Fill(const FakeCompressor& c, ICINFO* info)
    {
        *info = ICINFO{};
        // The whole structure was zeroed before, which also ends the description; the text must
        // therefore be shorter than szDescription.
        info->dwSize = sizeof(ICINFO);
        info->fccType = ICTYPE_VIDEO;
        info->fccHandler = c.handler;
        std::copy(c.description.begin(), c.description.end(), info->szDescription);
    }
    static BOOL Info(DWORD, DWORD handler, ICINFO* info)
    {
        // Like ICInfo, this takes either a position or a handler code. Small numbers are
        // positions, and the codes are far larger than any list here. The first position past the
        // end finds nothing and returns FALSE, which ends an enumeration.
        if (handler < s_compressors.size()) {
            Fill(s_compressors[handler], info);
            return TRUE;
        }
        const FakeCompressor* c = Find(handler);
        if (c != nullptr)
            Fill(*c, info);
        return c != nullptr;
    }
    static HIC Open(DWORD, DWORD handler, UINT mode)
    {
        const FakeCompressor* c = Find(handler);
        if (c == nullptr || (mode == ICMODE_COMPRESS && !c->compresses))
            return nullptr;
        // Only successful opens are counted, so a refused one needs no Close. The handle is the
        // address of the entry itself.
        ++s_open;
        return reinterpret_cast<HIC>(const_cast<FakeCompressor*>(c));
    }
    static LRESULT GetInfo(HIC hic, ICINFO* info, DWORD)
    {
        Fill(*reinterpret_cast<const FakeCompressor*>(hic), info);
        return sizeof(ICINFO);
    }
    static LRESULT Send(HIC hic, UINT msg, DWORD_PTR in, DWORD_PTR)
    {
        const auto* c = reinterpret_cast<const FakeCompressor*>(hic);
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(in);
        if (msg == ICM_COMPRESS_QUERY) {
            // Every query is recorded, accepted or not, so a test can check the order of the
            // depths.
            s_queried.push_back(header->biBitCount);
            // The size offered must be that of default settings, 320 x 240, and only an 8-bit
            // header announces a palette, of 256 colours.
            EXPECT_EQ(header->biWidth, 320);
            EXPECT_EQ(header->biHeight, 240);
            EXPECT_EQ(header->biClrUsed, header->biBitCount == 8 ? 256u : 0u);
            return std::find(c->depths.begin(), c->depths.end(), header->biBitCount) != c->depths.end() ? ICERR_OK
                                                                                                        : ICERR_BADFORMAT;
        }
        // Without a buffer this message asks for the size of the output format. An entry scripted
        // with 0 has none and must not be listed.
        if (msg == ICM_COMPRESS_GET_FORMAT)
            return c->formatSize;
        return ICERR_UNSUPPORTED;
    }
    static LRESULT Close(HIC)
    {
        --s_open;
        return ICERR_OK;
    }
};

// Makes the scripted registry current for one test. It resets the counters but not the list of
// compressors, so each test sets its own.
class CodecListTest : public ::testing::Test {
protected:
    // m_fake is declared before m_previous and so is already built when its address is handed over
    // here; swapping the two members would break that.
    CodecListTest() : m_previous(CodecRegistry::SetCurrent(&m_fake))
    {
        FakeRegistry::s_open = 0;
        FakeRegistry::s_queried.clear();
    }
    // Runs before m_fake is destroyed, so the current registry never points at a dead object, and
    // later tests get the previous one back.
    ~CodecListTest() override { CodecRegistry::SetCurrent(m_previous); }

    const CodecRegistry m_fake{FakeRegistry::Info, FakeRegistry::Open, FakeRegistry::GetInfo, FakeRegistry::Send,
                               FakeRegistry::Close};
    const CodecRegistry* m_previous;
};

TEST_F(CodecListTest, UsableDescribedCompressorsAreListedOnce)
{
    constexpr DWORD kCvid = 0x64697663;
    constexpr DWORD kMsvc = 0x6376736D;
    constexpr DWORD kIv50 = 0x30357669;
    constexpr DWORD kNone = 0x656E6F6E;
    constexpr DWORD kBad = 0x20646162;
    constexpr DWORD kZero = 0x6F72657A;
    // Only the first two qualify. The others repeat a handler, have no description, do not open
    // for compression, accept no depth or report a format size of 0.
    FakeRegistry::s_compressors = {
        {kCvid, u"Cinepak Codec", true, {24}, 40},
        {kMsvc, u"Microsoft Video 1", true, {8, 16}, 40},
        {kCvid, u"Cinepak again", true, {24}, 40},
        {kNone, u"", true, {24}, 40},
        {kIv50, u"Indeo 5", false, {24}, 40},
        {kBad, u"Takes nothing", true, {}, 40},
        {kZero, u"No format", true, {24}, 0},
    };
    CProductionSettings settings;
    EXPECT_EQ(settings.BuildCodecList(), 2);
    EXPECT_EQ(settings.GetCodecCount(), 2);
    // Each handle opened while building has been closed again, including those of rejected
    // entries.
    EXPECT_EQ(FakeRegistry::s_open, 0);
    CString name;
    INT handler = 0;
    EXPECT_EQ(settings.GetCodec(0, &name, &handler), 0);
    EXPECT_STREQ(name, "Cinepak Codec");
    EXPECT_EQ(static_cast<DWORD>(handler), kCvid);
    EXPECT_EQ(settings.GetCodec(1, &name, &handler), 1);
    EXPECT_STREQ(name, "Microsoft Video 1");
    // Valid positions are 0 and 1. A position on either side of the list returns -1, otherwise the
    // position itself comes back.
    EXPECT_EQ(settings.GetCodec(2, &name, &handler), -1);
    EXPECT_EQ(settings.GetCodec(-1, &name, &handler), -1);

    // Built once: a second call keeps the list.
    FakeRegistry::s_compressors.clear();
    EXPECT_EQ(settings.BuildCodecList(), 2);
}

TEST_F(CodecListTest, DepthsAreTriedFromEightUpUntilOneIsAccepted)
{
    FakeRegistry::s_compressors = {{0x31313131, u"Sixteen", true, {16, 24}, 40}};
    CProductionSettings settings;
    EXPECT_EQ(settings.BuildCodecList(), 1);
    // 8 is refused and 16 accepted, so 24 is never offered although the compressor would take it.
    EXPECT_EQ(FakeRegistry::s_queried, (std::vector<WORD>{8, 16}));
}

TEST_F(CodecListTest, NoCompressorsGiveAnEmptyList)
{
    FakeRegistry::s_compressors.clear();
    CProductionSettings settings;
    EXPECT_EQ(settings.BuildCodecList(), 0);
    CString name;
    // With an empty list even position 0 is refused, and the handler pointer may be null.
    EXPECT_EQ(settings.GetCodec(0, &name, nullptr), -1);
}

// Uses no fixture, so the system's own registry answers. The machine needs at least one usable
// compressor; the exact number is left open, and each listed one must have a name and a handler.
TEST(ProductionSettings, TheSystemsCompressorsAreListed)
{
    CProductionSettings settings;
    const INT count = settings.BuildCodecList();
    EXPECT_GT(count, 0);
    for (INT i = 0; i < count; ++i) {
        CString name;
        INT handler = 0;
        EXPECT_EQ(settings.GetCodec(i, &name, &handler), i);
        EXPECT_FALSE(name.IsEmpty());
        EXPECT_NE(handler, 0);
    }
}

} // namespace
