#pragma once
// CShellServices: what the document model asks of the application shell,
// which sits above it: the search for a media file that has gone missing
// or cannot be used, the relative form of a media path, the application's
// profile settings, and its skinned message box with the error beep. The
// shell installs its own services; until it does (and in tests, which
// install theirs) the standard services ask nobody: a missing file stays
// missing, profile settings come from the program's registry key, messages
// go through AfxMessageBox.

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

class CShellServices {
public:
    virtual ~CShellServices() = default;

    // Nonzero when the file at `*path` exists, at once or after the user
    // chose a replacement; the path then names it. The user may also give
    // up, which may empty the path. The two options go to the search dialog.
    virtual INT FindMissingMedia(CString* path, INT optionA, INT optionB);
    // The same question about the file at `*path`, which is there but no
    // media file: `why` says so, naming it. Nonzero when the path then
    // names a file that is there, the user's replacement or the same one
    // kept. The standard services ask nobody: the path stays as it is.
    virtual INT ReplaceUnusableMedia(CString* path, LPCSTR why, INT optionA, INT optionB);
    // Rewrites `*path` relative to the folder `base` when both share their
    // top-level folder.
    virtual void MakePathRelative(LPCSTR base, CString* path);
    // The application's integer setting `entry` of profile section
    // `section`, or `missing`.
    virtual INT GetProfileInt(LPCSTR section, LPCSTR entry, INT missing);
    // The application's text setting `entry` of profile section `section`,
    // or `missing`.
    virtual CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR missing);
    // The skinned message box without owner window; `buttons` 0 shows a
    // single OK button. Returns the button chosen.
    virtual int MessageBox(LPCSTR text, LPCSTR caption, UINT buttons);
    // The application's debug level; the document model writes its log
    // lines only above 3. The standard services log nothing.
    virtual INT GetDebugLevel();
    virtual void WriteDebugLog(LPCSTR text);
    virtual void Beep(UINT type);
    // The installed folder or file that the directory value `valueName`
    // of HKEY_LOCAL_MACHINE "SOFTWARE\QOR\Kestrelon\Directories" names,
    // ending with a separator; empty when it has none. The standard services
    // take a plain value as it is and resolve no folder templates.
    virtual CString ResolveDirectoryValue(LPCSTR valueName);
    // The folder the user's own directory value `valueName` of
    // HKEY_CURRENT_USER "SOFTWARE\QOR\Kestrelon\Directories" names (such as
    // "Default WavConvert Directory"); empty when it has none. The standard
    // services take a plain value as it is, as above.
    virtual CString ResolveUserDirectoryValue(LPCSTR valueName);
    // The application's standard folder of `kind` ("CAPTURE", "MEDIA"...)
    // with its folder templates expanded; the standard services know none
    // and answer empty.
    virtual CString GetStandardDirectory(LPCSTR kind);
    // A text value of the application's own registry key ("Media
    // Directory"); FALSE when it has none. The standard services have no
    // application key.
    virtual BOOL QueryRegistryString(LPCSTR valueName, CString& out);

    // The services installed now.
    static CShellServices& Get();
    // Installs `services` (null restores the standard ones) and returns the
    // ones installed before.
    static CShellServices* Set(CShellServices* services);
};

// Writes `text` to the application's debug log when its debug level is at
// least `level` (the players write their traces at level 4).
void LogDebugString(INT level, LPCSTR text);
