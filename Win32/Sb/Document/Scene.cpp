/*
 * Turns one video, photo or plain colour into a storyboard scene that can be trimmed, decorated
 * with effects and sound, played, saved and shown as a small picture. The material supplies times,
 * size and readers; the effect list and the audio settings are laid over it when OpenReader
 * prepares playback, after which SeekReader and GetFrame work until CloseReader. The scene owns
 * its material, reader, thumbnail and overlay scene, and an overlay may have an overlay of its
 * own, forming a chain. The motion effect refers to the overlay, so code that changes either one
 * sets that reference again. Edits that change the picture drop the cached thumbnail, which is
 * built again on the next request, or redraw the render layer if there is one.
 */
#include "Win32/Sb/Document/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Platform/DShow/Api/Guids.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/ColorMaterial.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/ProfileKeys.h"
#include "Win32/Sb/Document/RealMediaMaterial.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/StillMaterial.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/VideoMaterial.h"
#include "Win32/Sb/Media/FrameReader.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Sb/Media/WaveBuffer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// A photo as a scene shows it, `width` pixels wide: the preview shows scenes
// at the television shape (4:3) and keeps a photo's own shape inside it, so
// a portrait photo stands between black bars rather than being stretched
// across. Returns `image` itself when its shape is the scene's, else a new
// image that replaces it (the old one deleted); `image` when memory runs out.
CIplImage* ShapedAsShown(CIplImage* image, INT width)
{
    constexpr double kShownShape = 4.0 / 3.0;
    // Shapes closer than this (as a ratio) are stretched, as the preview does.
    constexpr double kSameShape = 0.01;
    const CGfxSize own(image->GetImage()->width, image->GetImage()->height);
    // The ratio of the two shapes is compared, not their difference. A 640 x 476 picture has shape
    // 1.345, which is 0.8% off 4:3, and is returned as it is; a 1500 x 1000 photo has shape 1.5,
    // 12.5% off, and gets bars. The height test comes first because it guards the division.
    if (own.cy <= 0 || std::abs(static_cast<double>(own.cx) / own.cy / kShownShape - 1.0) < kSameShape)
        return image;
    // For a width of 120 this gives 90. The floor of 1 keeps a very small width from asking for an
    // image without height.
    const LONG shownHeight = std::max<LONG>(1, std::lround(width / kShownShape));
    CIplImage* shaped = LetterboxedImage(CGfxSize(width, shownHeight), image, own);
    if (shaped == nullptr)
        return image;
    // From here the caller's old pointer is dead, so the result has to be stored in its place.
    delete image;
    return shaped;
}

constexpr double kDefaultFrameRate = 15.0;
// 120 x 90 is the same 4:3 shape that ShapedAsShown works to, so its result needs no further
// stretching at this size.
constexpr INT kThumbnailWidth = 120;
constexpr INT kThumbnailHeight = 90;
// The length the document gives new stills when the setting is not there.
constexpr double kDefaultStillSeconds = 5.0;

// Negative times become zero, so rounding or subtraction in a caller cannot yield a time before
// the start.
CMediaTime Microseconds(double microseconds)
{
    return CMediaTime(0, 0, 0, std::max(0.0, microseconds), CMediaTime::kMicroseconds);
}

CMediaTime SecondsTime(double seconds)
{
    return Microseconds(seconds * 1000000.0);
}

// A rate of zero or less becomes 15 frames a second, which makes it usable as a divisor: 1000000 /
// 15 gives a frame time of about 66667 microseconds.
double UsableRate(double fps)
{
    return fps > 0.0 ? fps : kDefaultFrameRate;
}

// The first character lands in the lowest byte, the order in which a video subtype GUID holds the
// code in Data1. 'W', 'M', 'V', '1' gives 0x31564D57.
constexpr DWORD FourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8
        | static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

// The video codes a Windows Media file can be copied through with.
constexpr DWORD kWindowsMediaCodecs[] = {FourCC('W', 'M', 'V', '1'), FourCC('M', 'P', '4', '2'),
                                         FourCC('M', 'P', '4', '3')};

// The part of `path` from its last '.', or empty.
CString ExtensionOf(LPCSTR path)
{
    // The dot is kept, so callers compare with ".WMV" and not "WMV". A dot in a folder name counts
    // too when the file name has none, but such a text contains a separator and matches no media
    // extension.
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    return dot != nullptr ? CString(dot) : CString();
}

// Null equals nothing, not even another null. Load depends on this: a kind name that could not be
// loaded then matches no kind.
bool SameText(LPCSTR a, LPCSTR b)
{
    return a != nullptr && b != nullptr && CString(a).CompareNoCase(b) == 0;
}

} // namespace

CMediaTime Scene::DefaultStillDuration()
{
    // The setting is text in seconds: "2.5" becomes 2500 milliseconds. If a name of the setting
    // cannot be loaded the text stays empty and the default of 5 seconds applies. Text that is not
    // a number reads as 0, and a negative number is raised to 0.
    const CProfileKeys names({kSettingsSection, kStillDurationEntry});
    CString text;
    if (names.Name(kSettingsSection) != nullptr && names.Name(kStillDurationEntry) != nullptr)
        text = CShellServices::Get().GetProfileString(names.Name(kSettingsSection), names.Name(kStillDurationEntry), "");
    text.TrimLeft();
    text.TrimRight();
    // An absent setting is the document's own default, not a still of no
    // length.
    const double seconds = text.IsEmpty() ? kDefaultStillSeconds : std::atof(text);
    return CMediaTime::FromMilliseconds(std::max(0.0, seconds * 1000.0));
}

Scene::Scene()
{
    CreateColorMaterial(RGB(0, 0, 0));
}

Scene::Scene(COLORREF colour)
{
    CreateColorMaterial(colour);
}

Scene::Scene(LPCSTR path)
{
    Material* material = nullptr;
    // A result of -1 means the path was a scene file and this scene has already loaded itself from
    // it. Attaching the null material then would overwrite the one just loaded.
    if (MaterialFromPath(path, true, &material) == 0)
        AttachMaterial(material);
}

