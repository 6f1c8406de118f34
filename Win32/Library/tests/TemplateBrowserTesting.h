#pragma once
// The template browser's fixture: a library window over a program folder of
// the test's own (with the program's LibUI), libraries whose template files
// the test fills, and the user's actions on the browser as messages.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/TemplateBrowserDlg.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Sb/Document/ColorEffect.h"

namespace template_test {

namespace fs = std::filesystem;

inline constexpr int kColourMode = 5;
inline constexpr int kTextMode = 0;

class TemplateBrowserTest : public library_test::LibraryCommandTest {
protected:
    TemplateBrowserTest()
    {
        // A program folder of the test's own, with the program's LibUI.
        m_program = Path("program/");
        fs::create_directories(m_program);
        fs::create_symlink(std::string(KESTRELON_PROGRAM_MODULES) + "/LibUI", m_program + "LibUI");
        SetLibraryProgramFolder(m_program.c_str());
    }

    // Library B in the given mode, saved so that it has its file name.
    void OpenLibraryB(int mode)
    {
        m_host.m_nMode = mode;
        Library().SetModeTabs(mode);
        ASSERT_TRUE(Library().SaveLibraryFile(LibraryPath("B.kll")));
    }
    // Adds colour templates to library `name`'s file.
    void ColourTemplates(const std::string& library, std::vector<std::pair<std::u16string, int>> templates)
    {
        CColorFXTemplate store(m_program.c_str(), library.c_str());
        store.Reload();
        for (const auto& [name, red] : templates) {
            ColorEffect effect;
            effect.m_nRedShift = red;
            effect.m_nBrightness = 40;
            effect.SetKeyTime(CMediaTime(0, 0, 1), 1);
            effect.SetKeyTime(CMediaTime(0, 0, 3), 2);
            effect.SetKeyTime(CMediaTime(0, 0, 4), 3);
            ASSERT_EQ(store.AddTemplate(name.c_str(), nullptr, effect), 1);
        }
    }
    std::string KindFile(const std::string& kind, const std::string& stem) const
    {
        return m_program + "Custom/" + kind + "/" + stem + ".tpl";
    }
    std::vector<std::string> ComboTexts(CTemplateBrowserDlg& dialog, int id)
    {
        std::vector<std::string> texts;
        const HWND combo = ::GetDlgItem(dialog.GetSafeHwnd(), id);
        const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[300] = {};
            ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.emplace_back(text);
        }
        return texts;
    }
    // Chooses item `text` of combo `id` as the user does.
    void Choose(CTemplateBrowserDlg& dialog, int id, const std::string& text)
    {
        const HWND combo = ::GetDlgItem(dialog.GetSafeHwnd(), id);
        const LRESULT index =
            ::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_GE(index, 0) << text;
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        ::SendMessageA(dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        user_test::PumpUntilIdle();
    }
    void PressCopy(CTemplateBrowserDlg& dialog)
    {
        const HWND copy = ::GetDlgItem(dialog.GetSafeHwnd(), CTemplateBrowserDlg::IDC_COPY);
        ::SendMessageA(dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CTemplateBrowserDlg::IDC_COPY, BN_CLICKED),
                       reinterpret_cast<LPARAM>(copy));
        user_test::PumpUntilIdle();
    }
    bool CopyEnabled(CTemplateBrowserDlg& dialog)
    {
        return ::IsWindowEnabled(::GetDlgItem(dialog.GetSafeHwnd(), CTemplateBrowserDlg::IDC_COPY)) != FALSE;
    }

    std::string m_program;
};

} // namespace template_test
