// The item properties sheet and the storyboard contents list as the user
// sees them: a snapshot of every page kind and of the list, kept in the
// build's test folder ("properties-*.png") and checked for size and drawing;
// then the same windows on a virtual X server of the test's own (the sdl
// back end), as the X server shows them ("properties-*-x.png").

#include <memory>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Shell/StoryboardListDlg.h"
#include "Win32/Sb/Shell/tests/PropertiesTestSupport.h"
#include "Win32/Sb/Shell/tests/UnderXSupport.h"
#include "tests/support/TempDir.h"

namespace properties_test {
namespace {

// The snapshot of `window`, checked for its size and for being drawn.
void ShootAndCheck(HWND window, const std::string& name)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    const std::string shot = testing_support::OutputFolder() + "/properties-" + name + ".png";
    ASSERT_TRUE(display::SaveWindowPng(window, shot)) << name;
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, shot, 8));
}

class PropertiesPictures : public PropertiesTest {
protected:
    // Keeps the picture of `window` named `name`.
    virtual void Keep(HWND window, const std::string& name) { ShootAndCheck(window, name); }

    // Every page of the sheet, one picture each.
    void ShootSheet(CItemPropertiesSheet& sheet, const std::string& name)
    {
        std::vector<std::function<void()>> steps;
        for (int page = 0; page < sheet.GetPageCount(); ++page) {
            steps.push_back([&sheet, page] { sheet.SetActivePage(page); });
            steps.push_back([this, &sheet, page, name] {
                ::SetFocus(::GetDlgItem(sheet.m_hWnd, IDOK));
                Keep(sheet.m_hWnd, name + "-" + std::to_string(page + 1));
            });
        }
        RunSheet(sheet, steps);
    }

    // The sheet of a video scene, a still, a colour scene, a clip, a
    // transition and a storyboard file.
    void ShootEveryKind()
    {
        std::unique_ptr<Scene> video(new Scene(MjpegAvi().c_str()));
        std::unique_ptr<Scene> still(new Scene(Png().c_str()));
        std::unique_ptr<Scene> colour(ColourScene(RGB(200, 120, 40)));
        std::unique_ptr<AudioClip> clip(new AudioClip(CString(Wav().c_str())));
        std::unique_ptr<StoryboardItem> transition(CatalogueTransition(7));
        Storyboard board;
        board.SetItem(new Scene(Png().c_str()), 0);
        board.SetItem(CatalogueTransition(2), 1);
        board.SetItem(ColourScene(RGB(10, 200, 90)), 2);
        const std::string file = WriteStoryboard("pictures.sbd", board);
        struct Case {
            const char* name;
            std::string path;
            Scene* scene;
            AudioClip* clip;
            Transition* transition;
        };
        const Case cases[] = {
            {"video", "", video.get(), nullptr, nullptr},
            {"still", "", still.get(), nullptr, nullptr},
            {"colour", "", colour.get(), nullptr, nullptr},
            {"clip", "", nullptr, clip.get(), nullptr},
            {"transition", "", nullptr, nullptr, static_cast<Transition*>(transition.get())},
            {"storyboard", file, nullptr, nullptr, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CItemPropertiesSheet sheet(CItemPropertiesSheet::kCaption, nullptr, c.path.c_str(), c.scene, c.clip,
                                       c.transition, FALSE);
            ShootSheet(sheet, c.name);
        }
    }

    // The contents list of a storyboard beside its owner.
    void ShootContentsList()
    {
        CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
        Storyboard board;
        board.SetItem(new Scene(Png().c_str()), 0);
        board.SetItem(CatalogueTransition(2), 1);
        board.SetItem(new Scene(MjpegAvi().c_str()), 2);
        CStoryboardListDlg dialog(&owner, &board);
        ASSERT_NE(dialog.m_hWnd, nullptr);
        Keep(dialog.m_hWnd, "contents-list");
        dialog.DestroyWindow();
        owner.DestroyWindow();
    }
};

TEST_F(PropertiesPictures, EveryKindOfSheetIsDrawn) { ShootEveryKind(); }

TEST_F(PropertiesPictures, TheContentsListIsDrawn) { ShootContentsList(); }

class PropertiesPicturesUnderX : public app_test::UnderX<PropertiesPictures> {
protected:
    void Keep(HWND window, const std::string& name) override
    {
        KeepWhatXShows(window, testing_support::OutputFolder() + "/properties-" + name + "-x.png");
    }
};

TEST_F(PropertiesPicturesUnderX, EveryKindOfSheetIsWhatTheXServerShows) { ShootEveryKind(); }

TEST_F(PropertiesPicturesUnderX, TheContentsListIsWhatTheXServerShows) { ShootContentsList(); }

} // namespace
} // namespace properties_test