// Takes over the material, which the destructor deletes. The bit depths are not filled in here, as
// AttachMaterial would do.
Scene::Scene(Material* material) : m_pMaterial(material) {}

Scene::Scene(LPCSTR documentFolder, CProfile* profile, LPCSTR section)
{
    Load(documentFolder, profile, section);
}

// Makes a deep copy: the material is cloned and the overlay chain is copied scene by scene through
// this same constructor. The reader, render layer and thumbnail picture are not taken over; the
// thumbnail's time and effect flags are, so the copy can build the same picture itself.
Scene::Scene(const Scene& other) : StoryboardItem(other)
{
    m_bMediaMissing = other.m_bMediaMissing;
    m_nMediaDepth = other.m_nMediaDepth;
    m_nMediaDepth2 = other.m_nMediaDepth2;
    m_dPlayPosition = other.m_dPlayPosition;
    m_Audio = other.m_Audio;
    if (other.m_pMaterial != nullptr)
        m_pMaterial = other.m_pMaterial->Clone();
    m_Effects.CopyFrom(other.m_Effects);
    m_tThumbnail = other.m_tThumbnail;
    m_nThumbnailEffects = other.m_nThumbnailEffects;
    if (other.m_pOverlayScene != nullptr)
        m_pOverlayScene = new Scene(*other.m_pOverlayScene);
    // Has to follow the copying of both the effects and the overlay, so that the copied motion
    // effect refers to this scene's overlay and not to the source's.
    m_Effects.SetOverlayScene(m_pOverlayScene);
}

Scene::~Scene()
{
    // The render layer goes first because releasing it still calls the material. ReplaceOverlay
    // clears the motion effect's reference before it deletes the overlay, whose own destructor
    // then does the same one level further down the chain.
    ReleaseRenderLayer();
    FreeThumbnail();
    delete m_pMaterial;
    delete m_pReader;
    ReplaceOverlay(nullptr);
    m_Audio.Reset();
}

CMediaTime Scene::GetDuration() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetDuration() : CMediaTime();
}

// Two scenes are the same when they share one material object, not when they show the same file. A
// scene without a material is the same as nothing, itself included.
BOOL Scene::IsSame(const StoryboardItem* item) const
{
    const auto* scene = dynamic_cast<const Scene*>(item);
    return scene != nullptr && m_pMaterial != nullptr && scene->m_pMaterial == m_pMaterial;
}

// Leaves the scene without a material when memory runs out or the new material fails its check. A
// material already there is not deleted, so this is for a scene that has none yet.
void Scene::CreateColorMaterial(COLORREF colour)
{
    auto* material = new (std::nothrow) ColorMaterial(colour, DefaultStillDuration(), kDefaultFrameRate, 0);
    if (material != nullptr && !material->Verify()) {
        delete material;
        material = nullptr;
    }
    m_pMaterial = material;
}

// Answers 0 with a new material for the caller to own, or with null when the file gives none.
// Answers -1 when the file is a scene file: LoadSceneFile has then worked on this scene directly,
// whether or not it succeeded, and the caller must leave the scene's material alone.
INT Scene::MaterialFromPath(LPCSTR path, bool realMedia, Material** material)
{
    *material = nullptr;
    CMediaFile file(path);
    INT type = CMediaFile::kTypeNone;
    const INT result = file.DetectType(&type);
    if (result == CMediaFile::kUnknownExtension) {
        // The scene is marked as lacking its media, but this still answers 0, so callers go on
        // with a null material.
        m_bMediaMissing = 1;
        return 0;
    }
    if (result != CMediaFile::kOk)
        return 0;
    switch (type) {
    case CMediaFile::kTypeScene:
        LoadSceneFile(path);
        return -1;
    case CMediaFile::kTypeVideo: {
        INT isRealMedia = 0;
        if (realMedia)
            file.IsRealMedia(&isRealMedia);
        if (isRealMedia)
            *material = new RealMediaMaterial(path, kDefaultFrameRate, 0, CMediaTime(), CMediaTime(), 1);
        else
            *material = new VideoMaterial(path, kDefaultFrameRate, 0, CMediaTime(), CMediaTime(), 1);
        return 0;
    }
    case CMediaFile::kTypeStill:
        *material = new StillMaterial(path, kDefaultFrameRate, DefaultStillDuration(), 0);
        return 0;
    default:
        return 0;
    }
}

// Overwrites the material pointer without deleting the old one; ReloadMedia deletes it beforehand.
// With a null material the bit depths keep their former values.
void Scene::AttachMaterial(Material* material)
{
    m_pMaterial = material;
    if (material != nullptr) {
        m_nMediaDepth = material->GetBitDepth();
        m_nMediaDepth2 = m_nMediaDepth;
    }
}

// Times and frames.

CMediaTime Scene::GetInPoint() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetInPoint() : CMediaTime();
}

CMediaTime Scene::GetOutPoint() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetOutPoint() : CMediaTime();
}

CMediaTime Scene::GetMediaLength() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetMediaLength() : CMediaTime();
}

double Scene::GetFrameRate() const
{
    return m_pMaterial != nullptr ? UsableRate(m_pMaterial->GetFrameRate()) : kDefaultFrameRate;
}

INT Scene::GetInFrame() const
{
    return m_pMaterial != nullptr ? static_cast<INT>(GetInPoint().ToCount(m_pMaterial->GetFrameRate())) : 0;
}

INT Scene::GetOutFrame() const
{
    return m_pMaterial != nullptr ? static_cast<INT>(GetOutPoint().ToCount(m_pMaterial->GetFrameRate())) : 0;
}

INT Scene::GetDurationFrames() const
{
    return m_pMaterial != nullptr ? static_cast<INT>(GetDuration().ToCount(GetFrameRate())) : 0;
}

