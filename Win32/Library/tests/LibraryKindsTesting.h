/*
 * Sets up a test around process-wide hooks and then lets it work with real item objects. Video
 * writes a small file and notes its length in LibraryReaders. When that path is opened, the
 * factory returns a CountedVideoReader, which adds to the factory's m_nDecoded. Requests to the
 * storyboard view end up in RecordingViewHost, mostly as lines of text in m_calls, and its answers
 * come from fields a test can set. LibraryKindsTest installs the hooks before a test and takes
 * them out before the objects behind them are destroyed.
 */
#pragma once
// Helpers of the item kind tests: the program's resource modules and
// "LibUI", a temporary library folder, media files made at test time
// (videos read by numbered readers of a chosen length that count the frames
// they decode; stills and sounds read by the program's own readers), a
// view host that records what the items ask of the storyboard view, and
// scripted answers to the relink question.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace library_test {

// A video of a set length whose decoded frames are counted.
class CountedVideoReader : public media_tests::NumberedReader {
public:
    // There are ten frames to a second, cut to a whole number and at least one: 12.5 seconds give
    // 125 frames and 0.05 seconds give 1.
    CountedVideoReader(double seconds, int* decoded)
        : NumberedReader(64, 48, 10.0, seconds * 10.0 >= 1.0 ? static_cast<int>(seconds * 10.0) : 1),
          m_pDecoded(decoded)
    {
        // The exact length is set apart from the frame count, which cannot tell 12.50004 seconds
        // from 12.5, as both give 125 frames.
        m_tLength.SetSeconds(seconds);
        m_dFrameRate = 10.0;
    }
    void ReadVideo(INT index, INT held, MediaFrame* frame) override
    {
        // A frame that is already held needs no decoding and is not counted, so an unchanged count
        // means that no new picture was read.
        if (index != held)
            ++*m_pDecoded;
        NumberedReader::ReadVideo(index, held, frame);
    }

private:
    // Points into the factory that made the reader, so the factory must outlive it.
    int* m_pDecoded;
};

class LibraryReaders : public CMediaReaderFactory {
public:
    CMediaSource* CreateDShowReader(LPCSTR path) override
    {
        // The lookup goes by the exact text of the path. Another spelling of the same file falls
        // through to the program's own readers.
        const auto found = m_videoSeconds.find(path);
        if (found == m_videoSeconds.end())
            return CMediaReaderFactory::CreateDShowReader(path);
        return new CountedVideoReader(found->second, &m_nDecoded);
    }

    std::map<std::string, double> m_videoSeconds;
    // One total for all readers of this factory. Tests compare it before and after a step.
    int m_nDecoded = 0;
};

