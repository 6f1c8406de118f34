/*
 * Builds a table of the removable drives that an optional library reports, then answers from it
 * whether a path lies on one, of what kind the drive is and how to write its root and name. From
 * looks up the library's functions, and Fill turns drive numbers into records. Records and mount
 * points share an index, and m_nCount says how many leading entries are in use, so lookups find
 * nothing until Fill has run.
 */
#include "Win32/Sb/Shell/RemovableDriveTable.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kZipType = 100;
constexpr int kJazType = 1000;

// Changes ASCII letters only, whatever the locale.
char Upper(int c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether `folder` holds `path`: the same folder, or a name below it.
bool Holds(const CString& folder, const char* path)
{
    const size_t length = static_cast<size_t>(folder.GetLength());
    // An empty mount point must be turned away here, since comparing zero characters would match
    // every path.
    if (length == 0 || std::strncmp(path, folder, length) != 0)
        return false;
    // A common beginning is not enough: "/mnt/zip" holds "/mnt/zip/a" but not "/mnt/zip2". The
    // root needs its own test, because in "/a" the character after the matched "/" is 'a'.
    return path[length] == '\0' || path[length] == '/' || folder == "/";
}

} // namespace

RemovableDriveLibrary RemovableDriveLibrary::From(HMODULE module)
{
    RemovableDriveLibrary library;
    if (!module)
        return library;
    // An export that is not found leaves a null pointer, which Fill tests for before each function
    // it uses.
    library.isIomegaDrive = reinterpret_cast<int (*)(int)>(::GetProcAddress(module, "IsIomegaDrive"));
    library.getGeneralDevType = reinterpret_cast<int (*)(int)>(::GetProcAddress(module, "GetGeneralDevType"));
    library.readCapacity = reinterpret_cast<int (*)(int)>(::GetProcAddress(module, "ReadCapacity"));
    library.getMountPoint = reinterpret_cast<int (*)(int, char*, int)>(::GetProcAddress(module, "GetDriveMountPoint"));
    return library;
}

void CRemovableDriveTable::Blank()
{
    m_nCount = 0;
    for (int i = 0; i < kRecords; ++i) {
        const BYTE blank[kRecordSize] = {static_cast<BYTE>(i), ' ', ' ', 0, 'U', 0};
        std::memcpy(m_records[i], blank, kRecordSize);
        m_mounts[i].Empty();
    }
}

void CRemovableDriveTable::Fill(const RemovableDriveLibrary& library, const std::function<void(int)>& found)
{
    // Leaves before Blank, so the table keeps what it held.
    if (!library.isIomegaDrive)
        return;
    Blank();
    for (int number = 0; number < kRecords; ++number) {
        if (library.isIomegaDrive(number) == 0)
            continue;
        if (found)
            found(number);
        const int type = library.getGeneralDevType ? library.getGeneralDevType(number) : 0;
        // Records are packed in the order found: if only drives 3 and 5 answer, they take records
        // 0 and 1.
        BYTE* record = m_records[m_nCount];
        record[0] = static_cast<BYTE>(number);
        // Number 0 is drive A, so 4 gives 'E'. Letter, colon and zero together form the C string
        // that NameOf reads from byte 1.
        record[1] = static_cast<BYTE>('A' + number);
        record[2] = ':';
        record[3] = 0;
        record[4] = type == kZipType ? 'Z' : type == kJazType ? 'J' : 'G';
        record[5] = 0;
        if (library.getMountPoint) {
            // The first call asks for the length, the second fills a buffer with one more byte for
            // the closing zero. If the second answer differs from the first, the mount point stays
            // empty and the drive goes by its letter.
            const int length = library.getMountPoint(number, nullptr, 0);
            if (length > 0) {
                std::vector<char> buffer(static_cast<size_t>(length) + 1);
                if (library.getMountPoint(number, buffer.data(), length + 1) == length)
                    m_mounts[m_nCount] = CString(buffer.data());
            }
        }
        ++m_nCount;
    }
}

char CRemovableDriveTable::LetterOfPath(const char* path) const
{
    if (!path || !*path)
        return 0;
    // A letter and colon settle the matter: an unlisted letter gives 0 without any mount point
    // being tried.
    if (IsAsciiLetter(path[0]) && path[1] == ':') {
        for (int i = 0; i < m_nCount; ++i)
            if (m_records[i][1] == static_cast<BYTE>(Upper(path[0])))
                return Upper(path[0]);
        return 0;
    }
    char letter = 0;
    // Starts below any length, so the first mount that holds the path is taken and only a longer
    // one replaces it. With "/mnt" and "/mnt/zip", the path "/mnt/zip/a" goes to the second in
    // either order.
    int deepest = -1;
    for (int i = 0; i < m_nCount; ++i)
        if (Holds(m_mounts[i], path) && m_mounts[i].GetLength() > deepest) {
            deepest = m_mounts[i].GetLength();
            letter = static_cast<char>(m_records[i][1]);
        }
    return letter;
}

BOOL CRemovableDriveTable::GetKind(int letter, char* kind) const
{
    const BYTE wanted = static_cast<BYTE>(Upper(letter));
    for (int i = 0; i < m_nCount; ++i)
        if (m_records[i][1] == wanted) {
            // The caller may pass null to ask only whether the letter is listed.
            if (kind)
                *kind = static_cast<char>(m_records[i][4]);
            return TRUE;
        }
    return FALSE;
}

CString CRemovableDriveTable::RootOf(int index) const
{
    if (index < 0 || index >= m_nCount)
        return CString();
    if (!m_mounts[index].IsEmpty())
        return m_mounts[index] == "/" ? CString("/") : m_mounts[index] + "/";
    CString root;
    root.Format("%c:\\", m_records[index][1]);
    return root;
}

CString CRemovableDriveTable::NameOf(int index) const
{
    if (index < 0 || index >= m_nCount)
        return CString();
    if (!m_mounts[index].IsEmpty()) {
        // "/mnt/zip" gives "zip"; without a slash, ReverseFind returns -1 and Mid(0) takes the
        // whole text. A mount point that ends in a slash, such as "/", leaves nothing behind it
        // and is returned whole.
        const int slash = m_mounts[index].ReverseFind('/');
        const CString last = m_mounts[index].Mid(slash + 1);
        return last.IsEmpty() ? m_mounts[index] : last;
    }
    return CString(reinterpret_cast<const char*>(m_records[index] + 1));
}
