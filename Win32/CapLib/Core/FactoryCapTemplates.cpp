/*
 * Fills a template store with built-in audio and video capture templates described by two constant
 * tables. WriteFactoryCapTemplates walks the audio rows, then the video rows; for each it builds
 * an entry (name, texts, device) and a matching settings object, and hands both to the store.
 * MakeVideoSettings turns a row's kind and standard class into AVI or MPEG settings. Entry names
 * are derived from the row serials, so each run produces the same names.
 */
#include "Win32/CapLib/Core/FactoryCapTemplates.h"

#include <iterator>
#include <memory>

#include "Platform/DShow/DShow.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"

namespace {

constexpr char16_t kCard[] = u"Kestrelon Simulated Capture Card";
constexpr char16_t kCamcorder[] = u"Microsoft DV Camera and VCR";
// The class goes into the entry and also picks frame size and frame rate below, where anything
// other than kPal is treated as NTSC.
constexpr DWORD kNtsc = 2;
constexpr DWORD kPal = 3;

// The serial becomes part of the entry name, so it must be unique within the table and stay with
// its template when rows are added or moved.
struct AudioRow {
    DWORD serial;
    const char16_t* name;
    const char16_t* description;
    DWORD rate;
    WORD bits;
    WORD channels;
};

constexpr AudioRow kAudioRows[] = {
    {1, u"Voice (11 kHz, 8-bit, mono)", u"Speech and notes: small files, telephone quality.", 11025, 8, 1},
    {2, u"Radio (22 kHz, 16-bit, mono)", u"Voice and simple music in radio quality.", 22050, 16, 1},
    {3, u"CD (44.1 kHz, 16-bit, stereo)", u"Music and sound in CD quality.", 44100, 16, 2},
    {4, u"Studio (48 kHz, 16-bit, stereo)", u"Sound for DV and DVD productions.", 48000, 16, 2},
};

enum class Kind { Uncompressed, MotionJpeg, Mpeg2, VideoCd, Dv };

struct VideoRow {
    DWORD serial;
    const char16_t* device;
    DWORD standardClass;
    Kind kind;
    const char16_t* name;
    const char16_t* description;
};

// Display names repeat between the NTSC and PAL rows; serial and standard class tell them apart.
// Sizes and rates in the texts are typed by hand and must agree with what MakeVideoSettings sets.
constexpr VideoRow kVideoRows[] = {
    {1, kCard, kNtsc, Kind::Uncompressed, u"Uncompressed 320 x 240",
     u"Full frames without compression at 29.97 frames a second; large files, the best picture for editing."},
    {2, kCard, kNtsc, Kind::MotionJpeg, u"Motion-JPEG 640 x 480",
     u"Full-size frames compressed one by one at 29.97 frames a second."},
    {3, kCard, kNtsc, Kind::Mpeg2, u"MPEG-2 720 x 480", u"DVD-quality MPEG-2 at 29.97 frames a second."},
    {4, kCard, kNtsc, Kind::VideoCd, u"Video CD 352 x 240", u"MPEG-1 for a Video CD at 29.97 frames a second."},
    {5, kCard, kPal, Kind::Uncompressed, u"Uncompressed 320 x 240",
     u"Full frames without compression at 25 frames a second; large files, the best picture for editing."},
    {6, kCard, kPal, Kind::MotionJpeg, u"Motion-JPEG 640 x 480",
     u"Full-size frames compressed one by one at 25 frames a second."},
    {7, kCard, kPal, Kind::Mpeg2, u"MPEG-2 720 x 576", u"DVD-quality MPEG-2 at 25 frames a second."},
    {8, kCard, kPal, Kind::VideoCd, u"Video CD 352 x 288", u"MPEG-1 for a Video CD at 25 frames a second."},
    {9, kCamcorder, kNtsc, Kind::Dv, u"DV 720 x 480", u"The camcorder's own DV at 29.97 frames a second."},
    {10, kCamcorder, kPal, Kind::Dv, u"DV 720 x 576", u"The camcorder's own DV at 25 frames a second."},
};

// The factory entry names: one GUID family, the serial in its last byte,
// audio 0x1nn and video 0x2nn.
void FactoryEntryName(DWORD serial, CCapTemplateEntry& entry)
{
    // The last two bytes carry the number: video serial 3 arrives as 0x203 and ends the GUID in
    // 02, 03. Serials must stay below 0x100, as an audio serial of 0x100 would give 0x200 and run
    // into the video range.
    const GUID guid = {0x4B1E7C30, 0x6D2A, 0x4C55, {0x8E, 0x91, 0x3F, 0x0A, 0x52, 0xC7, static_cast<BYTE>(serial >> 8),
                                                      static_cast<BYTE>(serial & 0xFF)}};
    MakeTemplateEntryName(guid, entry.m_szEntryName, CCapTemplateEntry::kEntryNameLength - 1);
}

void SetVideoType(CCapVideoSettings& settings, const GUID& subtype, DWORD compression, WORD bits, LONG width,
                  LONG height, DWORD standardClass)
{
    VIDEOINFOHEADER info{};
    // Frame time in units of 100 ns: 400000 is 40 ms, or 25 frames a second; 333667 is about
    // 29.97.
    info.AvgTimePerFrame = standardClass == kPal ? 400000 : 333667;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = compression;
    // Bytes of one frame at the given depth: 320 x 240 at 16 bits gives 153600. The sample size
    // below repeats it.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * bits / 8);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = info.bmiHeader.biSizeImage;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    // `info` is a local, so the pointer is good only until this function returns; the settings
    // must not hold on to it.
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
    settings.SetMediaType(type);
}

// Answers a new object that the caller owns. Its class has to fit the entry type chosen in
// WriteFactoryCapTemplates: AVI settings for Uncompressed, MotionJpeg and Dv, MPEG settings for
// Mpeg2 and VideoCd.
CCapVideoSettings* MakeVideoSettings(const VideoRow& row)
{
    const bool pal = row.standardClass == kPal;
    switch (row.kind) {
    case Kind::Uncompressed:
    case Kind::MotionJpeg: {
        auto settings = std::make_unique<CCapAviSettings>();
        const bool large = row.kind == Kind::MotionJpeg;
        // Both kinds capture YUY2 from the card; Motion-JPEG differs by its larger frame and by
        // the compressor set below, not by the capture subtype.
        SetVideoType(*settings, MEDIASUBTYPE_YUY2, mmioFOURCC('Y', 'U', 'Y', '2'), 16, large ? 640 : 320,
                     large ? 480 : 240, row.standardClass);
        if (large) {
            settings->SetUsesCompressor(TRUE);
            settings->SetCompressorName(u"Motion JPEG");
            settings->SetQuality(0.85);
            settings->SetKeyFrameRate(1);
        }
        return settings.release();
    }
    case Kind::Dv: {
        auto settings = std::make_unique<CCapAviSettings>();
        // The device's own DV subtype is asked for and no compressor is set, so the stream is kept
        // as the camcorder delivers it.
        SetVideoType(*settings, MEDIASUBTYPE_dvsd, mmioFOURCC('d', 'v', 's', 'd'), 24, 720, pal ? 576 : 480,
                     row.standardClass);
        // DV keeps its sound as the master stream.
        settings->m_nOption = 2;
        return settings.release();
    }
    case Kind::Mpeg2:
    case Kind::VideoCd: {
        auto settings = std::make_unique<CCapMpegSettings>();
        const bool videoCd = row.kind == Kind::VideoCd;
        settings->SetStreamType(videoCd ? 2 : 0);
        // Video CD and DVD sizes share their widths across standards and differ in height: 352 x
        // 288 or 240, and 720 x 576 or 480.
        settings->SetFrameSize(videoCd ? 352 : 720, pal ? (videoCd ? 288 : 576) : (videoCd ? 240 : 480));
        // MPEG frame rate codes: 3 is 25 frames a second, 4 is 29.97.
        settings->SetFrameRateCode(pal ? 3 : 4);
        settings->SetWord9(pal ? 1 : 2);
        settings->SetWord8(videoCd ? (pal ? 8 : 12) : 2);
        settings->SetAudioMode(1);
        settings->SetAudioSampleRate(videoCd ? 44100 : 48000);
        settings->SetAudioBitRateIndex(videoCd ? 6 : 9);
        return settings.release();
    }
    }
    return nullptr;
}

} // namespace

