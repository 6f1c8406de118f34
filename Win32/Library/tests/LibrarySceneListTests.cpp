// Scene detection and time warp on the library's videos, with recording
// dialogs in the seam the panels fill: the clips the detector's scenes
// become, the scene-list file beside the video, and the file the time warp
// adds.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibrarySceneDialogs.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Sb/Document/Scene.h"
#include "tests/support/FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;
using library_test::FileDialogAnswer;
using library_test::LibraryCommandTest;

// Runs the library's detect and time-warp commands by number and compares what they leave behind:
// the clips under a video, the list file on disk, the videos in the category and a registry value.
// One DialogScript is shared by the fixture, the RecordingDialogs it installs and each dialog
// those hand out. A test fills in found scenes, result codes or an output path, runs a command,
// then reads the calls and busy flags back from the same script. The dialogs do no detecting or
// rendering of their own, so a test must supply any file a dialog claims to have made.
struct FoundScene {
    double start;
    double end;
    std::string name;
    // Comes out as the clip's GetFlag, and goes back to the detector through AddScene when the
    // video is detected again.
    BYTE named;
    bool picture;
};

// What the dialogs were given and answer.
struct DialogScript {
    INT_PTR detectorResult = IDOK;
    std::vector<FoundScene> found;
    std::vector<std::string> calls;
    INT_PTR retimerResult = IDOK;
    std::string output;
    // Indexed by the flag given to SetBusy, which must be 0 or 1: the detector reads slot 0, the
    // retimer slot 1.
    bool busy[2] = {false, false};
};

class RecordingDetector : public LibrarySceneDetector {
public:
    explicit RecordingDetector(DialogScript& script) : m_script(script) {}
    void AddScene(int index, double start, double end, const CString& name, BYTE named) override
    {
        // std::to_string prints doubles with six decimals, so an end of 1.0 is logged as
        // "1.000000". The BYTE is promoted to int and logged as a digit, not as a character.
        m_script.calls.push_back("add " + std::to_string(index) + " " + std::to_string(start) + " " +
                                 std::to_string(end) + " " + std::string(name) + " " + std::to_string(named));
    }
    INT_PTR DoModal() override
    {
        // The busy flag has to be noted while the dialog is running, because it is down again by
        // the time the command returns and the test can look.
        m_script.calls.push_back(std::string("detector busy ") + (m_script.busy[0] ? "yes" : "no"));
        return m_script.detectorResult;
    }
    // Scenes are picked by the index passed in, which is left unchanged, so the caller has to step
    // it. With two scenes found, 0 and 1 give true and 2 gives false, which ends the reading.
    bool GetNextScene(int& index, double& start, double& end, CString& name, BYTE& named,
                      CIplImage*& picture) override
    {
        if (index < 0 || index >= static_cast<int>(m_script.found.size()))
            return false;
        const FoundScene& scene = m_script.found[static_cast<size_t>(index)];
        start = scene.start;
        end = scene.end;
        name = scene.name.c_str();
        named = scene.named;
        // Each call makes a new picture and keeps no pointer to it, so it is the caller's to free.
        // Null stands for a scene without a picture.
        picture = scene.picture ? new CIplImage(64, 48, 0x2040C0) : nullptr;
        return true;
    }

private:
    // Held by reference so that the log outlives the dialog, which goes away with its unique_ptr.
    DialogScript& m_script;
};

class RecordingRetimer : public LibraryRetimer {
public:
    explicit RecordingRetimer(DialogScript& script) : m_script(script) {}
    void SetScene(Scene* scene) override
    {
        m_script.calls.push_back(std::string("retime ") + (scene ? scene->GetMediaPath() : "none"));
    }
    INT_PTR DoModal() override
    {
        m_script.calls.push_back(std::string("retimer busy ") + (m_script.busy[1] ? "yes" : "no"));
        // The path is set whatever the result, so a cancelled run still carries one and the
        // library has to go by the result alone.
        m_strOutputPath = m_script.output.c_str();
        return m_script.retimerResult;
    }

private:
    DialogScript& m_script;
};

