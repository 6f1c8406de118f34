/*
 * Builds a property sheet for a scene, an audio clip, a transition or a media path, and reads
 * storyboard files for it. The constructor calls AddPages, which first turns a path into an item
 * where it can and then adds the pages that suit the item. A path that yields no item is treated
 * as a storyboard file, read into m_pStoryboard through the free ReadStoryboardFile. DoModal
 * relies on the pages being there already, and the destructor frees the pages before the items
 * they were built with.
 */
#include "Win32/Sb/Shell/ItemPropertiesSheet.h"

#include <cstring>
#include <new>

#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/EffectNames.h"
#include "Win32/Sb/Document/ProfileKeys.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/StoryboardItemReader.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Shell/ClipPages.h"
#include "Win32/Sb/Shell/ItemPageText.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/ScenePages.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Names of the storyboard file (untranslated strings).
constexpr UINT kHeaderSection = 1104;
constexpr UINT kIndexSection = 1105;
constexpr UINT kTypeEntry = 1106;
constexpr UINT kVersionEntry = 1107;
constexpr UINT kTypeValue = 1108;
constexpr UINT kCurrentVersion = 1109;
constexpr UINT kLastItemEntry = 1110;
constexpr UINT kReservedName = 1111;
constexpr UINT kFirstIndexEntry = 1112;
constexpr UINT kItemPrefix = 1113;
constexpr UINT kKindEntry = 1114;
constexpr UINT kSceneKind = 1115;
constexpr UINT kTransitionKind = 1116;
constexpr UINT kLibraryNameEntry = 1119;
constexpr UINT kLibraryPathEntry = 1124;
// Every name the reading needs; a module without one of them reads nothing.
constexpr UINT kNames[] = {kHeaderSection,  kIndexSection,     kTypeEntry,       kVersionEntry,  kTypeValue,
                           kCurrentVersion, kLastItemEntry,    kReservedName,    kFirstIndexEntry, kItemPrefix,
                           kKindEntry,      kSceneKind,        kTransitionKind,  kLibraryNameEntry,
                           kLibraryPathEntry};
// The older layout, whose items stand one slot further.
constexpr char kOlderVersion[] = "1.0";

// The too-many-items message: format (a text and a number) and its text.
constexpr UINT kTooManyMessage = 2019;
constexpr UINT kTooManyWhat = 2020;

// The missing-media answer the reading uses: remembered, "keep the path".
constexpr int kKeepMissingPath = 2;

// Scenes of a storyboard file are read without the missing-media question
// for as long as the object lives; the application's own answer (which
// every later clip load and production relies on) is put back afterwards.
class QuietMissingMedia {
public:
    // The cast gives null when the running application is not a CKestrelonApp; the constructor and
    // the destructor then both do nothing.
    QuietMissingMedia() : m_app(dynamic_cast<CKestrelonApp*>(AfxGetApp()))
    {
        if (m_app == nullptr)
            return;
        // Both values are saved before either is overwritten, since the destructor puts back
        // exactly these two.
        m_asked = m_app->m_bMissingMediaAsked;
        m_answer = m_app->m_nMissingMediaAnswer;
        m_app->m_bMissingMediaAsked = TRUE;
        m_app->m_nMissingMediaAnswer = kKeepMissingPath;
    }
    ~QuietMissingMedia()
    {
        if (m_app == nullptr)
            return;
        m_app->m_bMissingMediaAsked = m_asked;
        m_app->m_nMissingMediaAnswer = m_answer;
    }
    // A copy would restore the saved answer a second time, at the end of its own life.
    QuietMissingMedia(const QuietMissingMedia&) = delete;
    QuietMissingMedia& operator=(const QuietMissingMedia&) = delete;

private:
    CKestrelonApp* m_app;
    BOOL m_asked = FALSE;
    int m_answer = 0;
};

