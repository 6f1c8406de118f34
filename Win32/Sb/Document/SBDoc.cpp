/*
 * Joins the storyboard and the production settings into one document and carries out the edits
 * that the windows ask for. Even slots hold scenes and odd slots the transitions between them, so
 * methods check or round a slot's parity before they store anything. A new item belongs to the
 * storyboard only once SetItem or InsertItem returns kResultOk; until then the code here must
 * delete it. Transition lengths depend on the neighbouring scenes and are cut again when those
 * change. Messages, dialogs and the strip window are reached through the current CSBDocHost, which
 * can be replaced.
 */
#include "Win32/Sb/Document/SBDoc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Win/User/Clipboard.h"
#include "Platform/Win/User/MessageBox.h"
#include "Win32/Imaging/SharedPalette.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr UINT kMissingFilterMessage = 2026;
constexpr UINT kNoSuchFileMessage = 2018;
constexpr UINT kUnusableMediaMessage = 3375;
constexpr UINT kSceneRefusedMessage = 2029;
constexpr UINT kImportTitle = 62;
// The parts of the file dialog's filter, joined in this order by GetMediaFileFilter.
constexpr UINT kFilterParts[] = {65, 66, 67};
// Caps the end of a range that ResolveRange takes from the whole storyboard.
constexpr double kLastSlotLimit = 0x7FFF;

StandaloneDocHost g_standardHost;
// Starts at the standard host and is put back to it by Set(nullptr), so Get can dereference it
// without a test.
CSBDocHost* g_host = &g_standardHost;
CDocProduction* g_production = nullptr;

// The text of string `id` with "%s" replaced by `argument`.
CString FormatLanguageString(UINT id, LPCSTR argument)
{
    CString text;
    text.Format(CSBDoc::LoadLanguageString(id), argument);
    return text;
}

// An empty slot counts as 0 seconds, which lets the length sums below skip a null test.
double SecondsOf(const StoryboardItem* item)
{
    return item != nullptr ? item->GetDuration().GetSeconds() : 0.0;
}

// The overlap of the transition in `slot`, 0 for none or one without effect.
double OverlapAt(const Storyboard& storyboard, INT slot)
{
    const StoryboardItem* item = storyboard.GetItem(slot);
    if (item == nullptr || item->GetKind() != StoryboardItem::kKindTransition)
        return 0.0;
    return static_cast<const Transition*>(item)->GetOverlapDuration();
}

BOOL IsStillOrGenerated(const StoryboardItem* item)
{
    if (item == nullptr || item->GetKind() != StoryboardItem::kKindScene)
        return FALSE;
    const INT kind = static_cast<const Scene*>(item)->GetMediaKind();
    return kind == Scene::kMediaStill || kind == Scene::kMediaColor;
}

// False for a video or still file that no reader opens: a damaged file, or
// another kind of file under a media extension, would otherwise become a
// blank scene. Other kinds are judged where they are made.
bool MediaOpens(LPCSTR path)
{
    CMediaFile file(path);
    INT type = CMediaFile::kTypeNone;
    // A type that cannot be detected also gives true here, which leaves the decision to the later
    // checks on the Scene.
    if (file.DetectType(&type) != CMediaFile::kOk
        || (type != CMediaFile::kTypeVideo && type != CMediaFile::kTypeStill))
        return true;
    CMediaSource* made = nullptr;
    const INT result = file.CreateReader(&made);
    // Takes ownership before the result is looked at, so a reader is deleted on each way out, even
    // if CreateReader reports an error after making one.
    const std::unique_ptr<CMediaSource> reader(made);
    return result == CMediaFile::kOk && reader && reader->IsOpen();
}

} // namespace

int CSBDocHost::ShowMessage(HWND, LPCSTR text, LPCSTR caption, UINT flags)
{
    // A null caption means the application's own message box. Any other caption, even an empty
    // one, goes to the shell services; the owner window is not used in either case.
    if (caption == nullptr)
        return AfxMessageBox(text, flags);
    return CShellServices::Get().MessageBox(text, caption, flags);
}

CDocProducer* CSBDocHost::CreateProducer(Storyboard& storyboard, CProductionSettings& settings)
{
    return g_production != nullptr ? g_production->CreateProducer(storyboard, settings) : nullptr;
}

