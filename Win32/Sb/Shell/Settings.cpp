// The application's settings, registry keys and standard folders, the
// stored relative form of media paths and the search for a media file that
// has moved.

#include <set>
#include <string>
#include <vector>

#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/Registry/Registry.h"
#include "Platform/Win/Win32.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/Settings.h"
#include "Win32/Toolkit/MessageDlg.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/SafeSave.h"

namespace {

// Registry strings are read into buffers of this many bytes; a longer value
// reads as missing rather than as a cut, wrong folder.
constexpr DWORD kValueBytes = 260;

struct StandardKind {
    const char* kind;
    const char* key;
    const char* value;
};
constexpr StandardKind kStandardKinds[] = {
    {"LIBRARY", kDirectoriesKey, "Last Library Path"},
    {"PRODUCE", kDirectoriesKey, "Last Production Path"},
    {"CAPTURE", kCaptureKey, "Path"},
    {"STORYBOARD", kDirectoriesKey, "Last Storyboard Path"},
    {"MEDIA", kDirectoriesKey, "Last Media Path"},
    {"SCENE", kDirectoriesKey, "Last Scene Path"},
    {"TEMPLATE", kDirectoriesKey, "Templates Path"},
};

// Creates the key if it is absent and stores the text as REG_SZ. The size counts one byte past
// GetLength() so that the terminator is stored too. A failure to open or write goes unreported,
// and the earlier value then stays.
void WriteString(HKEY root, LPCSTR keyName, LPCSTR name, const CString& value)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(root, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(value)),
                     static_cast<DWORD>(value.GetLength() + 1));
    ::RegCloseKey(key);
}

// The stored form's backslashes as native separators.
CString Native(CString text)
{
    // The argument is taken by value, so the caller's stored form keeps its backslashes.
    text.Replace('\\', '/');
    return text;
}

// The template's tail from its last backslash ("\Library"), natively.
CString TailFromLast(const CString& folderTemplate)
{
    // The tail keeps its separator, so it can be appended straight to a folder without one:
    // "<A><B>\Library" gives "/Library". Text without a backslash gives an empty tail.
    const int last = folderTemplate.ReverseFind('\\');
    return last >= 0 ? Native(folderTemplate.Mid(last)) : CString();
}

// Makes the folder and any of its parents that are missing: a new user's
// home need not hold the documents folder yet.
void CreateFolder(const CString& folder)
{
    // The search starts at index 1 to skip the root slash. "/home/a/docs" makes "/home", then
    // "/home/a", and the call after the loop makes the full path. Results are ignored because a
    // folder that already exists also counts as a failure.
    for (int at = folder.Find('/', 1); at > 0; at = folder.Find('/', at + 1))
        ::CreateDirectoryA(folder.Left(at), nullptr);
    ::CreateDirectoryA(folder, nullptr);
}

} // namespace

// Asks for type and size first, then reads the data. The output is assigned only on success, so a
// caller may preset a default and ignore the result.
bool ReadRegistryString(HKEY key, LPCSTR name, CString& out)
{
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kValueBytes)
        return false;
    // One zeroed byte beyond the limit keeps the text terminated even when the value was stored
    // without its own terminator. The type is checked again below because the value may change
    // between the two queries.
    char buffer[kValueBytes + 1] = {};
    size = kValueBytes;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    out = buffer;
    return true;
}

bool ReadRegistryString(HKEY root, LPCSTR keyName, LPCSTR name, CString& out)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool read = ReadRegistryString(key, name, out);
    ::RegCloseKey(key);
    return read;
}

CString GetSpecialFolder(int csidl)
{
    char path[MAX_PATH + 1] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return CString();
    CString folder(path);
    // Callers append the next path part directly, so the folder has to end in exactly this
    // separator.
    if (folder.Right(1) != "/")
        folder += "/";
    return folder;
}

void CKestrelonApp::InitProgramFolder()
{
    // The folder of the program's files (help, splash and about pictures):
    // beside the program in a build tree, share/kestrelon of an installation.
    m_strProgramFolder = win::ModuleFolder().c_str();
}

