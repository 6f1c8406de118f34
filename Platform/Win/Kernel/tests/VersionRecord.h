#pragma once
// Version records for tests: the source of a program record (version
// 2.7.1.9, "FileVersion" "2.7.1", the given "SpecialBuild") and the resource
// compiler run on a source in a temporary folder. KESTRELON_RESCOMP names
// the compiler.

#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"

namespace version_test {

inline std::string VersionSource(const char* specialBuild)
{
    return std::string("1 VERSIONINFO\n"
                       "FILEVERSION 2, 7, 1, 9\n"
                       "PRODUCTVERSION 2, 7, 0, 0\n"
                       "FILEFLAGSMASK 0x3F\n"
                       "FILEOS 0x40004\n"
                       "FILETYPE 1\n"
                       "BEGIN\n"
                       "  BLOCK \"StringFileInfo\"\n"
                       "  BEGIN\n"
                       "    BLOCK \"040904E4\"\n"
                       "    BEGIN\n"
                       "      VALUE \"FileVersion\", \"2.7.1\"\n"
                       "      VALUE \"ProductName\", \"Kestrelon \" \"Gr\xc3\xbc\xc3\x9f" "e\"\n"
                       "      VALUE \"SpecialBuild\", \"") +
           specialBuild +
           "\"\n"
           "    END\n"
           "  END\n"
           "  BLOCK \"VarFileInfo\" { VALUE \"Translation\", 0x409, 1252 }\n"
           "END\n";
}

// Compiles `source` into `folder`/`module`; true on success.
inline bool CompileModule(const testing_support::TempDir& folder, const std::string& module, const std::string& source)
{
    folder.Write(module + ".krc", source);
    // Each path quoted for the shell: the temporary folder's may hold a space.
    auto quoted = [](const std::string& path) {
        std::string out = "'";
        for (char c : path)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    const std::string command = quoted(KESTRELON_RESCOMP) + " -o " + quoted(folder.File(module)) + " " +
                                quoted(folder.File(module + ".krc")) + " 2>" + quoted(folder.File("errors.txt"));
    return std::system(command.c_str()) == 0;
}

} // namespace version_test