// Taken from the tables, 4 + 10 = 14 at present, so it follows added rows. A smaller answer from
// WriteFactoryCapTemplates means the store refused some templates.
int FactoryCapTemplateCount() { return static_cast<int>(std::size(kAudioRows) + std::size(kVideoRows)); }

int WriteFactoryCapTemplates(CCapTemplate& store)
{
    int stored = 0;
    for (const AudioRow& row : kAudioRows) {
        auto entry = std::make_unique<CCapTemplateEntry>();
        entry->InitAudioEntry(nullptr);
        FactoryEntryName(0x100 + row.serial, *entry);
        entry->SetDisplayName(row.name);
        entry->SetDescription(row.description);
        auto settings = std::make_unique<CCapAudioSettings>();
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = row.channels;
        wave.nSamplesPerSec = row.rate;
        wave.wBitsPerSample = row.bits;
        // The block size comes first because the byte rate is built on it: 16 bits in stereo gives
        // 4 bytes a block, and at 44100 Hz 176400 bytes a second.
        wave.nBlockAlign = static_cast<WORD>(row.bits * row.channels / 8);
        wave.nAvgBytesPerSec = wave.nBlockAlign * row.rate;
        // Starts from the new settings' own type to keep its remaining fields. This copies only
        // the struct, so the format pointer is replaced rather than written through, and pUnk is
        // cleared because no reference was added for it.
        AM_MEDIA_TYPE type = *settings->GetMediaType();
        type.cbFormat = sizeof wave;
        type.pbFormat = reinterpret_cast<BYTE*>(&wave);
        type.pUnk = nullptr;
        settings->SetMediaType(type);
        // Both pointers are released into the call, so nothing here frees them afterwards,
        // whatever the store answers. A refusal only leaves the count lower, and the loop goes on.
        stored += store.SetAudioTemplate(entry.release(), settings.release()) ? 1 : 0;
    }
    for (const VideoRow& row : kVideoRows) {
        auto entry = std::make_unique<CCapTemplateEntry>();
        entry->InitVideoEntry(row.device, row.standardClass);
        FactoryEntryName(0x200 + row.serial, *entry);
        // InitVideoEntry is not told the kind, so the MPEG rows get their type afterwards, to go
        // with the CCapMpegSettings made for them.
        if (row.kind == Kind::Mpeg2 || row.kind == Kind::VideoCd)
            entry->m_nType = CCapTemplateEntry::kMpegType;
        entry->SetDisplayName(row.name);
        entry->SetDescription(row.description);
        stored += store.SetVideoTemplate(entry.release(), MakeVideoSettings(row)) ? 1 : 0;
    }
    return stored;
}
