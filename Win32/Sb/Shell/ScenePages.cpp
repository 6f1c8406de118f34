/*
 * Fills the property pages that describe one storyboard scene: a video, a still picture, a plain
 * colour or a RealMedia file, plus a page with the scene's times, effects, overlays and sound
 * clips. Each page works in OnInitDialog: the base class runs first, then the scene behind
 * m_pScene is read into the controls, and without a scene the dialog keeps its own texts. The
 * video page also draws in OnPaint, where it covers a control with a picture when the media file
 * is missing. The times page keeps the overlay array it builds for as long as the page lives, and
 * its two buttons open a further properties sheet on an overlay or a sound clip.
 */
#include "Win32/Sb/Shell/ScenePages.h"

#include <cstring>
#include <new>

#include "Platform/DShow/Api/Guids.h"
#include "Platform/Vfw/Vfw.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Shell/ItemPageText.h"
#include "Win32/Sb/Shell/ItemPropertiesSheet.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

using namespace item_page;

namespace {

// Strings of the scene pages.
constexpr UINT kVideoType = 50129;
constexpr UINT kStillType = 50134;
constexpr UINT kColorType = 530;
constexpr UINT kRealMediaType = 61387;
constexpr UINT kRealVideoCodec = 61388;
constexpr UINT kYes = 61403;
constexpr UINT kNo = 61404;
// The codec names the produce wizard shows too: 2068 reads "MPEG-1" and
// 2075 "MPEG-2".
constexpr UINT kMpeg1Codec = 2068;
constexpr UINT kMpeg2Codec = 2075;
constexpr UINT kOtherCodec = 2069;
constexpr UINT kFrameRate = 4107;
constexpr UINT kKilobytesPerSecond = 4108;
constexpr UINT kResolution = 4111;
constexpr UINT kSpectrumEffect = 4114;
constexpr UINT kColorEffect = 4115;
constexpr UINT kAudioOff = 4116;
constexpr UINT kTextEffect = 4117;
constexpr UINT kDepth = 4118;
constexpr UINT kOverlayLine = 50126;

// A scene that records no colour depth is shown at 24 bits.
constexpr int kDefaultDepth = 24;
// Media kinds that have no file of their own to miss.
constexpr INT kAudioOnlyKind = 32;
// The bits of a sound that records none.
constexpr WORD kDefaultBits = 16;

// A FOURCC subtype: {xxxxxxxx-0000-0010-8000-00AA00389B71}.
bool IsFourccSubtype(const GUID& subtype)
{
    static constexpr BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // Data1 is left out of the test because it carries the four letters themselves and so differs
    // from codec to codec.
    return subtype.Data2 == 0x0000 && subtype.Data3 == 0x0010 && std::memcmp(subtype.Data4, kTail, 8) == 0;
}

struct SubtypeText {
    const GUID* subtype;
    UINT text;
};
// These subtypes lack the FOURCC tail, so their first field spells no codec code and the whole
// GUID has to be compared. Several GUIDs share one text.
const SubtypeText kMpegSubtypes[] = {
    {&MEDIASUBTYPE_MPEG1Video, kMpeg1Codec},   {&MEDIASUBTYPE_MPEG1System, kMpeg1Codec},
    {&MEDIASUBTYPE_MPEG1Payload, kMpeg1Codec}, {&MEDIASUBTYPE_MPEG1VideoCD, kMpeg1Codec},
    {&MEDIASUBTYPE_MPEG2_VIDEO, kMpeg2Codec},  {&MEDIASUBTYPE_MPEG2_PROGRAM, kMpeg2Codec},
};

// The description of the video codec installed for `code`, or empty.
CString InstalledCodecDescription(DWORD code)
{
    // Query mode opens the codec for information only, not to compress or decompress. A null
    // handle means that no installed codec answers to the code, and the caller then falls back to
    // the letters.
    HIC codec = ICOpen(ICTYPE_VIDEO, code, ICMODE_QUERY);
    if (codec == nullptr)
        return CString();
    ICINFO info{};
    info.dwSize = sizeof info;
    CString text;
    // ICGetInfo returns the number of bytes it copied, so 0 is the failure. A codec with a blank
    // description is treated the same way and leaves the text empty.
    if (ICGetInfo(codec, &info, sizeof info) != 0 && info.szDescription[0] != 0) {
        char narrow[256] = {};
        // The description is a wide string of at most 127 characters and its terminator. In a
        // double-byte code page that needs up to 127 * 2 + 1 = 255 bytes, just the limit passed
        // here; the last byte of the zeroed buffer is never written, so the text stays terminated.
        WideCharToMultiByte(CP_ACP, 0, info.szDescription, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
        text = narrow;
    }
    ICClose(codec);
    return text;
}

// The file block of the media pages without the data rate: 1005 and 1388
// when the file has a status.
BOOL ShowSceneFile(KLPropertyPage& page, const Scene& scene, LONGLONG* size = nullptr)
{
    return ShowFileStatus(page, scene.GetMediaPath(), size);
}

void ShowResolution(KLPropertyPage& page, const Scene& scene)
{
    // The still and RealMedia pages come through here as well, so their dialogs have to give this
    // field the same control id as the video page. The same holds for the depth field on the still
    // page.
    page.SetDlgItemText(CVideoInfoPage::IDC_RESOLUTION,
                        FormatText(kResolution, static_cast<int>(scene.GetMediaWidth()),
                                   static_cast<int>(scene.GetMediaHeight())));
}

void ShowDepth(KLPropertyPage& page, const Scene& scene)
{
    const int depth = scene.GetMediaDepth() != 0 ? scene.GetMediaDepth() : kDefaultDepth;
    page.SetDlgItemText(CVideoInfoPage::IDC_DEPTH, FormatText(kDepth, depth));
}

} // namespace

// Works in two steps: a subtype that is no FOURCC is looked up in the MPEG table or gets the
// general text, while a FOURCC is named by the installed codec's description, or by its four
// letters when there is none.
CString DescribeVideoCodec(const GUID& subtype)
{
    if (!IsFourccSubtype(subtype)) {
        for (const SubtypeText& known : kMpegSubtypes) {
            if (subtype == *known.subtype)
                return LoadText(known.text);
        }
        return LoadText(kOtherCodec);
    }
    DWORD code = subtype.Data1;
    // 1 is the BI_RLE8 compression value, not four letters. It is exchanged for the code of the
    // RLE codec, both for the lookup and for the text shown.
    if (code == 1)
        code = mmioFOURCC('m', 'r', 'l', 'e');
    CString text;
    // The first letter sits in the lowest byte: 0x58564944 gives 44, 49, 56, 58, which reads
    // "DIVX".
    text.Format("%c%c%c%c", static_cast<int>(code & 0xFF), static_cast<int>((code >> 8) & 0xFF),
                static_cast<int>((code >> 16) & 0xFF), static_cast<int>((code >> 24) & 0xFF));
    const CString description = InstalledCodecDescription(code);
    return description.IsEmpty() ? text : description;
}

// Goes by the text from the last dot on, in either case: "a.b.wmv" is compared as ".wmv". A null
// path or one without a dot answers FALSE.
BOOL IsWindowsMediaFile(LPCSTR path)
{
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    if (dot == nullptr)
        return FALSE;
    const CString extension(dot);
    return extension.CompareNoCase(".ASF") == 0 || extension.CompareNoCase(".WMV") == 0;
}

BEGIN_MESSAGE_MAP(CVideoInfoPage, KLPropertyPage)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CVideoInfoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pScene == nullptr)
        return TRUE;
    const Scene& scene = *m_pScene;
    // A scene without a path is handled as an empty one, so the calls below always get a string.
    LPCSTR path = scene.GetMediaPath() != nullptr ? scene.GetMediaPath() : "";
    SetDlgItemText(IDC_TYPE, LoadText(kVideoType));
    SetDlgItemTextSkinned(IDC_PATH, path);
    SetDlgItemText(IDC_DURATION, TimeText(scene.GetDuration()));
    if (FileExists(path)) {
        LONGLONG size = 0;
        // The size comes back from the status block for the rate below; it starts at 0 so that the
        // rate would work out as 0 if nothing were written to it.
        ShowSceneFile(*this, scene, &size);
        // Kilobytes per second over the whole media; a media of no length
        // (or no frames) has no rate to show.
        const double seconds = scene.GetMediaLength().GetSeconds();
        // The result is cut to a whole number: 3,072,000 bytes over 10 seconds are 307,200 bytes a
        // second, shown as 300. The two checks below also keep the division away from zero.
        int rate = 0;
        if (scene.GetDurationFrames() > 0 && seconds > 0.0)
            rate = static_cast<int>(static_cast<double>(size) / seconds / 1024.0);
        SetDlgItemText(IDC_DATA_RATE, FormatText(kKilobytesPerSecond, rate));
    } else {
        // With no file there is neither a size nor a rate, so both fields are blanked instead of
        // showing 0.
        SetDlgItemText(IDC_DATA_RATE, "");
        SetDlgItemText(IDC_FILE_SIZE, "");
    }
    ShowResolution(*this, scene);
    ShowDepth(*this, scene);
    // Decided by the extension alone. For these files both the frame rate and the frame count are
    // replaced by the not-applicable text.
    const bool windowsMedia = IsWindowsMediaFile(path) != FALSE;
    SetDlgItemText(IDC_FRAME_RATE, windowsMedia ? LoadText(kNotApplicable) : FormatText(kFrameRate, scene.GetFrameRate()));
    CString frames;
    frames.Format("%lu", static_cast<unsigned long>(scene.GetDurationFrames()));
    SetDlgItemText(IDC_FRAME_COUNT, windowsMedia ? LoadText(kNotApplicable) : frames);
    const Material* material = scene.GetMaterial();
    // The format is fetched only after the material says it has one; in the other cases the
    // pointer stays null and the page shows the no-audio text.
    const PCMWAVEFORMAT* sound = material != nullptr && material->HasAudioFormat() ? material->GetAudioFormat() : nullptr;
    if (sound != nullptr)
        SetDlgItemText(IDC_AUDIO_FORMAT, AudioFormatText(sound->wf.nChannels, sound->wf.nSamplesPerSec,
                                                         sound->wBitsPerSample != 0 ? sound->wBitsPerSample
                                                                                    : kDefaultBits));
    else
        SetDlgItemText(IDC_AUDIO_FORMAT, LoadText(kNoAudio));
    ShowCodecName();
    return TRUE;
}