class RecordingDialogs : public LibrarySceneDialogs {
public:
    std::unique_ptr<LibrarySceneDetector> MakeSceneDetector(const CString& path, CWnd*) override
    {
        // Logged on creation, so this entry comes before any "add" or "detector busy" entry of the
        // same run.
        m_script.calls.push_back("detector " + std::string(path));
        return std::make_unique<RecordingDetector>(m_script);
    }
    std::unique_ptr<LibraryRetimer> MakeRetimer(const CString& folder, CWnd*) override
    {
        m_script.calls.push_back("retimer " + std::string(folder));
        return std::make_unique<RecordingRetimer>(m_script);
    }
    void SetBusy(int flag, bool busy) override { m_script.busy[flag] = busy; }

    DialogScript m_script;
};

class SceneLists : public LibraryCommandTest {
protected:
    SceneLists() { SetLibrarySceneDialogs(&m_dialogs); }
    // The seam holds a plain pointer to m_dialogs. This body runs before the members are
    // destroyed, so the pointer is withdrawn while its target still exists.
    ~SceneLists() override { SetLibrarySceneDialogs(nullptr); }

    CLibrarySceneItem* PutVideo(const std::string& name, double seconds)
    {
        return static_cast<CLibrarySceneItem*>(
            Put("Video", new CLibrarySceneItem(Video(name, seconds).c_str(), nullptr), true));
    }
    // Gives the video's clips in category order. The kind is checked first because the static_cast
    // checks nothing, and items of another kind are passed over. The pointers still belong to the
    // category.
    std::vector<CLibraryClipItem*> Clips(CLibrarySceneItem* video)
    {
        std::vector<CLibraryClipItem*> clips;
        CLibraryCategory& scenes = video->GetScenes();
        for (int i = 0; i < scenes.GetCount(); ++i)
            if (CLibraryItem* item = scenes.GetAt(i); item->GetKind() == CLibraryClipItem::kKind)
                clips.push_back(static_cast<CLibraryClipItem*>(item));
        return clips;
    }
    void Detect() { Library().OnLibraryCommand(32786); }

    RecordingDialogs m_dialogs;
    // Must stay declared after m_dialogs, since it is bound to a member of it.
    DialogScript& m_script = m_dialogs.m_script;
};

} // namespace

