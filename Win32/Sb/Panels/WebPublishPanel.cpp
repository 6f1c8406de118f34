/*
 * Lets the user pick a publishing server and user for the current film and opens the resulting
 * address in the browser. The film's kind decides which servers are loaded, the server fills the
 * user list, and the selected user sets the id and password that MakeAddress sends. In
 * single-server mode one preconfigured server takes the place of the list, and GetServer hides
 * that difference from the other methods. Combo items carry indexes into m_servers or the server's
 * users, so lists and vectors must be refilled together. Publishing without the needed log-in data
 * leads to the log-in dialog first.
 */
#include "Win32/Sb/Panels/WebPublishPanel.h"

#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/WebPublishAddress.h"
#include "Win32/Sb/Panels/WebPublishLoginDlg.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// ShellExecute reports success with a value above 32; 32 and below are error codes.
constexpr INT_PTR kShellExecuteFailed = 32;
constexpr const char* kNoServerName = "ohoh";

CString LanguageText(UINT id)
{
    // The switch stays in scope until the string has been loaded into the CString, which then
    // holds its own copy.
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CWebPublishPanel, CModePanel)
    ON_CBN_SELCHANGE(CWebPublishPanel::IDC_SERVERS, OnServerChange)
    ON_CBN_SELCHANGE(CWebPublishPanel::IDC_USERS, OnUserChange)
    ON_COMMAND(CWebPublishPanel::IDC_PUBLISH, OnPublish)
    ON_COMMAND(CWebPublishPanel::IDC_LOG_IN, OnLogIn)
    ON_COMMAND(CWebPublishPanel::IDC_OPEN_MAIN_PAGE, OnMainPage)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWebPublishPanel::CWebPublishPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts), m_bSingleServer(IsSingleServerMode())
{
    // The window is created in this body, not in the base constructor, because only here do
    // virtual calls reach this class; m_bSingleServer already has its value for OnInitDialog.
    CreatePanel();
}

CWebPublishPanel::~CWebPublishPanel()
{
    // The window goes while the object is still a CWebPublishPanel, so that WM_DESTROY can still
    // reach this class's OnDestroy.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CWebPublishPanel::AttachScene(Scene* scene)
{
    LPCSTR path = scene ? scene->GetMediaPath() : nullptr;
    m_strMovie = path ? path : "";
    INT kind = 0;
    // Kind 0 stands for no scene or a scene without a pass-through kind. The server list is not
    // reloaded here; OnInitDialog does that after this call.
    m_nFilmKind = scene && scene->GetPassThroughKind(&kind) ? kind : 0;
    if (GetSafeHwnd())
        SetDlgItemText(IDC_MOVIE, m_strMovie.c_str());
}

void CWebPublishPanel::SetFilm(const std::string& path, int kind)
{
    m_strMovie = path;
    m_nFilmKind = kind;
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(IDC_MOVIE, m_strMovie.c_str());
    // Servers depend on the film's kind, so a new film reloads them, which also resets the
    // selected user.
    if (m_bSingleServer)
        LoadSingleServer();
    else
        LoadServerList();
}

BOOL CWebPublishPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    Scene* scene = m_pPreview ? dynamic_cast<Scene*>(m_pPreview->GetCurrentItem()) : nullptr;
    AttachScene(scene);
    if (m_bSingleServer) {
        for (int id : {IDC_SERVERS, IDC_OPEN_MAIN_PAGE, IDC_MAIN_PAGE, IDC_LIST_FRAME})
            ShowDlgItem(id, SW_HIDE);
        // The text is set before the load, because LoadSingleServer replaces it with the no-server
        // text when it finds none.
        ShowLanguageText(IDC_HELP_TEXT, kSingleServerText);
        LoadSingleServer();
    } else {
        LoadServerList();
    }
    return TRUE;
}

void CWebPublishPanel::ShowLanguageText(int id, UINT stringId) { SetDlgItemText(id, LanguageText(stringId)); }

