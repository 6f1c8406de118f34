/*
 * Reads and writes chunks made of a magic word, a length word and contents. BeginWrite reserves
 * the header and End goes back to fill it in; BeginRead checks the header and End moves to the
 * chunk's end, however much was read. Ints and strings carry a type word, so a reader that meets
 * another type gets its default and the file stays put. Raw values carry none and must be read in
 * the order they were written. File exceptions turn into false or a default.
 */
#include "Win32/Library/LibraryRecordFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Mfc/Object.h"
#include "Win32/Utils/FileUtils.h"

namespace {

void PutDword(BYTE* out, DWORD value)
{
    // Shifting puts the low byte first whatever the machine's byte order: 0x01020304 is stored as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetDword(const BYTE* in)
{
    return static_cast<DWORD>(in[0]) | static_cast<DWORD>(in[1]) << 8 | static_cast<DWORD>(in[2]) << 16 |
           static_cast<DWORD>(in[3]) << 24;
}

// Runs a file operation, turning any exception the file raises into false.
template <typename Operation> bool Guarded(Operation&& operation)
{
    try {
        return operation();
    } catch (CException* error) {
        // The catcher owns an MFC exception and has to delete it. Exceptions of other kinds pass
        // through.
        error->Delete();
        return false;
    }
}

bool ReadDword(CFile* file, DWORD& value)
{
    BYTE bytes[4];
    if (file->Read(bytes, 4) != 4)
        return false;
    value = GetDword(bytes);
    return true;
}

void WriteDword(CFile* file, DWORD value)
{
    BYTE bytes[4];
    PutDword(bytes, value);
    file->Write(bytes, 4);
}

} // namespace

CLibraryRecordFile::~CLibraryRecordFile()
{
    // A chunk still open is finished here, so the file must outlive this object unless End has
    // already run.
    CLibraryRecordFile::End();
}

bool CLibraryRecordFile::BeginWrite(CFile* file)
{
    // Cleared first and set again only on success, so after a failed begin the other calls see a
    // closed chunk.
    m_pFile = nullptr;
    if (file == nullptr)
        return false;
    return Guarded([&] {
        m_dwStart = static_cast<DWORD>(file->GetPosition());
        m_dwLength = 0;
        m_bReading = false;
        // Two placeholder words keep the header's room; End overwrites them once the length is
        // known.
        WriteDword(file, 0);
        WriteDword(file, 0);
        m_pFile = file;
        return true;
    });
}

bool CLibraryRecordFile::BeginRead(CFile* file, const CLibraryRecordFile* parent)
{
    m_pFile = nullptr;
    if (file == nullptr)
        return false;
    return Guarded([&] {
        const ULONGLONG start = file->GetPosition();
        DWORD magic = 0;
        DWORD length = 0;
        if (!ReadDword(file, magic) || magic != kMagic || !ReadDword(file, length))
            return false;
        // Added in 64 bits so a huge length cannot wrap to a small end. The length includes the
        // header, and a chunk may end exactly where its parent does. A refusal does not move the
        // file back to the start.
        const ULONGLONG end = start + length;
        if (length < kHeaderSize)
            return false;
        if (parent != nullptr && parent->IsOpen() && end > parent->GetEnd())
            return false;
        m_dwStart = static_cast<DWORD>(start);
        m_dwLength = length;
        m_bReading = true;
        m_pFile = file;
        return true;
    });
}

bool CLibraryRecordFile::WriteInt(int value)
{
    if (m_pFile == nullptr || m_bReading)
        return false;
    return Guarded([&] {
        BYTE bytes[8];
        PutDword(bytes, kIntField);
        PutDword(bytes + 4, static_cast<DWORD>(value));
        m_pFile->Write(bytes, sizeof(bytes));
        return true;
    });
}

int CLibraryRecordFile::ReadInt(int defaultValue)
{
    int value = defaultValue;
    if (!TakeFieldType(kIntField))
        return value;
    Guarded([&] {
        DWORD raw = 0;
        if (!ReadDword(m_pFile, raw))
            return false;
        value = static_cast<int>(raw);
        return true;
    });
    return value;
}

int CLibraryRecordFile::ReadEntryCount(DWORD entrySize)
{
    const int count = ReadInt(0);
    if (count <= 0 || entrySize == 0)
        return 0;
    // Limits a damaged count to what the rest of the chunk can hold: 1000 entries of 8 bytes with
    // 40 bytes left become 5.
    return static_cast<int>(std::min<ULONGLONG>(static_cast<ULONGLONG>(count), GetRemaining() / entrySize));
}

bool CLibraryRecordFile::WriteString(const CString& text)
{
    if (m_pFile == nullptr || m_bReading)
        return false;
    return Guarded([&] {
        BYTE bytes[8];
        PutDword(bytes, kStringField);
        // The length is in bytes and no terminating zero is written, so "ab" takes 10 bytes and an
        // empty text 8.
        PutDword(bytes + 4, static_cast<DWORD>(text.GetLength()));
        m_pFile->Write(bytes, sizeof(bytes));
        if (text.GetLength() > 0)
            m_pFile->Write(static_cast<LPCSTR>(text), static_cast<UINT>(text.GetLength()));
        return true;
    });
}

CString CLibraryRecordFile::ReadString(const CString& defaultValue)
{
    CString result = defaultValue;
    if (!TakeFieldType(kStringField))
        return result;
    Guarded([&] {
        DWORD count = 0;
        // The count word stays consumed when the text would pass the end.
        if (!ReadDword(m_pFile, count) || !Fits(count))
            return false;
        // Allocated only after Fits has bounded the count by the bytes really present.
        std::string text(count, '\0');
        if (count > 0 && m_pFile->Read(text.data(), count) != count)
            return false;
        result = CString(text.data(), static_cast<int>(count));
        return true;
    });
    return result;
}

void CLibraryRecordFile::End()
{
    if (m_pFile == nullptr)
        return;
    CFile* file = m_pFile;
    Guarded([&] {
        if (m_bReading) {
            // Fields nobody read are skipped, so the next read starts behind this chunk.
            file->Seek(static_cast<LONGLONG>(GetEnd()), CFile::begin);
            return true;
        }
        // The length runs from the header to the current position, so writing must stop at the
        // chunk's end. A chunk at 100 holding one int stands at 116 and gets length 16; the last
        // seek returns to 116, where an enclosing chunk carries on.
        m_dwLength = static_cast<DWORD>(file->GetPosition() - m_dwStart);
        file->Seek(m_dwStart, CFile::begin);
        WriteDword(file, kMagic);
        WriteDword(file, m_dwLength);
        file->Seek(static_cast<LONGLONG>(GetEnd()), CFile::begin);
        return true;
    });
    // Cleared even when the file failed, which makes a second End, such as the destructor's, do
    // nothing.
    m_pFile = nullptr;
}

int CLibraryRecordFile::GetOffset()
{
    if (m_pFile == nullptr)
        return 0;
    int offset = 0;
    Guarded([&] {
        // Counted from the header, so it is 8 right after a successful begin.
        offset = static_cast<int>(m_pFile->GetPosition() - m_dwStart);
        return true;
    });
    return offset;
}

bool CLibraryRecordFile::WriteRaw(const void* data, UINT count)
{
    if (m_pFile == nullptr || m_bReading)
        return false;
    return Guarded([&] {
        if (count > 0)
            m_pFile->Write(data, count);
        return true;
    });
}

bool CLibraryRecordFile::ReadRaw(void* data, UINT count)
{
    // A count that passes the end is refused before any byte is read.
    if (m_pFile == nullptr || !m_bReading || !Fits(count))
        return false;
    return Guarded([&] { return count == 0 || m_pFile->Read(data, count) == count; });
}

bool CLibraryRecordFile::WriteRawDouble(double value)
{
    ULONGLONG bits = 0;
    // Copies the bit pattern, so the value comes back exactly.
    std::memcpy(&bits, &value, sizeof bits);
    BYTE bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<BYTE>(bits >> (8 * i));
    return WriteRaw(bytes, sizeof bytes);
}

bool CLibraryRecordFile::ReadRawDouble(double& value)
{
    BYTE bytes[8];
    if (!ReadRaw(bytes, sizeof bytes))
        return false;
    ULONGLONG bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<ULONGLONG>(bytes[i]) << (8 * i);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

ULONGLONG CLibraryRecordFile::GetRemaining()
{
    if (m_pFile == nullptr || !m_bReading)
        return 0;
    ULONGLONG remaining = 0;
    Guarded([&] {
        // A chunk may claim more than the file holds; what is not there
        // cannot be read either.
        const ULONGLONG position = m_pFile->GetPosition();
        const ULONGLONG end = std::min(GetEnd(), m_pFile->GetLength());
        // A position past the end gives 0; the unsigned subtraction would otherwise wrap to a huge
        // number.
        remaining = position < end ? end - position : 0;
        return true;
    });
    return remaining;
}

bool CLibraryRecordFile::Fits(ULONGLONG count)
{
    return count <= GetRemaining();
}

bool CLibraryRecordFile::TakeFieldType(DWORD type)
{
    // The smallest field is 8 bytes, a type word and one more word, so with less left there is no
    // field to take.
    if (m_pFile == nullptr || !m_bReading || !Fits(8))
        return false;
    return Guarded([&] {
        DWORD found = 0;
        if (!ReadDword(m_pFile, found))
            return false;
        if (found == type)
            return true;
        // Steps back over the type word so that the same field can still be read as another type.
        m_pFile->Seek(-4, CFile::current);
        return false;
    });
}

CString GetLibraryFolder(CFile* file)
{
    CString folder;
    if (file == nullptr)
        return folder;
    folder = file->GetFilePath();
    StripToDirectory(folder);
    // The result is either empty or ends in '/', so a file name can be appended directly.
    if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] != '/')
        folder.Empty();
    return folder;
}