// Leaves the codec field untouched unless the scene is a video whose format can be read. It uses
// m_pScene without a test, so it may be called only after OnInitDialog has made sure of the scene.
void CVideoInfoPage::ShowCodecName()
{
    GUID subtype{};
    if (m_pScene->GetMediaKind() != Scene::kMediaVideo || !m_pScene->GetVideoFormatInfo(&subtype))
        return;
    SetDlgItemText(IDC_CODEC, DescribeVideoCodec(subtype));
}

// Runs after the normal painting and looks for the file again on each paint, so the picture can
// also appear when the file vanishes while the page is open.
void CVideoInfoPage::OnPaint()
{
    KLPropertyPage::OnPaint();
    if (m_pScene == nullptr)
        return;
    const INT kind = m_pScene->GetMediaKind();
    LPCSTR path = m_pScene->GetMediaPath();
    CWnd* picture = GetDlgItem(IDC_MISSING_PICTURE);
    if (kind == kAudioOnlyKind || kind == Scene::kMediaColor || picture == nullptr
        || FileExists(path != nullptr ? path : ""))
        return;
    picture->ShowWindow(SW_SHOW);
    // The control paints its own frame first, so that the picture lies on top.
    picture->UpdateWindow();
    // Has to come before AfxGetResourceHandle is read, because the bitmap is loaded from whatever
    // module that handle names at the moment.
    CResourceSwitch bitmaps(kResourceBitmaps);
    HBITMAP bitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCE(kMissingMediaBitmap));
    if (bitmap == nullptr)
        return;
    BITMAP size{};
    // The bitmap's true size is needed as the source rectangle: the whole picture is stretched to
    // the control's client area, without keeping its proportions.
    GetObjectA(bitmap, sizeof size, &size);
    CRect area;
    picture->GetClientRect(&area);
    // The drawing goes straight to the control's own window, not through the page's paint, and
    // that is why the control must have finished painting first.
    HDC dc = ::GetDC(picture->m_hWnd);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(source, bitmap);
    StretchBlt(dc, 0, 0, area.Width(), area.Height(), source, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    // The order matters: GDI does not delete a bitmap that is still selected into a device
    // context, so the old object goes back before the context and the bitmap are deleted.
    SelectObject(source, previous);
    DeleteDC(source);
    ::ReleaseDC(picture->m_hWnd, dc);
    DeleteObject(bitmap);
}

