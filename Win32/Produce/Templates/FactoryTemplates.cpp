/*
 * Turns a fixed table into stored production templates. For each row, fresh settings get the
 * store's defaults for the output type, then the row's codec, size and timing, and the result is
 * saved under the row's name. MPEG and RealVideo rows also fill the fields of their own formats.
 */
#include "Win32/Produce/Templates/FactoryTemplates.h"

#include <iterator>

#include "Win32/Produce/Templates/ProdTemplate.h"

namespace {

struct FactoryTemplate {
    const WCHAR* name;
    const WCHAR* description;
    int outputType;
    // 0 keeps the handler that the type's defaults give.
    DWORD handler;
    INT width;
    INT height;
    // Time per frame, so 40000 means 25 frames a second and 66667 about 15.
    INT frameMicroseconds;
    // MPEG only: format (0 MPEG-2 class, 1 MPEG-1 class, 2 Video CD), rate
    // code and bit rate.
    INT mpegFormat;
    INT mpegRateCode;
    INT mpegBitRate;
};

constexpr DWORD kMjpeg = mmioFOURCC('M', 'J', 'P', 'G');
constexpr DWORD kCinepak = mmioFOURCC('c', 'v', 'i', 'd');
constexpr DWORD kDv = mmioFOURCC('d', 'v', 's', 'd');

constexpr FactoryTemplate kFactoryTemplates[] = {
    {u"Uncompressed AVI", u"Full frames without compression, 320 x 240 at 15 frames per second.", 0, 0, 320, 240,
     66667, 0, 0, 0},
    {u"Motion-JPEG AVI", u"Motion-JPEG frames at full NTSC size, 720 x 480 at 29.97 frames per second.", 1, kMjpeg,
     720, 480, 33367, 0, 0, 0},
    {u"QuickTime-compatible AVI", u"Cinepak frames that QuickTime players read, 320 x 240 at 15 frames per second.",
     6, kCinepak, 320, 240, 66667, 0, 0, 0},
    {u"DV (NTSC)", u"DV for camcorders and editing, 720 x 480 at 29.97 frames per second.", 3, kDv, 720, 480, 33367,
     0, 0, 0},
    {u"DV (PAL)", u"DV for camcorders and editing, 720 x 576 at 25 frames per second.", 3, kDv, 720, 576, 40000, 0, 0,
     0},
    {u"Video CD (NTSC)", u"MPEG-1 for Video CDs, 352 x 240 at 29.97 frames per second.", 2, 0, 352, 240, 33366, 2, 4,
     1150000},
    {u"Video CD (PAL)", u"MPEG-1 for Video CDs, 352 x 288 at 25 frames per second.", 2, 0, 352, 288, 40000, 2, 3,
     1150000},
    {u"MPEG-2 (6 Mbit/s)", u"MPEG-2 at full NTSC size, 720 x 480 at 29.97 frames per second, 6 Mbit/s.", 2, 0, 720,
     480, 33366, 0, 4, 6000000},
    {u"RealVideo", u"RealVideo for the web, 320 x 240 at 30 frames per second.", 5, 0, 320, 240, 33333, 0, 0, 0},
};

} // namespace

int FactoryTemplateCount()
{
    return static_cast<int>(std::size(kFactoryTemplates));
}

int WriteFactoryTemplates(CProdTemplate& store)
{
    int stored = 0;
    for (const FactoryTemplate& row : kFactoryTemplates) {
        CProductionSettings settings;
        // Defaults must come first, as they would otherwise overwrite the row's values.
        store.SetDefaultsForType(settings, row.outputType);
        ProductionParams& params = settings.GetParams();
        if (row.handler)
            params.m_Compress.fccHandler = row.handler;
        params.m_nWidth = row.width;
        params.m_nHeight = row.height;
        params.m_Format.biWidth = row.width;
        params.m_Format.biHeight = row.height;
        // Three bytes a pixel, for 24-bit pictures: 320 x 240 gives 230400. The widths in the
        // table are multiples of 4, so rows need no padding.
        params.m_Format.biSizeImage = static_cast<DWORD>(row.width * row.height * 3);
        params.m_nFrameMicroseconds = row.frameMicroseconds;
        if (row.outputType == CProductionSettings::kMpeg) {
            params.m_nMpegWidth = row.width;
            params.m_nMpegHeight = row.height;
            params.m_nMpegFormat = row.mpegFormat;
            params.m_nMpegRateCode = row.mpegRateCode;
            params.m_nMpegBitRate = row.mpegBitRate;
            // The television standard of the size, with its video format and
            // aspect code, as the MPEG page stores them: a picture of 288 or
            // 576 lines is PAL, any other NTSC. The encoder shows the picture
            // at 4:3 by them.
            const bool pal = row.height == 288 || row.height == 576;
            // The mode and preset must agree on the standard: the 352 x 288 row gets 1 and 8, the
            // 720 x 480 row 2 and 12.
            settings.SetMpegMode(pal ? 1 : 2);
            settings.SetMpegPresetValue(pal ? 8 : 12);
        }
        if (row.outputType == CProductionSettings::kRealVideo) {
            // RealVideo reuses the MPEG size fields but has a frame time field of its own, set
            // along with the common one.
            params.m_nMpegWidth = row.width;
            params.m_nMpegHeight = row.height;
            params.m_nRealFrameMicroseconds = row.frameMicroseconds;
        }
        // Adds up what CreateProfile returns; the loop carries on with the next row whatever the
        // result.
        stored += store.CreateProfile(row.name, row.description, params);
    }
    return stored;
}