INT CSBDocHost::EstimateProduction(Storyboard& storyboard, CProductionSettings& settings, INT first, INT last,
                                   double* seconds, INT* frames, DWORD* audioBytesPerSecond, WAVEFORMATEX* audioFormat)
{
    // Without a registered production the result is 0 and the output parameters keep what the
    // caller put in them.
    if (g_production == nullptr)
        return 0;
    return g_production->EstimateProduction(storyboard, settings, first, last, seconds, frames, audioBytesPerSecond,
                                            audioFormat);
}

CDocProduction* CDocProduction::Get()
{
    return g_production;
}

CDocProduction* CDocProduction::Set(CDocProduction* production)
{
    // The former value is returned so that a caller can install its own production for a while and
    // then restore this one.
    CDocProduction* previous = g_production;
    g_production = production;
    return previous;
}

CSBDocHost& CSBDocHost::Get()
{
    return *g_host;
}

CSBDocHost* CSBDocHost::Set(CSBDocHost* host)
{
    CSBDocHost* previous = g_host;
    g_host = host != nullptr ? host : &g_standardHost;
    return previous;
}

IMPLEMENT_DYNCREATE(CSBDoc, CDocument)

CString CSBDoc::LoadLanguageString(UINT id)
{
    // The language module stays current until this object goes out of scope, so the string must be
    // loaded while it lives.
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return text;
}
IMPLEMENT_DYNAMIC(KLSingleDocTemplate, CSingleDocTemplate)

CDocument* KLSingleDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible)
{
    // An empty path means a new document, shown as the caller wishes. For a named file FALSE is
    // passed on whatever makeVisible says, so the template does not show the frame itself.
    if (path == nullptr || *path == '\0')
        return CSingleDocTemplate::OpenDocumentFile(path, makeVisible);
    return CSingleDocTemplate::OpenDocumentFile(path, FALSE);
}

CSBDoc::CSBDoc()
{
    // Both objects exist from construction to destruction, which is why the methods below use them
    // without a null test.
    m_pStoryboard = new Storyboard;
    m_pProductionSettings = new CProductionSettings;
}

CSBDoc::~CSBDoc()
{
    delete m_pPaletteHolder;
    delete m_pStoryboard;
    delete m_pProductionSettings;
    delete m_pDefaultTextStyle;
    // A pending scene is still the document's own: PlacePendingScene clears this pointer before
    // the storyboard gets the scene, so it is not deleted twice.
    delete m_pPendingScene;
}

void CSBDoc::Serialize(CArchive&)
{
    // The document's file form is the storyboard profile, never an archive.
}

BOOL CSBDoc::OnOpenDocument(LPCSTR path)
{
    return CSBDocHost::Get().OpenStoryboardFile(path);
}

StoryboardItem* CSBDoc::GetItem(INT index) const
{
    return index < 0 ? nullptr : m_pStoryboard->GetItem(index);
}

INT CSBDoc::GetLastIndex() const
{
    return m_pStoryboard->GetLastIndex();
}

INT CSBDoc::ClearStoryboard()
{
    return m_pStoryboard->Clear();
}

BOOL CSBDoc::IsStoryboardModified() const
{
    return m_pStoryboard->IsModified();
}

BOOL CSBDoc::CanUndo() const
{
    return m_pStoryboard->HasUndo();
}

INT CSBDoc::Undo()
{
    return m_pStoryboard->Undo();
}

INT CSBDoc::GetUndoSlot() const { return m_pStoryboard->GetUndoSlot(); }

void CSBDoc::SetNotifyWindow(HWND window)
{
    m_pStoryboard->SetNotifyWindow(window);
}

// On any result but kResultOk the item is still the caller's to delete.
INT CSBDoc::SetItemAt(StoryboardItem* item, INT index)
{
    if (!Storyboard::IsSceneIndex(index))
        return Storyboard::kResultParityMismatch;
    return m_pStoryboard->SetItem(item, index);
}

