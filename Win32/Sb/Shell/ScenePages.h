#pragma once
// The item properties sheet's pages for a scene: the video, still image,
// colour scene and RealMedia pages describe the scene's media; the scene
// times page shows where the scene lies in its media and on the storyboard,
// its effects, overlay scenes and audio clips, and opens nested sheets for
// an overlay or a clip. Every page fills its controls once, in
// OnInitDialog, and keeps a pointer to the scene (the sheet's or the
// caller's, never the page's). UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Base/Guid.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class Scene;

// The codec text of a video stream's media subtype: 2068 ("MPEG-1") for
// the MPEG-1 subtypes, 2075 ("MPEG-2") for MPEG-2 video and program
// streams, 2069 for any other
// subtype that is not a FOURCC; a FOURCC (code 1 read as "mrle") gives its
// installed codec's description, or its four characters when no codec
// opens for it.
CString DescribeVideoCodec(const GUID& subtype);
// Whether the file name's extension is ".ASF" or ".WMV", in any case.
BOOL IsWindowsMediaFile(LPCSTR path);

class CVideoInfoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 606;
    static constexpr UINT IDC_FRAME_RATE = 1004;
    static constexpr UINT IDC_FRAME_COUNT = 1008;
    static constexpr UINT IDC_CODEC = 1039;
    static constexpr UINT IDC_MISSING_PICTURE = 1221;
    static constexpr UINT IDC_RESOLUTION = 1390;
    static constexpr UINT IDC_DEPTH = 1391;
    static constexpr UINT kMissingMediaBitmap = 702;

    explicit CVideoInfoPage(Scene* scene) : KLPropertyPage(IDD, 0), m_pScene(scene) {}
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void ShowCodecName();
    Scene* m_pScene;
};

class CSceneTimesPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 605;
    static constexpr UINT IDC_AUDIO_OFF = 1277;
    static constexpr UINT IDC_COLOR_EFFECT = 1278;
    static constexpr UINT IDC_SPECTRUM_EFFECT = 1279;
    static constexpr UINT IDC_TEXT_EFFECT = 1336;
    static constexpr UINT IDC_AUDIO_CLIPS = 1230;
    static constexpr UINT IDC_OVERLAYS = 1231;
    static constexpr UINT IDC_CLIP_PROPERTIES = 3015;
    static constexpr UINT IDC_OVERLAY_PROPERTIES = 3016;

    explicit CSceneTimesPage(Scene* scene) : KLPropertyPage(IDD, 0), m_pScene(scene) {}
    ~CSceneTimesPage() override;
    BOOL OnInitDialog() override;

    // The overlay chain of the scene, ending with a null, and its entries.
    Scene* const* GetOverlays() const { return m_ppOverlays; }
    int GetOverlayCount() const { return m_nOverlays; }

protected:
    afx_msg void OnClipProperties();
    afx_msg void OnOverlayProperties();
    DECLARE_MESSAGE_MAP()

private:
    void ShowTimes();
    void ShowEffects();
    void BuildOverlayList();
    void FillAudioList();
    Scene* m_pScene;
    Scene** m_ppOverlays = nullptr;
    int m_nOverlays = 0;
};

class CImageInfoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 21550;
    explicit CImageInfoPage(Scene* scene) : KLPropertyPage(IDD, 0), m_pScene(scene) {}
    BOOL OnInitDialog() override;

private:
    Scene* m_pScene;
};

class CColorSceneInfoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 21552;
    static constexpr UINT IDC_COLOR = 1389;
    explicit CColorSceneInfoPage(Scene* scene) : KLPropertyPage(IDD, 0), m_pScene(scene) {}
    BOOL OnInitDialog() override;

private:
    Scene* m_pScene;
};

class CRealMediaInfoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 396;
    static constexpr UINT IDC_HAS_AUDIO = 1134;
    static constexpr UINT IDC_STREAM_FLAG = 1135;
    static constexpr UINT IDC_THIRD_FLAG = 1136;
    static constexpr UINT IDC_TEXT1 = 1137;
    static constexpr UINT IDC_TEXT2 = 1139;
    static constexpr UINT IDC_TEXT3 = 1054;
    static constexpr UINT IDC_TEXT4 = 1056;
    explicit CRealMediaInfoPage(Scene* scene) : KLPropertyPage(IDD, 0), m_pScene(scene) {}
    BOOL OnInitDialog() override;

private:
    Scene* m_pScene;
};