class RecordingViewHost : public StandaloneLibraryViewHost {
public:
    void PreviewMediaFile(CSBView*, const CString& path, int mediaType) override
    {
        m_calls.push_back("preview " + std::string(path) + " " + std::to_string(mediaType));
    }
    void PreviewScene(CSBView*, Scene* scene) override
    {
        // A scene is recorded as its in point and its duration, both in milliseconds.
        m_calls.push_back("scene " + std::to_string(scene->GetInPoint().GetMilliseconds()) + " " +
                          std::to_string(scene->GetDuration().GetMilliseconds()));
    }
    void SelectTool(CSBView*, int value) override { m_calls.push_back("tool " + std::to_string(value)); }
    void ApplyTemplate(CSBView*, const WCHAR* key) override
    {
        std::string text;
        // Each wide character is cut to one byte, so a key comes out unchanged if it is plain
        // ASCII.
        for (; *key; ++key)
            text += static_cast<char>(*key);
        m_calls.push_back("template " + text);
    }
    EditingMode GetEditingMode(CSBView*) override { return ModeOfNumber(m_nMode); }
    void SetToolbarStatus(CSBView*, const CString& text) override { m_status.emplace_back(text); }
    // The third pane's texts ("" when cleared) and the threads they came on.
    void SetToolbarMessage(CSBView*, const CString& text) override
    {
        m_messages.emplace_back(text);
        // Grows together with m_messages, so entry i of one belongs to entry i of the other.
        // Clearing the message adds to both as well.
        m_messageThreads.push_back(::GetCurrentThreadId());
    }
    void ClearToolbarMessage(CSBView* view) override { SetToolbarMessage(view, ""); }
    BOOL BeginDrag(CSBView*, int kind, CWnd*) override
    {
        m_calls.push_back("drag " + std::to_string(kind));
        // TRUE reports a started drag although nothing is dragged. A test sends the messages that
        // would follow.
        return TRUE;
    }
    // Counted instead of logged, so that these updates do not get in the way of comparisons with
    // m_calls.
    void UpdateCommandButtons(CSBView*) override { ++m_nButtonUpdates; }
    void ShowPopupMenu(UINT menuId, int x, int y, UINT mask) override
    {
        m_calls.push_back("menu " + std::to_string(menuId) + " " + std::to_string(x) + " " + std::to_string(y) +
                          " " + std::to_string(mask));
    }
    void ShowAudioMenu(int, int, bool report, bool playing) override
    {
        m_calls.push_back(std::string("audio menu") + (report ? " report" : "") + (playing ? " playing" : ""));
    }
    CString GetLibraryFolder() override { return m_strLibraryFolder; }
    CString GetMediaFolder() override { return m_strMediaFolder; }
    void GetStoryboardMediaPaths(CSBView*, CStringList& paths) override
    {
        for (const std::string& path : m_storyboardPaths)
            paths.AddTail(path.c_str());
    }
    CString GetPreviewedMediaPath(CSBView*) override { return m_strPreviewed; }
    void RenameMediaPath(CSBView*, const CString& oldPath, const CString& newPath) override
    {
        m_calls.push_back("rename " + std::string(oldPath) + " " + std::string(newPath));
    }
    void PasteIntoStrip(CSBView*) override { m_calls.push_back("strip paste"); }
    void InsertScene(CSBView*, Scene* scene, bool select) override
    {
        m_calls.push_back("insert scene " + std::to_string(scene->GetInPoint().GetMilliseconds()) +
                          (select ? " select" : ""));
        // The host owns an inserted scene and has to free it. PreviewScene only borrows its scene
        // and leaves it alone.
        delete scene;
    }
    void AddMediaToStoryboard(CSBView*, const CString& path, int flag) override
    {
        m_calls.push_back("add " + std::string(path) + " " + std::to_string(flag));
    }
    void OpenAudioFile(CSBView*, const CString& path) override { m_calls.push_back("audio " + std::string(path)); }
    int GetStripCurrentSlot(CSBView*) override { return m_nStripSlot; }
    void SetStripCurrentSlot(CSBView*, int slot) override
    {
        m_nStripSlot = slot;
        m_calls.push_back("slot " + std::to_string(slot));
    }
    void UpdateFrameTitle() override { m_calls.push_back("title"); }
    CString GetProductionFolder() override { return m_strProductionFolder; }
    void SetProductionFolder(const CString& folder) override { m_strProductionFolder = folder; }
    INT_PTR RunNameEffectDialog(CWnd*, int mode, CString& name) override
    {
        // The name is logged as it came in, before the answer replaces it.
        m_calls.push_back("name dialog " + std::to_string(mode) + " " + std::string(name));
        // An empty m_strEffectName plays a cancelled dialog, which leaves the caller's name as it
        // was.
        if (m_strEffectName.empty())
            return IDCANCEL;
        name = m_strEffectName.c_str();
        return IDOK;
    }

