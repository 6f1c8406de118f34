#pragma once
// The item properties tests' world: a started application (its modules,
// skin and missing-media state), media made at test time through FFmpeg,
// storyboard files written by the document and then changed entry by
// entry, and modal sheets run by steps whose pages are read back from
// their windows.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Shell/ItemPropertiesSheet.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Utils/Profile.h"

namespace properties_test {

namespace fs = std::filesystem;

// One storyboard entry set before the file is saved: the section and the
// entry by their untranslated string ids, and the value.
struct EntryChange {
    UINT section;
    UINT entry;
    const char* value;
};

class PropertiesTest : public app_test::AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Media of the tests, made on first use, in the test's folder.
    std::string MjpegAvi();
    std::string Wmv();
    std::string Mpeg(bool mpeg2);
    std::string Wav();
    std::string Png();
    std::string RealMedia();

    // Writes the storyboard of `board` to `name` with the changes made.
    std::string WriteStoryboard(const std::string& name, Storyboard& board,
                                const std::vector<EntryChange>& changes = {});
    // Replaces the first `from` of the file's text by `to`.
    static void Rewrite(const std::string& path, const std::string& from, const std::string& to);
    // The untranslated string `id`.
    static std::string Name(UINT id);
    static std::string LanguageText(UINT id);

    // Runs `sheet` with one step per timer tick; a last step ends it with OK.
    INT_PTR RunSheet(CItemPropertiesSheet& sheet, std::vector<std::function<void()>> steps);
    // The text of control `id` of the sheet's page `page` (made active).
    static std::string TextOf(CItemPropertiesSheet& sheet, int page, UINT id);
    static std::string TextOf(HWND dialog, UINT id);
    // The control texts of page `page`, by id.
    std::map<UINT, std::string> ReadPage(CItemPropertiesSheet& sheet, int page, const std::vector<UINT>& ids);

    std::string Media(const std::string& name) const { return Path("media/" + name); }
};

// A colour scene of `seconds`.
Scene* ColourScene(COLORREF colour, double seconds = 2.0);
// A transition of catalogue row `row`.
StoryboardItem* CatalogueTransition(int row);

} // namespace properties_test
