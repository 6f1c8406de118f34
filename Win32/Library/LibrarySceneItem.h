#pragma once
// The library's entry for one media file that can become a storyboard
// scene (kind 0): a video, still image, audio, storyboard or scene file. It
// shows an 80 x 60 thumbnail, gives the detail view the file's size and
// date, remembers the media length and, for a video that is neither Windows
// Media nor RealMedia, owns the scenes found in it as clips of its "Scenes"
// sub-level.
//
// Thumbnail files: building a thumbnail decodes a frame, so Save keeps each
// thumbnail in "Lib<n>.klt" (one raw MIB block, 19,209 bytes at 80 x 60) in
// the folder named after the library file without its extension, and a
// later read takes the thumbnail from there. A file is written only when
// missing or older than the media file, always through a temporary file
// renamed over it, and deleted when the item is removed.
//
// Every read binds the item to its file again (Init): flags, size, date and
// length reflect the file at that time. A missing file goes to the relink
// question (LibraryViewHost.h): forgetting it drops the item; cancelling
// keeps it unavailable with its clips, which come back with the drive.
//
// UI thread only. The item holds a use of the image factory only while it
// builds, draws, reads or writes a thumbnail.

#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Library/LibraryItem.h"

class CLibraryRecordFile;

// The folder of a library's thumbnail files: its path without the last
// '.' and what follows; empty when the file's name has no '.' (a '.' in a
// folder's name above it would name another folder).
CString ThumbnailFolderOf(const CString& libraryPath);

class CLibrarySceneItem : public CLibraryItem {
public:
    static constexpr int kKind = 0;
    static constexpr LONG kThumbnailWidth = 80;
    static constexpr LONG kThumbnailHeight = 60;
    static constexpr UINT kSizeTitleId = 60459;
    static constexpr UINT kDateTitleId = 60460;
    static constexpr UINT kChangedVideoMessageId = 60426;
    static constexpr UINT kOtherMediaPictureId = 672;
    static constexpr LPCSTR kStillOverlayName = "BitmapOverlay.MIB";
    static constexpr LPCSTR kOtherMediaOverlayName = "SCNOverlay.MIB";
    static constexpr int kThumbnailFileCount = 1000;

    // Results of Init.
    static constexpr int kBound = 1;
    static constexpr int kMissingKept = -1;
    static constexpr int kUnusable = -2;

    CLibrarySceneItem();
    // Binds the item to the file at once; the caller keeps the item whatever
    // Init reported.
    CLibrarySceneItem(const CString& path, LibraryPicture thumbnail);
    ~CLibrarySceneItem() override;
    CLibrarySceneItem(const CLibrarySceneItem&) = delete;
    CLibrarySceneItem& operator=(const CLibrarySceneItem&) = delete;

    // Binds the item to the media file at `path`, building a thumbnail when
    // none is given: kBound, kMissingKept or kUnusable.
    int Init(const CString& path, LibraryPicture thumbnail);
    // Reads the item's record at the file's position inside `parent`: 1 for
    // a usable item, -1 for one the caller must delete, 0 for a record
    // that is refused (no chunk, no media path, a length past its end).
    int ReadRecord(CFile* file, const CLibraryRecordFile* parent);
    // A new item from its record; null when ReadRecord did not give 1.
    static CLibrarySceneItem* Read(CFile* file, const CLibraryRecordFile* parent);

    void DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom, bool animate) override;
    CString GetName() override;
    CString GetPath() override { return m_strMediaPath; }
    int GetNumber() override { return m_nMediaType; }
    CTime GetDate() override { return m_tModified; }
    int GetKind() override { return kKind; }
    bool IsAvailable() override { return m_bAvailable; }
    int GetDragKind() override;
    LibraryDragData CreateDragData() override { return LibraryDragData(m_strMediaPath); }
    void Activate(CSBView* view) override;
    // Writes the record and, when needed, the thumbnail file; false only
    // when the record cannot be begun.
    bool Save(CFile* file) override;
    bool HasSubCategory() override { return m_bHasScenes; }
    CLibraryCategory* GetSubCategory() override { return m_bHasScenes ? &m_scenes : nullptr; }
    int GetColumnCount() override { return 3; }
    CString GetColumnTitle(int column) override;
    CString GetColumnText(int column) override;
    void OnRemove() override;
    bool CanAddToStoryboard() override { return m_bStoryboardAllowed; }
    void SetPath(const CString& path) override;

    IDXSurface* GetThumbnail() const { return m_thumbnail.Get(); }
    const CString& GetThumbnailPath() const { return m_strThumbnailPath; }
    const CString& GetSceneListPath() const { return m_strSceneListPath; }
    void SetSceneListPath(const CString& path) { m_strSceneListPath = path; }
    double GetLength() const { return m_dLength; }
    // The "Scenes" sub-level, also when the item shows none.
    CLibraryCategory& GetScenes() { return m_scenes; }
    // Links every clip of the sub-level to this item and its path.
    void LinkClips();

private:
    void BuildThumbnail();
    void ReadFileFacts();
    void DeleteClips();
    // The thumbnail file step of Save: keeps, rewrites or creates the file.
    void SaveThumbnailFile(const CString& libraryPath);

    bool m_bHasScenes = true;
    bool m_bAvailable = true;
    bool m_bStoryboardAllowed = true;
    LibraryPicture m_thumbnail;
    CString m_strThumbnailPath;
    CString m_strMediaPath;
    CString m_strDisplayName;
    CString m_strDate;
    CTime m_tModified{0};
    CString m_strSize;
    CString m_strSceneListPath;
    int m_nMediaType = 0;
    CLibraryCategory m_scenes;
    double m_dLength = -1.0;
};
