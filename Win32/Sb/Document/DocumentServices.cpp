// The document's services on the whole storyboard: producing it, the
// item-properties sheet, keeping media paths up to date, the library
// transfer, the program palette and the default text style.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "Platform/Win/User/MessageBox.h"
#include "Platform/Win/User/User.h"
#include "Win32/Imaging/SharedPalette.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Media/MediaFile.h"

namespace {

constexpr UINT kProduceCaption = 2044;
constexpr UINT kProduceFailed = 2043;
constexpr UINT kPropertiesCaption = 61469;
constexpr UINT kRenameFailedMessage = 61462;
// The end of the range when no selection limits it.
constexpr INT kWholeLastSlot = 0x7FFF;

struct ResultMessage {
    INT code;
    UINT message;
};
// Codes -97 and -96 have no row because ShowProduceResult returns before it searches the table.
constexpr ResultMessage kProduceMessages[] = {
    {257, 2031}, {258, 2032}, {259, 2033}, {260, 2034}, {261, 2035}, {262, 2036}, {263, 2037}, {-100, 2038},
    {-99, 3011}, {-98, 2040}, {-95, 2042}, {-93, 2046}, {-90, 2054}, {-89, 2053}, {-88, 2052},
};

INT MediaTypeOf(LPCSTR path)
{
    // Starts as none, so a detection that sets nothing reads as no type.
    INT type = CMediaFile::kTypeNone;
    CMediaFile(path).DetectType(&type);
    return type;
}

bool UsesPath(const Scene* scene, LPCSTR path)
{
    // The whole path must match, without regard to case; a null on either side never matches.
    LPCSTR media = scene->GetMediaPath();
    return media != nullptr && path != nullptr && CString(media).CompareNoCase(path) == 0;
}

} // namespace

template <typename Visit>
void CSBDoc::ForEachScene(INT lastIndex, Visit visit) const
{
    // A negative index means the whole storyboard.
    if (lastIndex < 0)
        lastIndex = GetLastIndex();
    // Scenes are looked for at even slots only: a last index of 5 visits 0, 2 and 4.
    for (INT i = 0; i <= lastIndex; i += 2) {
        StoryboardItem* item = m_pStoryboard->GetItem(i);
        if (item == nullptr || item->GetKind() != StoryboardItem::kKindScene)
            continue;
        auto* scene = static_cast<Scene*>(item);
        // Layers are visited from the greatest depth down to index 0, and gaps are skipped, so
        // visitors never receive null.
        for (INT n = scene->GetOverlayDepth(); n >= 0; --n) {
            if (Scene* layer = scene->GetOverlayAt(n))
                visit(layer);
        }
    }
}

INT CSBDoc::GetProductionEstimate(double* seconds, INT* frames, DWORD* audioBytesPerSecond, WAVEFORMATEX* audioFormat)
{
    INT first = 0;
    INT last = kWholeLastSlot;
    INT selectedFirst = 0;
    INT selectedLast = 0;
    if (CSBDocHost::Get().GetStripSelection(&selectedFirst, &selectedLast)) {
        first = selectedFirst;
        // The selection's end is held to the storyboard's last index. Without a selection the
        // range stays 0 to kWholeLastSlot.
        last = std::min(selectedLast, GetLastIndex());
    }
    return CSBDocHost::Get().EstimateProduction(*m_pStoryboard, *m_pProductionSettings, first, last, seconds, frames,
                                                audioBytesPerSecond, audioFormat);
}