BEGIN_MESSAGE_MAP(CSceneTimesPage, KLPropertyPage)
    ON_COMMAND(CSceneTimesPage::IDC_CLIP_PROPERTIES, OnClipProperties)
    ON_COMMAND(CSceneTimesPage::IDC_OVERLAY_PROPERTIES, OnOverlayProperties)
END_MESSAGE_MAP()

CSceneTimesPage::~CSceneTimesPage() { delete[] m_ppOverlays; }

BOOL CSceneTimesPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pScene == nullptr)
        return TRUE;
    ShowTimes();
    ShowEffects();
    BuildOverlayList();
    // Without any audio track the clip list and its button are both disabled and the list is not
    // filled.
    const BOOL audio = m_pScene->GetAudio()->GetTrackCount() > 0;
    EnableDlgItem(IDC_CLIP_PROPERTIES, audio);
    EnableDlgItem(IDC_AUDIO_CLIPS, audio);
    if (audio)
        FillAudioList();
    return TRUE;
}

void CSceneTimesPage::ShowTimes()
{
    SetDlgItemText(IDC_OUT_POINT, TimeText(m_pScene->GetOutPoint()));
    SetDlgItemText(IDC_IN_POINT, TimeText(m_pScene->GetInPoint()));
    SetDlgItemText(IDC_LENGTH, TimeText(m_pScene->GetDuration()));
    SetDlgItemText(IDC_START, TimeText(m_pScene->GetStart()));
    SetDlgItemText(IDC_END, TimeText(m_pScene->GetEnd()));
}