// Returns FALSE, with the output untouched, while the application key is not open or when the
// value cannot be read as a string.
BOOL CKestrelonApp::QueryRegistryString(const char* valueName, CString& out)
{
    if (!m_hAppKey)
        return FALSE;
    CString value;
    if (!ReadRegistryString(m_hAppKey, valueName, value))
        return FALSE;
    out = value;
    return TRUE;
}

// The kind must match a table entry exactly, in upper case. An unknown kind, or a value that
// cannot be resolved, leaves the output as the caller passed it.
void CKestrelonApp::GetStandardDirectory(CString& out, CString kind)
{
    for (const StandardKind& each : kStandardKinds) {
        if (kind == each.kind) {
            HKEY key = nullptr;
            ResolveDirectoryValue(HKEY_CURRENT_USER, each.value, &key, out, each.key, 0);
            return;
        }
    }
}

// Turns a stored folder value into a path. The key handle is only working storage for the caller:
// it is closed here and null on every return. The output changes only for a value without '<' or a
// template of exactly three parts.
void CKestrelonApp::ResolveDirectoryValue(HKEY root, CString valueName, HKEY* key, CString& out, CString keyName,
                                          int rootKind)
{
    const CString rootFolder = GetSpecialFolder(rootKind == 0 ? CSIDL_PERSONAL : CSIDL_COMMON_APPDATA);
    if (::RegOpenKeyExA(root, keyName, 0, KEY_READ, key) != ERROR_SUCCESS) {
        *key = nullptr;
        return;
    }
    CString value;
    const bool read = ReadRegistryString(*key, valueName, value);
    ::RegCloseKey(*key);
    *key = nullptr;
    if (!read)
        return;
    // A value without '<' is no template but a folder already written out, and it is taken
    // unchanged.
    if (value.Find('<') < 0) {
        out = value;
        return;
    }
    CString token;
    // The result is not checked: without a token the string stays empty and the path simply lacks
    // that middle part.
    ReadRegistryString(HKEY_LOCAL_MACHINE, kDirectoriesKey, "QORKL", token);
    // The parts between '>' separators, empty ones not counted: the root,
    // the token and the sub-folder.
    std::vector<CString> parts;
    // "<A><B>\Lib" splits into "<A", "<B" and "\Lib". A '>' at the very end adds no empty part,
    // and the start always moves past the separator found, so the loop ends.
    for (int start = 0; start <= value.GetLength();) {
        int end = value.Find('>', start);
        if (end < 0)
            end = value.GetLength();
        if (end > start)
            parts.push_back(value.Mid(start, end - start));
        start = end + 1;
    }
    if (parts.size() != 3)
        return;
    // Only the third part's text is used. The first two merely have to be present: the root comes
    // from rootKind and the middle from the token, so "\Lib" becomes root, token, "/Lib" and a
    // final "/".
    out = rootFolder + Native(token) + Native(parts[2]) + "/";
}