INT CSBDoc::Produce()
{
    CSBDocHost& host = CSBDocHost::Get();
    // Transitions are clamped before the producer is created, so that it is given the storyboard
    // in its clamped state.
    ClampAllTransitions();
    host.UpdateCommandButtons(1, 1);
    std::unique_ptr<CDocProducer> producer(host.CreateProducer(*m_pStoryboard, *m_pProductionSettings));
    // Stays in force when no producer can be made, and then leads to message 2038.
    INT code = -100;
    if (producer != nullptr) {
        INT first = 0;
        INT last = kWholeLastSlot;
        const INT selectionOnly = m_pProductionSettings->m_bSelectionOnly != 0 ? 1 : 0;
        if (selectionOnly) {
            INT selectedFirst = 0;
            INT selectedLast = 0;
            // If the settings ask for the selection but the strip has none, the range remains the
            // whole one, although Prepare is still told 1.
            if (host.GetStripSelection(&selectedFirst, &selectedLast)) {
                first = selectedFirst;
                last = selectedLast;
            }
        }
        // Produce runs only after Prepare returns 0; otherwise the code from Prepare is the one
        // reported at the end.
        code = producer->Prepare(0, selectionOnly, first, last);
        if (code == 0) {
            CString output;
            code = producer->Produce(output);
            // The library is called only for a production that succeeded and named its output.
            if (code == 0 && !output.IsEmpty())
                host.CallLibrary(output, 1, 0);
        }
    }
    // Success and failure both pass through here, so the buttons changed by the (1, 1) call get
    // their closing call either way.
    host.EnablePreviewSlider(1);
    host.UpdateCommandButtons(0, 0);
    return ShowProduceResult(code, 1);
}

INT CSBDoc::ShowProduceResult(INT code, INT) const
{
    if (code == 0)
        return 1;
    // These two codes count as not produced, but no message is shown for them.
    if (code == -97 || code == -96)
        return 0;
    // A code without a row keeps this general message; 258, for example, replaces it with 2032.
    UINT message = kProduceFailed;
    for (const ResultMessage& entry : kProduceMessages) {
        if (entry.code == code)
            message = entry.message;
    }
    ShowMessage(CSBDocHost::Get().GetStripWindow(), message, kProduceCaption, MB_ICONINFORMATION | MB_SYSTEMMODAL);
    return 0;
}

BOOL CSBDoc::EditCurrentItemProperties()
{
    const INT slot = CSBDocHost::Get().GetStripCurrentSlot();
    StoryboardItem* item = GetItem(slot);
    return item != nullptr ? EditSceneOrTransitionProperties(item) : FALSE;
}

BOOL CSBDoc::EditSceneOrTransitionProperties(StoryboardItem* item)
{
    if (item == nullptr)
        return FALSE;
    const CString caption = CSBDoc::LoadLanguageString(kPropertiesCaption);
    // The kind decides which cast is valid and which of the two pointers is passed; the other one
    // is null.
    if (item->GetKind() == StoryboardItem::kKindScene)
        return CSBDocHost::Get().RunItemProperties(caption, "", static_cast<Scene*>(item), nullptr);
    if (item->GetKind() == StoryboardItem::kKindTransition)
        return CSBDocHost::Get().RunItemProperties(caption, "", nullptr, static_cast<Transition*>(item));
    return FALSE;
}

BOOL CSBDoc::EditItemProperties(Scene* scene)
{
    return CSBDocHost::Get().RunItemProperties(CSBDoc::LoadLanguageString(kPropertiesCaption), "", scene, nullptr);
}

BOOL CSBDoc::EditMediaProperties(LPCSTR path)
{
    if (path == nullptr || *path == '\0')
        return FALSE;
    // With no scene and no transition, the path alone tells the sheet what to show.
    return CSBDocHost::Get().RunItemProperties(CSBDoc::LoadLanguageString(kPropertiesCaption), path, nullptr, nullptr);
}

INT CSBDoc::SaveRangeToLibrary(INT first, INT last)
{
    CSBDocHost::Get().SaveStoryboardRange(*this, first, last);
    return 0;
}

