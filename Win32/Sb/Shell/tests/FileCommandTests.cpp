// The main frame's file, production and help commands on the real
// document: storyboard files written and read back, the save question and
// its answers, closing during a production, the produce road and the help
// pages handed to the launcher.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "Platform/Outside/Testing/Probe.h"
#include "Platform/Win/User/MessageBox.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Win32/Produce/Document/StoryboardProduction.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Shell/FrameCommands.h"
#include "Win32/Sb/Shell/Settings.h"
#include "Win32/Sb/Shell/tests/FrameTestSupport.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

namespace frame_test {
namespace {

using testing_support::TempDir;

// The questions, answered from scripts and written down.
class ScriptedDialogs : public CFrameDialogs {
public:
    // One question as the program put it. A null caption is written down as "(framework)", which
    // lets a test tell a message without a caption of its own from one with an empty caption.
    struct Asked {
        std::string text;
        std::string caption;
        UINT style;
    };
    struct Chosen {
        BOOL open;
        std::string defaultExt;
        DWORD flags;
        std::string initialName;
    };

    // Writes the question down first, then takes the front answer from the script. With the script
    // used up it answers IDCANCEL, so an unplanned question cancels and still shows in the count
    // of asked.
    int Ask(CWnd*, LPCSTR text, LPCSTR caption, UINT style) override
    {
        asked.push_back({text ? text : "", caption ? caption : "(framework)", style});
        if (answers.empty())
            return IDCANCEL;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // Hands out the scripted files in order. An empty list acts as a cancelled file dialog: FALSE
    // comes back and path keeps its value.
    BOOL ChooseFile(CWnd*, BOOL open, LPCSTR defaultExt, LPCSTR initialName, LPCSTR, DWORD flags, LPCSTR,
                    CString& path) override
    {
        chosen.push_back({open, defaultExt ? defaultExt : "", flags, initialName ? initialName : ""});
        if (files.empty())
            return FALSE;
        path = files.front().c_str();
        files.erase(files.begin());
        return TRUE;
    }
    void ShowHelpLink(CWnd*, INT kind) override { helpLinks.push_back(kind); }
    // The wizard answered as if Finish was pressed on the settings as they
    // stand: a wizard sheet ends with ID_WIZFINISH then.
    INT RunProduceWizard(CSBWindow*) override { return wizardAnswer; }
    // A test sets IDCANCEL to stop the produce command at the wizard, which still leaves the
    // proposed output path in the production settings to be read.
    INT wizardAnswer = ID_WIZFINISH;

    std::vector<int> answers;
    std::vector<std::string> files;
    std::vector<Asked> asked;
    std::vector<Chosen> chosen;
    std::vector<INT> helpLinks;
};

// A production that asks for a close while it runs.
class ClosingProduction : public CDocProduction {
public:
    class Producer : public CDocProducer {
    public:
        explicit Producer(ClosingProduction& owner) : m_owner(owner) {}
        INT Prepare(INT, INT, INT, INT) override { return 0; }
        INT Produce(CString& outputName) override
        {
            // Without ES_CONTINUOUS the call leaves no lasting state behind, and it returns the
            // state in force before it, so it serves here as a read.
            m_owner.stateDuring = ::SetThreadExecutionState(0);
            // SendMessage returns after the frame has handled the close, so the close is dealt
            // with while Produce is still on the stack. Destroying the frame at that point would
            // pull it away from under its own command.
            if (m_owner.frame)
                m_owner.frame->SendMessage(WM_CLOSE, 0, 0);
            // Asked right after the close was handled: a frame destroyed by it makes this false,
            // and so does a test that set no frame.
            m_owner.stillThere = m_owner.frame && ::IsWindow(m_owner.frame->GetSafeHwnd());
            outputName = "";
            return 0;
        }

    private:
        ClosingProduction& m_owner;
    };
    CDocProducer* CreateProducer(Storyboard&, CProductionSettings&) override { return new Producer(*this); }
    // Estimates nothing and leaves the output values untouched. The 0 lets the produce command go
    // on to the producer.
    INT EstimateProduction(Storyboard&, CProductionSettings&, INT, INT, double*, INT*, DWORD*, WAVEFORMATEX*) override
    {
        return 0;
    }

