#pragma once
// CItemPropertiesSheet: the program's read-only, modal properties sheet of
// one thing: a storyboard scene, an audio clip, a transition, or a file
// given by its path (a media file, a scene file or a storyboard document).
// The constructor chooses and adds the pages at once; the sheet's only
// visible button is OK and nothing is ever written back, except that the
// scene times page sets an audio clip's storyboard times before the clip's
// nested sheet opens. Pages may open nested sheets (an overlay scene, an
// audio clip, an item of a storyboard file), each cascading 16 pixels over
// the one that opened it. A sheet that got no page (a path of a type that
// is not recognised, a scene of another kind) does not open: DoModal
// answers IDCANCEL without a window.
//
// The sheet owns its pages, the private storyboard read from a storyboard
// file, and the scene or clip it made from a path; an item passed in stays
// the caller's. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertySheet.h"

class AudioClip;
class CAudioClipInfoPage;
class CAudioClipTimesPage;
class CColorSceneInfoPage;
class CImageInfoPage;
class CRealMediaInfoPage;
class CSceneTimesPage;
class CStoryboardContentsPage;
class CStoryboardFilePage;
class CTransitionInfoPage;
class CVideoInfoPage;
class Scene;
class Storyboard;
class Transition;

// Results of reading a storyboard file for its contents.
enum StoryboardReadResult : INT {
    kStoryboardUnreadable = -10, // no file, or a name string missing
    kStoryboardNoHeader = -9,
    kStoryboardWrongType = -8,
    kStoryboardWrongVersion = -7,
    kStoryboardNothing = 0, // no index, too many items, or fewer than two slots
    kStoryboardRead = 1,
};

// Reads the storyboard document at `path` into `storyboard` (empty) for
// the contents page, without opening it as the document: every item of
// its index that reads is placed at its slot (one slot further in a file
// of the older "1.0" layout); items past the storyboard's slot limit and
// sections that give no usable item are left out. A file of 4096 or more
// items is refused with a message. Scenes whose media are missing are read
// without asking; the application's missing-media answer is as it was
// before once the reading ends.
INT ReadStoryboardFile(LPCSTR path, Storyboard& storyboard);

class CItemPropertiesSheet : public KLPropertySheet {
    DECLARE_DYNAMIC(CItemPropertiesSheet)
public:
    // The caption id every caller passes; the caption shown is string
    // 20027 (or a scene file's path at top level).
    static constexpr UINT kCaption = 61469;
    static constexpr UINT kCaptionText = 20027;
    static constexpr int kCascade = 16;

    // At most one of a non-empty path, a scene, a clip or a transition;
    // `nested` when a page of another sheet or the contents list opens it.
    CItemPropertiesSheet(UINT nIDCaption, CWnd* pParentWnd, LPCSTR mediaPath, Scene* scene, AudioClip* clip,
                         Transition* transition, BOOL nested);
    ~CItemPropertiesSheet() override;

    // IDCANCEL at once for a sheet without pages.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

    // Reads the path's storyboard into the sheet's private storyboard.
    INT ReadStoryboardFile(LPCSTR path);

    const CString& GetCaption() const { return m_strCaption; }
    Storyboard* GetPrivateStoryboard() const { return m_pStoryboard; }
    INT GetReadResult() const { return m_nReadResult; }
    Scene* GetScene() const { return m_pScene; }
    AudioClip* GetClip() const { return m_pClip; }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void AddPages();
    // The scene or clip of the path's file, when it is one; false when
    // the path's type cannot be told.
    bool MakeItemFromPath();
    void AddScenePages();

    CString m_strMediaPath;
    Scene* m_pScene;
    AudioClip* m_pClip;
    Transition* m_pTransition;
    BOOL m_bOwnsClip = FALSE;
    BOOL m_bOwnsScene = FALSE;
    Storyboard* m_pStoryboard = nullptr;
    INT m_nReadResult = 0;
    BOOL m_bNested;
    CVideoInfoPage* m_pVideoPage = nullptr;
    CSceneTimesPage* m_pSceneTimesPage = nullptr;
    CImageInfoPage* m_pImagePage = nullptr;
    CAudioClipInfoPage* m_pClipInfoPage = nullptr;
    CAudioClipTimesPage* m_pClipTimesPage = nullptr;
    CColorSceneInfoPage* m_pColorPage = nullptr;
    CStoryboardFilePage* m_pFilePage = nullptr;
    CStoryboardContentsPage* m_pContentsPage = nullptr;
    CTransitionInfoPage* m_pTransitionPage = nullptr;
    CRealMediaInfoPage* m_pRealMediaPage = nullptr;
    CString m_strCaption;
};