// An occupied slot makes room through InsertItem, while an empty one is simply filled. The item
// stays the caller's when the result is not kResultOk.
INT CSBDoc::InsertOrSetItem(StoryboardItem* item, INT index)
{
    if (!Storyboard::IsSceneIndex(index))
        return Storyboard::kResultParityMismatch;
    if (m_pStoryboard->GetItem(index) != nullptr)
        return m_pStoryboard->InsertItem(item, index);
    return m_pStoryboard->SetItem(item, index);
}

INT CSBDoc::RemoveRange(INT first, INT last)
{
    return m_pStoryboard->RemoveRange(first, last);
}

INT CSBDoc::MoveRange(INT first, INT last, INT target)
{
    // The storyboard takes the target first, unlike this method. All three are INT, so a swapped
    // order would still compile.
    return m_pStoryboard->MoveRange(target, first, last);
}

// The effect returned still belongs to its transition: callers may change it in place, as the
// clamping methods do, but must not delete it.
TransitionEffect* CSBDoc::GetTransitionEffect(INT index) const
{
    if (!Storyboard::IsTransitionIndex(index))
        return nullptr;
    StoryboardItem* item = m_pStoryboard->GetItem(index);
    if (item == nullptr || item->GetKind() != StoryboardItem::kKindTransition)
        return nullptr;
    return static_cast<Transition*>(item)->GetEffect();
}

INT CSBDoc::GetCellWidth(INT index) const
{
    return CSBDocHost::Get().GetCellWidth(index);
}

INT CSBDoc::GetStripHeight() const
{
    return CSBDocHost::Get().GetStripHeight();
}

void CSBDoc::ShowMessage(HWND owner, UINT textId, UINT captionId, UINT flags) const
{
    // The caption is passed as a loaded string, empty if its id does not load, so the host does
    // not see a null caption from here.
    CSBDocHost::Get().ShowMessage(owner, LoadLanguageString(textId), LoadLanguageString(captionId), flags);
}

// A null path saves to the document's current storyboard path. When FALSE comes back before Save
// was tried, m_nSaveError is still ERROR_SUCCESS, which tells that case from a failed write.
BOOL CSBDoc::SaveStoryboard(LPCSTR path)
{
    m_nSaveError = ERROR_SUCCESS;
    CString target = path != nullptr ? CString(path) : m_strStoryboardPath;
    // StripToDirectory changes its argument, so it works on a copy and leaves the target whole for
    // Save.
    CString folder = target;
    StripToDirectory(folder);
    std::unique_ptr<CProfile> profile(BuildStoryboardProfile(folder, -1, -1));
    if (profile == nullptr)
        return FALSE;
    // The profile goes to a new file that replaces the old one only once it
    // is complete; a failed write leaves the old file and the modified flag.
    if (target.IsEmpty())
        return FALSE;
    if (profile->Save(target) != CProfile::kOk) {
        // Read straight after Save, before another system call can overwrite the error code.
        m_nSaveError = ::GetLastError();
        return FALSE;
    }
    m_pStoryboard->SetModified(FALSE);
    return TRUE;
}

BOOL CSBDoc::PutRangeOnClipboard(INT first, INT last)
{
    // An empty folder: the clipboard carries full media paths.
    std::unique_ptr<CProfile> profile(BuildStoryboardProfile("", first, last));
    return profile != nullptr && profile->CopyToClipboard(CSBDocHost::Get().GetStripWindow());
}

BOOL CSBDoc::CopyToClipboard(INT first, INT last)
{
    // If the clipboard does not take the range, the storyboard's CopyRange is not run either.
    if (!PutRangeOnClipboard(first, last))
        return FALSE;
    m_pStoryboard->CopyRange(first, last);
    return TRUE;
}

BOOL CSBDoc::CutToClipboard(INT first, INT last)
{
    // The items leave the storyboard only once they are on the clipboard.
    if (!PutRangeOnClipboard(first, last))
        return FALSE;
    m_pStoryboard->CutRange(first, last);
    return TRUE;
}