    CWnd* frame = nullptr;
    bool stillThere = false;
    DWORD stateDuring = 0;
};

// Puts the scripted dialogs in place of the program's own for the length of a test, so that
// questions, file choices and the wizard are answered without a user. The tests drive the frame by
// command number and then read the document, the dialogs' records and the log.
class FileCommands : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The scripted dialogs are a member of the fixture, so the earlier ones are kept here and
        // put back in TearDown before this object goes.
        m_previousDialogs = CFrameDialogs::Install(&dialogs);
        EnableFrame();
    }
    void TearDown() override
    {
        CFrameDialogs::Install(m_previousDialogs);
        // A launcher set by a test can hold a pointer to the fixture, so it is dropped here while
        // the fixture still exists.
        win::shell::SetLauncher({});
        FrameTest::TearDown();
    }

    // `count` colour scenes, the storyboard modified.
    void FillStoryboard(int count)
    {
        Storyboard* board = document->GetStoryboard();
        for (int i = 0; i < count; ++i) {
            // Red goes up by 40 a scene to tell them apart: 0, 40, 80. Up to seven scenes stay
            // within a byte, as 40 * 6 is 240.
            auto* scene = new Scene(RGB(40 * i, 200, 120));
            CMediaTime length;
            length.SetSeconds(0.4);
            scene->SetDuration(length);
            // Scenes take the even slots and leave the odd ones for transitions: three scenes fill
            // slots 0, 2 and 4. A failed check leaves this helper but not the calling test.
            ASSERT_EQ(board->SetItem(scene, 2 * i), 0);
        }
        board->RecomputeTimes();
        // Sets the mark outright. Tests that need an unchanged storyboard clear it again after the
        // filling, or the save question would come up.
        board->SetModified(TRUE);
    }
    BOOL Modified() const { return document->IsStoryboardModified(); }
    // Closes the frame as its close box does; the frame deletes itself
    // when it goes. Whether it went.
    bool CloseFrame()
    {
        // The handle is copied first because the frame object may be gone once the close is
        // handled, and its pointer may not be followed then.
        HWND window = Frame();
        frame->SendMessage(WM_CLOSE, 0, 0);
        Pump();
        if (::IsWindow(window))
            return false;
        // Both pointers would dangle now. Null lets FrameAlive answer false without touching the
        // deleted frame.
        frame = nullptr;
        view = nullptr;
        return true;
    }
    bool FrameAlive() const { return frame && ::IsWindow(Frame()) != FALSE; }

    ScriptedDialogs dialogs;
    TempDir dir;

private:
    CFrameDialogs* m_previousDialogs = nullptr;
};

// Follows one file through Save As (105), New (101) and Open (102). The dialogs' records are not
// cleared between the steps, so the counts add up over the whole test.
TEST_F(FileCommands, SaveAsWritesAFileThatOpensAgainAndRemembersItsFolder)
{
    FillStoryboard(3);
    const std::string path = dir.File("story.sbd");
    dialogs.files = {path};
    Command(105);
    ASSERT_EQ(dialogs.chosen.size(), 1u);
    // The dialog appends the extension after a dot itself.
    EXPECT_EQ(dialogs.chosen[0].defaultExt, "sbd");
    EXPECT_EQ(dialogs.chosen[0].flags, 0xC806u);
    EXPECT_FALSE(dialogs.chosen[0].open);
    // The proposed name is the untitled name as a storyboard, never the
    // production's default movie name.
    const std::string initial = dialogs.chosen[0].initialName;
    // Takes what follows the last slash. Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole name is compared.
    EXPECT_EQ(initial.substr(initial.rfind('/') + 1), "Untitled");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(Modified());
    EXPECT_STREQ(document->GetStoryboardPath(), path.c_str());
    // The folder is kept with its separator.
    EXPECT_EQ(std::string(frame->m_strProductionFolder), dir.Path() + "/");
    CString remembered;
    // The folder is kept in the registry as well as in the frame, so both places are checked for
    // the same text with its separator.
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, kDirectoriesKey, "Last Storyboard Path", remembered));
    EXPECT_EQ(std::string(remembered), dir.Path() + "/");
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title, "Kestrelon - story.sbd");

    // New clears without a question (nothing changed since the save).
    Command(101);
    EXPECT_TRUE(document->IsStoryboardEmpty());
    EXPECT_TRUE(document->GetStoryboardPath().IsEmpty());
    EXPECT_TRUE(dialogs.asked.empty());

    dialogs.files = {path};
    Command(102);
    ASSERT_EQ(dialogs.chosen.size(), 2u);
    EXPECT_TRUE(dialogs.chosen[1].open);
    EXPECT_EQ(dialogs.chosen[1].defaultExt, "sbd");
    EXPECT_EQ(dialogs.chosen[1].flags, 6u);
    // The three saved scenes come back in slots 0, 2 and 4, so the last index is 4 and not 2.
    EXPECT_EQ(document->GetLastIndex(), 4);
    EXPECT_STREQ(document->GetPathName(), path.c_str());
    EXPECT_STREQ(document->GetStoryboardPath(), path.c_str());
    EXPECT_TRUE(dialogs.asked.empty());
}