void CWebPublishPanel::LoadServerList()
{
    SendDlgItemMessage(IDC_SERVERS, CB_RESETCONTENT, 0, 0);
    m_servers.clear();
    // For a film of another kind the list stays empty, which disables publishing below.
    if (m_nFilmKind == kWindowsMedia || m_nFilmKind == kRealMedia)
        m_servers = LoadWebPublishServers(m_nFilmKind);
    for (size_t i = 0; i < m_servers.size(); ++i) {
        const LRESULT at = SendDlgItemMessage(IDC_SERVERS, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(m_servers[i]->listBoxName.c_str()));
        // The item keeps the index into m_servers, since the position the combo returns may differ
        // from it when the list is sorted.
        SendDlgItemMessage(IDC_SERVERS, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    if (!m_servers.empty()) {
        SendDlgItemMessage(IDC_SERVERS, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called by hand to fill the help
        // text, main page and users.
        OnServerChange();
    } else {
        ShowLanguageText(IDC_HELP_TEXT, kNoServerText);
        FillUsers(nullptr);
    }
    EnableDlgItem(IDC_PUBLISH, !m_servers.empty());
}

void CWebPublishPanel::LoadSingleServer()
{
    // The old server is dropped first, so a film of an unsupported kind ends up with none.
    m_pSingle.reset();
    if (m_nFilmKind == kWindowsMedia || m_nFilmKind == kRealMedia)
        m_pSingle = LoadPreconfiguredServer(m_nFilmKind);
    if (!m_pSingle) {
        ShowLanguageText(IDC_HELP_TEXT, kNoServerText);
        EnableDlgItem(IDC_PUBLISH, FALSE);
        FillUsers(nullptr);
        return;
    }
    FillUsers(m_pSingle.get());
    EnableDlgItem(IDC_PUBLISH, TRUE);
}

CWebPublishServer* CWebPublishPanel::GetServer()
{
    if (m_bSingleServer)
        return m_pSingle.get();
    const LRESULT at = SendDlgItemMessage(IDC_SERVERS, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR)
        return nullptr;
    const LRESULT index = SendDlgItemMessage(IDC_SERVERS, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    // The range test also covers CB_ERR (-1), which fails index >= 0.
    return index >= 0 && static_cast<size_t>(index) < m_servers.size() ? m_servers[static_cast<size_t>(index)].get()
                                                                         : nullptr;
}

void CWebPublishPanel::SelectUser(const WebPublishUser* user)
{
    m_strUserId = user ? user->id : "";
    m_strPassword = user ? user->password : "";
}

// Lists the server's users: the first selected, then its default user.
void CWebPublishPanel::FillUsers(CWebPublishServer* server)
{
    SendDlgItemMessage(IDC_USERS, CB_RESETCONTENT, 0, 0);
    // The id and password are cleared before the early returns, so a missing server or an empty
    // user list never leaves another server's user behind.
    SelectUser(nullptr);
    if (!server)
        return;
    for (size_t i = 0; i < server->users.size(); ++i) {
        const LRESULT at = SendDlgItemMessage(IDC_USERS, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(server->users[i].id.c_str()));
        SendDlgItemMessage(IDC_USERS, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    if (server->users.empty())
        return;
    SendDlgItemMessage(IDC_USERS, CB_SETCURSEL, 0, 0);
    // OnUserChange looks the server up through GetServer, so `server` must be the current one when
    // this method is called.
    OnUserChange();
    // Start index -1 searches the whole list. The exact match ignores case, and without a match
    // the first user stays selected.
    const LRESULT match = SendDlgItemMessage(IDC_USERS, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(server->defaultUser.c_str()));
    if (match != CB_ERR && !server->defaultUser.empty()) {
        SendDlgItemMessage(IDC_USERS, CB_SETCURSEL, static_cast<WPARAM>(match), 0);
        OnUserChange();
    }
}

void CWebPublishPanel::OnServerChange()
{
    CWebPublishServer* server = GetServer();
    if (server) {
        SetDlgItemText(IDC_HELP_TEXT, server->helpText.c_str());
        SetDlgItemText(IDC_MAIN_PAGE, server->urlMainPage.c_str());
    }
    FillUsers(server);
    EnableDlgItem(IDC_PUBLISH, !m_servers.empty());
}

void CWebPublishPanel::OnUserChange()
{
    CWebPublishServer* server = GetServer();
    const LRESULT at = SendDlgItemMessage(IDC_USERS, CB_GETCURSEL, 0, 0);
    if (!server || at == CB_ERR)
        return;
    const LRESULT index = SendDlgItemMessage(IDC_USERS, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    if (index >= 0 && static_cast<size_t>(index) < server->users.size())
        SelectUser(&server->users[static_cast<size_t>(index)]);
}

bool CWebPublishPanel::CanPublish()
{
    CWebPublishServer* server = GetServer();
    // With no server selected in list mode there is nothing to log in to; OnPublish then stops at
    // its own GetServer test instead of opening the dialog.
    if (!m_bSingleServer && !server)
        return true;
    if (server && server->requiresPassword && m_strPassword.empty())
        return false;
    return !m_strUserId.empty();
}

std::string CWebPublishPanel::MakeAddress()
{
    CWebPublishServer* server = GetServer();
    if (!server)
        return std::string();
    PublishValues values;
    values.userId = m_strUserId;
    values.password = m_strPassword;
    values.path = m_strMovie;
    // Only the path changes to the copy's. The size is still read from the film, which the copy
    // equals, and an unreadable film is sent with size 0.
    if (server->uploadTempCopy)
        values.path = MakeUploadCopy(std::string(static_cast<LPCSTR>(GetLibraryProgramFolder())), m_strMovie);
    FileFacts facts;
    values.size = ReadFileFacts(m_strMovie, &facts) ? facts.size : 0;
    return BuildPublishAddress(server->urlBase, server->parmString, values);
}

void CWebPublishPanel::OpenInBrowser(const std::string& address)
{
    const HINSTANCE result = ShellExecuteA(m_hWnd, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) <= kShellExecuteFailed)
        KLMessageBox(m_hWnd, LanguageText(kBrowserFailed), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

void CWebPublishPanel::OnPublish()
{
    if (!CanPublish()) {
        // Logging in does not go on to publish; the user presses the button again afterwards.
        OnLogIn();
        return;
    }
    if (m_nFilmKind != kWindowsMedia && m_nFilmKind != kRealMedia)
        return;
    if (!GetServer())
        return;
    OpenInBrowser(MakeAddress());
}

void CWebPublishPanel::OnLogIn()
{
    CWebPublishServer* server = GetServer();
    CString name;
    BOOL required = TRUE;
    if (m_bSingleServer) {
        name = server ? server->listBoxName.c_str() : kNoServerName;
        // Without a server the password is asked for, the stricter of the two cases.
        required = server ? server->requiresPassword != 0 : TRUE;
    } else {
        GetDlgItemText(IDC_SERVERS, name);
        required = server ? server->requiresPassword != 0 : TRUE;
    }
    CWebPublishLoginDlg dialog(this, name, required);
    dialog.m_strUser = m_strUserId.c_str();
    dialog.m_strPassword = m_strPassword.c_str();
    dialog.m_bSave = TRUE;
    INT_PTR answer;
    {
        // The switch covers the whole modal run, so the dialog template is loaded under it as
        // well.
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    // Cancelling keeps the previous id, password and save choice.
    if (answer != IDOK)
        return;
    m_strUserId = static_cast<LPCSTR>(dialog.m_strUser);
    m_strPassword = static_cast<LPCSTR>(dialog.m_strPassword);
    m_bSaveUser = dialog.m_bSave;
    // Without a server the log-in data stays in this panel only and nothing is saved.
    if (!server)
        return;
    // Copies are needed because FillUsers clears both members through SelectUser and then sets
    // them from the list.
    const std::string id = m_strUserId, password = m_strPassword;
    server->SaveUser(id, password, m_bSaveUser != FALSE);
    FillUsers(server);
    // The user just logged in stays current even when the list holds an
    // older password for the id.
    m_strUserId = id;
    m_strPassword = password;
}

void CWebPublishPanel::OnMainPage()
{
    if (CWebPublishServer* server = GetServer())
        OpenInBrowser(server->urlMainPage);
}

void CWebPublishPanel::OnDestroy()
{
    // The combos are emptied before the servers they index are freed, and the base class handles
    // the message last.
    if (GetDlgItem(IDC_SERVERS))
        SendDlgItemMessage(IDC_SERVERS, CB_RESETCONTENT, 0, 0);
    if (GetDlgItem(IDC_USERS))
        SendDlgItemMessage(IDC_USERS, CB_RESETCONTENT, 0, 0);
    m_servers.clear();
    m_pSingle.reset();
    CModePanel::OnDestroy();
}

KLToolDialog* MakeWebPublishPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    // The caller receives a panel whose constructor has already called CreatePanel; the unnamed
    // last argument is not used.
    return new CWebPublishPanel(owner, preview, largeFonts);
}