TEST_F(SceneLists, DetectedScenesBecomeClipsAndAFileBesideTheVideo)
{
    CLibrarySceneItem* video = PutVideo("My.Videos/clip.avi", 8.0);
    // A folder's dots stay: the list lies beside the video.
    const std::string list = Path("My.Videos/clip_avi.DSC");
    EXPECT_TRUE(Library().CanDetectScenes());
    EXPECT_TRUE(Library().CanRetime());
    m_script.found = {{0.0, 2.5, "Start", 0, true}, {2.5, 8.0, "Rest", 1, false}};
    Detect();
    // There is no "add" entry between the two, as the video had no scenes to hand to the detector
    // yet.
    EXPECT_EQ(m_script.calls,
              (std::vector<std::string>{"detector " + Path("My.Videos/clip.avi"), "detector busy yes"}));
    EXPECT_FALSE(m_script.busy[0]);
    const std::vector<CLibraryClipItem*> clips = Clips(video);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]->GetNumber(), 0);
    EXPECT_EQ(clips[0]->GetInPoint(), 0.0);
    EXPECT_EQ(clips[0]->GetDuration(), 2.5);
    EXPECT_EQ(std::string(clips[0]->GetName()), "Start");
    EXPECT_NE(clips[0]->GetPicture(), nullptr) << "the scene's picture, marked";
    EXPECT_EQ(clips[1]->GetNumber(), 1);
    EXPECT_EQ(clips[1]->GetInPoint(), 2.5);
    // The duration is end less start, 8.0 - 2.5 = 5.5. These values are exact in binary, so
    // comparing with == holds.
    EXPECT_EQ(clips[1]->GetDuration(), 5.5);
    EXPECT_EQ(clips[1]->GetFlag(), 1);
    EXPECT_EQ(std::string(video->GetSceneListPath()), list);
    ASSERT_TRUE(fs::exists(list));

    // The file brings the same clips back when the video is added again.
    const std::string path = Path("My.Videos/clip.avi");
    // No detection runs between removing and adding, so the clips read below can only come from
    // the list file. The item is looked up afresh, since the old pointer belongs to the entry
    // removed.
    ASSERT_TRUE(Library().RemoveMediaFile(path.c_str()));
    ASSERT_EQ(Library().AddMediaFile(path.c_str()), 1);
    CLibraryCategory* videos = Library().GetCategory("Video");
    ASSERT_EQ(videos->GetCount(), 1);
    auto* again = static_cast<CLibrarySceneItem*>(videos->GetAt(0));
    const std::vector<CLibraryClipItem*> read = Clips(again);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1]->GetInPoint(), 2.5);
    EXPECT_EQ(read[1]->GetDuration(), 5.5);
    EXPECT_EQ(std::string(read[1]->GetName()), "Rest");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(SceneLists, DetectingAgainStartsFromTheScenesFoundBefore)
{
    CLibrarySceneItem* video = PutVideo("again.avi", 6.0);
    m_script.found = {{0.0, 1.0, "One", 0, false}, {1.0, 6.0, "Two", 1, false}};
    Detect();
    // The log only grows, so the first run's entries are dropped before the whole of it is
    // compared.
    m_script.calls.clear();
    m_script.found = {{0.0, 3.0, "A", 0, false}, {3.0, 4.0, "B", 0, false}, {4.0, 6.0, "C", 0, false}};
    Detect();
    // The earlier clips are handed over before the dialog runs, with start and end rebuilt from in
    // point and duration: "Two" starts at 1.0 and lasts 5.0, so it ends at 6.0.
    EXPECT_EQ(m_script.calls, (std::vector<std::string>{"detector " + Path("again.avi"),
                                                         "add 0 0.000000 1.000000 One 0",
                                                         "add 1 1.000000 6.000000 Two 1", "detector busy yes"}));
    // Three and not five: the new scenes replace the old ones.
    EXPECT_EQ(Clips(video).size(), 3u);
}

TEST_F(SceneLists, OneSceneOrNoneRemovesTheOlderFile)
{
    CLibrarySceneItem* video = PutVideo("short.avi", 4.0);
    const std::string list = SceneList(Path("short.avi"));
    m_script.found = {{0.0, 2.0, "A", 0, false}, {2.0, 4.0, "B", 0, false}};
    Detect();
    ASSERT_TRUE(fs::exists(list));
    // The first pass goes from two scenes to one and has a file to remove. The second goes to
    // none, with the file already gone, and must end the same way. A single scene yields no clip
    // either.
    for (size_t count : {1u, 0u}) {
        m_script.found.resize(count);
        Detect();
        EXPECT_FALSE(fs::exists(list)) << count;
        EXPECT_TRUE(Clips(video).empty()) << count;
        EXPECT_TRUE(video->GetSceneListPath().IsEmpty()) << count;
    }
}

TEST_F(SceneLists, ACancelledDetectionChangesNothing)
{
    CLibrarySceneItem* video = PutVideo("kept.avi", 4.0);
    const std::string list = SceneList(Path("kept.avi"));
    m_script.found = {{0.0, 2.0, "A", 0, false}, {2.0, 4.0, "B", 0, false}};
    Detect();
    const std::string before = testing_support::ReadFile(list);
    m_script.detectorResult = IDCANCEL;
    // With nothing left to find, a library that read the scenes in spite of the cancel would lose
    // its two clips and fail the checks below.
    m_script.found.clear();
    Detect();
    EXPECT_EQ(Clips(video).size(), 2u);
    EXPECT_EQ(testing_support::ReadFile(list), before);
    EXPECT_FALSE(m_script.busy[0]);

    // The program's standard dialogs answer Cancel.
    SetLibrarySceneDialogs(nullptr);
    Detect();
    Library().OnLibraryCommand(32789);
    EXPECT_EQ(Clips(video).size(), 2u);
    EXPECT_EQ(Library().GetCategory("Video")->GetCount(), 1);
}