// Closes a changed storyboard once for each row and checks whether the frame goes, how many
// messages came and what is left of the modified mark.
TEST_F(FileCommands, TheSaveQuestionDecidesWhetherTheProgramCloses)
{
    struct Case {
        const char* name;
        int answer;
        bool writable;  // the storyboard's folder exists
        bool closes;
        bool modifiedAfter;
        size_t messages;  // the question, and a failed save's message
    } const cases[] = {
        {"yes", IDYES, true, true, false, 1},
        {"yes, save fails", IDYES, false, false, true, 2},
        {"no", IDNO, true, true, false, 1},
        {"cancel", IDCANCEL, true, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that closes takes its frame with it, so the next one needs a new frame before it
        // can send a command.
        DestroyFrame();
        MakeFrame();
        EnableFrame();
        dialogs.asked.clear();
        FillStoryboard(2);
        // The folder "vanished" is not created, so writing there fails. The question still has to
        // name this path.
        const std::string path = c.writable ? dir.File("close.sbd") : dir.File("vanished/close.sbd");
        // With a path set, the answer Yes can save without a file dialog. The script holds no
        // file, so a dialog would count as cancelled.
        document->SetStoryboardPath(path.c_str());
        // One answer, meant for the save question. In the row whose save fails, the second message
        // finds the script empty and gets IDCANCEL.
        dialogs.answers = {c.answer};
        EXPECT_EQ(CloseFrame(), c.closes);
        ASSERT_EQ(dialogs.asked.size(), c.messages);
        EXPECT_EQ(dialogs.asked[0].style, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
        EXPECT_NE(dialogs.asked[0].text.find(path), std::string::npos);
        // Read from the document even where the frame has gone. Answering No clears the mark as a
        // save does, while a failed save and a cancel leave it set.
        EXPECT_EQ(Modified(), c.modifiedAfter);
        if (!c.closes) {
            // No close is left pending, and the session may not end unasked.
            EXPECT_FALSE(frame->m_bClosePending);
            // Ending the session asks the same kind of question: with a cancel as the answer the
            // frame has to return FALSE, which holds the session's end back.
            dialogs.answers = {IDCANCEL};
            EXPECT_FALSE(frame->SendMessage(WM_QUERYENDSESSION, 0, 0));
        }
    }
}

TEST_F(FileCommands, NoIsAskedOnceAndAnEmptyUntitledStoryboardClosesUnasked)
{
    FillStoryboard(1);
    // A single answer for two calls: were the second call to ask again, it would get IDCANCEL from
    // the empty script and fail the check.
    dialogs.answers = {IDNO};
    EXPECT_TRUE(frame->SaveModifiedStoryboard());
    EXPECT_TRUE(frame->SaveModifiedStoryboard());
    EXPECT_EQ(dialogs.asked.size(), 1u);

    document->ClearStoryboard();
    // The mark is set again on the cleared storyboard, so that the close goes unasked because
    // there is nothing to save and not because the mark is off.
    document->GetStoryboard()->SetModified(TRUE);
    EXPECT_TRUE(CloseFrame());
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(FileCommands, BadStoryboardFilesLeaveACleanStoryboardAndAMessage)
{
    // Well formed as a file of sections, but with another file type in its header, so it is the
    // type that gets it refused.
    const std::string notStoryboard = dir.Write("notes.sbd", "[Header]\nFileType=Letter\nVersion=1\n");
    const std::string empty = dir.Write("empty.sbd", "");
    struct Case {
        std::string path;
        const char* caption;
        // Whether the scene loaded before is gone afterwards: a missing file leaves it in place,
        // while a file that was opened and found not to be a storyboard empties it.
        BOOL cleared;
    } const cases[] = {
        {dir.File("missing.sbd"), "(framework)", FALSE},
        {notStoryboard, "Open Storyboard", TRUE},
        {empty, "Open Storyboard", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        document->ClearStoryboard();
        FillStoryboard(1);
        // Without the mark no save question comes up, so the one entry in asked is the message
        // about the file.
        document->GetStoryboard()->SetModified(FALSE);
        dialogs.asked.clear();
        EXPECT_FALSE(frame->OpenStoryboardFile(c.path.c_str()));
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].caption, c.caption);
        EXPECT_EQ(document->IsStoryboardEmpty(), c.cleared);
        EXPECT_TRUE(document->GetPathName().IsEmpty());
    }
}

// A storyboard file that cannot be read is named, with why.
TEST_F(FileCommands, AStoryboardFileThatCannotBeReadIsNamedWithTheCause)
{
    // A good header shared by three of the rows, so that the name, the size or the lock is what
    // gets the file refused, not its text.
    const std::string storyboard = "[Header]\r\nFileType=Kestrelon Storyboard\r\nVersion=2.0\r\n";
    const std::string held = dir.Write("held.sbd", storyboard);
    const std::string large = dir.File("large.sbd");
    // Grows the small file to 67,108,865 bytes, one byte over 64 MB, without writing that much
    // text.
    std::filesystem::resize_file(dir.Write("large.sbd", storyboard), 64u * 1024u * 1024u + 1u);
    // The binary row gives its length, 6, because the text starts with a zero byte and would be
    // empty if it were taken as a C string.
    struct Case {
        std::string path;
        const char* cause;
    } const cases[] = {
        {dir.Write("binary.sbd", std::string("\x00\x01\xFF\xFE[\x80", 6)),
         "its text is not made of sections and values, as a storyboard's is."},
        {dir.Write("storyboard.txt", storyboard), "its name does not end in .sbd."},
        {large, "it is larger than a storyboard file can be (64 MB)."},
        {held, "another program holds it locked."},
    };
    // Another holder shares nothing.
    const HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The rows mean nothing for the held file unless this handle is really open, and it has to
    // stay open until the loop is over.
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        document->ClearStoryboard();
        dialogs.asked.clear();
        EXPECT_FALSE(frame->OpenStoryboardFile(c.path.c_str()));
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].text, "The storyboard file " + c.path + " cannot be read: " + c.cause);
        EXPECT_EQ(dialogs.asked[0].caption, "Open Storyboard");
    }
    CloseHandle(holder);
}