// Moves the start of a video and leaves its end where it was; other kinds of scene have no in
// point to move and are left alone. Effects and sound keep their place on the pictures: with the
// in point going from 2 s to 5 s they shift by 2 - 5 = -3 s, so a key at 4 s in the scene goes to
// 1 s.
void Scene::SetInPoint(const CMediaTime& time)
{
    auto* timed = dynamic_cast<TimedMaterial*>(m_pMaterial);
    if (timed == nullptr || GetMediaKind() != kMediaVideo)
        return;
    const CMediaTime oldIn = GetInPoint();
    const CMediaTime oldOut = GetOutPoint();
    timed->SetInPoint(time);
    // The out point is put back before the effects are shifted, because ShiftEffect limits key
    // times to the scene's duration and needs the new one.
    SetOutPoint(oldOut);
    m_bChanged = 1;
    FreeThumbnail();
    // The in point is read back from the material and not taken from the argument, so the shift
    // matches the point the material really took.
    ShiftEffectTimes(oldIn.GetSeconds() - GetInPoint().GetSeconds(), 1);
}

// Works like SetInPoint with a frame number counted from the start of the media, but leaves effect
// and sound times as they are. At 15 frames a second, frame 45 becomes 45 * 1000000 / 15 = 3000000
// microseconds, or 3 s.
void Scene::SetInFrame(INT frame)
{
    auto* timed = dynamic_cast<TimedMaterial*>(m_pMaterial);
    if (timed == nullptr || GetMediaKind() != kMediaVideo)
        return;
    const CMediaTime oldOut = GetOutPoint();
    const double fps = m_pMaterial->GetFrameRate() != 0.0 ? m_pMaterial->GetFrameRate() : kDefaultFrameRate;
    timed->SetInPoint(Microseconds(frame * 1000000.0 / fps));
    SetOutPoint(oldOut);
    m_bChanged = 1;
    FreeThumbnail();
}

// For a video the time is a point in the media. Stills and colours have no such points, so there
// the same time is taken as the length of the scene.
void Scene::SetOutPoint(const CMediaTime& time)
{
    if (m_pMaterial == nullptr)
        return;
    auto* timed = dynamic_cast<TimedMaterial*>(m_pMaterial);
    if (timed != nullptr && GetMediaKind() == kMediaVideo)
        timed->SetOutPoint(time);
    else
        m_pMaterial->SetDuration(time, 0);
    m_bChanged = 1;
}

void Scene::SetOutFrame(INT frame)
{
    if (m_pMaterial == nullptr)
        return;
    // Only a rate of exactly zero is replaced here, to keep the division below defined.
    const double fps = m_pMaterial->GetFrameRate() != 0.0 ? m_pMaterial->GetFrameRate() : kDefaultFrameRate;
    SetOutPoint(Microseconds(frame * 1000000.0 / fps));
}

void Scene::SetDuration(const CMediaTime& time)
{
    if (m_pMaterial == nullptr)
        return;
    m_pMaterial->SetDuration(time, 0);
    m_bChanged = 1;
}

// Media properties.

INT Scene::GetMediaKind() const
{
    if (m_pMaterial == nullptr)
        return kMediaNone;
    switch (m_pMaterial->GetKind()) {
    case Material::kKindStill:
        return kMediaStill;
    case Material::kKindVideo:
        return kMediaVideo;
    case Material::kKindGenerated:
        return kMediaColor;
    default:
        return kMediaNone;
    }
}

LPCSTR Scene::GetMediaPath() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetPath() : nullptr;
}

INT Scene::GetMediaWidth() const
{
    INT size[2] = {0, 0};
    if (m_pMaterial != nullptr)
        m_pMaterial->GetSize(size);
    return size[0];
}

INT Scene::GetMediaHeight() const
{
    INT size[2] = {0, 0};
    if (m_pMaterial != nullptr)
        m_pMaterial->GetSize(size);
    return size[1];
}

// Without a material the answer is 1, so a missing material does not count as sound switched off.
INT Scene::HasAudio() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetAudioEnabled() : 1;
}

void Scene::SetAudioEnabled(INT enabled)
{
    if (m_pMaterial != nullptr)
        m_pMaterial->SetAudioEnabled(enabled);
}

// Answers 0 and leaves `subtype` untouched when the scene is not a video, so callers clear the
// GUID before they ask.
INT Scene::GetVideoFormatInfo(GUID* subtype) const
{
    const auto* video = dynamic_cast<const VideoMaterial*>(m_pMaterial);
    if (video == nullptr || GetMediaKind() != kMediaVideo)
        return 0;
    return video->GetVideoSubtype(subtype);
}

INT Scene::GetMediaFlag1() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetMediaFlag1() : 0;
}

INT Scene::GetMediaFlag2() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetMediaFlag2() : 0;
}

INT Scene::HasMediaInfoText0() const
{
    return GetMediaInfoText0() != nullptr ? 1 : 0;
}

LPCSTR Scene::GetMediaInfoText0() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetMediaInfoText0() : nullptr;
}

LPCSTR Scene::GetMediaInfoText1() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetMediaInfoText1() : nullptr;
}

LPCSTR Scene::GetMediaInfoText2() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetMediaInfoText2() : nullptr;
}

LPCSTR Scene::GetMediaInfoText3() const
{
    return m_pMaterial != nullptr ? m_pMaterial->GetMediaInfoText3() : nullptr;
}

// Frames.

