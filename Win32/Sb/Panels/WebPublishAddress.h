#pragma once
// The web-publishing address: the server's address base followed by its
// parameter template, whose "&"-separated pieces name the values to send
// with placeholders: "<UN>" the user id, "<UP>" the password, "<FP>" the
// film's path, "<FD>" its folder, "<FN>" its file name, "<FB>" its size in
// bytes and "<VV>" the publishing version. Every placeholder of every kind
// is replaced wherever it stands in a piece, each value percent-encoded
// byte by byte (everything but letters, digits, "-", "_" and "~"), so that
// a "&", "=", "%" or "/" in a value never changes the query's shape; the
// size is a 64-bit decimal. Empty pieces are left out.
//
// The upload copy: a server that asks for one gets the film copied into the
// program folder's "UploadDeletable" folder; a file of that name already
// there is reused only when its size and modification time equal the
// film's, else it is replaced through a temporary file. No copy (a folder
// that cannot be made or written) means the film's own path is published.

#include <cstdint>
#include <string>

// The values the placeholders stand for, unescaped.
struct PublishValues {
    std::string userId;
    std::string password;
    std::string path;
    std::uint64_t size = 0;
};

// Every byte outside letters, digits, "-", "_" and "~" as "%XX".
std::string EscapeAddressValue(const std::string& value);
// The folder part of a path, up to and including its last separator ("/"
// or "\\"); empty when it has none.
std::string PathFolder(const std::string& path);
// The file-name part of a path, after its last separator.
std::string PathFileName(const std::string& path);
// The base followed by the template's pieces with their placeholders
// replaced, joined by "&".
std::string BuildPublishAddress(const std::string& base, const std::string& parameters, const PublishValues& values);

// A file's size and last-write time; false when the file cannot be read.
struct FileFacts {
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
};
bool ReadFileFacts(const std::string& path, FileFacts* facts);

// The upload copy of `film` in `programFolder` + "UploadDeletable/": its
// path, or the film's own path when no copy could be made.
std::string MakeUploadCopy(const std::string& programFolder, const std::string& film);