// Copies the installation's defaults to the current user and makes the matching folders. The
// user's values keep the template form, which ResolveDirectoryValue expands at each read, while
// the folders made here are expanded on the spot. Existing user values are overwritten.
void CKestrelonApp::WriteDefaultFolders()
{
    const CString documents = GetSpecialFolder(CSIDL_PERSONAL);
    const CString data = GetSpecialFolder(CSIDL_COMMON_APPDATA);
    auto installed = [](LPCSTR name, CString& out) {
        return ReadRegistryString(HKEY_LOCAL_MACHINE, kDirectoriesKey, name, out);
    };
    CString token;
    const bool haveToken = installed("QORKL", token);
    const CString nativeToken = Native(token);

    // The library folder, its parents first.
    CString libraryFolder = documents;
    // Without an installed template no user value is written, and the library folder remains the
    // documents folder itself.
    CString libraryTemplate;
    if (installed("Default Library Directory", libraryTemplate)) {
        WriteString(HKEY_CURRENT_USER, kDirectoriesKey, "Last Library Path", libraryTemplate);
        const int separator = token.Find('\\');
        CreateFolder(documents + Native(separator >= 0 ? token.Left(separator) : token));
        CreateFolder(documents + nativeToken);
        libraryFolder = documents + nativeToken + TailFromLast(libraryTemplate);
    }
    // The default library file, written only when its name was built.
    CString libraryFile;
    // Unlike the folders, the library file is stored as a full path under the common data folder.
    // In "<A>\x<B>\Lib\f" the first backslash precedes "x", the next '>' closes "<B", and the tail
    // is "\Lib\f". If any of these three marks is missing, nothing is written.
    if (installed("Default Library", libraryFile) && haveToken) {
        const int firstSeparator = libraryFile.Find('\\');
        const int close = firstSeparator >= 0 ? libraryFile.Find('>', firstSeparator) : -1;
        const int tail = close >= 0 ? libraryFile.Find('\\', close) : -1;
        if (tail >= 0)
            WriteString(HKEY_CURRENT_USER, kDirectoriesKey, "Last Library",
                        data + nativeToken + Native(libraryFile.Mid(tail)));
    }
    CreateFolder(libraryFolder);

    // One installed template may seed two user values; a null entry marks an unused place and is
    // skipped when writing.
    struct Kind {
        const char* installed;
        const char* key;
        const char* values[2];
    };
    static constexpr Kind kKinds[] = {
        {"Default Produce Directory", kDirectoriesKey, {"Last Production Path", nullptr}},
        {"Default Storyboards Directory", kDirectoriesKey, {"Last Storyboard Path", nullptr}},
        {"Default Capture Directory", kCaptureKey, {"Path", nullptr}},
        {"Default Templates Directory", kDirectoriesKey, {"Templates Path", nullptr}},
        {"Default Media Directory", kDirectoriesKey, {"Last Media Path", "Last Scene Path"}},
    };
    for (const Kind& kind : kKinds) {
        CString folderTemplate;
        // A missing template writes no value for its kind, but the documents folder is still made.
        if (!installed(kind.installed, folderTemplate)) {
            CreateFolder(documents);
            continue;
        }
        for (const char* value : kind.values)
            if (value)
                WriteString(HKEY_CURRENT_USER, kind.key, value, folderTemplate);
        CreateFolder(documents + nativeToken + TailFromLast(folderTemplate));
    }
}

// Gives the user a conversion folder only when none can be read, so a choice already stored
// survives. The media template is copied unexpanded.
void CKestrelonApp::WriteConversionFolder()
{
    static constexpr char kConversionValue[] = "Default WavConvert Directory";
    CString folder;
    if (ReadRegistryString(HKEY_CURRENT_USER, kDirectoriesKey, kConversionValue, folder))
        return;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, kDirectoriesKey, "Default Media Directory", folder))
        WriteString(HKEY_CURRENT_USER, kDirectoriesKey, kConversionValue, folder);
}

// Gathers each folder that may hold leftovers, then clears each distinct one once. A kind that
// cannot be resolved adds an empty string, which the check in the last loop drops.
void CKestrelonApp::SweepStaleTemporaries()
{
    std::vector<CString> folders;
    for (const StandardKind& each : kStandardKinds) {
        CString folder;
        GetStandardDirectory(folder, each.kind);
        folders.push_back(folder);
    }
    CString value;
    if (ReadRegistryString(HKEY_CURRENT_USER, kDirectoriesKey, "Default WavConvert Directory", value))
        folders.push_back(value);
    if (ReadRegistryString(HKEY_CURRENT_USER, kDirectoriesKey, "Last Library", value)) {
        // The thumbnail folder is derived from the library's full file name, so it must be taken
        // before the next call cuts that name down to its directory in place.
        folders.push_back(ThumbnailFolderOf(value));
        ::StripToDirectory(value);
        folders.push_back(value);
    }
    folders.push_back(win::RegistryFolder().c_str());
    std::set<std::string> swept;
    for (CString& folder : folders) {
        // Trimming makes "/a/b/" and "/a/b" the same entry in the set. It also turns "/" into an
        // empty string, so the root folder is never swept.
        folder.TrimRight('/');
        // Only whole paths: a folder value that is a template or relative
        // names no folder the program wrote into.
        if (!folder.IsEmpty() && folder[0] == '/' && swept.insert(static_cast<LPCSTR>(folder)).second)
            ::RemoveStaleTemporaries(folder);
    }
}

// The leading :: picks the free function. Without it this member, like ResolveRelativePath below,
// would call itself.
void CKestrelonApp::StripToFileName(CString& path) { ::StripToFileName(path); }

void CKestrelonApp::TrimToDirectory(CString& path) { ::StripToDirectory(path); }