INT Scene::OpenReader(const CGfxSize& size, double fps)
{
    // A reader that is already open is used again and set up afresh, so calling this twice rewinds
    // the scene to its in point. CloseReader is needed first when the material has been exchanged,
    // since the old reader belongs to the old material.
    if (m_pReader == nullptr && m_pMaterial != nullptr)
        m_pReader = m_pMaterial->CreateReader();
    if (m_pReader == nullptr)
        return 0;
    m_pReader->SetOutputSize(size);
    // The caller's rate sets the step from one frame to the next, independent of the media's own
    // rate: 25 frames a second gives 40000 microseconds.
    m_pReader->SetFrameTime(Microseconds(1000000.0 / UsableRate(fps)));
    m_pReader->SetInOut(GetInPoint(), GetOutPoint());
    m_pReader->Seek(GetInPoint());
    m_dPlayPosition = 0.0;
    // The effect cursor is reset because playback starts again from the beginning, and the overlay
    // reference is renewed before the reader gets the list.
    if (!m_Effects.IsEmpty()) {
        m_Effects.ResetCursor();
        m_Effects.SetOverlayScene(m_pOverlayScene);
        m_pReader->SetEffects(&m_Effects);
    }
    m_pReader->SetFadeIn(m_Audio.GetFadeIn());
    m_pReader->SetFadeOut(m_Audio.GetFadeOut());
    m_pReader->SetVolume(m_Audio.GetVolume());
    // The reader keeps one switch for the scene's own sound: off while the
    // scene's sound is off or its material's audio is.
    m_pReader->SetMute(m_Audio.GetSoundOn() != 0 && HasAudio() ? 0 : 1);
    return 1;
}

INT Scene::SeekReader(CMediaTime time)
{
    if (m_pReader == nullptr)
        return 0;
    const CMediaTime out = GetOutPoint();
    // The out point is the first moment no longer shown. A request at or past it goes to the last
    // unit before it: with an out point of 10 s, seeking to 12 s lands just under 10 s.
    if (time >= out)
        time = out.MinusUnits(1);
    // The points are handed over again since the scene may have been trimmed after the reader was
    // opened.
    m_pReader->SetInOut(GetInPoint(), out);
    m_pReader->Seek(time);
    return 1;
}

// Gives the next frame, which the caller owns, or null when the scene has ended or no reader is
// open. Sound is handled only when it is wanted and a format is given.
MediaFrame* Scene::GetFrame(INT wantVideo, INT wantAudio, const WAVEFORMATEX* format, INT gain)
{
    CShellServices& shell = CShellServices::Get();
    if (shell.GetDebugLevel() > 3)
        shell.WriteDebugLog("Scene::GetFrame\r\n");
    if (m_pReader == nullptr)
        return nullptr;
    INT end = 0;
    // The reader gets a changeable copy, so the caller's format stays as it was.
    WAVEFORMATEX wanted{};
    if (format != nullptr)
        wanted = *format;
    MediaFrame* frame = m_pReader->GetFrame(&end, wantVideo, wantAudio, format != nullptr ? &wanted : nullptr);
    if (wantAudio && format != nullptr && frame != nullptr) {
        // A frame without sound gets a block made by the reader in the wanted format, so the
        // caller finds one in the frame even when the media has none at that moment.
        if (frame->m_pAudio == nullptr) {
            frame->m_pAudio = m_pReader->MakeSoundBlock(format);
        } else {
            // The reader plays the sound at the scene's volume and fades
            // (handed to it when the scene opened it), and the effects add
            // a motion overlay's sound at the overlay's: the gain is the
            // caller's alone (a transition's share), so that the volume
            // counts once.
            INT level = gain;
            // Either switch silences the scene's own sound: its audio
            // settings' or its material's (the cutting room's).
            if (m_Audio.GetSoundOn() == 0 || HasAudio() == 0)
                level = 0;
            frame->m_pAudio->ScaleLevel(level, 1, SceneAudio::kUnityVolume);
        }
    }
    // Once the reader reports the end, a frame it delivered along with that is thrown away. Null
    // is how callers notice the end.
    if (end && frame != nullptr) {
        delete frame;
        frame = nullptr;
    }
    // A still has no position in a medium, so its play position grows by one frame time per call.
    // For a video it is the reader's position less the in point, not below zero: 12.5 s in the
    // media with an in point of 10 s is 2.5 s into the scene.
    if (GetMediaKind() == kMediaStill) {
        m_dPlayPosition += m_pReader->GetFrameTime().GetSeconds();
    } else {
        const double position = m_pReader->m_tPosition.GetSeconds() - GetInPoint().GetSeconds();
        m_dPlayPosition = position > 0.0 ? position : 0.0;
    }
    return frame;
}

void Scene::CloseReader()
{
    delete m_pReader;
    m_pReader = nullptr;
}

// Effects.

ColorEffect* Scene::GetColorEffect() const
{
    return m_Effects.FindColorEffect();
}

SpectrumEffect* Scene::GetSpectrumEffect() const
{
    return m_Effects.FindSpectrumEffect();
}

TextEffect* Scene::GetTextEffect() const
{
    return m_Effects.FindTextEffect();
}

MotionEffect* Scene::GetMotionEffect() const
{
    return m_Effects.FindMotionEffect();
}

void Scene::RefreshLayer()
{
    // Without a render layer nothing is on show, and there is nothing to redraw.
    if (m_pRenderLayer != nullptr)
        m_pRenderLayer->Redraw();
}

// The effect's type picks the setter at compile time, which lets the four public setters share the
// steps that follow. The overlay reference is set before the redraw, so the layer does not draw
// with another scene's overlay.
template <typename Kind>
void Scene::SetEffectOfKind(const Kind& effect)
{
    if constexpr (std::is_same_v<Kind, ColorEffect>)
        m_Effects.SetColorEffect(effect);
    else if constexpr (std::is_same_v<Kind, SpectrumEffect>)
        m_Effects.SetSpectrumEffect(effect);
    else if constexpr (std::is_same_v<Kind, TextEffect>)
        m_Effects.SetTextEffect(effect);
    else
        m_Effects.SetMotionEffect(effect);
    // A motion effect copied from elsewhere may refer to another scene's
    // overlay; this scene's effect refers to this scene's.
    m_Effects.SetOverlayScene(m_pOverlayScene);
    RefreshLayer();
    m_bChanged = 1;
}

void Scene::SetColorEffect(const ColorEffect& effect)
{
    SetEffectOfKind(effect);
}

