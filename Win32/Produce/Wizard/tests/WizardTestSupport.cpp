/*
 * Gives each wizard test a known registry, folder tree and host, and works the modal sheet from
 * inside with the messages a user's actions would cause. RunSheet ties every step to the sheet and
 * passes them to RunWith together with the DoModal call. The helpers look up the active page at
 * each call, so after a step turns the page they address the new one. Message boxes go to a
 * handler that keeps their text and answers from a queue, and TearDown puts back the handler and
 * host that SetUp replaced.
 */
#include "Win32/Produce/Wizard/tests/WizardTestSupport.h"

namespace wizard_test {

namespace {

// A failed assertion leaves only this function, so the caller goes on to its next value. The
// stored size counts the terminating NUL: "30" takes 3 bytes.
void WriteString(HKEY root, const char* path, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// The wizard's choices as the installation writes them.
void WriteWizardKeys()
{
    // Value names count from 1, so under each subkey FrameRate1 is "30" and FrameSize5 is "720 x
    // 576".
    const std::vector<std::string> rates = {"30", "29.97", "25", "15", "7.5"};
    const std::vector<std::string> sizes = {"160 x 120", "320 x 240", "640 x 480", "720 x 480", "720 x 576"};
    for (const char* sub : {"\\AVI", "\\MPEG", "\\DV", "\\Quick Time", "\\Advanced"}) {
        const std::string path = std::string(kWizardKey) + sub;
        for (size_t i = 0; i < rates.size(); ++i)
            WriteString(HKEY_LOCAL_MACHINE, path.c_str(), ("FrameRate" + std::to_string(i + 1)).c_str(), rates[i]);
        for (size_t i = 0; i < sizes.size(); ++i)
            WriteString(HKEY_LOCAL_MACHINE, path.c_str(), ("FrameSize" + std::to_string(i + 1)).c_str(), sizes[i]);
    }
}

} // namespace

void WizardTest::SetUp()
{
    dialog_test::DialogTest::SetUp();
    // A run that ended before TearDown may have left keys behind. All three trees go first, so
    // that only the values written below are found.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QOR\\Kestrelon");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDirectoriesKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kWizardKey);
    WriteWizardKeys();
    fs::create_directories(Folder("factory"));
    fs::create_directories(Folder("productions"));
    m_host.templateFolder = Folder("") ;
    if (m_host.templateFolder.back() != '/')
        m_host.templateFolder += '/';
    m_host.produceFolder = Folder("productions") + "/";
    m_previousHost = CProduceWizHost::Install(&m_host);
    // Answers are used up from the front: with {IDNO, IDYES} queued, the first box gets IDNO, the
    // second IDYES and any later one IDOK.
    m_previousBoxes = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT) {
        m_boxes.push_back(text ? text : "");
        if (m_answers.empty())
            return IDOK;
        const int answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return answer;
    });
}

void WizardTest::TearDown()
{
    // The handler captures this fixture and the installed host is one of its members, so both must
    // be replaced before the fixture is destroyed.
    AfxSetMessageBoxHandler(m_previousBoxes);
    CProduceWizHost::Install(m_previousHost);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kWizardKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDirectoriesKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QOR\\Kestrelon");
    dialog_test::DialogTest::TearDown();
}

void WizardTest::InstallTemplates(bool userFile)
{
    const std::string factory = Folder("factory/ProdTemplate.tpl");
    // Without an error_code argument copy_file throws, so a missing source stops the test here.
    fs::copy_file(KESTRELON_DEFAULT_PRODTEMPLATE, factory, fs::copy_options::overwrite_existing);
    WriteString(HKEY_LOCAL_MACHINE, kDirectoriesKey, "Default ProdTemplate", factory);
    if (userFile)
        fs::copy_file(KESTRELON_DEFAULT_PRODTEMPLATE, Folder("ProdTemplate.tpl"), fs::copy_options::overwrite_existing);
}

INT_PTR WizardTest::RunSheet(std::vector<SheetStep> steps)
{
    CProduceWizSheet sheet("Produce", nullptr, 0, &m_settings);
    std::vector<std::function<void()>> wrapped;
    // Each step is captured by value because the wrapped functions run after this loop. The sheet
    // can be captured by reference, as it outlives DoModal.
    for (auto& step : steps)
        wrapped.push_back([&sheet, step] { step(sheet); });
    return RunWith(std::move(wrapped), [&] { return sheet.DoModal(); });
}

// Goes to the sheet's own window, while Click goes to the active page. The command is sent
// straight to the parent, so a disabled button acts too; check Enabled first where that matters.
void WizardTest::Press(CProduceWizSheet& sheet, int id)
{
    ::SendMessageA(sheet.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(sheet.m_hWnd, id)));
}

void WizardTest::Click(CProduceWizSheet& sheet, int id)
{
    HWND page = PageOf(sheet);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
}

// CB_SETCURSEL sends no notification to the parent, so the page would not notice the new row
// without the two commands sent here.
void WizardTest::ChooseRow(CProduceWizSheet& sheet, int id, int row)
{
    HWND page = PageOf(sheet);
    HWND list = ::GetDlgItem(page, id);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
}

bool WizardTest::ChooseText(CProduceWizSheet& sheet, int id, const char* text)
{
    HWND list = ::GetDlgItem(PageOf(sheet), id);
    // A start of -1 searches the whole list. The entire text must match, though not its case, and
    // CB_ERR is negative, so an absent text returns false with the selection untouched.
    const LRESULT row = ::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (row < 0)
        return false;
    ChooseRow(sheet, id, static_cast<int>(row));
    return true;
}

CString WizardTest::TextOf(CProduceWizSheet& sheet, int id)
{
    char text[600] = {};
    ::GetDlgItemTextA(PageOf(sheet), id, text, sizeof text);
    return CString(text);
}

void WizardTest::SetText(CProduceWizSheet& sheet, int id, const char* text)
{
    ::SetDlgItemTextA(PageOf(sheet), id, text);
}

int WizardTest::Count(CProduceWizSheet& sheet, int id)
{
    return static_cast<int>(::SendDlgItemMessageA(PageOf(sheet), id, CB_GETCOUNT, 0, 0));
}

// A hidden button can still be enabled, so Next and Finish count only when visible too. With Back
// and Finish showing and Next enabled but hidden, the result is 1 + 4 = 5.
int WizardTest::WizardButtons(CProduceWizSheet& sheet)
{
    int mask = 0;
    if (Enabled(sheet.m_hWnd, ID_WIZBACK))
        mask |= PSWIZB_BACK;
    if (Enabled(sheet.m_hWnd, ID_WIZNEXT) && Visible(sheet.m_hWnd, ID_WIZNEXT))
        mask |= PSWIZB_NEXT;
    if (Enabled(sheet.m_hWnd, ID_WIZFINISH) && Visible(sheet.m_hWnd, ID_WIZFINISH))
        mask |= PSWIZB_FINISH;
    return mask;
}

} // namespace wizard_test
