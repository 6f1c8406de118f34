#pragma once
// An audio file of the library (kind 1): its name, size and date for the
// detail view, a stereo or mono picture (the default picture when the file
// is missing or unreadable), a drag that hands the path over (kind 4) and a
// preview on double-click. Its record holds the path relative to the
// library file's folder; everything else is read from the file again.

#include "Win32/Library/LibraryPictureItem.h"
#include "Win32/Toolkit/DragKinds.h"

class CLibraryRecordFile;

class CLibraryAudioItem : public CLibraryPictureItem {
public:
    static constexpr int kKind = 1;
    static constexpr int kDragKind = DragKind::kAudioFile;
    static constexpr UINT kStereoPictureId = 682;
    static constexpr UINT kMonoPictureId = 683;
    static constexpr UINT kSizeTitleId = 60459;
    static constexpr UINT kDateTitleId = 60460;

    explicit CLibraryAudioItem(const CString& path);
    // The item of the record at the file's position inside `parent`; null
    // when the record does not read or holds no path.
    static CLibraryAudioItem* Read(CFile* file, const CLibraryRecordFile* parent);

    void SetFile(const CString& path);

    CString GetName() override { return m_strFileName; }
    CString GetPath() override { return m_strPath; }
    CTime GetDate() override { return m_tDate; }
    int GetKind() override { return kKind; }
    bool IsAvailable() override { return m_bAvailable; }
    int GetDragKind() override { return m_bAvailable ? kDragKind : -1; }
    LibraryDragData CreateDragData() override;
    void Activate(CSBView* view) override;
    bool Save(CFile* file) override;
    int GetColumnCount() override { return 3; }
    CString GetColumnTitle(int column) override;
    CString GetColumnText(int column) override;
    void SetPath(const CString& path) override;

    bool IsStereo() const { return m_bStereo; }
    DWORD GetSampleRate() const { return m_nSampleRate; }

private:
    CLibraryAudioItem() = default;

    CString m_strSize;
    CString m_strDate;
    CTime m_tDate{0};
    CString m_strPath;
    CString m_strFileName;
    bool m_bAvailable = false;
    bool m_bStereo = false;
    DWORD m_nSampleRate = 0;
};