void Scene::SetSpectrumEffect(const SpectrumEffect& effect)
{
    SetEffectOfKind(effect);
}

void Scene::SetTextEffect(const TextEffect& effect)
{
    SetEffectOfKind(effect);
}

void Scene::SetMotionEffect(const MotionEffect& effect)
{
    SetEffectOfKind(effect);
}

void Scene::RemoveEffectOfKind(INT kind)
{
    const INT removed = m_Effects.RemoveEffect(kind);
    RefreshLayer();
    m_bChanged = removed;
    // The overlay is reached through the motion effect, so it is deleted along with it.
    // GetOverlayDepth and GetOverlayChain likewise count an overlay only where there is a motion
    // effect.
    if (kind == Effect::kMotion)
        ReplaceOverlay(nullptr);
}

void Scene::RemoveColorEffect()
{
    RemoveEffectOfKind(Effect::kColor);
}

void Scene::RemoveSpectrumEffect()
{
    RemoveEffectOfKind(Effect::kSpectrum);
}

void Scene::RemoveTextEffect()
{
    RemoveEffectOfKind(Effect::kText);
}

void Scene::RemoveMotionEffect()
{
    RemoveEffectOfKind(Effect::kMotion);
}

INT Scene::GetColorEffectTimes(CMediaTime& start, CMediaTime& end) const
{
    return m_Effects.GetColorEffectRange(start, end);
}

INT Scene::GetSpectrumEffectTimes(CMediaTime& start, CMediaTime& end) const
{
    return m_Effects.GetSpectrumEffectRange(start, end);
}

INT Scene::GetTextEffectTimes(CMediaTime& start, CMediaTime& end) const
{
    return m_Effects.GetTextEffectRange(start, end);
}

INT Scene::GetMotionEffectTimes(CMediaTime& start, CMediaTime& end) const
{
    return m_Effects.GetMotionEffectRange(start, end);
}

// Replaces this scene's effects and overlay chain with copies of the source's. The source must be
// another scene, because this scene's own list is emptied before the copy is made.
INT Scene::CopyEffectsFrom(const Scene& source)
{
    m_Effects.RemoveAll();
    ReplaceOverlay(nullptr);
    m_Effects.CopyFrom(source.m_Effects);
    // An overlay without a motion effect is not copied. ReplaceOverlay also turns the copied
    // motion effect from the source's overlay to the new one.
    if (m_Effects.FindMotionEffect() != nullptr) {
        Scene* overlay = source.m_pOverlayScene != nullptr ? new Scene(*source.m_pOverlayScene) : nullptr;
        ReplaceOverlay(overlay);
    }
    return 1;
}

// Sound starts are shifted even when the scene has no effects, which is why the early return
// stands after them.
void Scene::ShiftEffectTimes(double seconds, INT flag)
{
    m_Audio.OffsetStarts(seconds, flag);
    if (m_Effects.IsEmpty())
        return;
    for (INT kind : {Effect::kColor, Effect::kSpectrum, Effect::kText, Effect::kMotion}) {
        if (Effect* effect = m_Effects.FindEffect(kind))
            ShiftEffect(effect, seconds);
    }
    RefreshLayer();
}

void Scene::ShiftEffect(Effect* effect, double seconds) const
{
    if (effect == nullptr)
        return;
    const double duration = GetDuration().GetSeconds();
    // The four key times are kept within the scene. With a duration of 6 s and a shift of -3 s,
    // keys at 2, 4 and 8 s go to 0, 1 and 5 s; with a shift of +3 s a key at 4 s stops at 6 s.
    // Keys pushed against an end can therefore fall together, and shifting back does not separate
    // them.
    for (int key = 0; key < 4; ++key) {
        const double moved = std::min(std::max(0.0, effect->GetKeyTime(key).GetSeconds() + seconds), duration);
        effect->SetKeyTime(SecondsTime(moved), key);
    }
}

// The overlay chain.

void Scene::ReplaceOverlay(Scene* replacement)
{
    // Takes ownership of the replacement and deletes the old overlay with its whole chain. Null
    // removes the overlay, and passing the present one again only renews the motion effect's
    // reference.
    Scene* old = m_pOverlayScene;
    m_pOverlayScene = replacement;
    // The motion effect refers to the overlay; it must never be left
    // pointing at the one deleted below.
    m_Effects.SetOverlayScene(replacement);
    if (old == nullptr || old == replacement)
        return;
    // One reference to the layer is given up before the overlay is deleted. The overlay's
    // destructor then runs ReleaseRenderLayer, which deletes a layer nobody refers to and merely
    // invalidates one still in use.
    if (old->m_pRenderLayer != nullptr)
        old->m_pRenderLayer->Release();
    delete old;
}

INT Scene::SetOverlayScene(Scene* overlay)
{
    ReplaceOverlay(overlay);
    return 1;
}

INT Scene::SetOverlayMedia(LPCSTR path)
{
    // A null path removes the overlay and counts as success. Success otherwise means that the
    // overlay scene was created, not that the file gave a usable material. If memory runs out the
    // old overlay is gone as well.
    if (path == nullptr) {
        ReplaceOverlay(nullptr);
        return 1;
    }
    auto* overlay = new (std::nothrow) Scene(path);
    ReplaceOverlay(overlay);
    return overlay != nullptr ? 1 : 0;
}

INT Scene::GetOverlayDepth() const
{
    if (m_Effects.FindMotionEffect() == nullptr)
        return 0;
    // Counts motion effects down the chain. A scene with a motion effect whose overlay has one
    // too, over a third scene without one, gives 1 + 1 + 0 = 2.
    return 1 + (m_pOverlayScene != nullptr ? m_pOverlayScene->GetOverlayDepth() : 0);
}