void CSBDoc::Paste(INT slot)
{
    CSBDocHost& host = CSBDocHost::Get();
    const HWND strip = host.GetStripWindow();
    // Leaving here comes before BeginWaitCursor, so the begin and end calls stay paired.
    if (!::OpenClipboard(strip))
        return;
    host.BeginWaitCursor();
    // An odd slot is moved up to the next scene slot: 3 becomes 4, while 4 stays.
    const INT target = (slot & 1) != 0 ? slot + 1 : slot;
    if (::IsClipboardFormatAvailable(CF_HDROP)) {
        // The handle belongs to the clipboard: it must not be freed here and is used only before
        // CloseClipboard.
        if (HANDLE files = ::GetClipboardData(CF_HDROP))
            host.DropFilesOnCell(target, files);
    } else {
        InsertStoryboardFile(nullptr, target);
    }
    ::CloseClipboard();
    host.EndWaitCursor();
}

void CSBDoc::GetMediaFileFilter(CString& filter) const
{
    filter.Empty();
    CResourceSwitch language(kResourceLanguage);
    for (UINT id : kFilterParts) {
        CString part;
        // One missing part empties the whole filter, because its pieces only make sense together.
        // ImportMediaFile takes the empty filter as the sign of failure.
        if (!part.LoadString(id)) {
            filter.Empty();
            return;
        }
        filter += part;
    }
}

void CSBDoc::SetPendingScene(Scene* scene)
{
    // Setting the scene that is already pending must not delete it, or the member would point at
    // freed memory.
    if (scene != m_pPendingScene)
        delete m_pPendingScene;
    m_pPendingScene = scene;
}

INT CSBDoc::ImportMediaFile()
{
    CSBDocHost& host = CSBDocHost::Get();
    // A scene left from an earlier import is dropped before the dialog opens, so it is gone even
    // if the user cancels.
    SetPendingScene(nullptr);
    CString filter;
    GetMediaFileFilter(filter);
    if (filter.IsEmpty()) {
        ShowMessage(host.GetStripWindow(), kMissingFilterMessage);
        return 0;
    }
    CString path;
    if (!host.ChooseFileToOpen("scn", filter, LoadLanguageString(kImportTitle), path))
        return 0;
    host.BeginWaitCursor();
    if (!FileExistsStr(path)) {
        host.ShowMessage(host.GetStripWindow(), FormatLanguageString(kNoSuchFileMessage, path), nullptr,
                         MB_ICONEXCLAMATION);
        host.EndWaitCursor();
        return 0;
    }
    // A path without a dot is neither loaded nor reported. The extension keeps its dot for the
    // comparison below, which ignores case.
    const int dot = path.ReverseFind('.');
    if (dot > 0) {
        CString extension = path.Mid(dot);
        // With no current slot the target lies after the last item, then moves up to an even slot:
        // last index 4 gives 5, then 6. A current slot 3 gives 4.
        INT target = host.GetStripCurrentSlot();
        if (target < 0)
            target = GetLastIndex() + 1;
        if ((target & 1) != 0)
            ++target;
        if (extension.CompareNoCase(".SBD") == 0) {
            InsertStoryboardFileOrTell(path, target);
        } else {
            // The reader test runs before the Scene is made. A file that fails it, a failed
            // allocation and an invalid scene all end in the same message, and deleting a null
            // scene does nothing.
            auto* scene = MediaOpens(path) ? new (std::nothrow) Scene(static_cast<LPCSTR>(path)) : nullptr;
            if (scene == nullptr || !scene->IsValid() || scene->IsPassThroughCandidate()) {
                delete scene;
                ReportUnusableMedia(path);
                host.EndWaitCursor();
                return 0;
            }
            // The document owns the scene as pending while the host's CallLibrary runs; only then
            // does PlacePendingScene hand it to the storyboard.
            SetPendingScene(scene);
            host.CallLibrary(path, 0, 0);
            PlacePendingScene(target);
        }
        host.SelectSlot(target);
    }
    host.EndWaitCursor();
    return m_pPendingScene != nullptr ? 1 : 0;
}

BOOL CSBDoc::PlacePendingScene(INT slot)
{
    // A transition slot returns here with the scene still pending, so the caller can try another
    // slot.
    if (m_pPendingScene == nullptr || !Storyboard::IsSceneIndex(slot))
        return FALSE;
    Scene* scene = m_pPendingScene;
    // Cleared before the insertion, so that the document and the storyboard do not both own the
    // scene.
    m_pPendingScene = nullptr;
    if (InsertOrSetItem(scene, slot) != Storyboard::kResultOk) {
        // The storyboard refused it (no room below the slot limit): the
        // scene goes rather than being left nowhere.
        delete scene;
        ShowMessage(CSBDocHost::Get().GetStripWindow(), kSceneRefusedMessage);
        return FALSE;
    }
    return TRUE;
}

