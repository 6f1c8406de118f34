#pragma once
// One scene found inside a video (kind 3), shown in its scene item's
// "Scenes" sub-level: its number, in point and duration in seconds, a name,
// the detector's flag and an 80 x 60 picture marked as a scene. It drags
// and previews as a storyboard scene cut from the video. The scene item
// links its clips to itself (SetOwner) after loading and whenever its path
// changes, so the video path stored in the record matters only until then.

#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Toolkit/DragKinds.h"

class CIplImage;
class CLibraryRecordFile;
class Scene;

class CLibraryClipItem : public CLibraryItem {
public:
    static constexpr int kKind = 3;
    static constexpr int kDragKind = DragKind::kClip;
    static constexpr UINT kInPointTitleId = 60464;
    static constexpr UINT kDurationTitleId = 60465;
    static constexpr LONG kPictureWidth = 80;
    static constexpr LONG kPictureHeight = 60;
    static constexpr LPCSTR kOverlayName = "SceneOverLay.MIB";

    // A clip the scene detection found; the picture (optional) is scaled to
    // 80 x 60 and marked with the scene overlay.
    CLibraryClipItem(CLibraryItem* owner, int number, double inPoint, double duration, BYTE flag,
                     const CString& name, const CString& videoPath, const CIplImage* picture);
    // The item of the record at the file's position inside `parent`; null
    // when the record does not read or a raw field would pass its end.
    static CLibraryClipItem* Read(CFile* file, const CLibraryRecordFile* parent);

    void SetOwner(CLibraryItem* owner);

    void DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom, bool animate) override;
    CString GetName() override { return m_strName; }
    CString GetPath() override { return m_strVideoPath; }
    int GetNumber() override { return m_nNumber; }
    int GetKind() override { return kKind; }
    int GetDragKind() override { return kDragKind; }
    // A new storyboard scene of the clip.
    LibraryDragData CreateDragData() override;
    void Activate(CSBView* view) override;
    bool Save(CFile* file) override;
    CLibraryItem* GetOwnerItem() override { return m_pOwner; }
    int GetColumnCount() override { return 3; }
    CString GetColumnTitle(int column) override;
    CString GetColumnText(int column) override;
    bool CanAddToStoryboard() override { return true; }

    double GetInPoint() const { return m_dInPoint; }
    double GetDuration() const { return m_dDuration; }
    BYTE GetFlag() const { return m_nFlag; }
    IDXSurface* GetPicture() const { return m_picture.Get(); }
    const CString& GetVideoFileName() const { return m_strVideoFileName; }
    // The scene of the clip, owned by the caller.
    Scene* MakeScene() const;

private:
    CLibraryClipItem() = default;

    int m_nNumber = 0;
    double m_dInPoint = 0.0;
    double m_dDuration = 0.0;
    CString m_strName;
    BYTE m_nFlag = 0;
    LibraryPicture m_picture;
    CString m_strVideoPath;
    LibraryImageFactory::Handle m_factory;
    CString m_strVideoFileName;
    CLibraryItem* m_pOwner = nullptr;
};