void Scene::GetOverlayChain(Scene** out)
{
    // Writes the overlays from the top down and ends them with null. The array needs
    // GetOverlayDepth() + 1 places: a depth of 2 writes two overlays and the null. Where a motion
    // effect has no overlay, the null just written for it is already the end, hence the test after
    // the loop.
    Scene* current = this;
    while (current != nullptr && current->m_Effects.FindMotionEffect() != nullptr) {
        *out++ = current->m_pOverlayScene;
        current = current->m_pOverlayScene;
    }
    if (current != nullptr)
        *out = nullptr;
}

Scene* Scene::GetOverlayAt(INT n)
{
    // 0 gives this scene, 1 its overlay and so on; null when the chain is shorter.
    Scene* current = this;
    for (INT i = 0; i < n && current != nullptr; ++i)
        current = current->m_Effects.FindMotionEffect() != nullptr ? current->m_pOverlayScene : nullptr;
    return current;
}

// The render layer.

CSceneRenderLayer* Scene::GetRenderLayer(RDXControl* control, INT flag)
{
    // A scene has at most one layer. Later callers share it with one more reference, and their
    // `control` and `flag` have no effect since the layer was made with those of the first call.
    if (m_pRenderLayer != nullptr) {
        m_pRenderLayer->AddRef();
        return m_pRenderLayer;
    }
    auto* layer = new CSceneRenderLayer(this, control, flag);
    if (!layer->IsValid()) {
        delete layer;
        return nullptr;
    }
    m_pRenderLayer = layer;
    return layer;
}

void Scene::ReleaseRenderLayer()
{
    if (m_pRenderLayer == nullptr)
        return;
    // The viewer is released while the scene still has its layer, and the layer pointer is cleared
    // before the layer is invalidated or deleted, so the scene does not refer to it any more by
    // then.
    if (m_pMaterial != nullptr)
        m_pMaterial->ReleaseViewer();
    CSceneRenderLayer* layer = m_pRenderLayer;
    m_pRenderLayer = nullptr;
    // Others who hold a reference still use the pointer, so the layer has to outlive the scene and
    // is only told that it is no longer valid.
    if (layer->IsReferenced())
        layer->Invalidate();
    else
        delete layer;
}

// Audio.

BOOL Scene::RelinkAudioPath(const CString& oldPath, const CString& newPath)
{
    return m_Audio.GetTrackCount() > 0 && m_Audio.RelinkMediaPath(oldPath, newPath) != 0 ? TRUE : FALSE;
}

INT Scene::CollectAudioPaths(CStringList* list) const
{
    return m_Audio.CollectPaths(list);
}

INT Scene::GetMaxAudioByteRate(DWORD* value) const
{
    // Without audio tracks the answer is 0 and `value` is not written.
    return m_Audio.GetTrackCount() > 0 ? m_Audio.GetMaxByteRate(value) : 0;
}

INT Scene::HasCustomAudio() const
{
    return m_Audio.HasCustomAudio();
}

INT Scene::AudioFilesExist() const
{
    return m_Audio.AllFilesExist();
}

void Scene::DeleteConvertedAudio()
{
    m_Audio.DeleteConvertedFiles();
}

// Pass-through tests.

BOOL Scene::IsMpeg2Video() const
{
    GUID subtype{};
    if (GetMediaKind() != kMediaVideo)
        return FALSE;
    // The result is not looked at: if the subtype cannot be had, the cleared GUID matches neither
    // MPEG-2 type.
    GetVideoFormatInfo(&subtype);
    return IsEqualGUID(subtype, MEDIASUBTYPE_MPEG2_VIDEO) || IsEqualGUID(subtype, MEDIASUBTYPE_MPEG2_PROGRAM);
}

BOOL Scene::IsPassThroughCandidate() const
{
    // Effects change the pictures, so a scene with effects cannot have its media copied through
    // unchanged.
    if (GetMediaKind() != kMediaVideo || !m_Effects.IsEmpty())
        return FALSE;
    // Judges by the file extension alone; GetPassThroughKind looks at the video code as well.
    const CString extension = ExtensionOf(GetMediaPath());
    return SameText(extension, ".ASF") || SameText(extension, ".WMV") || SameText(extension, ".RM");
}

// A .wmv file coded WMV1 gives kPassWindowsMedia and TRUE; the same extension with a code outside
// the table gives kPassOther and FALSE. An .rm file is accepted by its extension. Anything but a
// video without effects gives kPassNone and FALSE. `code` may be null when only the answer
// matters.
BOOL Scene::GetPassThroughKind(INT* code) const
{
    INT ignored = 0;
    if (code == nullptr)
        code = &ignored;
    *code = kPassNone;
    if (GetMediaKind() != kMediaVideo || !m_Effects.IsEmpty())
        return FALSE;
    *code = kPassVideo;
    GUID subtype{};
    const INT known = GetVideoFormatInfo(&subtype);
    const CString extension = ExtensionOf(GetMediaPath());
    // The first field of the subtype holds the four-character code. An unknown subtype must not
    // match, so the result of the query is tested first.
    const bool match = known != 0
        && std::find(std::begin(kWindowsMediaCodecs), std::end(kWindowsMediaCodecs), subtype.Data1)
            != std::end(kWindowsMediaCodecs);
    const bool windowsMedia = SameText(extension, ".ASF") || SameText(extension, ".WMV");
    if (windowsMedia && match) {
        *code = kPassWindowsMedia;
        return TRUE;
    }
    if (SameText(extension, ".RM")) {
        *code = kPassRealMedia;
        return TRUE;
    }
    *code = kPassOther;
    return FALSE;
}

// Files.

