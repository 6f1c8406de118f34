#pragma once
// A library file being written (a library or a scene-list file): a
// temporary file beside the target that reports the target's path, so that
// the records' relative paths and the thumbnail folder follow the target,
// not the temporary name. Commit moves it over the target; a save that is
// abandoned, or whose commit fails, leaves the target as it was. A write
// that failed (a full disk) fails the commit, also when the record that
// made it took the failure in without a word.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Utils/SafeSave.h"

class LibrarySaveFile : public CFile {
public:
    bool Begin(const CString& target)
    {
        if (!m_save.Begin(target))
            return false;
        m_hFile = m_save.GetHandle();
        m_bCloseOnDelete = FALSE;
        SetFilePath(target);
        return true;
    }
    void Write(const void* lpBuf, UINT nCount) override
    {
        try {
            CFile::Write(lpBuf, nCount);
        } catch (CException* error) {
            m_bWriteFailed = true;
            if (auto* file = dynamic_cast<CFileException*>(error); file && file->m_lOsError > 0)
                m_nWriteError = static_cast<DWORD>(file->m_lOsError);
            throw;
        }
    }
    bool Commit()
    {
        m_hFile = hFileNull;
        if (m_bWriteFailed) {
            m_save.Abandon();
            return false;
        }
        return m_save.Commit() != FALSE;
    }
    void Abandon()
    {
        m_hFile = hFileNull;
        m_save.Abandon();
    }
    // The Win32 error of the last failure: of a write (ERROR_DISK_FULL, ...),
    // else CSafeSave::GetError.
    DWORD GetError() const { return m_nWriteError != ERROR_SUCCESS ? m_nWriteError : m_save.GetError(); }

private:
    CSafeSave m_save;
    bool m_bWriteFailed = false;
    DWORD m_nWriteError = ERROR_SUCCESS;
};
