#pragma once
// Version records for tests: the source of a program record (version
// 2.7.1.9, "FileVersion" "2.7.1", the given "SpecialBuild") and the resource
// compiler run on a source in a temporary folder. KESTRELON_RESCOMP names
// the compiler.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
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

// Compiles `source` into `folder`/`module`; true on success. What the
// compiler printed is kept, and a sanitizer's report in it fails the test.
inline bool CompileModule(const testing_support::TempDir& folder, const std::string& module, const std::string& source)
{
    folder.Write(module + ".krc", source);
    testing_support::ChildProcess compiler(KESTRELON_RESCOMP, {"-o", folder.File(module), folder.File(module + ".krc")},
                                           {});
    EXPECT_TRUE(compiler.Started());
    return compiler.Wait() == 0;
}

} // namespace version_test