void CSBDoc::RenameSceneMedia(INT slot)
{
    if (!Storyboard::IsSceneIndex(slot))
        return;
    StoryboardItem* item = m_pStoryboard->GetItem(slot);
    if (item == nullptr || item->GetKind() != StoryboardItem::kKindScene)
        return;
    // A copy is needed: SetPath below replaces the material's path while the old one is still
    // being compared with other scenes.
    const CString path = static_cast<Scene*>(item)->GetMediaPath();
    const int dot = path.ReverseFind('.');
    // The dot belongs to the extension: "pic.jpg" gives ".jpg" and so the filter "*.jpg|*.jpg||".
    // A path without a dot gives ".*".
    const CString extension = dot >= 0 ? path.Mid(dot) : CString(".*");
    CSBDocHost& host = CSBDocHost::Get();
    CString name;
    if (!host.ChooseFileToSave("*" + extension, path, "*" + extension + "|*" + extension + "||", name))
        return;
    // An empty or unchanged name leaves nothing to rename.
    if (name.IsEmpty() || name == path)
        return;
    host.BeginWaitCursor();
    // The preview lets go of the file first, since Windows can refuse to rename a file that is
    // still open.
    host.ReleasePreviewedMedia(path);
    // A nonzero result means the file kept its old name, so no scene is relinked and the
    // storyboard is not marked as modified.
    if (std::rename(path, name) != 0) {
        CString text;
        text.Format(CSBDoc::LoadLanguageString(kRenameFailedMessage), static_cast<LPCSTR>(path));
        host.ShowMessage(host.GetStripWindow(), text, nullptr, 0);
    } else {
        // Every user of the old name follows the file: scenes and overlays,
        // audio clips, and the library's items.
        ForEachScene(-1, [&](Scene* scene) {
            // The material may be missing even where the path matches, so it is tested before use.
            if (UsesPath(scene, path) && scene->GetMaterial() != nullptr)
                scene->GetMaterial()->SetPath(name);
            scene->RelinkAudioPath(path, name);
        });
        host.MediaRenamed(path, name);
        m_pStoryboard->SetModified(TRUE);
    }
    host.EndWaitCursor();
}

void CSBDoc::RelinkMedia(LPCSTR oldPath, LPCSTR newPath, INT, INT lastIndex)
{
    if (oldPath == nullptr || newPath == nullptr)
        return;
    // The type is found once, before the walk, and decides whether audio clips or scene materials
    // are relinked.
    const bool audio = MediaTypeOf(oldPath) == CMediaFile::kTypeAudio;
    BOOL changed = FALSE;
    ForEachScene(lastIndex, [&](Scene* scene) {
        if (audio) {
            // With |= the call is made for every scene even after one has changed; a
            // short-circuiting || would skip the rest.
            changed |= scene->RelinkAudioPath(oldPath, newPath);
        } else if (UsesPath(scene, oldPath) && scene->GetMaterial() != nullptr) {
            scene->GetMaterial()->SetPath(newPath);
            changed = TRUE;
        }
    });
    // The storyboard now names the file by its new name, which only a save
    // keeps: the file of the old name is gone.
    if (changed)
        m_pStoryboard->SetModified(TRUE);
}

void CSBDoc::RemoveAudioClipsForFile(LPCSTR path)
{
    if (path == nullptr || *path == '\0')
        return;
    BOOL removed = FALSE;
    // As in RelinkMedia, |= keeps an earlier TRUE and still visits every scene. The storyboard is
    // marked as modified only if a clip was really removed.
    ForEachScene(-1, [&](Scene* scene) { removed |= scene->GetAudio()->RemoveClipsOfFile(path); });
    if (removed)
        m_pStoryboard->SetModified(TRUE);
}

INT CSBDoc::CollectMediaPaths(CStringList* paths)
{
    if (paths != nullptr) {
        ForEachScene(-1, [&](Scene* scene) {
            // Paths are added as they are met, so a file used by two scenes is listed twice.
            if (LPCSTR media = scene->GetMediaPath(); media != nullptr && *media != '\0')
                paths->AddTail(media);
            if (scene->GetAudio()->GetTrackCount() > 0)
                scene->CollectAudioPaths(paths);
        });
    }
    // The result is the last slot index, not the number of paths, and it is returned even for a
    // null list.
    return GetLastIndex();
}

void CSBDoc::MarkMissingMedia()
{
    ForEachScene(-1, [](Scene* scene) {
        // Only stills and videos are checked for a file; scenes of other kinds keep their
        // thumbnails.
        const INT kind = scene->GetMediaKind();
        if (kind != Scene::kMediaStill && kind != Scene::kMediaVideo)
            return;
        // Starts as 0, so the file counts as missing unless the check says otherwise.
        INT exists = 0;
        CMediaFile(scene->GetMediaPath()).CheckExists(&exists);
        if (!exists)
            scene->DropThumbnail();
    });
}

INT CSBDoc::DropMediaThumbnails(LPCSTR path)
{
    // For an audio file the walk is skipped altogether; the result is 1 in either case.
    if (MediaTypeOf(path) != CMediaFile::kTypeAudio) {
        ForEachScene(-1, [&](Scene* scene) {
            if (UsesPath(scene, path))
                scene->DropThumbnail();
        });
    }
    return 1;
}