void CKestrelonApp::MakePathRelative(CString base, CString& path) { ::MakeRelativePath(base, path); }

void CKestrelonApp::ResolveRelativePath(CString base, CString& path) { ::ResolveRelativePath(base, path); }

BOOL CKestrelonApp::FindMissingMedia(CString& path, int flags, int value)
{
    if (FileExistsStr(path))
        return TRUE;
    // The path serves as the question too, so both references name one string. The question must
    // therefore be used before the path is changed.
    return AskAboutMedia(path, path, flags, value);
}

// There is no existence check first, because the file may well be there and still be unusable.
BOOL CKestrelonApp::FindUnusableMedia(CString& path, const CString& why, int flags, int value)
{
    return AskAboutMedia(path, why, flags, value);
}

// Remembers the outcome for each path asked about, so a file used by several scenes is not asked
// about again. A known outcome replaces the path, and the file's existence is tested afresh.
BOOL CKestrelonApp::AskAboutMedia(CString& path, const CString& question, int flags, int value)
{
    // Copied before the search, which may rewrite the path; the outcome has to be filed under the
    // name first asked for.
    const std::string asked = static_cast<LPCSTR>(path);
    if (const auto known = m_MissingMediaOutcomes.find(asked); known != m_MissingMediaOutcomes.end()) {
        path = known->second.c_str();
        return !path.IsEmpty() && FileExistsStr(path);
    }
    const BOOL found = FindMissingMediaOnce(path, question, flags, value);
    m_MissingMediaOutcomes[asked] = static_cast<LPCSTR>(path);
    return found;
}

// Settles one file in three steps: get an answer, try the folder of the last successful browse,
// then act on the answer. The result is TRUE only if the path finally names an existing file.
BOOL CKestrelonApp::FindMissingMediaOnce(CString& path, const CString& question, int flags, int value)
{
    CResourceSwitch language(kResourceLanguage);
    // Once the user ticks the remember box, the stored answer serves all later files without
    // showing the message again.
    if (!m_bMissingMediaAsked) {
        CMessageDlg dialog(question, "", flags, value, m_pMainWnd);
        m_nMissingMediaAnswer = static_cast<int>(dialog.DoModal());
        m_bMissingMediaAsked = dialog.m_nRemember;
    }
    // A file that is there but no media file is not replaced by the file of
    // its name in the folder searched before, and the browse offers every
    // file rather than those of its type.
    const bool there = FileExistsStr(path);
    // After a browse to "/new", a missing "/old/a.avi" is tried as "/new/a.avi". A hit wins over
    // the answer, even the one that would empty the path.
    if (!there && !m_strMediaSearchFolder.IsEmpty()) {
        CString name = path;
        StripToFileName(name);
        const CString candidate = JoinPath(m_strMediaSearchFolder, name);
        if (FileExistsStr(candidate)) {
            path = candidate;
            return TRUE;
        }
    }
    switch (m_nMissingMediaAnswer) {
    case 0: {
        // A missing "a.avi" gives the filter "*.avi|*.avi||"; a file that is there, or a name
        // without a dot, gives "*.*".
        const int dot = path.ReverseFind('.');
        const CString extension = dot >= 0 && !there ? path.Mid(dot) : CString(".*");
        const CString filter = "*" + extension + "|*" + extension + "||";
        CString initial = path;
        if (!m_strMediaSearchFolder.IsEmpty()) {
            StripToFileName(initial);
            initial = JoinPath(m_strMediaSearchFolder, initial);
        }
        KLFileDialog dialog(TRUE, extension, initial, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, m_pMainWnd);
        // Cancelling leaves the path as it was. A choice sets the search folder for the files that
        // follow and marks the active storyboard document, if there is one.
        if (dialog.DoModal() == IDOK) {
            path = dialog.GetPathName();
            m_strMediaSearchFolder = path;
            TrimToDirectory(m_strMediaSearchFolder);
            if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
                if (auto* document = dynamic_cast<CSBDoc*>(frame->GetActiveDocument()))
                    document->SetMediaRelocated(1);
        }
        break;
    }
    // The emptied path is stored by AskAboutMedia, so later requests for the same file fail at
    // once.
    case 1:
        path.Empty();
        break;
    default:
        break;
    }
    return !path.IsEmpty() && FileExistsStr(path);
}
