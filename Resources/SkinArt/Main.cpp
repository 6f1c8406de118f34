// kestrelon_skinart: draws the skin art of one table into a folder.
//
//   kestrelon_skinart --table <program|program-icon|fixtures|dialog-fixtures|gallery|libui|language-icons> -o <folder>
//
// "program" is the bitmap module's art (SkinTable.h); "program-icon" the
// program module's icon (SplashArt.h); "fixtures" is the
// toolkit tests' fixture set, whose pixels follow formulas the tests check;
// "dialog-fixtures" the dialog tests' solid skins with the program's art of
// the menu and the custom controls; "gallery" the art of the toolkit
// gallery's element page; "libui" the media library's interface pictures
// as raw picture blocks with a list of them, which the library's store
// writer packs into its "LibUI" file; "language-icons" the language
// module's drive icons (DriveIconArt.h).

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Resources/SkinArt/ArtFiles.h"
#include "Resources/SkinArt/DriveIconArt.h"
#include "Resources/SkinArt/LibraryArt.h"
#include "Resources/SkinArt/SkinTable.h"
#include "Win32/Toolkit/tests/fixtures/FixtureTable.h"

namespace {

struct Table {
    const char* name;
    std::span<const skinart::SkinRow> rows;
};

constexpr Table kTables[] = {
    {"program", skinart::kSkinTable},
    {"program-icon", skinart::kProgramIconArt},
    {"fixtures", toolkit_fixtures::kFixtureTable},
    {"dialog-fixtures", toolkit_fixtures::kDialogFixtureArt},
    {"gallery", toolkit_fixtures::kGalleryTable},
    {"language-icons", skinart::kDriveIconArt},
};

} // namespace

KESTRELON_SANITIZER_DEFAULTS()

int main(int argc, char** argv)
{
    std::string table;
    std::string folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--table") == 0)
            table = argv[i + 1];
        else if (std::strcmp(argv[i], "-o") == 0)
            folder = argv[i + 1];
    }
    // Makes the folder and draws into it with `write` (error) -> success.
    auto run = [&](auto write) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::string error;
        if (!write(error)) {
            std::fprintf(stderr, "%s: error: %s\n", argv[0], error.c_str());
            return 1;
        }
        return 0;
    };
    if (!folder.empty() && table == "libui")
        return run([&](std::string& error) { return skinart::WriteLibUIArt(folder, error); });
    for (const Table& t : kTables)
        if (!folder.empty() && table == t.name)
            return run([&](std::string& error) { return skinart::WriteTable(t.rows, t.name, folder, error); });
    std::fprintf(stderr, "usage: %s --table <program|program-icon|fixtures|dialog-fixtures|gallery|libui|language-icons> -o <folder>\n",
                 argv[0]);
    return 2;
}