BOOL CSBDoc::RefuseUnusableScene(const StoryboardItem* item)
{
    // The cast gives null for a null item and for one that is not a scene; neither is refused
    // here.
    const auto* scene = dynamic_cast<const Scene*>(item);
    if (scene == nullptr || !scene->IsPassThroughCandidate())
        return FALSE;
    ReportUnusableMedia(scene->GetMediaPath());
    return TRUE;
}

void CSBDoc::ReportUnusableMedia(LPCSTR path)
{
    CSBDocHost& host = CSBDocHost::Get();
    host.ShowMessage(host.GetStripWindow(), FormatLanguageString(kUnusableMediaMessage, path ? path : ""), nullptr,
                     MB_ICONEXCLAMATION);
}

// Takes over the scene whatever happens: the storyboard gets it or it is deleted, so the caller
// must not use it after kSceneRefused.
INT CSBDoc::AddScene(Scene* scene, INT slot)
{
    if (RefuseUnusableScene(scene)) {
        delete scene;
        return kSceneRefused;
    }
    if (scene != nullptr && scene->IsValid() && Storyboard::IsSceneIndex(slot)) {
        // Noted before the call, since afterwards the slot is filled either way and the two
        // results could not be told apart.
        const bool occupied = m_pStoryboard->GetItem(slot) != nullptr;
        const INT result = occupied ? m_pStoryboard->InsertItem(scene, slot) : m_pStoryboard->SetItem(scene, slot);
        if (result == Storyboard::kResultOk)
            return occupied ? kSceneInserted : kSceneSet;
    }
    ShowMessage(CSBDocHost::Get().GetStripWindow(), kSceneRefusedMessage);
    delete scene;
    return kSceneRefused;
}

INT CSBDoc::AddSceneFromFile(INT slot, LPCSTR path)
{
    // An odd slot is refused here, not rounded up as in Paste.
    if ((slot & 1) != 0)
        return kSceneRefused;
    CSBDocHost& host = CSBDocHost::Get();
    host.BeginWaitCursor();
    host.UpdateStripParent();
    // Only an existing file is tried with a reader. For a missing one the Scene is made anyway,
    // and AddScene decides on it; AddScene also takes the null of a failed allocation.
    if (FileExistsStr(path) && !MediaOpens(path)) {
        ReportUnusableMedia(path);
        host.EndWaitCursor();
        return kSceneRefused;
    }
    const INT result = AddScene(new (std::nothrow) Scene(path), slot);
    host.EndWaitCursor();
    return result;
}

// The seconds of a scene that a transition on one side may use: its duration less the overlap of
// the transition on its far side. A 5 second scene with a 2 second overlap there leaves 3. A
// negative farSlot, as for the scene in slot 0, takes nothing off.
double CSBDoc::AvailableLength(INT sceneSlot, INT farSlot) const
{
    double length = SecondsOf(m_pStoryboard->GetItem(sceneSlot));
    if (farSlot >= 0 && m_pStoryboard->GetItem(farSlot) != nullptr)
        length -= OverlapAt(*m_pStoryboard, farSlot);
    return std::max(0.0, length);
}