void CSceneTimesPage::ShowEffects()
{
    // A colour scene hides the colour-effect and audio-off lines altogether. For other scenes a
    // line is written only when it applies, and otherwise keeps the dialog's own text.
    const bool generated = m_pScene->GetMediaKind() == Scene::kMediaColor;
    if (generated)
        ShowDlgItem(IDC_COLOR_EFFECT, SW_HIDE);
    else if (m_pScene->GetColorEffect() != nullptr)
        SetDlgItemText(IDC_COLOR_EFFECT, LoadText(kColorEffect));
    if (m_pScene->GetSpectrumEffect() != nullptr)
        SetDlgItemText(IDC_SPECTRUM_EFFECT, LoadText(kSpectrumEffect));
    if (m_pScene->GetTextEffect() != nullptr)
        SetDlgItemText(IDC_TEXT_EFFECT, LoadText(kTextEffect));
    if (generated)
        ShowDlgItem(IDC_AUDIO_OFF, SW_HIDE);
    else if (!m_pScene->HasAudio())
        SetDlgItemText(IDC_AUDIO_OFF, LoadText(kAudioOff));
}

void CSceneTimesPage::BuildOverlayList()
{
    const int depth = m_pScene->GetOverlayDepth();
    if (depth > 0) {
        // One entry more than the depth: a depth of 2 makes three entries, 0 to 2. The parentheses
        // zero them, so an entry the chain does not fill reads as null. The page owns the array
        // and its destructor frees it, but not the scenes it points to.
        m_ppOverlays = new Scene*[depth + 1]();
        m_nOverlays = depth + 1;
        m_pScene->GetOverlayChain(m_ppOverlays);
    }
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_OVERLAYS));
    if (combo != nullptr) {
        combo->EnableWindow(depth > 0);
        if (depth > 0) {
            combo->ResetContent();
            for (int i = 0; i < m_nOverlays; ++i) {
                if (m_ppOverlays[i] != nullptr)
                    combo->AddString(FormatText(kOverlayLine, i));
            }
            // A depth above 0 can still give no line when every entry is null; the list is then
            // disabled again.
            if (combo->GetCount() == 0)
                combo->EnableWindow(FALSE);
            else
                combo->SetCurSel(0);
        }
    }
    EnableDlgItem(IDC_OVERLAY_PROPERTIES, depth > 0);
}

// Lists the first clip of each track that has a valid one, shown by its source path.
void CSceneTimesPage::FillAudioList()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_CLIPS));
    if (combo == nullptr)
        return;
    combo->ResetContent();
    const SceneAudio& audio = *m_pScene->GetAudio();
    for (INT track = 0; track < SceneAudio::kTrackCount; ++track) {
        AudioClipList* clips = audio.GetTrack(track);
        AudioClip* clip = clips != nullptr ? clips->GetAt(0) : nullptr;
        if (clip == nullptr || !clip->IsValid())
            continue;
        const int line = combo->AddString(clip->GetSourcePath());
        // Tracks without a clip get no line, so line and track number can differ: with clips on
        // tracks 0 and 2 only, the second line added carries 2. OnClipProperties reads the track
        // back from here.
        combo->SetItemData(line, static_cast<DWORD_PTR>(track));
    }
    // On an empty list this selects nothing, and OnClipProperties then stops at its line test.
    combo->SetCurSel(0);
}

void CSceneTimesPage::OnOverlayProperties()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_OVERLAYS));
    const int line = combo != nullptr ? combo->GetCurSel() : -1;
    // The line is -1 when the list is missing or nothing is selected.
    if (line < 0 || line >= m_nOverlays || m_ppOverlays[line] == nullptr)
        return;
    // The fourth argument is the scene to show and the fifth the sound clip. Here the overlay is
    // the scene; OnClipProperties fills the other place.
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, this, "", m_ppOverlays[line], nullptr, nullptr, TRUE);
    sheet.DoModal();
}

