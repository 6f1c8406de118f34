#pragma once
// CWebPublishPanel: the panel of editing mode 9. It shows the film the
// preview holds (1140), lists the servers that take the film's kind
// (combo 1124: Windows Media 514 or RealMedia 1026) with the selected
// one's help text (1285) and main page (1144, opened by 1167), the
// server's users (combo 1126) and logs a user in (1141). Publish (1125)
// builds the server's address from its template and opens it in the
// browser; a browser that cannot be started shows message 60414. In
// single-server mode (HKEY_LOCAL_MACHINE "PTWConfig" 10) the
// preconfigured server alone is used and the list is hidden. The panel
// keeps the preview's player. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Sb/Panels/WebPublishServer.h"

class CWebPublishPanel : public CModePanel {
public:
    static constexpr EditingMode kMode = EditingMode::WebPublish;
    static constexpr int IDC_MOVIE = 1140;
    static constexpr int IDC_SERVERS = 1124;
    static constexpr int IDC_HELP_TEXT = 1285;
    static constexpr int IDC_MAIN_PAGE = 1144;
    static constexpr int IDC_OPEN_MAIN_PAGE = 1167;
    static constexpr int IDC_LIST_FRAME = 1178;
    static constexpr int IDC_USERS = 1126;
    static constexpr int IDC_LOG_IN = 1141;
    static constexpr int IDC_PUBLISH = 1125;
    static constexpr UINT kSingleServerText = 41474;
    static constexpr UINT kNoServerText = 60413;
    static constexpr UINT kBrowserFailed = 60414;
    static constexpr int kWindowsMedia = 514;
    static constexpr int kRealMedia = 1026;

    CWebPublishPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CWebPublishPanel() override;

    BOOL WantsEffectPlayer() override { return FALSE; }
    void AttachScene(Scene* scene) override;
    BOOL OnInitDialog() override;

    // The film and its pass-through kind (0 none), as a scene gives them;
    // the servers are listed again for the kind.
    void SetFilm(const std::string& path, int kind);
    int GetFilmKind() const { return m_nFilmKind; }
    const std::string& GetMoviePath() const { return m_strMovie; }
    bool IsSingleServer() const { return m_bSingleServer; }
    CWebPublishServer* GetServer();
    const std::string& GetUserId() const { return m_strUserId; }
    const std::string& GetPassword() const { return m_strPassword; }
    bool CanPublish();
    // The address Publish would open now; empty without a server.
    std::string MakeAddress();
    size_t GetServerCount() const { return m_servers.size(); }

protected:
    afx_msg void OnServerChange();
    afx_msg void OnUserChange();
    afx_msg void OnPublish();
    afx_msg void OnLogIn();
    afx_msg void OnMainPage();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LoadServerList();
    void LoadSingleServer();
    void FillUsers(CWebPublishServer* server);
    void SelectUser(const WebPublishUser* user);
    void OpenInBrowser(const std::string& address);
    void ShowLanguageText(int id, UINT stringId);

    std::vector<std::unique_ptr<CWebPublishServer>> m_servers;
    std::unique_ptr<CWebPublishServer> m_pSingle;
    bool m_bSingleServer;
    std::string m_strMovie;
    int m_nFilmKind = 0;
    std::string m_strUserId;
    std::string m_strPassword;
    BOOL m_bSaveUser = TRUE;
};

KLToolDialog* MakeWebPublishPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