void ShowTooManyItems()
{
    CString text;
    // Format takes variable arguments, so the CString must be cast to a plain pointer. The
    // temporary behind it lives until the whole statement ends.
    text.Format(item_page::LoadText(kTooManyMessage), static_cast<LPCSTR>(item_page::LoadText(kTooManyWhat)),
                Storyboard::kMaxSlots / 2 - 1);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// The header's verdict: 0, or the code of what is wrong; `older` for the
// "1.0" layout.
INT CheckHeader(const CProfileKeys& names, const CProfile& profile, bool* older)
{
    LPCSTR header = names.Name(kHeaderSection);
    if (!profile.HasSection(header))
        return kStoryboardNoHeader;
    // A missing entry comes back as null and must be tested before strcmp sees it.
    LPCSTR type = profile.GetValue(header, names.Name(kTypeEntry));
    if (type == nullptr || std::strcmp(type, names.Name(kTypeValue)) != 0)
        return kStoryboardWrongType;
    LPCSTR version = profile.GetValue(header, names.Name(kVersionEntry));
    if (version == nullptr)
        return kStoryboardWrongVersion;
    *older = std::strcmp(version, kOlderVersion) == 0;
    // An older file is accepted as it is; otherwise the version must equal the current one
    // exactly.
    if (!*older && std::strcmp(version, names.Name(kCurrentVersion)) != 0)
        return kStoryboardWrongVersion;
    return 0;
}

// A 16-bit entry as the file format stores counts and indexes: the
// integer's low 16 bits.
WORD Get16(const CProfile& profile, LPCSTR section, LPCSTR entry)
{
    // Values outside 16 bits wrap: 65538 reads as 2, and -1 as 65535.
    return static_cast<WORD>(static_cast<unsigned>(profile.GetInt(section, entry)));
}

// Checks the path, the file, the names, the header and the index in that order, so the storyboard
// is not touched until all of them have passed. After that, single items that are missing or
// refused are skipped without failing the whole reading.
INT ReadStoryboardProfile(LPCSTR path, Storyboard& storyboard)
{
    if (path == nullptr || *path == '\0')
        return kStoryboardUnreadable;
    // These are the ids of kNames written out again. Keep the two lists in step, so that the null
    // test below covers whatever is loaded here.
    const CProfileKeys names({kHeaderSection, kIndexSection, kTypeEntry, kVersionEntry, kTypeValue, kCurrentVersion,
                              kLastItemEntry, kReservedName, kFirstIndexEntry, kItemPrefix, kKindEntry, kSceneKind,
                              kTransitionKind, kLibraryNameEntry, kLibraryPathEntry});
    CProfile profile;
    if (profile.Load(path) != CProfile::kOk)
        return kStoryboardUnreadable;
    // The names go straight into strcmp and Format later on, so a null one has to stop the reading
    // here.
    for (UINT id : kNames) {
        if (names.Name(id) == nullptr)
            return kStoryboardUnreadable;
    }
    bool older = false;
    if (const INT verdict = CheckHeader(names, profile, &older); verdict != 0)
        return verdict;
    LPCSTR index = names.Name(kIndexSection);
    if (!profile.HasSection(index))
        return kStoryboardNothing;
    // The last-item entry plus one, in 16 bits as the format keeps it.
    const WORD count = static_cast<WORD>(Get16(profile, index, names.Name(kLastItemEntry)) + 1);
    // The count is refused before any item is read, so the user gets the message and no partly
    // filled storyboard.
    if (count >= Storyboard::GetMaxSlots()) {
        ShowTooManyItems();
        return kStoryboardNothing;
    }
    const INT first = Get16(profile, index, names.Name(kFirstIndexEntry));
    // Added to the slot but not to the section number, which follows the file's own numbering.
    const INT shift = older ? 1 : 0;
    CString folder(path);
    StripToDirectory(folder);
    for (INT k = 0; k < count; ++k) {
        // Slots only grow from here: nothing further can be placed.
        const INT slot = first + k + shift;
        if (slot >= Storyboard::GetMaxSlots())
            break;
        CString section;
        // With first 1 and k 2 the section's number is 3. Its item goes to slot 3, or to slot 4 in
        // the older layout.
        section.Format("%s_%d", names.Name(kItemPrefix), k + first);
        // Gaps in the numbering are allowed; the slot is simply left unfilled.
        if (!profile.HasSection(section))
            continue;
        StoryboardItem* item = ReadStoryboardItem(names, profile, section, folder);
        // The item belongs to this loop until SetItem accepts it, so a refused one is deleted
        // here.
        if (item != nullptr && storyboard.SetItem(item, slot) != Storyboard::kResultOk)
            delete item;
    }
    // A last index of 0 still counts as nothing; at least slot 1 must be reached.
    return storyboard.GetLastIndex() < 1 ? kStoryboardNothing : kStoryboardRead;
}

} // namespace