// Fits a new effect to its slot: a side with a scene takes that scene's available length, a side
// without one takes a colour.
void CSBDoc::InitTransitionDurations(TransitionEffect* effect, INT slot)
{
    if (effect == nullptr)
        return;
    const double still = Scene::DefaultStillDuration().GetSeconds();
    if (slot > 0 && m_pStoryboard->GetItem(slot - 1) != nullptr) {
        effect->SetADuration(static_cast<float>(AvailableLength(slot - 1, slot - 2)));
        effect->SetAUseColor(0);
    } else {
        // The default still length is set only when the side changes from scene to colour. A side
        // that already used a colour keeps its duration.
        if (effect->GetAUseColor() == 0)
            effect->SetADuration(static_cast<float>(still));
        effect->SetAUseColor(1);
    }
    if (m_pStoryboard->GetItem(slot + 1) != nullptr) {
        effect->SetBDuration(static_cast<float>(AvailableLength(slot + 1, slot + 2)));
        effect->SetBUseColor(0);
    } else {
        if (effect->GetBUseColor() == 0)
            effect->SetBDuration(static_cast<float>(still));
        effect->SetBUseColor(1);
    }
    // Sides of 5 and 3 seconds cut an overlap of 4 to 3.
    const float shorter = std::min(effect->GetADuration(), effect->GetBDuration());
    if (effect->GetOverlapDuration() > shorter)
        effect->SetOverlapDuration(shorter);
    if (effect->GetOverlapDuration() == 0.0f)
        effect->SetOverlapDuration(1.0f);
}

// Only shortens. With 4 seconds free on side A and 2.5 on side B, an overlap of 3 becomes 2.5. A
// missing neighbour leaves its maximum at 0, which makes the overlap 0, so both scenes should be
// in place before the call.
void CSBDoc::ClampTransition(TransitionEffect* effect, INT slot)
{
    if (effect == nullptr)
        return;
    double maxA = 0.0;
    double maxB = 0.0;
    if (slot > 0 && m_pStoryboard->GetItem(slot - 1) != nullptr) {
        maxA = AvailableLength(slot - 1, slot - 2);
        effect->SetADuration(static_cast<float>(std::min<double>(effect->GetADuration(), maxA)));
    }
    if (m_pStoryboard->GetItem(slot + 1) != nullptr) {
        maxB = AvailableLength(slot + 1, slot + 2);
        effect->SetBDuration(static_cast<float>(std::min<double>(effect->GetBDuration(), maxB)));
    }
    effect->SetOverlapDuration(static_cast<float>(std::min({static_cast<double>(effect->GetOverlapDuration()), maxA, maxB})));
}

// Unless `reapply` is set, this takes over the effect and deletes it on each way out that makes no
// transition. With `reapply` the effect stays the caller's, and only the neighbouring scenes are
// seen to.
void CSBDoc::ApplyTransition(TransitionEffect* effect, INT slot, BOOL reapply)
{
    if (!Storyboard::IsTransitionIndex(slot)) {
        if (!reapply)
            delete effect;
        return;
    }
    // No effect, or one of renderer family 0, means no transition: the slot is cleared.
    if (effect == nullptr || effect->GetRendererFamily() == 0 || slot <= 0) {
        m_pStoryboard->ClearRange(slot, slot);
        if (!reapply)
            delete effect;
        return;
    }
    struct Side {
        INT slot;
        COLORREF colour;
        float seconds;
    };
    // For slot 3 this looks at slots 2 and 4 and puts a scene of the side's colour into an empty
    // one.
    for (const Side& side : {Side{slot - 1, effect->GetAColor(), effect->GetADuration()},
                             Side{slot + 1, effect->GetBColor(), effect->GetBDuration()}}) {
        StoryboardItem* item = m_pStoryboard->GetItem(side.slot);
        if (item != nullptr) {
            // A scene already there keeps its content and length; a colour scene only loses its
            // thumbnail.
            if (item->GetKind() == StoryboardItem::kKindScene
                && static_cast<Scene*>(item)->GetMediaKind() == Scene::kMediaColor)
                static_cast<Scene*>(item)->DropThumbnail();
            continue;
        }
        auto* colour = new (std::nothrow) Scene(side.colour);
        if (colour == nullptr)
            continue;
        CMediaTime length;
        // A side of 0 seconds would give a scene without length, so it gets 1 second.
        length.SetSeconds(side.seconds != 0.0f ? side.seconds : 1.0);
        colour->SetDuration(length);
        if (m_pStoryboard->SetItem(colour, side.slot) != Storyboard::kResultOk)
            delete colour;
    }
    if (reapply)
        return;
    // Comes after the loop has filled the empty sides, since a side without a scene would cut the
    // overlap to 0.
    ClampTransition(effect, slot);
    // From here the transition owns the effect, so if the storyboard refuses it, deleting the
    // transition is enough.
    auto* transition = new (std::nothrow) Transition(effect);
    if (transition == nullptr) {
        delete effect;
        return;
    }
    if (m_pStoryboard->SetItem(transition, slot) != Storyboard::kResultOk)
        delete transition;
}

