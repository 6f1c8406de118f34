// CFileDialog over the file dialog: the object on the dialog's child,
// multiple names one by one, and CDocManager::DoPromptFileName.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Mfc/tests/MfcTestSupport.h"

using namespace mfc_test;

namespace {

namespace fs = std::filesystem;

// Gives each test a real directory with known files and makes it the current one, so that names
// typed into a dialog resolve there.
class MfcFileDialogs : public MfcTest {
protected:
    void SetUp() override
    {
        MfcTest::SetUp();
        // The path is made canonical because the tests compare it as text with what the dialog
        // returns. The process id keeps test processes running side by side apart.
        m_root = fs::weakly_canonical(fs::temp_directory_path()) /
                 ("kestrelon-mfcfiledlg-" + std::to_string(getpid()));
        // Clears anything left by an earlier process that had the same id.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "sub");
        for (const char* file : {"one.ksb", "two.ksb", "three.avi"})
            std::ofstream(m_root / file) << "x";
        m_cwd = fs::current_path();
        fs::current_path(m_root);
    }
    void TearDown() override
    {
        // The old directory must be restored first, so the process is not standing in the one
        // being removed.
        fs::current_path(m_cwd);
        fs::remove_all(m_root);
        MfcTest::TearDown();
    }
    // Runs `steps` one per timer tick while a dialog runs, each once the
    // dialog is up and active.
    template <class Body>
    auto RunWith(const std::vector<std::function<void()>>& steps, Body body)
    {
        // The script object lives until body has returned, so it covers the whole modal run.
        display_test::ScriptRun run(display_test::Steps(steps));
        return body();
    }
    // Works on the active window, so it may only run as a step while the dialog is up. It sends
    // the same WM_COMMAND a click on OK would, and the call returns only after the dialog has
    // handled it.
    static void TypeAndOk(const char* text)
    {
        HWND dialog = GetActiveWindow();
        SetDlgItemTextA(dialog, edt1, text);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }
    fs::path m_root;
    fs::path m_cwd;
};

// Notes what is true during initialisation, since the window handles are gone once DoModal
// returns.
class CCheckedFileDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    BOOL OnInitDialog() override
    {
        m_initialised = true;
        // Kept separately because m_hWnd is null again after the run.
        m_childWindow = m_hWnd;
        // The object is attached to a child window, so the dialog the user sees is its parent. The
        // loop goes through that parent's direct children looking for a scroll bar, which serves
        // as the size grip.
        HWND real = ::GetParent(m_hWnd);
        for (HWND c = ::GetWindow(real, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            char cls[32] = {};
            ::GetClassNameA(c, cls, sizeof cls);
            if (std::string(cls) == "ScrollBar")
                m_parentHasGrip = true;
        }
        return CFileDialog::OnInitDialog();
    }
    bool m_initialised = false;
    bool m_parentHasGrip = false;
    HWND m_childWindow = nullptr;
};

TEST_F(MfcFileDialogs, TheObjectIsTheChildAndMultipleNamesIterate)
{
    // The caller supplies the buffer for the chosen names. It must outlive DoModal and the
    // iteration below, and nMaxFile must give its real size.
    char names[1024] = {};
    CCheckedFileDialog dialog(TRUE, "ksb", nullptr,
                              OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR,
                              "Storyboards (*.ksb)|*.ksb|All Files (*.*)|*.*||");
    dialog.m_ofn.lpstrFile = names;
    dialog.m_ofn.nMaxFile = sizeof names;
    dialog.m_ofn.lpstrTitle = "Paste files";
    const INT_PTR result = RunWith({[&] {
                                        // Checked inside the step because the handle is mapped to
                                        // the object only while the dialog runs.
                                        EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_childWindow), &dialog);
                                        TypeAndOk("\"one.ksb\" \"two.ksb\"");
                                    }},
                                   [&] { return dialog.DoModal(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dialog.m_initialised);
    EXPECT_TRUE(dialog.m_parentHasGrip) << "the real dialog, the object's parent, has the size grip";
    EXPECT_NE(dialog.m_childWindow, nullptr);
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "released with the dialog";
    std::vector<std::string> paths;
    // Each call returns one full path and advances; pos becomes null after the last name.
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.push_back(static_cast<LPCSTR>(dialog.GetNextPathName(pos)));
    EXPECT_EQ(paths, (std::vector<std::string>{(m_root / "one.ksb").string(), (m_root / "two.ksb").string()}));
}

TEST_F(MfcFileDialogs, ASingleChoiceAndItsParts)
{
    CFileDialog dialog(FALSE, "avi", "untitled.avi", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Movies (*.avi)|*.avi||");
    // The typed name has no extension, so the default "avi" is appended: "sub/clip" becomes
    // clip.avi in the sub directory. The extension is then reported without its dot and the title
    // without the extension.
    const INT_PTR result = RunWith({[&] { TypeAndOk("sub/clip"); }}, [&] { return dialog.DoModal(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), (m_root / "sub" / "clip.avi").string());
    EXPECT_EQ(dialog.GetFileName(), CString("clip.avi"));
    EXPECT_EQ(dialog.GetFileExt(), CString("avi"));
    EXPECT_EQ(dialog.GetFileTitle(), CString("clip"));
    // The iteration also works for a single choice: one path, then null.
    POSITION pos = dialog.GetStartPosition();
    EXPECT_EQ(std::string(dialog.GetNextPathName(pos)), (m_root / "sub" / "clip.avi").string());
    EXPECT_EQ(pos, nullptr);

    CFileDialog cancelled(TRUE);
    EXPECT_EQ(RunWith({[] {
                          HWND d = GetActiveWindow();
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(GetDlgItem(d, IDCANCEL)));
                      }},
                      [&] { return cancelled.DoModal(); }),
              IDCANCEL);
}

TEST_F(MfcFileDialogs, TheDocumentManagerAsksWithTheFileDialog)
{
    CDocManager manager;
    CString name;
    CString caption;
    // The caption has to be read before OK is sent, as the window is gone afterwards. The chosen
    // path comes back through name.
    const BOOL chosen = RunWith({[&] {
                                    char text[64] = {};
                                    ::GetWindowTextA(GetActiveWindow(), text, sizeof text);
                                    caption = text;
                                    TypeAndOk("three.avi");
                                }},
                                [&] { return manager.DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_FILEMUSTEXIST, TRUE, nullptr); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(caption, CString("Open"));
    EXPECT_EQ(std::string(name), (m_root / "three.avi").string());
}

} // namespace

namespace {

constexpr UINT IDD_TEXTFONT = 591;

// A font dialog on its own template whose hook replaces the framework's:
// it finds its object itself and exchanges one more choice.
class CTextFontDialog : public CFontDialog {
public:
    explicit CTextFontDialog(LOGFONTA* lf) : CFontDialog(lf, CF_SCREENFONTS | CF_EFFECTS | CF_SCALABLEONLY)
    {
        // The flags switch on the hook and the template; without them the two fields set below
        // would be ignored.
        m_cf.Flags |= CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_NOVERTFONTS;
        m_cf.lpTemplateName = MAKEINTRESOURCEA(IDD_TEXTFONT);
        m_cf.lpfnHook = Hook;
    }
    // The member is the index within the radio group that starts at 4360, so 0 is 4360 and the
    // initial 1 is 4361.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Radio(pDX, 4360, m_choice); }

    // Being static, the hook has no object and looks it up from the window handle. The cast gives
    // null when the handle does not belong to this class. Returning 0 leaves the message to the
    // dialog's default handling.
    static UINT_PTR CALLBACK Hook(HWND hWnd, UINT message, WPARAM, LPARAM)
    {
        auto* self = dynamic_cast<CTextFontDialog*>(CWnd::FromHandle(hWnd));
        if (!self)
            return 0;
        if (message == WM_INITDIALOG) {
            self->m_foundAtInit = true;
            self->UpdateData(FALSE);
        } else if (message == WM_DESTROY) {
            // The last moment to read the controls: a parent gets WM_DESTROY before its children
            // are destroyed. This runs however the dialog ends, not only on OK.
            self->UpdateData(TRUE);
        }
        return 0;
    }
    // Only records that the framework called it; the test expects that it does not.
    BOOL OnInitDialog() override
    {
        m_frameworkInit = true;
        return CFontDialog::OnInitDialog();
    }

    int m_choice = 1;
    bool m_foundAtInit = false;
    bool m_frameworkInit = false;
};

class MfcFontDialogs : public MfcTest {};

TEST_F(MfcFontDialogs, AReplacingHookFindsItsObjectOnTheTemplate)
{
    LOGFONTA initial{};
    // A negative height asks for character height in pixels: 16 at 96 dots per inch is 12 points.
    initial.lfHeight = -16;
    lstrcpynA(initial.lfFaceName, "DejaVu Sans", LF_FACESIZE);
    CTextFontDialog dialog(&initial);
    INT_PTR result = 0;
    display_test::RunScript({[&] {
                                HWND d = GetActiveWindow();
                                EXPECT_EQ(IsDlgButtonChecked(d, 4361), BST_CHECKED)
                                    << "the member went into the radio group";
                                // Selects the first button of the group, so m_choice must go from
                                // 1 to 0 when the hook reads it back.
                                CheckRadioButton(d, 4360, 4361, 4360);
                                SetDlgItemTextA(d, 1138, "20");
                                CheckDlgButton(d, 1040, BST_CHECKED);
                                char caption[64] = {};
                                GetWindowTextA(d, caption, sizeof caption);
                                EXPECT_STREQ(caption, "Text Font");
                                EXPECT_EQ(CWnd::FromHandlePermanent(d), &dialog);
                                SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                             reinterpret_cast<LPARAM>(GetDlgItem(d, IDOK)));
                            }},
                            [&] { result = dialog.DoModal(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dialog.m_foundAtInit);
    EXPECT_FALSE(dialog.m_frameworkInit) << "a replacing hook means no framework OnInitDialog";
    EXPECT_EQ(dialog.m_choice, 0);
    EXPECT_EQ(dialog.GetFaceName(), CString("DejaVu Sans"));
    // GetSize counts in tenths of a point, so the 20 typed above becomes 200.
    EXPECT_EQ(dialog.GetSize(), 200);
    EXPECT_TRUE(dialog.IsStrikeOut());
    EXPECT_FALSE(dialog.IsBold());
    EXPECT_EQ(dialog.GetWeight(), FW_NORMAL);
    LOGFONTA chosen{};
    dialog.GetCurrentFont(&chosen);
    // 20 points at 96 dots per inch are 26.67 pixels, which MulDiv rounds to 27, so the height is
    // -27.
    EXPECT_EQ(chosen.lfHeight, -MulDiv(20, 96, 72));
}

} // namespace
