#pragma once
// The item properties sheet's pages for an audio clip (information and
// times), a transition, and a file given by its path: the storyboard file
// page and, when the file reads as a storyboard document, its contents
// page, which lists the file's scenes and transitions with a picture of
// the selected one and opens a nested sheet for it. Every page is
// read-only and keeps a pointer to what it shows (never owned), except
// the file page, which keeps its own copy of the path. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Shell/StoryboardListing.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class AudioClip;
class Storyboard;
class Transition;

// Whether a transition effect of `family` and `style` has a softness to
// show: not for families 1 and 10 nor for styles 3 to 5.
bool TransitionHasSoftness(int family, int style);

class CAudioClipInfoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 21551;
    explicit CAudioClipInfoPage(AudioClip* clip) : KLPropertyPage(IDD, 0), m_pClip(clip) {}
    BOOL OnInitDialog() override;

private:
    AudioClip* m_pClip;
};

class CAudioClipTimesPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 21554;
    explicit CAudioClipTimesPage(AudioClip* clip) : KLPropertyPage(IDD, 0), m_pClip(clip) {}
    BOOL OnInitDialog() override;

private:
    AudioClip* m_pClip;
};

class CTransitionInfoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 610;
    static constexpr UINT IDC_SOFTNESS = 1388;
    explicit CTransitionInfoPage(Transition* transition) : KLPropertyPage(IDD, 0), m_pTransition(transition) {}
    BOOL OnInitDialog() override;

private:
    Transition* m_pTransition;
};

class CStoryboardFilePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 21553;
    explicit CStoryboardFilePage(LPCSTR path) : KLPropertyPage(IDD, 0), m_strPath(path) {}
    BOOL OnInitDialog() override;

private:
    CString m_strPath;
};

class CStoryboardContentsPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 607;
    explicit CStoryboardContentsPage(Storyboard* storyboard)
        : KLPropertyPage(IDD, 0), m_pStoryboard(storyboard), m_listing(kContentsPageStyle)
    {
    }
    BOOL OnInitDialog() override;

    // Rebuilds the list with line `selection` chosen.
    void FillList(int selection) { m_listing.Fill(m_pStoryboard, selection); }
    CStoryboardListing& GetListing() { return m_listing; }

protected:
    afx_msg void OnSelChange();
    afx_msg void OnProperties();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    Storyboard* m_pStoryboard;
    CStoryboardListing m_listing;
};
