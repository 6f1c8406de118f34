/*
 * Checks how the application object turns registry settings into folders and file names, and how
 * it handles media files that have moved or gone. Where settings matter, a test writes the machine
 * or user keys first and then calls one CKestrelonApp method directly, reading the result from its
 * string argument, the registry or the disk. String arguments start with a known text, so a value
 * left alone can be told from one that was emptied. Only the last test runs the program between
 * Start and Stop, because it has to click through real dialogs.
 */
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Toolkit/MessageDlg.h"

namespace app_test {
namespace {

constexpr char kDirectories[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";

class SettingsTest : public AppTest {};

TEST_F(SettingsTest, StandardFoldersResolveTemplatesOfThreePartsOnly)
{
    // This value stands in for the <QORKL> token. With it "<ROOT>\<QORKL>\Storyboards" becomes the
    // documents folder plus "QOR/Kestrelon/Storyboards/": backslashes turn into slashes and a
    // closing slash is added.
    WriteString(HKEY_LOCAL_MACHINE, kDirectories, "QORKL", "QOR\\Kestrelon");
    struct Case {
        const char* stored; // null: no value
        const char* kind;
        std::string expected;
    };
    const std::string unchanged = "(unchanged)";
    // The third part may itself hold a backslash, as in Media\Clips, and a plain path passes
    // through as it is. A template with two parts, a stray '>', a kind in the wrong case, an
    // unknown kind or no stored value leaves the output untouched.
    const Case cases[] = {
        {"<ROOT>\\<QORKL>\\Storyboards", "STORYBOARD", Documents() + "QOR/Kestrelon/Storyboards/"},
        {"<ROOT>\\<QORKL>\\Media\\Clips", "STORYBOARD", Documents() + "QOR/Kestrelon/Media/Clips/"},
        {"/srv/media/Lib/", "STORYBOARD", "/srv/media/Lib/"},
        {"<ROOT>\\<QORKL>", "STORYBOARD", unchanged},
        {"<ROOT>\\<QORKL>\\A>\\B", "STORYBOARD", unchanged},
        {"<ROOT>\\<QORKL>\\Storyboards", "storyboard", unchanged},
        {"<ROOT>\\<QORKL>\\Storyboards", "NOSUCH", unchanged},
        {nullptr, "STORYBOARD", unchanged},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.stored ? each.stored : "(none)");
        HKEY key = nullptr;
        // Creates the key or opens the one already there, so the delete below has a key to work
        // on. Without the delete the null case would read the value of the case before it.
        RegCreateKeyExA(HKEY_CURRENT_USER, kDirectories, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegDeleteValueA(key, "Last Storyboard Path");
        RegCloseKey(key);
        if (each.stored)
            WriteString(HKEY_CURRENT_USER, kDirectories, "Last Storyboard Path", each.stored);
        CKestrelonApp app;
        CString out = unchanged.c_str();
        app.GetStandardDirectory(out, each.kind);
        EXPECT_EQ(std::string(out), each.expected);
    }
}

TEST_F(SettingsTest, RegistryStringsOfOtherTypesOrTooLongReadAsMissing)
{
    const char* key = "SOFTWARE\\QOR\\Kestrelon\\Application";
    WriteString(HKEY_LOCAL_MACHINE, key, "Text", "/srv/productions/");
    WriteNumber(HKEY_LOCAL_MACHINE, key, "Number", 0x2F2F2F2F);
    // Four letters without a terminating null: the type REG_BINARY has to be refused, not read as
    // text.
    const BYTE bytes[4] = {'a', 'b', 'c', 'd'};
    WriteValue(HKEY_LOCAL_MACHINE, key, "Bytes", REG_BINARY, bytes, sizeof bytes);
    // Written in the same way as "Text", so its length alone makes it read as missing.
    WriteString(HKEY_LOCAL_MACHINE, key, "Long", std::string(300, 'x'));
    CKestrelonApp app;
    CString out = "kept";
    EXPECT_FALSE(app.QueryRegistryString("Text", out)) << "no application key yet";
    // QueryRegistryString reads through m_hAppKey, which the test opens itself. The same "Text"
    // value failed before this line and is read after it.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &app.m_hAppKey), ERROR_SUCCESS);
    for (const char* name : {"Number", "Bytes", "Long", "Missing"}) {
        EXPECT_FALSE(app.QueryRegistryString(name, out)) << name;
        EXPECT_EQ(std::string(out), "kept") << name;
    }
    EXPECT_TRUE(app.QueryRegistryString("Text", out));
    EXPECT_EQ(std::string(out), "/srv/productions/");
    RegCloseKey(app.m_hAppKey);
    // The handle is closed by now, so it is cleared before the application object goes out of
    // scope.
    app.m_hAppKey = nullptr;
}

TEST_F(SettingsTest, TheLastLibraryIsWrittenOnlyWhenItsFileNameWasBuilt)
{
    WriteString(HKEY_LOCAL_MACHINE, kDirectories, "Default Library", "<ROOT>\\<QORKL>\\Library\\Default.kll");
    WriteString(HKEY_LOCAL_MACHINE, kDirectories, "Default Library Directory", "<ROOT>\\<QORKL>\\Library");
    CKestrelonApp app;
    // Without a QORKL value the file name template cannot be resolved and "Last Library" stays
    // empty, while the folder is still stored as its raw template.
    app.WriteDefaultFolders();
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kDirectories, "Last Library"), "") << "no token: no file name";
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kDirectories, "Last Library Path"), "<ROOT>\\<QORKL>\\Library");
    // Once the token exists a second call on the same object fills in the file name, so the first
    // attempt does not block a later one.
    WriteString(HKEY_LOCAL_MACHINE, kDirectories, "QORKL", "Kestrelon");
    app.WriteDefaultFolders();
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kDirectories, "Last Library"), Path("data/Kestrelon/Library/Default.kll"));
    EXPECT_TRUE(fs::is_directory(Documents() + "Kestrelon/Library"));
}