void CSceneTimesPage::OnClipProperties()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_CLIPS));
    const int line = combo != nullptr ? combo->GetCurSel() : -1;
    if (line < 0)
        return;
    // The clip is looked up afresh through its track number, so the list holds no clip pointer.
    const INT track = static_cast<INT>(combo->GetItemData(line));
    AudioClipList* clips = m_pScene->GetAudio()->GetTrack(track);
    AudioClip* clip = clips != nullptr ? clips->GetAt(0) : nullptr;
    if (clip == nullptr || !clip->IsValid())
        return;
    // Where the clip plays on the storyboard, for its times page.
    const CMediaTime start = m_pScene->GetStart() + CMediaTime::FromMilliseconds(clip->GetStartOffset());
    // The offset counts from the scene's start and the length is out point less in point, in
    // milliseconds. A scene starting at 10 s with offset 2000, in point 500 and out point 3500
    // gives a clip from 12 s to 15 s.
    const CMediaTime end = start + CMediaTime::FromMilliseconds(clip->GetOutPoint() - clip->GetInPoint());
    // Written into the clip itself, and before the sheet opens, so that the sheet finds the times
    // there.
    clip->SetStoryboardTimes(start, end);
    CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, this, "", nullptr, clip, nullptr, TRUE);
    sheet.DoModal();
}

BOOL CImageInfoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pScene == nullptr)
        return TRUE;
    SetDlgItemText(IDC_TYPE, LoadText(kStillType));
    SetDlgItemTextSkinned(IDC_PATH, m_pScene->GetMediaPath() != nullptr ? m_pScene->GetMediaPath() : "");
    // No size is asked for, since a still has no data rate to work out.
    ShowSceneFile(*this, *m_pScene);
    ShowResolution(*this, *m_pScene);
    ShowDepth(*this, *m_pScene);
    return TRUE;
}

BOOL CColorSceneInfoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pScene == nullptr)
        return TRUE;
    SetDlgItemText(IDC_TYPE, LoadText(kColorType));
    const Material* material = m_pScene->GetMaterial();
    // A scene without a material is shown as black.
    const COLORREF colour = material != nullptr ? material->GetColor() : 0;
    CString text;
    // Each part is padded to three digits, so RGB(255, 128, 0) reads "R255:G128:B000".
    text.Format("R%3.3d:G%3.3d:B%3.3d", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    SetDlgItemText(IDC_COLOR, text);
    SetDlgItemText(IDC_DURATION, TimeText(m_pScene->GetDuration()));
    return TRUE;
}

BOOL CRealMediaInfoPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (m_pScene == nullptr)
        return TRUE;
    const Scene& scene = *m_pScene;
    SetDlgItemText(IDC_TYPE, LoadText(kRealMediaType));
    SetDlgItemTextSkinned(IDC_PATH, scene.GetMediaPath() != nullptr ? scene.GetMediaPath() : "");
    ShowSceneFile(*this, scene);
    // A fixed text: the codec is not looked up from a subtype as on the video page.
    SetDlgItemText(CVideoInfoPage::IDC_CODEC, LoadText(kRealVideoCodec));
    ShowResolution(*this, scene);
    const Material* material = scene.GetMaterial();
    const bool audio = material != nullptr && material->HasAudioFormat();
    SetDlgItemText(IDC_HAS_AUDIO, LoadText(audio ? kYes : kNo));
    SetDlgItemText(IDC_STREAM_FLAG, LoadText(scene.GetMediaFlag1() ? kYes : kNo));
    SetDlgItemText(IDC_THIRD_FLAG, LoadText(scene.GetMediaFlag2() ? kYes : kNo));
    if (LPCSTR text = scene.GetMediaInfoText0()) {
        SetDlgItemText(IDC_TEXT1, text);
        if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_TEXT1))) {
            // Puts the caret at the start with nothing selected, so the text is read from its
            // beginning.
            edit->SetSel(0, 0);
            edit->LineScroll(0);
        }
    }
    // The controls count from 1 and the scene's texts from 0, so the numbers are one apart: text 1
    // belongs in IDC_TEXT2.
    const struct {
        UINT id;
        LPCSTR text;
    } texts[] = {{IDC_TEXT2, scene.GetMediaInfoText1()},
                 {IDC_TEXT3, scene.GetMediaInfoText2()},
                 {IDC_TEXT4, scene.GetMediaInfoText3()}};
    // A text the scene does not have leaves its control as it is.
    for (const auto& each : texts) {
        if (each.text != nullptr)
            SetDlgItemText(each.id, each.text);
    }
    return TRUE;
}