BOOL CSBDoc::RefreshScenesUsingMedia(LPCSTR path, INT, INT lastIndex)
{
    BOOL refreshed = FALSE;
    ForEachScene(lastIndex, [&](Scene* scene) {
        // Overlays are tested too, so one slot can reload several layers. The result tells whether
        // at least one was reloaded.
        if (UsesPath(scene, path)) {
            scene->ReloadMedia();
            refreshed = TRUE;
        }
    });
    return refreshed;
}

int CSBDoc::RealizePalette(HWND viewWindow)
{
    HDC dc = ::GetDC(viewWindow);
    if (dc == nullptr)
        return 0;
    // A palette device reports its palette size, other devices their number of colours. For
    // displays deeper than 8 bits NUMCOLORS is -1, so the palette work below is skipped.
    const int colours = (::GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0 ? ::GetDeviceCaps(dc, SIZEPALETTE)
                                                                          : ::GetDeviceCaps(dc, NUMCOLORS);
    if (colours > 16) {
        // The holder is built on the first call that needs it and used again afterwards.
        if (m_pPaletteHolder == nullptr) {
            m_pPaletteHolder = new (std::nothrow) CSharedPalette(new (std::nothrow) CPaletteData(256));
            // Holder and data are allocated separately and either can fail, so both are tested
            // before use.
            if (m_pPaletteHolder != nullptr && m_pPaletteHolder->m_pData != nullptr) {
                m_pPaletteHolder->BuildStandard();
                // The preview's colour cube: 7 levels of red and green, 5 of
                // blue.
                PALETTEENTRY cube[7 * 7 * 5] = {};
                int n = 0;
                for (int r = 0; r < 7; ++r) {
                    for (int g = 0; g < 7; ++g) {
                        for (int b = 0; b < 5; ++b) {
                            // Dividing by the number of levels less one makes the last level 255:
                            // red 0, 3 and 6 give 0, 127 and 255. After the loops n is 7 * 7 * 5 =
                            // 245.
                            cube[n].peRed = static_cast<BYTE>(r * 255 / 6);
                            cube[n].peGreen = static_cast<BYTE>(g * 255 / 6);
                            cube[n].peBlue = static_cast<BYTE>(b * 255 / 4);
                            ++n;
                        }
                    }
                }
                m_pPaletteHolder->SetEntries(0, n, cube);
            }
        }
        if (m_pPaletteHolder != nullptr && m_pPaletteHolder->m_pData != nullptr) {
            m_hPalette = m_pPaletteHolder->GetHandle();
            // The former palette goes back into the device context before it is released. The `::`
            // on the realizing call matters, as the plain name would find this method itself.
            m_hPreviousPalette = ::SelectPalette(dc, m_hPalette, FALSE);
            ::RealizePalette(dc);
            ::SelectPalette(dc, m_hPreviousPalette, FALSE);
        }
    }
    // Every path that obtained the device context ends here, so it is always given back.
    return ::ReleaseDC(viewWindow, dc);
}

void CSBDoc::ReleasePalette()
{
    // The holder itself stays, so a later RealizePalette asks it for a handle again without
    // rebuilding the cube.
    if (m_pPaletteHolder != nullptr && m_pPaletteHolder->m_pData != nullptr)
        m_pPaletteHolder->m_pData->DeleteHandle();
}

void CSBDoc::ApplyDefaultTextStyle(TextEffect* effect)
{
    // The default style is created on first use. If that fails, the effect keeps the font it has.
    if (m_pDefaultTextStyle == nullptr)
        m_pDefaultTextStyle = new (std::nothrow) TextEffect;
    if (effect != nullptr && m_pDefaultTextStyle != nullptr)
        effect->m_lf = m_pDefaultTextStyle->m_lf;
}

void CSBDoc::SetDefaultTextStyle(const TextEffect* effect)
{
    if (m_pDefaultTextStyle == nullptr)
        m_pDefaultTextStyle = new (std::nothrow) TextEffect;
    // Only the font is taken over; the other settings of `effect` do not become defaults. A null
    // effect changes nothing, though the default object may have been created.
    if (effect != nullptr && m_pDefaultTextStyle != nullptr)
        m_pDefaultTextStyle->m_lf = effect->m_lf;
}