TEST_F(SettingsTest, ANewHomeWithoutItsDocumentsFolderGetsEveryFolder)
{
    WriteString(HKEY_LOCAL_MACHINE, kDirectories, "QORKL", "QOR\\Kestrelon");
    WriteString(HKEY_LOCAL_MACHINE, kDirectories, "Default Library Directory", "<ROOT>\\<QORKL>\\Library");
    WriteString(HKEY_LOCAL_MACHINE, kDirectories, "Default Media Directory", "<ROOT>\\<QORKL>\\Media");
    // Every level has to be created, from the documents folder itself down to Library and Media.
    fs::remove_all(Documents());
    ASSERT_FALSE(fs::exists(Documents()));
    CKestrelonApp app;
    app.WriteDefaultFolders();
    EXPECT_TRUE(fs::is_directory(Documents() + "QOR/Kestrelon/Library"));
    EXPECT_TRUE(fs::is_directory(Documents() + "QOR/Kestrelon/Media"));
}

TEST_F(SettingsTest, MediaPathsGoToTheStoredRelativeFormAndBack)
{
    struct Case {
        const char* base;
        const char* path;
        const char* relative;
    };
    // '$' stands for the base folder and each ".." climbs one level. From /Stories/Mine/ to
    // /Stories/Clips/a.avi is one climb, to /Stories, and then down into Clips. The last path
    // shares only the root with its base, so it stays absolute both ways.
    const Case cases[] = {
        {"/Stories/Mine/", "/Stories/Clips/a.avi", "$\\..\\Clips\\a.avi"},
        {"/home/me/Stories/Mine/", "/home/me/Clips/a.avi", "$\\..\\..\\Clips\\a.avi"},
        {"/Stories/", "/Stories/a.avi", "$\\a.avi"},
        {"/Stories/Mine/", "/mnt/Clips/a.avi", "/mnt/Clips/a.avi"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        CString path = each.path;
        CKestrelonApp::MakePathRelative(each.base, path);
        EXPECT_EQ(std::string(path), each.relative);
        CKestrelonApp::ResolveRelativePath(each.base, path);
        EXPECT_EQ(std::string(path), each.path);
    }
    // Surplus climbs stop at the root.
    CString deep = "$\\..\\..\\..\\..\\Clips\\a.avi";
    CKestrelonApp::ResolveRelativePath("/Stories/Mine/", deep);
    // The base has two levels, so the first two climbs use up Mine and Stories and the other two
    // have nothing left to remove.
    EXPECT_EQ(std::string(deep), "/Clips/a.avi");
    CString name = "/a/b.avi";
    CKestrelonApp::StripToFileName(name);
    EXPECT_EQ(std::string(name), "b.avi");
    CString folder = "/a/b.avi";
    CKestrelonApp::TrimToDirectory(folder);
    EXPECT_EQ(std::string(folder), "/a/");
    // A file directly under the root keeps its slash, unlike "/a/b.avi", which is cut to "b.avi".
    CString top = "/b.avi";
    CKestrelonApp::StripToFileName(top);
    EXPECT_EQ(std::string(top), "/b.avi");
}

TEST_F(SettingsTest, TheMissingMediaSearchKeepsARememberedAnswerAndFolder)
{
    CKestrelonApp app;
    const std::string missing = Path("tmp/gone/clip.avi");
    struct Case {
        int answer;
        const char* searchFolder;
        BOOL found;
        std::string path;
    };
    fs::create_directories(Path("tmp/moved"));
    std::ofstream(Path("tmp/moved/clip.avi")) << "x";
    // Remembered answer 1 empties the path and answer 2 keeps it, and both report FALSE. In the
    // third case the search folder holds a file of the same name, which wins over answer 1.
    const Case cases[] = {
        {1, "", FALSE, ""},
        {2, "", FALSE, missing},
        {1, "tmp/moved/", TRUE, Path("tmp/moved/clip.avi")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.answer);
        // Each case a storyboard opened afresh: within one, a file's first
        // outcome stands for it.
        app.m_MissingMediaOutcomes.clear();
        // Marks the question as already asked, so the stored answer is used and no dialog opens.
        app.m_bMissingMediaAsked = TRUE;
        app.m_nMissingMediaAnswer = each.answer;
        app.m_strMediaSearchFolder = *each.searchFolder ? Path(each.searchFolder).c_str() : "";
        CString path = missing.c_str();
        EXPECT_EQ(app.FindMissingMedia(path, TRUE, TRUE), each.found);
        EXPECT_EQ(std::string(path), each.path);
    }
    CString existing = Path("tmp/moved/clip.avi").c_str();
    EXPECT_TRUE(app.FindMissingMedia(existing, TRUE, TRUE));
}

TEST_F(SettingsTest, TheMissingMediaQuestionAsksAndRemembersTheAnswer)
{
    ASSERT_TRUE(Start());
    CKestrelonApp& app = *m_app;
    app.m_bMissingMediaAsked = FALSE;
    CString path = Path("tmp/gone.avi").c_str();
    // The steps act on the dialog while FindMissingMedia waits in it: first tick the remember box,
    // then press the first button, which is stored as answer 1.
    const BOOL found = RunWith({[] { ClickControl(CMessageDlg::IDC_REMEMBER); },
                                [] { ClickControl(CMessageDlg::IDC_FIRST); }},
                               [&] { return app.FindMissingMedia(path, TRUE, TRUE); });
    EXPECT_FALSE(found);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(app.m_nMissingMediaAnswer, 1);
    EXPECT_TRUE(app.m_bMissingMediaAsked);
    // The document forgets the answer before its next load.
    CSBDocHost::Get().ResetMissingMediaSearch();
    EXPECT_FALSE(app.m_bMissingMediaAsked);
    EXPECT_EQ(app.m_nMissingMediaAnswer, 0);
    EXPECT_TRUE(app.m_strMediaSearchFolder.IsEmpty());
    // Answer 0 browses; a cancelled browse leaves the path.
    path = Path("tmp/gone.avi").c_str();
    // The path is the one already given up above, so the question can only come back because the
    // reset also dropped that file's outcome. Escape then closes the browse dialog.
    const BOOL browsed = RunWith({[] { ClickControl(CMessageDlg::IDC_THIRD); }, [] { PressKey(VK_ESCAPE); }},
                                 [&] { return app.FindMissingMedia(path, TRUE, TRUE); });
    EXPECT_FALSE(browsed);
    EXPECT_EQ(std::string(path), Path("tmp/gone.avi"));
    EXPECT_EQ(Stop(), 0);
}

} // namespace
} // namespace app_test