INT ReadStoryboardFile(LPCSTR path, Storyboard& storyboard)
{
    // Both guards need names: an unnamed temporary would end at its own semicolon, before the
    // reading starts.
    const QuietMissingMedia quiet;
    const QuietEffectMessages quietEffects;
    return ReadStoryboardProfile(path, storyboard);
}

IMPLEMENT_DYNAMIC(CItemPropertiesSheet, KLPropertySheet)

BEGIN_MESSAGE_MAP(CItemPropertiesSheet, KLPropertySheet)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CItemPropertiesSheet::CItemPropertiesSheet(UINT nIDCaption, CWnd* pParentWnd, LPCSTR mediaPath, Scene* scene,
                                           AudioClip* clip, Transition* transition, BOOL nested)
    : KLPropertySheet(nIDCaption, pParentWnd, 0), m_strMediaPath(mediaPath != nullptr ? mediaPath : ""),
      m_pScene(scene), m_pClip(clip), m_pTransition(transition), m_bNested(nested)
{
    // The pages are chosen here, from members the initializer list has already set.
    AddPages();
}

CItemPropertiesSheet::~CItemPropertiesSheet()
{
    // The framework's sheet does not delete pages handed to AddPage, so this class does. Pages go
    // first because they were given pointers to the storyboard, scene or clip deleted below.
    delete m_pVideoPage;
    delete m_pSceneTimesPage;
    delete m_pImagePage;
    delete m_pClipInfoPage;
    delete m_pClipTimesPage;
    delete m_pColorPage;
    delete m_pFilePage;
    delete m_pContentsPage;
    delete m_pTransitionPage;
    delete m_pRealMediaPage;
    delete m_pStoryboard;
    // Only items made by MakeItemFromPath are owned. A scene or clip passed in by the caller stays
    // the caller's, and so does the transition.
    if (m_bOwnsScene)
        delete m_pScene;
    if (m_bOwnsClip)
        delete m_pClip;
}

// Returns false only when the type cannot be detected. True does not promise an item: other types
// leave the scene and the clip as they were, and AddPages then falls through to the storyboard
// file pages.
bool CItemPropertiesSheet::MakeItemFromPath()
{
    CMediaFile file(m_strMediaPath);
    INT type = 0;
    if (file.DetectType(&type) != CMediaFile::kOk)
        return false;
    switch (type) {
    case CMediaFile::kTypeVideo:
    case CMediaFile::kTypeStill:
    case CMediaFile::kTypeScene:
        m_pScene = new (std::nothrow) Scene(static_cast<LPCSTR>(m_strMediaPath));
        m_bOwnsScene = m_pScene != nullptr;
        // A scene file opened in a sheet of its own is titled with its path; a nested sheet keeps
        // the general caption.
        if (type == CMediaFile::kTypeScene && !m_bNested)
            m_strCaption = m_strMediaPath;
        break;
    case CMediaFile::kTypeAudio:
        m_pClip = new (std::nothrow) AudioClip(m_strMediaPath);
        m_bOwnsClip = m_pClip != nullptr;
        break;
    default:
        break;
    }
    return true;
}

void CItemPropertiesSheet::AddScenePages()
{
    switch (m_pScene->GetMediaKind()) {
    case Scene::kMediaVideo: {
        INT code = 0;
        // The code is compared only after both calls have succeeded.
        if (m_pScene->IsPassThroughCandidate() && m_pScene->GetPassThroughKind(&code)
            && code == Scene::kPassRealMedia) {
            m_pRealMediaPage = new CRealMediaInfoPage(m_pScene);
            AddPage(m_pRealMediaPage);
            // Leaving here means RealMedia video has its single page and no times page, unlike the
            // other kinds handled below.
            return;
        }
        m_pVideoPage = new CVideoInfoPage(m_pScene);
        AddPage(m_pVideoPage);
        break;
    }
    case Scene::kMediaStill:
        m_pImagePage = new CImageInfoPage(m_pScene);
        AddPage(m_pImagePage);
        break;
    case Scene::kMediaColor:
        m_pColorPage = new CColorSceneInfoPage(m_pScene);
        AddPage(m_pColorPage);
        break;
    default:
        // An unknown kind adds nothing, so the sheet stays empty and DoModal returns IDCANCEL.
        return;
    }
    m_pSceneTimesPage = new CSceneTimesPage(m_pScene);
    AddPage(m_pSceneTimesPage);
}