void Scene::Save(LPCSTR documentFolder, CProfile* profile, LPCSTR section)
{
    if (profile == nullptr)
        return;
    const CProfileKeys keys({kKeyMediaKind, kKeyThumbnailTime, kKeyThumbnailEffects, kKindVideo, kKindStill, kKindColor});
    LPCSTR kind = nullptr;
    switch (GetMediaKind()) {
    case kMediaVideo:
        kind = keys.Name(kKindVideo);
        break;
    case kMediaStill:
        kind = keys.Name(kKindStill);
        break;
    case kMediaColor:
        kind = keys.Name(kKindColor);
        break;
    default:
        break;
    }
    // A scene without a material still writes the entry, with an empty kind that matches none of
    // the names Load compares.
    keys.SetValue(profile, section, kKeyMediaKind, kind != nullptr ? kind : "");
    keys.SetMediaTime(profile, section, kKeyThumbnailTime, m_tThumbnail);
    keys.SetUnsigned(profile, section, kKeyThumbnailEffects, m_nThumbnailEffects);
    const CString folder = documentFolder != nullptr ? documentFolder : "";
    if (m_pMaterial != nullptr)
        m_pMaterial->Save(folder, profile, section);
    // The overlay has no saving step of its own here. It travels with the effect list, and Load
    // takes it back from that list, so the reference must be current before the effects are
    // written.
    m_Effects.SetOverlayScene(m_pOverlayScene);
    m_Effects.Save(folder, profile, section, 0);
    m_Audio.Save(folder, profile, section);
}

INT Scene::Load(LPCSTR documentFolder, CProfile* profile, LPCSTR section)
{
    const CProfileKeys keys({kKeyMediaKind, kKeyThumbnailTime, kKeyThumbnailEffects, kKindVideo, kKindOldGenerated,
                             kKindStill, kKindColor});
    // A section without a media kind is no scene: the answer is 0 and this scene keeps what it
    // had. Past this point the old content is given up and the answer is 1, even if the kind is
    // not recognised and no material results.
    if (profile == nullptr || !keys.Has(profile, section, kKeyMediaKind))
        return 0;
    const CString folder = documentFolder != nullptr ? documentFolder : "";
    // The reader and the thumbnail come from the old material and have to go with it.
    CloseReader();
    FreeThumbnail();
    delete m_pMaterial;
    m_pMaterial = nullptr;
    LPCSTR kind = keys.GetValue(profile, section, kKeyMediaKind);
    INT oldGenerated = 0;
    if (SameText(kind, keys.Name(kKindVideo))) {
        m_pMaterial = new VideoMaterial(folder, profile, section);
        // A file that gave no length (missing, or unreadable, and kept so
        // by the user) is not shorter than its scene: the scene keeps the
        // points it was saved with, to play again once the file is back.
        const CMediaTime length = GetMediaLength();
        if (length.GetTotalUnits() > 0) {
            // If the file is now 10 s long, a scene saved with points 11 s and 12 s first gets its
            // out point moved to 10 s, and then its in point moved to the first frame.
            if (GetOutPoint() > length) {
                SetOutPoint(length);
                m_bMediaMissing = 1;
            }
            if (GetInPoint() > length) {
                SetInFrame(0);
                m_bMediaMissing = 1;
            }
        }
        // The missing-media flag serves here as a note that the scene was shortened. It is cleared
        // after the message, as the file itself is present.
        if (m_bMediaMissing) {
            // Language resources apply until the end of this block, just for loading and showing
            // the message.
            CResourceSwitch language(kResourceLanguage);
            CString text;
            if (text.LoadString(kMediaShortenedMessage))
                CShellServices::Get().MessageBox(text, "", 0);
            m_bMediaMissing = 0;
        }
    } else if (SameText(kind, keys.Name(kKindStill))) {
        m_pMaterial = new StillMaterial(folder, profile, section);
    } else if (SameText(kind, keys.Name(kKindOldGenerated))) {
        m_pMaterial = new ColorMaterial(folder, profile, section, 1);
        // The older kind is remembered because the effect list is told about it too when it loads.
        oldGenerated = 1;
    } else if (SameText(kind, keys.Name(kKindColor))) {
        m_pMaterial = new ColorMaterial(folder, profile, section, 0);
    }
    m_tThumbnail = keys.GetMediaTime(profile, section, kKeyThumbnailTime);
    m_nThumbnailEffects = keys.GetUnsigned(profile, section, kKeyThumbnailEffects);

    m_Effects.RemoveAll();
    ReplaceOverlay(nullptr);
    m_Effects.Load(folder, profile, section, oldGenerated);
    if (!m_Effects.IsEmpty()) {
        // Loading the effects may create an overlay scene, which the list owns until it is taken
        // here. ReplaceOverlay makes it this scene's and points the motion effect at it; if there
        // is none, null is set.
        std::unique_ptr<Scene> overlay = m_Effects.TakeOverlayScene();
        ReplaceOverlay(overlay.release());
    }
    m_Audio.Load(folder, profile, section);
    return 1;
}

INT Scene::LoadSceneFile(LPCSTR path)
{
    if (path == nullptr)
        return 0;
    CString names[7];
    {
        // File names, keys and sections are read from the untranslated resources, so a scene file
        // reads the same whatever the program's language. The switch ends with this block, before
        // Load runs and may show a translated message.
        CResourceSwitch untranslated(kResourceUntranslated);
        const UINT ids[7] = {kSceneFileName, kHeaderSection,    kFileTypeKey, kSceneFileType,
                             kVersionKey,    kSceneFileVersion, kSceneSection};
        for (int i = 0; i < 7; ++i) {
            // The names are needed to understand the file, so if one is missing the file is not
            // even opened.
            if (!names[i].LoadString(ids[i]) || names[i].IsEmpty())
                return 0;
        }
    }
    CProfile profile;
    if (profile.Load(path) != CProfile::kOk)
        return 0;
    LPCSTR type = profile.GetValue(names[1], names[2]);
    LPCSTR version = profile.GetValue(names[1], names[4]);
    // Type and version must match exactly, including upper and lower case. On a mismatch the scene
    // is still untouched, because Load has not been called.
    if (type == nullptr || version == nullptr || std::strcmp(type, names[3]) != 0
        || std::strcmp(version, names[5]) != 0)
        return 0;
    // The folder of the scene file takes the place of the document folder, so media paths in it
    // are resolved from where the scene file lies.
    CString folder = path;
    StripToDirectory(folder);
    return Load(folder, &profile, names[6]);
}

