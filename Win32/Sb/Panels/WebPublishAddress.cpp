/*
 * Builds the address that publishes a film on the web and, where one is asked for, makes the copy
 * to upload. BuildPublishAddress cuts the template at "&" and passes each piece through
 * ReplacePlaceholders, which takes escaped values from PlaceholderValue, so the cutting is done
 * before a value is put in. MakeUploadCopy compares size and write time through ReadFileFacts and
 * copies only when they differ; CopyInBlocks carries the write time over, which lets the next
 * comparison succeed.
 */
#include "Win32/Sb/Panels/WebPublishAddress.h"

#include <cstdio>
#include <vector>

#include "Platform/Win/Win32.h"

namespace {

constexpr const char* kUploadFolder = "UploadDeletable/";
constexpr const char* kVersion = "4.0";
constexpr DWORD kCopyBlock = 65536;

bool IsUnreserved(unsigned char c)
{
    // The dot is not in the set, so the version "4.0" is sent as "4%2E0"; bytes from 0x80 up fail
    // every test here and are escaped too.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '~';
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The escaped value of placeholder `name` ("UN", ...); false for another
// name.
bool PlaceholderValue(const std::string& name, const PublishValues& values, std::string* out)
{
    // Names match in exact case, and a name outside the list leaves *out untouched, so the caller
    // keeps that text as it stands.
    if (name == "UN")
        *out = values.userId;
    else if (name == "UP")
        *out = values.password;
    else if (name == "FP")
        *out = values.path;
    else if (name == "FD")
        *out = PathFolder(values.path);
    else if (name == "FN")
        *out = PathFileName(values.path);
    else if (name == "FB")
        *out = std::to_string(values.size);
    else if (name == "VV")
        *out = kVersion;
    else
        return false;
    *out = EscapeAddressValue(*out);
    return true;
}

// One piece with its placeholders replaced in a single pass, so that a
// substituted value is never scanned again.
std::string ReplacePlaceholders(const std::string& piece, const PublishValues& values)
{
    std::string result;
    size_t at = 0;
    while (at < piece.size()) {
        std::string value;
        // A placeholder takes exactly four characters. In "u=<UN>" (size 6) the "<" is at 2, and 5
        // < 6 lets the ">" be read; the cut-off "u=<UN" fails the test and is copied character by
        // character.
        if (piece[at] == '<' && at + 3 < piece.size() && piece[at + 3] == '>' &&
            PlaceholderValue(piece.substr(at + 1, 2), values, &value)) {
            result += value;
            at += 4;
        } else {
            result += piece[at++];
        }
    }
    return result;
}

// Widening comes before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and
// low 0 give 4294967296.
std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

bool SameFacts(const std::string& a, const std::string& b)
{
    FileFacts first, second;
    return ReadFileFacts(a, &first) && ReadFileFacts(b, &second) && first.size == second.size &&
           first.writeTime == second.writeTime;
}

// Copies `from` into `to` in blocks and gives the copy the source's
// last-write time; false (and no `to`) on any error.
bool CopyInBlocks(const std::string& from, const std::string& to)
{
    HANDLE source = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return false;
    HANDLE target = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        CloseHandle(source);
        return false;
    }
    std::vector<char> block(kCopyBlock);
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(source, block.data(), kCopyBlock, &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(target, block.data(), read, &written, nullptr) || written != read) {
            ok = false;
            break;
        }
    }
    FILETIME creation{}, access{}, write{};
    // The time is set after the last write, as writing would change it again.
    if (ok && GetFileTime(source, &creation, &access, &write))
        ok = SetFileTime(target, nullptr, nullptr, &write) != FALSE;
    // Both handles are closed before the delete: the target was opened without sharing, so it
    // could not be deleted while open.
    CloseHandle(target);
    CloseHandle(source);
    if (!ok)
        DeleteFileA(to.c_str());
    return ok;
}

} // namespace

std::string EscapeAddressValue(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    // The unsigned type keeps bytes above 0x7F from becoming negative indexes into kHex; "/"
    // (0x2F) gives "%2F".
    for (unsigned char c : value) {
        if (IsUnreserved(c)) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    return result;
}

std::string PathFolder(const std::string& path)
{
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string PathFileName(const std::string& path)
{
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string BuildPublishAddress(const std::string& base, const std::string& parameters, const PublishValues& values)
{
    std::string address = base;
    bool first = true;
    size_t start = 0;
    // Template "a=<UN>&&v=<VV>" with user "x y" appends "a=x%20y&v=4%2E0". Nothing is put between
    // the base and the first piece, so a "?" has to come with the base.
    while (start <= parameters.size()) {
        size_t end = parameters.find('&', start);
        if (end == std::string::npos)
            end = parameters.size();
        if (end > start) {
            if (!first)
                address += '&';
            address += ReplacePlaceholders(parameters.substr(start, end - start), values);
            first = false;
        }
        start = end + 1;
    }
    return address;
}

bool ReadFileFacts(const std::string& path, FileFacts* facts)
{
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    facts->size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    facts->writeTime = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return true;
}

std::string MakeUploadCopy(const std::string& programFolder, const std::string& film)
{
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    folder += kUploadFolder;
    // The result is ignored because the call also fails when the folder already exists; a folder
    // that is really missing makes CopyInBlocks fail instead.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string target = folder + PathFileName(film);
    if (SameFacts(target, film))
        return target;
    // A copy that fails half-way never replaces a good file of that name.
    const std::string temporary = target + ".part";
    if (!CopyInBlocks(film, temporary))
        return film;
    // The temporary file lies in the target's own folder, so this is a rename, not a second copy.
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        return film;
    }
    return target;
}
