#pragma once
// The scenes of one clip as the scene detector dialog holds them, and the
// list view that shows them.
//
// SceneEntry is one scene: kept (shown, handed to the library) or deleted,
// named by the user or numbered, its start and end in seconds (the time of
// the panel's player position and of the detector's cuts), its name, its
// item text ("%s\r\n%s": the name and the start) and its 80 x 60
// thumbnail, made when the list is filled.
//
// CSceneThumbnailSource reads the clip's frames at 80 x 60 for the
// thumbnails and for the pictures the library takes with the scenes.
//
// CSceneList takes cuts from the scan (OnCutDetected, shown at once) and
// from manual cutting (AddCutAt, which tells the owner 0x803 so it fills
// the list again), keeps the scenes sorted by start and numbered with names
// of the same width, ends each scene where the next one starts (a scene
// holds its frames up to the one before that start), and fills the list
// view. The list's image list always holds one picture
// per item inserted: a frame that cannot be read is shown as a plain grey
// picture, so every later item keeps its own thumbnail; pictures are added
// without a mask, so black stays black.
//
// Owned by the dialog; the list view and the owner are borrowed. UI thread
// only: the busy flag keeps the scan from adding a cut while one is being
// added (a message handled during the insertion cannot start another).

#include <memory>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Utils/MediaTime.h"

class CIplImage;
class CListCtrl;
class CMediaSource;
class Scene;

struct SceneEntry {
    SceneEntry() = default;
    ~SceneEntry();
    SceneEntry(const SceneEntry&) = delete;
    SceneEntry& operator=(const SceneEntry&) = delete;
    void SetThumbnail(HBITMAP thumbnail);

    bool m_bKept = true;
    bool m_bNamed = false;
    int m_nIndex = 0;
    double m_dStart = 0.0;
    double m_dEnd = 0.0;
    CString m_strName;
    CString m_strItemText;
    HBITMAP m_hThumbnail = nullptr;
};

class CSceneThumbnailSource {
public:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;

    CSceneThumbnailSource(LPCSTR clipPath, int width, int height);
    virtual ~CSceneThumbnailSource();
    CSceneThumbnailSource(const CSceneThumbnailSource&) = delete;
    CSceneThumbnailSource& operator=(const CSceneThumbnailSource&) = delete;

    void Release();
    LONGLONG GetInPoint() const { return m_rtIn; }
    LONGLONG GetOutPoint() const { return m_rtOut; }
    LONGLONG GetFrameDuration() const { return m_rtFrame; }
    // Seconds; 0 without a scene.
    virtual double GetMediaLength() const;
    // The video frame `seconds` after the in point (the caller frees it),
    // or null when it cannot be read.
    virtual CIplImage* GrabFrame(double seconds);
    // The frame drawn into a new 80 x 60 bitmap compatible with `dc` (the
    // caller deletes it), or null.
    HBITMAP MakeThumbnailBitmap(HDC dc, double seconds);
    // The frame scaled to 80 x 60 (the caller frees it), or null.
    CIplImage* GrabThumbnailImage(double seconds);

protected:
    LONGLONG m_rtIn = 0;
    LONGLONG m_rtOut = 0;
    LONGLONG m_rtFrame = 0;

private:
    std::unique_ptr<Scene> m_pScene;
    CMediaSource* m_pReader = nullptr;
    int m_nWidth;
    int m_nHeight;
};

class CSceneList {
public:
    // The message the owner receives (SendMessage) when a manual cut added
    // a scene: wParam 0, lParam the new SceneEntry.
    static constexpr UINT kSceneAdded = 0x803;
    // The scene name format, with one "%d" (language module).
    static constexpr UINT kSceneNameFormat = 60422;
    // Cuts closer than this to a scene's start are refused.
    static constexpr double kNearestCut = 0.016;
    // The colour of the picture of a frame that cannot be read.
    static constexpr COLORREF kUnreadableGrey = RGB(128, 128, 128);

    CSceneList(LPCSTR clipPath, CWnd* owner);
    // Reads the thumbnails through `source` (tests give one of their own).
    CSceneList(std::unique_ptr<CSceneThumbnailSource> source, CWnd* owner);
    ~CSceneList();
    CSceneList(const CSceneList&) = delete;
    CSceneList& operator=(const CSceneList&) = delete;

    void AttachListCtrl(CListCtrl* list);
    int GetCount() const { return static_cast<int>(m_Scenes.size()); }
    SceneEntry* GetAt(int index) const;
    // A scene the library keeps: kept, no item text, no thumbnail, appended.
    SceneEntry* AddScene(int index, double start, double end, const CString& name, bool named);
    // A cut of the scan: a new scene from `seconds` to the media length,
    // listed at once with its thumbnail.
    void OnCutDetected(double seconds);
    // A manual cut: the scene (and the first one, when there was none),
    // sorted and numbered; the owner hears 0x803.
    void AddCutAt(double seconds);
    void SortAndRenumber();
    // Lists every kept scene (making missing thumbnails); `scroll` shows
    // the last one. The caller empties the list view and its image list.
    void FillList(bool scroll);
    // Every scene kept again; the first that was deleted, or null.
    SceneEntry* KeepAll();
    bool IsNewCutPosition(double seconds) const;
    void DeleteAll();
    bool IsBusy() const { return m_bBusy; }
    double GetMediaLength() const { return m_dMediaLength; }
    CSceneThumbnailSource* GetSource() const { return m_pSource.get(); }
    CIplImage* GrabThumbnailImage(double seconds);

    // "%02li:%02li.%03.3li" of minutes (not reduced to hours), seconds and
    // milliseconds, with the user's decimal point.
    static void FormatSceneTime(double seconds, CString& text);
    // A scene time (never negative) as the media time shown for it: in
    // whole microseconds, rounded, so that a start of 4.02 s, held in
    // binary as 4.0199999..., shows as 4.020 and not a millisecond early.
    static CMediaTime ShownTime(double seconds);
    // String 60422 with the number `number` put where its "%d" is, after
    // `pad` blanks.
    static CString SceneName(int number, int pad);

private:
    // The thumbnail's picture added to the image list (a grey one when
    // there is no thumbnail); the picture's index.
    int AddImage(HBITMAP thumbnail);
    HBITMAP MakeThumbnail(double seconds);
    void InsertItem(int position, int image, SceneEntry* scene);
    HIMAGELIST ImageList() const;

    CString m_strClipPath;
    std::unique_ptr<CSceneThumbnailSource> m_pSource;
    CListCtrl* m_pList = nullptr;
    CWnd* m_pOwner = nullptr;
    std::vector<std::unique_ptr<SceneEntry>> m_Scenes;
    double m_dMediaLength = 0.0;
    bool m_bBusy = false;
};