TEST_F(FileCommands, APipeOrFolderGivenAsTheStoryboardIsRefusedByNameAndNeverOpened)
{
    testing_support::Fifo pipe(dir.File("pipe.sbd"));
    // Pipe and folder both carry the .sbd ending, so their names cannot be the reason for the
    // refusal.
    const std::string folder = dir.File("folder.sbd");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {pipe.Path(), folder}) {
        SCOPED_TRACE(path);
        document->ClearStoryboard();
        FillStoryboard(1);
        document->GetStoryboard()->SetModified(FALSE);
        dialogs.asked.clear();
        EXPECT_FALSE(frame->OpenStoryboardFile(path.c_str()));
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].text, path + " cannot be opened: it is a folder, a pipe or a device, not a file.");
        EXPECT_FALSE(document->IsStoryboardEmpty()) << "the storyboard stays as it was";
        EXPECT_TRUE(document->GetPathName().IsEmpty());
    }
    // Opening a pipe can wait without end for its other side, so its kind has to be found out
    // before the open. This is checked after both paths were tried.
    EXPECT_FALSE(pipe.Released()) << "the pipe was opened";
}

// Sends a close from inside the producer. The frame has to outlive the production, put back the
// execution state and the transport, and ask its save question afterwards.
TEST_F(FileCommands, ACloseDuringAProductionWaitsAndACancelRestoresTheTransport)
{
    ClosingProduction production;
    production.frame = frame;
    CDocProduction* previous = CDocProduction::Set(&production);
    FillStoryboard(2);
    // Meant for the save question, which the modified storyboard brings up once the messages are
    // pumped after the production.
    dialogs.answers = {IDCANCEL};
    Command(107);
    EXPECT_TRUE(production.stillThere);
    EXPECT_EQ(production.stateDuring, ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    // Back to the plain state, so the machine may sleep again after the production.
    EXPECT_EQ(::SetThreadExecutionState(0), ES_CONTINUOUS);
    EXPECT_FALSE(frame->m_bProducing);
    // Gives the entry's place in the log, or the log's size if it is not there. The two
    // comparisons and the last check against the size therefore prove that the three entries are
    // present and in this order.
    const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    EXPECT_LT(at("Preview:EnableModeSelectorRows 0 12"), at("Preview:EnableTransport 0 0"));
    EXPECT_LT(at("Preview:EnableTransport 0 0"), at("Preview:EnableTransport 65535 0"));
    EXPECT_LT(at("Preview:EnableTransport 65535 0"), static_cast<long>(log.size()));
    // The posted close asks, and the user cancels: the program stays.
    Pump();
    EXPECT_TRUE(FrameAlive());
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_FALSE(frame->m_bClosePending);
    CDocProduction::Set(previous);
}

// Produces a real movie with small settings and reads it back with the probe, which makes it a
// check of the whole way from command to file.
TEST_F(FileCommands, ProduceWritesTheDefaultOutputFileOfTheWholeStoryboard)
{
    CStoryboardProduction::Install();
    FillStoryboard(2);
    // A one-slot selection produces the whole storyboard.
    answers.first = answers.last = 2;
    frame->SetProductionFolder((dir.Path() + "/").c_str());
    // An empty output file makes the command work out the name itself from the folder and the
    // storyboard.
    frame->m_strOutputFile.Empty();
    ProductionParams& params = document->GetProductionSettings()->GetParams();
    params.m_nOutputType = 1;
    params.m_nWidth = 160;
    params.m_nHeight = 120;
    // A frame lasts 100,000 microseconds, a tenth of a second, so a scene of 0.4 s comes to four
    // frames.
    params.m_nFrameMicroseconds = 100000;
    params.m_wBitsPerPixel = 24;
    params.m_Compress.fccType = mmioFOURCC('v', 'i', 'd', 's');
    // The handler 'DIB ' stands for uncompressed frames, so the test needs no codec on the
    // machine.
    params.m_Compress.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    params.m_Compress.dwKeyFrameEvery = 1;
    params.m_Compress.dwFlags = AVICOMPRESSF_VALID;
    Command(107);
    const std::string output = dir.File("Untitled.avi");
    EXPECT_STREQ(params.m_szOutputPath, output.c_str());
    EXPECT_STREQ(params.m_szSecondPath, output.c_str());
    EXPECT_EQ(document->GetProductionSettings()->m_bSelectionOnly, 0);
    const media_fixtures::ProbedFile produced = media_fixtures::ProbeFile(output);
    ASSERT_TRUE(produced.opened);
    ASSERT_NE(produced.Video(), nullptr);
    // Two scenes of 0.4 s at ten frames a second.
    EXPECT_EQ(produced.Video()->decoded, 8);
    // The finished movie is handed to the preview, which the log shows with the same path.
    EXPECT_NE(std::find(log.begin(), log.end(), "Preview:PreviewMediaFile " + output), log.end());
    CDocProduction::Set(nullptr);
}

TEST_F(FileCommands, TheProposedOutputFileIsNamedAfterTheStoryboard)
{
    CStoryboardProduction::Install();
    FillStoryboard(2);
    frame->SetProductionFolder((dir.Path() + "/").c_str());
    frame->m_strOutputFile.Empty();
    // The proposal is written into the settings before the wizard runs, so a cancelled wizard is
    // enough to read it and no movie is made.
    dialogs.wizardAnswer = IDCANCEL;
    struct Case {
        const char* storyboard;
        // The file the wizard's Finish left for this storyboard, if any.
        const char* chosen;
        const char* proposed;
    };
    // The order of the rows matters, as the frame is kept between them. The fourth leaves a chosen
    // file and the fifth, for another storyboard, must not inherit it. "Trip.2024.sbd" shows that
    // just the last ending is replaced.
    const Case cases[] = {
        {"", nullptr, "Untitled.avi"},
        {"MyFirstMovie.sbd", nullptr, "MyFirstMovie.avi"},
        {"Trip.2024.sbd", nullptr, "Trip.2024.avi"},
        {"Trip.2024.sbd", "holiday.mpg", "holiday.mpg"},
        {"MyFirstMovie.sbd", nullptr, "MyFirstMovie.avi"},
    };
    const ProductionParams& params = document->GetProductionSettings()->GetParams();
    for (const Case& c : cases) {
        // An empty name has to stay an empty path: joined to the folder it would no longer mean an
        // untitled storyboard.
        document->SetStoryboardPath(*c.storyboard ? dir.File(c.storyboard).c_str() : "");
        if (c.chosen)
            frame->m_strOutputFile = dir.File(c.chosen).c_str();
        Command(107);
        EXPECT_STREQ(params.m_szOutputPath, dir.File(c.proposed).c_str()) << c.storyboard;
        EXPECT_STREQ(params.m_szSecondPath, dir.File(c.proposed).c_str()) << c.storyboard;
    }
    CDocProduction::Set(nullptr);
}

// The movie proposed for a storyboard lies in the storyboard's folder, or
// in the productions folder for an unsaved one, under the storyboard's name
// with exactly one separator between folder and name: for a storyboard
// saved with Save As, an unsaved one whose productions folder was kept
// without its separator, and one opened at the root.
TEST_F(FileCommands, TheProposedMovieLiesInsideTheStoryboardsFolder)
{
    CStoryboardProduction::Install();
    FillStoryboard(2);
    dialogs.wizardAnswer = IDCANCEL;
    const ProductionParams& params = document->GetProductionSettings()->GetParams();
    const auto proposed = [&] {
        // Clears the last output file first, so that the three proposals are worked out afresh and
        // do not repeat the one before.
        frame->m_strOutputFile.Empty();
        Command(107);
        return std::string(params.m_szOutputPath);
    };

    std::filesystem::create_directories(dir.File("Storyboards"));
    // Spaces and letters of two bytes in the name show that cutting off the ending and joining the
    // folder keep the bytes as they are.
    dialogs.files = {dir.File("Storyboards/Vacances \xc3\xa9t\xc3\xa9 2026.sbd")};
    Command(105);
    ASSERT_TRUE(std::filesystem::exists(dir.File("Storyboards/Vacances \xc3\xa9t\xc3\xa9 2026.sbd")));
    EXPECT_EQ(proposed(), dir.File("Storyboards/Vacances \xc3\xa9t\xc3\xa9 2026.avi")) << "saved";

    document->SetStoryboardPath("");
    // Given without its closing separator, so the proposal has to add one: "Productions" and
    // "Untitled.avi" must not run together.
    frame->SetProductionFolder(dir.File("Productions").c_str());
    EXPECT_EQ(proposed(), dir.File("Productions/Untitled.avi")) << "unsaved";

    // A storyboard at the root: its folder is the root itself.
    dialogs.files = {"/Vacances \xc3\xa9t\xc3\xa9 2026.sbd"};
    Command(102);
    // Sets the path directly, so the check on the folder does not depend on whether the open just
    // before it succeeded.
    document->SetStoryboardPath("/Vacances \xc3\xa9t\xc3\xa9 2026.sbd");
    EXPECT_EQ(proposed(), "/Vacances \xc3\xa9t\xc3\xa9 2026.avi") << "at the root";
    CDocProduction::Set(nullptr);
}

TEST_F(FileCommands, ACancelledWizardProducesNothing)
{
    CStoryboardProduction::Install();
    FillStoryboard(2);
    frame->SetProductionFolder((dir.Path() + "/").c_str());
    frame->m_strOutputFile.Empty();
    dialogs.wizardAnswer = IDCANCEL;
    Command(107);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Untitled.avi")));
    CDocProduction::Set(nullptr);
}

// Checks the choice of message without a frame. Kind 5 with a selection gives string 2049 and
// without one 2051, with slot 4 reported both times. Kind 6 reports its slot just without a
// selection, and the slot -5 comes back as -1.
TEST(EstimateMessages, FollowTheFirstProblemsKind)
{
    struct Case {
        INT kind;
        INT slot;
        BOOL selection;
        UINT string;
        INT reported;
    } const cases[] = {
        {4, 6, FALSE, 2057, 6}, {5, 4, TRUE, 2049, 4}, {5, 4, FALSE, 2051, 4},
        {6, 3, TRUE, 2050, -1}, {6, 3, FALSE, 2051, 3}, {7, 5, FALSE, 2048, -1},
        {4, -5, FALSE, 2057, -1},
    };
    for (const Case& c : cases) {
        const EstimateMessage message = EstimateMessageFor(c.kind, c.slot, c.selection);
        EXPECT_EQ(message.stringId, c.string) << c.kind << " " << c.selection;
        EXPECT_EQ(message.slot, c.reported) << c.kind << " " << c.selection;
    }
}

TEST_F(FileCommands, EstimateReportsTheSceneInTheWay)
{
    CProductionSettings& settings = *document->GetProductionSettings();
    CString message;
    // Starts at 0, a real slot, so the -1 expected below must have been written by the call.
    INT slot = 0;
    BOOL selection = FALSE;
    EXPECT_FALSE(frame->EstimateProduction(message, slot, selection, settings));
    EXPECT_STREQ(message, "There is nothing to produce.");
    EXPECT_EQ(slot, -1);
    FillStoryboard(2);
    // Slot 4 follows the scenes in slots 0 and 2. The message counts scenes from one, so slot 4 is
    // named as scene 4 / 2 + 1 = 3.
    ASSERT_EQ(document->GetStoryboard()->SetItem(new Scene("/nonexistent-kestrelon/missing.avi"), 4), 0);
    EXPECT_FALSE(frame->EstimateProduction(message, slot, selection, settings));
    EXPECT_EQ(slot, 4);
    EXPECT_STREQ(message, "A media file of scene 3 is missing.");
    selection = TRUE;
    EXPECT_FALSE(frame->EstimateProduction(message, slot, selection, settings));
    EXPECT_STREQ(message, "There is nothing to produce.");
}

// Sets both flags in the first row to fix their rank. The modes -1 and 10 lie just outside 0 and 9
// and have no topic.
TEST(HelpTopics, TimeWarpBeatsTheSceneDetectorAndModesHaveTheirPages)
{
    struct Case {
        BOOL detector;
        BOOL warp;
        INT mode;
        const char* topic;
    } const cases[] = {
        {TRUE, TRUE, 4, "video/time_warp_mode.htm"},   {FALSE, TRUE, 4, "video/time_warp_mode.htm"},
        {TRUE, FALSE, 4, "video/scene_detector_mode.htm"}, {FALSE, FALSE, 0, "video/text_mode.htm"},
        {FALSE, FALSE, 6, "video/capture_mode_overview.htm"}, {FALSE, FALSE, 9, "video/publish_to_web_mode.htm"},
        {FALSE, FALSE, -1, nullptr},                   {FALSE, FALSE, 10, nullptr},
    };
    for (const Case& c : cases) {
        LPCSTR topic = HelpTopicFor(c.detector, c.warp, ModeOfNumber(c.mode));
        EXPECT_STREQ(topic ? topic : "(none)", c.topic ? c.topic : "(none)") << c.mode;
    }
}

// Adds a program folder and a help path inside the temporary folder, and a launcher that writes
// its arguments down in place of starting a program. The tests create or remove help pages there
// to steer which way a help command goes.
class HelpCommands : public FileCommands {
protected:
    void SetUp() override
    {
        FileCommands::SetUp();
        m_previousHelp = AfxGetApp()->m_pszHelpFilePath;
        m_helpPath = dir.File("Kestrelon.HLP");
        // The application holds a bare pointer into m_helpPath, so that string must not change or
        // go before TearDown puts the old pointer back.
        AfxGetApp()->m_pszHelpFilePath = m_helpPath.c_str();
        m_previousFolder = TestApp().m_strProgramFolder;
        TestApp().m_strProgramFolder = (dir.Path() + "/").c_str();
        win::shell::SetLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    void TearDown() override
    {
        AfxGetApp()->m_pszHelpFilePath = m_previousHelp;
        TestApp().m_strProgramFolder = m_previousFolder;
        // The value lies in the machine's part of the registry and not in the fixture, so it has
        // to be removed or the next test would find it.
        SetEnableDownloads(-1);
        FileCommands::TearDown();
    }
    // -1 removes the value.
    static void SetEnableDownloads(int value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QOR\\Kestrelon\\Setup\\Downloads\\HelpURLs", 0,
                                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (value < 0) {
            ::RegDeleteValueA(key, "enableDownloads");
        } else {
            const DWORD dword = static_cast<DWORD>(value);
            ::RegSetValueExA(key, "enableDownloads", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
        }
        ::RegCloseKey(key);
    }
    void Page(const std::string& name) const
    {
        // A page's name can hold folders, and "Kestrelon.chm" is itself a folder here, so the
        // parents must exist before the file is written.
        std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
        dir.Write(name, "<html></html>");
    }

    std::vector<std::vector<std::string>> launched;

private:
    LPCSTR m_previousHelp = nullptr;
    std::string m_helpPath;
    CString m_previousFolder;
};

TEST_F(HelpCommands, ContentsOpenTheModesPageOrOfferTheDownload)
{
    Page("Kestrelon.chm/index.htm");
    Page("Kestrelon.chm/video/time_warp_mode.htm");
    // Mode 4 with the time warp flag set leads to the time warp page.
    answers.mode = 4;
    frame->m_bTimeWarpActive = TRUE;
    Command(162);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", dir.File("Kestrelon.chm/video/time_warp_mode.htm")}));
    frame->m_bTimeWarpActive = FALSE;
    // Mode -1 has no topic of its own, so the contents fall back to the index page.
    answers.mode = -1;
    Command(161);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1][1], dir.File("Kestrelon.chm/index.htm"));

    // Downloads enabled and no help pages: the help-link dialog.
    std::filesystem::remove_all(dir.File("Kestrelon.chm"));
    SetEnableDownloads(1);
    Command(162);
    EXPECT_EQ(dialogs.helpLinks, std::vector<INT>{0});
    // With downloads off and no pages there is neither a page to open nor a dialog to offer, so
    // both counts stay where they were: two launches and one help link.
    SetEnableDownloads(0);
    Command(162);
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_EQ(dialogs.helpLinks.size(), 1u);
}

TEST_F(HelpCommands, HelpThatNothingCanShowIsSaidInAMessage)
{
    // No opener on the machine (or one that fails at once): contents,
    // support and the support page each say so; one that opens says nothing.
    Page("Kestrelon.chm/index.htm");
    Page("techreg.chm/techreg/idh_appsupport.htm");
    SetEnableDownloads(0);
    for (const bool opens : {false, true}) {
        win::shell::SetLauncher([this, opens](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return opens;
        });
        for (const UINT command : {161u, 40055u}) {
            dialogs.asked.clear();
            Command(command);
            ASSERT_EQ(dialogs.asked.size(), opens ? 0u : 1u) << command << (opens ? " opens" : " fails");
            if (!opens) {
                EXPECT_NE(dialogs.asked[0].text.find("help could not be shown"), std::string::npos)
                    << dialogs.asked[0].text;
            }
        }
    }
    // Two passes with two commands make four launches: the launcher is tried in the failing pass
    // too, and the message follows from its answer.
    EXPECT_EQ(launched.size(), 4u);
}

// When both help files are there, the downloads setting decides between them: with 1 the .hlp file
// is opened, with 0 the page in the .chm folder. With one of them there, that one is opened.
TEST_F(HelpCommands, SupportFollowsTheDownloadsAndTheFilesThere)
{
    struct Case {
        int downloads;
        bool hlp;
        bool chm;
        const char* opened;  // null: the help-link dialog of kind 1
    } const cases[] = {
        {1, false, false, nullptr},
        {1, true, true, "techreg.hlp"},
        {1, false, true, "techreg.chm/techreg/idh_appsupport.htm"},
        {0, true, true, "techreg.chm/techreg/idh_appsupport.htm"},
        {0, true, false, "techreg.hlp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.downloads) + (c.hlp ? " hlp" : "") + (c.chm ? " chm" : ""));
        // Both are cleared before a row sets up its own files. Removing something that is not
        // there is no error, so the first row passes through here as well.
        std::filesystem::remove_all(dir.File("techreg.chm"));
        std::filesystem::remove(dir.File("techreg.hlp"));
        if (c.hlp)
            dir.Write("techreg.hlp", "help");
        if (c.chm)
            Page("techreg.chm/techreg/idh_appsupport.htm");
        SetEnableDownloads(c.downloads);
        launched.clear();
        dialogs.helpLinks.clear();
        Command(40055);
        if (c.opened) {
            // Comparing the whole list also proves that there was a single launch.
            EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", dir.File(c.opened)}}));
            EXPECT_TRUE(dialogs.helpLinks.empty());
        } else {
            EXPECT_TRUE(launched.empty());
            EXPECT_EQ(dialogs.helpLinks, std::vector<INT>{1});
        }
    }
}

} // namespace
} // namespace frame_test