    std::vector<std::string> m_calls;
    std::vector<std::string> m_status;
    std::vector<std::string> m_messages;
    std::vector<DWORD> m_messageThreads;
    int m_nMode = -1;
    int m_nButtonUpdates = 0;
    CString m_strLibraryFolder = "./";
    CString m_strMediaFolder = "./";
    CString m_strPreviewed;
    CString m_strProductionFolder;
    std::vector<std::string> m_storyboardPaths;
    std::string m_strEffectName;
    int m_nStripSlot = -1;
};

struct RelinkAnswer {
    int answer;
    std::string replacement; // used when not empty
};

// The relink answers, taken in turn, and the paths asked about.
inline std::deque<RelinkAnswer> g_relinkAnswers;
inline std::vector<std::string> g_relinkAsked;

// The path goes in as the missing file and comes out as its replacement, if the answer has one.
inline int ScriptedRelink(CString& path)
{
    g_relinkAsked.emplace_back(static_cast<LPCSTR>(path));
    // With no answer prepared, the question counts as cancelled, but the path is still in
    // g_relinkAsked for the test to find.
    if (g_relinkAnswers.empty())
        return kRelinkCancel;
    // A copy is needed, since pop_front destroys the element that front refers to.
    const RelinkAnswer answer = g_relinkAnswers.front();
    g_relinkAnswers.pop_front();
    if (!answer.replacement.empty())
        path = answer.replacement.c_str();
    return answer.answer;
}

class LibraryKindsTest : public testing::Test {
protected:
    // m_readers is declared before m_previousReaders and so is already built when its address is
    // handed over here.
    LibraryKindsTest() : m_previousReaders(CMediaFile::SetReaderFactory(&m_readers))
    {
        SetLibraryProgramFolder(KESTRELON_PROGRAM_MODULES);
        // Images cached by an earlier test are dropped, so they are loaded again from the folder
        // just set.
        LibraryImageFactory::ForgetUIImages();
        SetLibraryViewHost(&m_host);
        // These two are globals and would otherwise carry answers and questions over from the test
        // before.
        g_relinkAnswers.clear();
        g_relinkAsked.clear();
        SetLibraryRelinkMissingMedia(&ScriptedRelink);
    }
    // This body runs before the members are destroyed, so the global settings stop pointing at
    // m_host and m_readers while both still exist.
    ~LibraryKindsTest() override
    {
        SetLibraryRelinkMissingMedia(nullptr);
        SetLibraryViewHost(nullptr);
        CMediaFile::SetReaderFactory(m_previousReaders);
        SetLibraryProgramFolder("");
        LibraryImageFactory::ForgetUIImages();
    }

    std::string Path(const std::string& name) const { return m_folder.File(name); }

    // A video file of `seconds` seconds.
    std::string Video(const std::string& name, double seconds)
    {
        const std::string path = Path(name);
        // The name may contain folders, as in "Lib/media/first.avi".
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Four bytes are enough to make the file exist and have a date. Its frames and length come
        // from the reader chosen by the path.
        media_fixtures::WriteBytes(path, {'R', 'I', 'F', 'F'});
        // Changing this entry later makes the same path look like a video of another length.
        m_readers.m_videoSeconds[path] = seconds;
        return path;
    }
    std::string Still(const std::string& name)
    {
        const std::string path = Path(name);
        EXPECT_TRUE(media_fixtures::WriteStill(path, media_fixtures::StillKind::Bmp24, 32, 24));
        return path;
    }
    std::string Sound(const std::string& name, int channels)
    {
        const std::string path = Path(name);
        media_fixtures::SoundClip clip;
        clip.channels = channels;
        clip.seconds = 0.2;
        EXPECT_TRUE(media_fixtures::WriteSound(path, clip));
        return path;
    }

    // Declared first and so destroyed last, which keeps the resource modules loaded for as long as
    // the other members live.
    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
    LibraryImageFactory::Handle m_use;
    testing_support::TempDir m_folder;
    LibraryReaders m_readers;
    CMediaReaderFactory* m_previousReaders;
    RecordingViewHost m_host;
};

} // namespace library_test
