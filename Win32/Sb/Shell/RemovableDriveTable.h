#pragma once
// The removable-drive table: up to 15 records of 6 bytes {drive number,
// letter, ':', 0, kind, 0} filled from the removable-drive library, in the
// order the drives are found, and beside each record its mount point when
// the library gives one. Kinds: 'Z' (device type 100), 'J' (1000), 'G'
// (any other); a blank record is {_, ' ', ' ', 0, 'U', 0}.
//
// A path lies on a drive when it is in the Windows form of an old file
// ("E:\...", the first character is a record's letter) or, natively, when
// a record's mount point holds it, by whole folder names (the deepest such
// mount wins). Only the first `count` records are ever looked at: the
// blanked ones would match a path that starts with a blank. UI thread only.

#include <functional>

#include "Platform/Mfc/Mfc.h"

// The library's exports, looked up by name; any may be missing.
struct RemovableDriveLibrary {
    int (*isIomegaDrive)(int) = nullptr;
    int (*getGeneralDevType)(int) = nullptr;
    int (*readCapacity)(int) = nullptr;
    int (*getMountPoint)(int, char*, int) = nullptr;

    static RemovableDriveLibrary From(HMODULE module);
};

class CRemovableDriveTable {
public:
    static constexpr int kRecords = 15;
    static constexpr int kRecordSize = 6;

    CRemovableDriveTable() { Blank(); }

    // Sets the count to 0 and blanks every record.
    void Blank();
    // Blank, then asks the library about drives 0 to 14; `found` hears the
    // number of each drive found. Nothing without "IsIomegaDrive".
    void Fill(const RemovableDriveLibrary& library, const std::function<void(int)>& found = {});

    int GetCount() const { return m_nCount; }
    const BYTE* GetRecord(int index) const { return m_records[index]; }
    const CString& GetMountPoint(int index) const { return m_mounts[index]; }

    // The upper-case letter of the record that holds `path`, or 0.
    char LetterOfPath(const char* path) const;
    BOOL IsRemovablePath(const char* path) const { return LetterOfPath(path) != 0; }
    // The kind of the record of the (case-blind) letter; FALSE for none.
    BOOL GetKind(int letter, char* kind) const;
    // A drive's root: its mount point with a trailing '/', or "D:\" for a
    // drive without one.
    CString RootOf(int index) const;
    // What a user calls the drive: the mount point's last folder name, or
    // the letter and colon.
    CString NameOf(int index) const;

private:
    BYTE m_records[kRecords][kRecordSize];
    CString m_mounts[kRecords];
    int m_nCount = 0;
};
