/*
 * Builds the fixture that the property sheet tests share. SetUp starts the application and makes
 * the media folder, which the media makers then fill on demand, each returning the path of its
 * file. WriteStoryboard turns a board into a saved storyboard file, with chosen entries
 * overridden, and Rewrite patches such a file as raw text. RunSheet drives a modal sheet through a
 * list of steps, and ReadPage builds on it to collect control texts while the page windows still
 * exist.
 */
#include "Win32/Sb/Shell/tests/PropertiesTestSupport.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace properties_test {

void PropertiesTest::SetUp()
{
    AppTest::SetUp();
    ASSERT_TRUE(Start());
    // The media makers only write files, so their folder has to exist before the first of them is
    // called.
    fs::create_directories(Path("media"));
    media_fixtures::QuietMediaLogs();
}

void PropertiesTest::TearDown() { AppTest::TearDown(); }

namespace {

// Reports a failed write without ending the test and hands the path back either way, so a maker
// can use it in its return statement. A fatal assertion would not compile in a function that
// returns a string.
std::string Made(const std::string& path, bool written)
{
    EXPECT_TRUE(written) << path;
    return path;
}

} // namespace

std::string PropertiesTest::MjpegAvi()
{
    const std::string path = Media("clip.avi");
    // A second call in the same test returns the file made by the first, so a path can be asked
    // for as often as needed.
    if (fs::exists(path))
        return path;
    playback_test::Clip clip;
    clip.container = "avi";
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.audio = "pcm_s16le";
    clip.frames = 10;
    return Made(path, playback_test::WriteClip(path, clip));
}

std::string PropertiesTest::Wmv()
{
    const std::string path = Media("clip.wmv");
    if (fs::exists(path))
        return path;
    playback_test::Clip clip;
    clip.container = "asf";
    clip.video = "wmv2";
    clip.frames = 10;
    return Made(path, playback_test::WriteClip(path, clip));
}

std::string PropertiesTest::Mpeg(bool mpeg2)
{
    // Two file names, so that one test can hold both kinds without the second call finding the
    // first one's file.
    const std::string path = Media(mpeg2 ? "clip2.mpg" : "clip1.mpg");
    if (fs::exists(path))
        return path;
    playback_test::Clip clip;
    clip.container = mpeg2 ? "vob" : "mpeg";
    clip.video = mpeg2 ? "mpeg2video" : "mpeg1video";
    clip.frames = 10;
    return Made(path, playback_test::WriteClip(path, clip));
}

std::string PropertiesTest::Wav()
{
    const std::string path = Media("tone.wav");
    if (fs::exists(path))
        return path;
    media_fixtures::SoundClip clip;
    clip.kind = media_fixtures::SoundKind::Wav16;
    clip.sampleRate = 22050;
    clip.channels = 2;
    return Made(path, media_fixtures::WriteSound(path, clip));
}

std::string PropertiesTest::Png()
{
    const std::string path = Media("still.png");
    if (fs::exists(path))
        return path;
    return Made(path, media_fixtures::WriteStill(path, media_fixtures::StillKind::Png24, 64, 48));
}

std::string PropertiesTest::RealMedia()
{
    const std::string path = Media("clip.rm");
    if (fs::exists(path))
        return path;
    media_fixtures::RealMediaClip clip;
    clip.title = "Kestrels";
    clip.author = "The tests";
    return Made(path, media_fixtures::WriteRealMedia(path, clip));
}

std::string PropertiesTest::Name(UINT id)
{
    // A named local, so that the switch is still in force when LoadString runs.
    CResourceSwitch untranslated(kResourceUntranslated);
    CString text;
    text.LoadString(id);
    return static_cast<LPCSTR>(text);
}

std::string PropertiesTest::LanguageText(UINT id)
{
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return static_cast<LPCSTR>(text);
}

std::string PropertiesTest::WriteStoryboard(const std::string& name, Storyboard& board,
                                            const std::vector<EntryChange>& changes)
{
    const std::string path = Path(name);
    CSBDoc document;
    for (INT slot = 0; slot <= board.GetLastIndex(); ++slot) {
        // The document gets clones and the caller's board keeps its own items. Empty slots are
        // skipped without closing the gap, so an item in slot 2 stays in slot 2.
        if (StoryboardItem* item = board.GetItem(slot))
            document.GetStoryboard()->SetItem(item->Clone(), slot);
    }
    std::unique_ptr<CProfile> profile(document.BuildStoryboardProfile(Path("").c_str(), -1, -1));
    EXPECT_NE(profile, nullptr);
    if (profile == nullptr)
        return path;
    // Applied after the document has filled the profile and before the save, so a change overrides
    // what the document wrote for that entry.
    for (const EntryChange& change : changes) {
        profile->SetValue(Name(change.section).c_str(), Name(change.entry).c_str(), change.value);
    }
    EXPECT_EQ(profile->Save(path.c_str()), CProfile::kOk);
    return path;
}

void PropertiesTest::Rewrite(const std::string& path, const std::string& from, const std::string& to)
{
    // Binary both ways, so line ends survive unchanged. The reader is closed before the same file
    // is truncated for writing.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

INT_PTR PropertiesTest::RunSheet(CItemPropertiesSheet& sheet, std::vector<std::function<void()>> steps)
{
    // DoModal returns only once the sheet is closed, so the closing press has to be the last step.
    steps.push_back([&sheet] { sheet.PressButton(PSBTN_OK); });
    return RunWith(std::move(steps), [&sheet] { return sheet.DoModal(); });
}

std::string PropertiesTest::TextOf(HWND dialog, UINT id)
{
    char text[1024] = {};
    GetDlgItemTextA(dialog, static_cast<int>(id), text, sizeof text);
    return text;
}

std::string PropertiesTest::TextOf(CItemPropertiesSheet& sheet, int page, UINT id)
{
    // A property page gets its window when it is first activated, so the page is made active
    // before its controls are read.
    sheet.SetActivePage(page);
    return TextOf(sheet.GetActivePage()->m_hWnd, id);
}

std::map<UINT, std::string> PropertiesTest::ReadPage(CItemPropertiesSheet& sheet, int page,
                                                      const std::vector<UINT>& ids)
{
    std::map<UINT, std::string> texts;
    // The texts are gathered inside the step, because the page windows are gone once RunSheet
    // returns.
    RunSheet(sheet, {[&] {
                 sheet.SetActivePage(page);
                 for (UINT id : ids)
                     texts[id] = TextOf(sheet.GetActivePage()->m_hWnd, id);
             }});
    return texts;
}

Scene* ColourScene(COLORREF colour, double seconds)
{
    // The caller owns the new scene, or passes it on to a storyboard.
    auto* scene = new Scene(colour);
    CMediaTime duration;
    duration.SetSeconds(seconds);
    scene->SetDuration(duration);
    return scene;
}

StoryboardItem* CatalogueTransition(int row) { return new Transition(TransitionCatalog::Create(row)); }

} // namespace properties_test