// An empty path means the caller supplied the item, and detection is skipped. The tests then run
// in a fixed order: scene, clip, transition, and last the path as a storyboard file.
void CItemPropertiesSheet::AddPages()
{
    m_strCaption = item_page::LoadText(kCaptionText);
    // A path whose type cannot be told gives no page at all.
    if (m_strMediaPath.IsEmpty() || MakeItemFromPath()) {
        if (m_pScene != nullptr) {
            AddScenePages();
        } else if (m_pClip != nullptr) {
            m_pClipInfoPage = new CAudioClipInfoPage(m_pClip);
            m_pClipTimesPage = new CAudioClipTimesPage(m_pClip);
            AddPage(m_pClipInfoPage);
            AddPage(m_pClipTimesPage);
        } else if (m_pTransition != nullptr) {
            m_pTransitionPage = new CTransitionInfoPage(m_pTransition);
            AddPage(m_pTransitionPage);
        } else if (!m_strMediaPath.IsEmpty()) {
            m_pFilePage = new CStoryboardFilePage(m_strMediaPath);
            AddPage(m_pFilePage);
            // The file page stands even when the reading fails; the contents page is added only
            // for a storyboard that was really read.
            if (ReadStoryboardFile(m_strMediaPath) == kStoryboardRead && m_pStoryboard != nullptr) {
                m_pContentsPage = new CStoryboardContentsPage(m_pStoryboard);
                AddPage(m_pContentsPage);
            }
        }
    }
    // The title is set last because MakeItemFromPath may have replaced the caption.
    SetTitle(m_strCaption);
    // The flag takes away the Apply button and has to be set before the sheet's window is created.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

INT CItemPropertiesSheet::ReadStoryboardFile(LPCSTR path)
{
    // Each call drops the storyboard of the one before, so the sheet holds at most one.
    delete m_pStoryboard;
    m_pStoryboard = new Storyboard;
    // The leading :: picks the free function; without it the lookup would stop at this member,
    // which takes a single argument.
    m_nReadResult = ::ReadStoryboardFile(path, *m_pStoryboard);
    return m_nReadResult;
}

INT_PTR CItemPropertiesSheet::DoModal()
{
    // A sheet with nothing to show is not opened at all.
    if (GetPageCount() == 0)
        return IDCANCEL;
    return KLPropertySheet::DoModal();
}

BOOL CItemPropertiesSheet::OnInitDialog()
{
    KLPropertySheet::OnInitDialog();
    if (m_bNested) {
        CRect r;
        GetWindowRect(&r);
        // Shifts a nested sheet right and down by the same step, so that the sheet beneath it
        // stays visible.
        MoveWindow(r.left + kCascade, r.top + kCascade, r.Width(), r.Height());
    }
    CWnd* cancel = GetDlgItem(IDCANCEL);
    CWnd* ok = GetDlgItem(IDOK);
    if (cancel != nullptr) {
        CRect place;
        cancel->GetWindowRect(&place);
        // GetWindowRect gives screen coordinates, while MoveWindow on a child wants the parent's
        // client ones. With the client area starting at 100, a button at 300 on the screen belongs
        // at 200.
        ScreenToClient(&place);
        cancel->ShowWindow(SW_HIDE);
        // OK takes over the hidden button's place, so no gap is left at the edge.
        if (ok != nullptr)
            ok->MoveWindow(place.left, place.top, place.Width(), place.Height());
    }
    return TRUE;
}

void CItemPropertiesSheet::OnDestroy()
{
    // The focus goes back to the parent before the base class handles the destruction; a parent
    // without a window is passed over.
    if (m_pParentWnd != nullptr && m_pParentWnd->GetSafeHwnd() != nullptr)
        m_pParentWnd->SetFocus();
    KLPropertySheet::OnDestroy();
}