TEST_F(SceneLists, AnUnwritableSceneListAsksForAnotherNameAndCancelKeepsTheScenes)
{
    CLibrarySceneItem* video = PutVideo("locked.avi", 4.0);
    const std::string locked = SceneList(Path("locked.avi"));
    // The temporary stream closes at the end of this statement, before the file is made read-only.
    // The text shows later whether the file was touched.
    std::ofstream(locked) << "old";
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    m_script.found = {{0.0, 2.0, "A", 0, false}, {2.0, 4.0, "B", 0, false}};
    Detect();
    ASSERT_EQ(Library().m_fileDialogs.size(), 1u);
    const auto& seen = Library().m_fileDialogs[0];
    EXPECT_FALSE(seen.open);
    EXPECT_EQ(seen.flags, 0xC806u);
    EXPECT_EQ(seen.fileName, "locked_avi.DSC");
    EXPECT_EQ(seen.defaultExtension, "DSC");
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(Clips(video).size(), 2u) << "the scenes stay without a file";
    EXPECT_TRUE(video->GetSceneListPath().IsEmpty());
    EXPECT_EQ(testing_support::ReadFile(locked), "old");

    // Another name is taken when one is chosen.
    Library().m_fileAnswers.push_back({IDOK, {Path("elsewhere.DSC")}});
    Detect();
    EXPECT_EQ(std::string(video->GetSceneListPath()), Path("elsewhere.DSC"));
    EXPECT_TRUE(fs::exists(Path("elsewhere.DSC")));
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SceneLists, AFailedWriteLeavesNoFile)
{
    CLibrarySceneItem* video = PutVideo("full.avi", 4.0);
    const std::string list = SceneList(Path("full.avi"));
    // The clip is put in by hand because WriteSceneListFile is called directly here. One clip is
    // enough for it to write a file; dropping the list for a lone scene belongs to the detect
    // command.
    video->GetScenes().InsertItem(new CLibraryClipItem(video, 0, 0.0, 1.0, 0, "A", video->GetPath(), nullptr), -1,
                                  false);
    video->SetSceneListPath(list.c_str());
    {
        // The limit lasts only for this block, so the first write fails part way and the same
        // write succeeds after it.
        testing_support::FileSizeLimit limit(16);
        // Without a working limit the write would succeed and the test would prove nothing.
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(Library().WriteSceneListFile(video));
    }
    EXPECT_FALSE(fs::exists(list));
    EXPECT_TRUE(Library().WriteSceneListFile(video));
    EXPECT_TRUE(fs::exists(list));
}

TEST_F(SceneLists, TimeWarpAddsTheDialogsFileAndRemembersItsFolder)
{
    PutVideo("source.avi", 4.0);
    // The file is made beforehand, since the recording retimer only reports a path.
    const std::string output = Video("warped/slow.avi", 8.0);
    m_script.output = output;
    Library().OnLibraryCommand(32789);
    // The order matters: the retimer is made with the host's media folder, then given the scene,
    // and only then run.
    EXPECT_EQ(m_script.calls, (std::vector<std::string>{"retimer " + std::string(m_host.GetMediaFolder()),
                                                         "retime " + Path("source.avi"), "retimer busy yes"}));
    EXPECT_FALSE(m_script.busy[1]);
    const std::vector<std::string> paths = Paths("Video");
    EXPECT_NE(std::find(paths.begin(), paths.end(), output), paths.end());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // The zeroed buffer keeps the text terminated, and leaves it empty if the value is missing, so
    // the comparison below fails plainly.
    char folder[300] = {};
    DWORD size = sizeof folder;
    RegQueryValueExA(key, "Last Media Path", nullptr, nullptr, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    // The folder is kept with its closing slash: "warped/slow.avi" leaves "warped/".
    EXPECT_EQ(std::string(folder), Path("warped/"));

    // A cancelled time warp adds nothing.
    m_script.retimerResult = IDCANCEL;
    // This file really exists, so only the cancelled result can keep it out of the category.
    m_script.output = Video("other.avi", 2.0);
    Library().OnLibraryCommand(32789);
    EXPECT_EQ(Paths("Video").size(), paths.size());
}