void CSBDoc::ClampNeighbourTransitions(INT slot)
{
    if ((slot & 1) != 0)
        return;
    // For the scene in slot 4 these are transitions 3 and 5. A slot without a transition gives a
    // null effect, which ClampTransition ignores.
    if (slot > 0)
        ClampTransition(GetTransitionEffect(slot - 1), slot - 1);
    ClampTransition(GetTransitionEffect(slot + 1), slot + 1);
}

INT CSBDoc::ClampAllTransitions()
{
    bool changed = false;
    // Works from left to right, and each cut counts for the next transition. Take scenes of 5, 3
    // and 5 seconds with overlaps of 2 in slots 1 and 3: slot 1 finds 3 - 2 = 1 second free and
    // drops to 1, then slot 3 finds 3 - 1 = 2 and stays. The two overlaps now just fill the middle
    // scene.
    for (INT i = 1; i < GetLastIndex(); i += 2) {
        TransitionEffect* effect = GetTransitionEffect(i);
        if (effect == nullptr)
            continue;
        const float overlap = effect->GetOverlapDuration();
        ClampTransition(effect, i);
        changed = changed || effect->GetOverlapDuration() != overlap;
    }
    // Shorter overlaps move the scenes after them: the times follow at once.
    if (changed)
        m_pStoryboard->RecomputeTimes();
    return GetLastIndex();
}

BOOL CSBDoc::ResolveRange(BOOL useSelection, INT* first, INT* last) const
{
    const INT lastIndex = GetLastIndex();
    // An empty storyboard has no range: the result is FALSE and the outputs are not written.
    if (lastIndex < 0)
        return FALSE;
    *first = 0;
    *last = std::min<INT>(static_cast<INT>(kLastSlotLimit), lastIndex);
    INT selectedFirst = 0;
    INT selectedLast = 0;
    // Without a selection the whole range set above stands. A selection of 2 to 9 with last index
    // 6 becomes 2 to 6; one that lies beyond the end gives first > last, and the callers' loops
    // then do nothing.
    if (useSelection && CSBDocHost::Get().GetStripSelection(&selectedFirst, &selectedLast)) {
        *first = std::max(0, selectedFirst);
        *last = std::min(selectedLast, lastIndex);
    }
    return TRUE;
}

BOOL CSBDoc::RangeHasStillScenes(BOOL selection) const
{
    INT first = 0;
    INT last = 0;
    if (!ResolveRange(selection, &first, &last))
        return FALSE;
    // Starts at the first even slot of the range, 3 becoming 4, and so visits scenes only.
    for (INT i = first + (first & 1); i <= last; i += 2) {
        if (IsStillOrGenerated(m_pStoryboard->GetItem(i)))
            return TRUE;
    }
    return FALSE;
}

void CSBDoc::SetStillSceneDurations(double seconds, BOOL wholeStoryboard)
{
    INT first = 0;
    INT last = 0;
    // The flag is turned round for ResolveRange. When a selection is wanted but there is none, the
    // whole storyboard is changed.
    if (!ResolveRange(!wholeStoryboard, &first, &last))
        return;
    const double length = seconds != 0.0 ? seconds : 1.0;
    for (INT i = first + (first & 1); i <= last; i += 2) {
        StoryboardItem* item = m_pStoryboard->GetItem(i);
        if (!IsStillOrGenerated(item))
            continue;
        static_cast<Scene*>(item)->SetDuration(CMediaTime(0, 0, 0, length * CMediaTime::kMicroseconds));
        // Set inside the loop, so a range without still or colour scenes does not mark the
        // storyboard as modified here.
        m_pStoryboard->SetModified(TRUE);
    }
    // The start times follow the new lengths first. Stills made shorter may no longer hold the
    // overlaps beside them, so the transitions are cut next, and that call recomputes the times
    // once more if an overlap changed.
    m_pStoryboard->RecomputeTimes();
    ClampAllTransitions();
}