void Scene::ReloadMedia()
{
    // The path is copied since the material that holds it is deleted further down.
    CString path = GetMediaPath() != nullptr ? GetMediaPath() : "";
    Material* material = nullptr;
    // A negative result means the path was a scene file that has already been loaded into this
    // scene, so there is no new material to put in place.
    if (MaterialFromPath(path, false, &material) < 0)
        return;
    // The reader is closed before the material it was made from is deleted. If the file gave no
    // material, the scene is left without one.
    CloseReader();
    delete m_pMaterial;
    m_pMaterial = nullptr;
    AttachMaterial(material);
    FreeThumbnail();
}

// Thumbnails.

MediaFrame* Scene::GetThumbnail()
{
    return GetThumbnailSized(kThumbnailWidth, kThumbnailHeight);
}

MediaFrame* Scene::GetThumbnailSized(INT width, INT height)
{
    // The picture is built once and stays the scene's; callers must not delete it. The size counts
    // only when it is built, so another size needs DropThumbnail first. After a failed attempt the
    // pointer is still null and the next call tries again.
    if (m_pThumbnail != nullptr || m_pMaterial == nullptr)
        return m_pThumbnail;
    // A reader of its own is used, which leaves the playing reader and its position undisturbed.
    std::unique_ptr<CMediaSource> reader(m_pMaterial->CreateReader());
    BuildThumbnail(reader.get(), width, height);
    return m_pThumbnail;
}

void Scene::BuildThumbnail(CMediaSource* reader, INT width, INT height)
{
    FreeThumbnail();
    if (reader == nullptr || !reader->IsOpen()) {
        m_bMediaMissing = 1;
        return;
    }
    reader->SetOutputSize(CGfxSize(GetMediaWidth(), GetMediaHeight()));
    reader->SetFrameTime(Microseconds(1000000.0 / GetFrameRate()));
    const CMediaTime in = GetInPoint();
    const CMediaTime out = GetOutPoint();
    // Trimming may have cut away the moment the picture was taken from. With a picture at 3 s and
    // an in point now at 5 s, the picture moves to 5 s and shows all four kinds of effect the
    // scene has.
    if (m_tThumbnail < in || m_tThumbnail > out) {
        m_tThumbnail = in;
        RecomputeEffectFlags();
    }
    reader->SetInOut(in, out);
    // As in SeekReader, the out point itself is no longer shown, so a picture taken exactly there
    // is read one unit earlier.
    reader->Seek(m_tThumbnail == out ? m_tThumbnail.MinusUnits(1) : m_tThumbnail);
    // A single picture for the storyboard, made as the preview makes them.
    reader->m_bIgnoreHalfWidth = 1;
    if (!m_Effects.IsEmpty()) {
        EffectList shown;
        // Adds a copy of an effect if its flag says it belongs in the picture. Copies keep the
        // scene's own list and its cursor out of this.
        auto add = [&](Effect* effect, DWORD flag) {
            if (effect != nullptr && (m_nThumbnailEffects & flag) != 0)
                shown.AddEffect(effect->Clone());
        };
        add(m_Effects.FindSpectrumEffect(), kThumbSpectrum);
        add(m_Effects.FindMotionEffect(), kThumbMotion);
        // Comes after the motion effect has been added, so that its copy refers to this scene's
        // overlay.
        shown.SetOverlayScene(m_pOverlayScene);
        add(m_Effects.FindColorEffect(), kThumbColor);
        add(m_Effects.FindTextEffect(), kThumbText);
        reader->SetEffects(&shown);
    }
    INT end = 0;
    std::unique_ptr<MediaFrame> frame(reader->GetFrame(&end, 1, 0, nullptr));
    // The scene simply has no thumbnail then; the old one was freed at the start.
    if (frame == nullptr || end)
        return;
    if (CIplImage* image = frame->m_pImage; image != nullptr && image->GetImage() != nullptr) {
        // A photo, or a video whose pictures stand taller than wide (not the
        // two fields of a half-width capture), keeps its shape.
        const IplImage* own = image->GetImage();
        // A 480 x 640 video gets bars, a 640 x 480 one does not. ShapedAsShown deletes the image
        // it replaces, so the frame must take the returned pointer.
        if (GetMediaKind() == kMediaStill || (!frame->m_bFieldBased && own->height > own->width))
            frame->m_pImage = ShapedAsShown(image, width);
        frame->m_pImage->Resize(width, height);
    }
    SetThumbnail(frame.release());
}

void Scene::DropThumbnail()
{
    // Without a material the picture could not be built again, so it is kept.
    if (m_pMaterial != nullptr)
        FreeThumbnail();
}

void Scene::SetThumbnailTime(double seconds)
{
    // The time is a point in the media, as BuildThumbnail compares it with the in and out points.
    // The effects present at this moment are noted with it; one added later does not show in the
    // picture until the flags are computed again.
    m_tThumbnail = SecondsTime(seconds);
    RecomputeEffectFlags();
    if (m_pMaterial != nullptr) {
        FreeThumbnail();
        m_dPlayPosition = seconds;
    }
}

void Scene::RecomputeEffectFlags()
{
    // Sets one bit for each kind of effect the scene has now. BuildThumbnail tests these bits, and
    // Save stores them with the scene.
    m_nThumbnailEffects = 0;
    if (m_Effects.FindSpectrumEffect() != nullptr)
        m_nThumbnailEffects |= kThumbSpectrum;
    if (m_Effects.FindTextEffect() != nullptr)
        m_nThumbnailEffects |= kThumbText;
    if (m_Effects.FindMotionEffect() != nullptr)
        m_nThumbnailEffects |= kThumbMotion;
    if (m_Effects.FindColorEffect() != nullptr)
        m_nThumbnailEffects |= kThumbColor;
}
