/*
 * Exercises a storyboard scene through its whole life: made from a path, a colour or a stored
 * section, then edited, saved, loaded, read frame by frame, shown as a thumbnail and drawn through
 * a render layer. SceneTest installs a reader factory and a recording shell for the time of a
 * test, so a path can be given a reader of chosen size, rate and length, and messages, settings
 * and log lines can be counted. A scene's media is read when the scene is made, loaded or
 * reloaded, so changing a path's reader between two loads imitates a file that changed on disk.
 * Frames are handed out only between OpenReader and CloseReader, and the caller owns them, while
 * thumbnails and overlays stay with the scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DocumentMediaSupport.h"
#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Media/FrameReader.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Media/WaveBuffer.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"

namespace {

using document_media::Pcm;
using document_media::Seconds;
using media_tests::ColorOfFrame;
using media_tests::FramePtr;
using media_tests::PixelAt;

constexpr char kSection[] = "Scene0";

// A picture reader of numbered frames that reports its frame rate, as the
// DirectShow reader of a video file does.
class VideoReader : public media_tests::NumberedReader {
public:
    VideoReader(int width, int height, double fps, int frames, bool audio)
        : NumberedReader(width, height, fps, frames, audio)
    {
        m_dFrameRate = fps;
    }
};

// A source whose frames are scripted: every frame has a 16-bit audio block
// whose samples are all 1024 (or none), and frame `endAt` comes with the
// end flag.
class ScriptedFrames : public CMediaSource {
public:
    // The length is fixed at 10 seconds whatever endAt says. Frames count from 0, so an endAt of
    // -1 does not match and the source goes on without an end flag.
    ScriptedFrames(bool audio, int endAt) : m_bAudio(audio), m_nEndAt(endAt) { m_tLength.SetSeconds(10.0); }
    MediaFrame* GetFrame(INT* end, INT, INT wantAudio, WAVEFORMATEX* format) override
    {
        auto frame = std::make_unique<MediaFrame>();
        // Sound needs three things: a caller who wants it, a source scripted to have it and a
        // format to make it in. Otherwise m_pAudio stays empty, which is how a silent reader looks
        // to the scene.
        if (wantAudio && m_bAudio && format != nullptr) {
            frame->m_pAudio = new CWaveBuffer(m_tFrame, format);
            auto* samples = reinterpret_cast<SHORT*>(frame->m_pAudio->m_pData);
            // m_nLength counts bytes and a sample has two, hence the half. The format must be
            // 16-bit for these values to come out as 1024.
            for (DWORD i = 0; i < frame->m_pAudio->m_nLength / 2; ++i)
                samples[i] = 1024;
        }
        *end = m_nFrames++ == m_nEndAt ? 1 : 0;
        // The source keeps its own position, one frame time further for each frame, the flagged
        // one included.
        m_tPosition = m_tPosition + m_tFrame;
        // Ownership passes to whoever asked for the frame.
        return frame.release();
    }

    bool m_bAudio;
    int m_nEndAt;
    int m_nFrames = 0;
};

// Readers made by path for the scene tests; other paths go to the
// document tests' scripted readers.
class SceneReaders : public CMediaReaderFactory {
public:
    // The fallback is borrowed, not owned, and has to live as long as this factory. The fixture
    // passes its own m_factory, a member of the base class, which outlives this one.
    explicit SceneReaders(CMediaReaderFactory* fallback) : m_pFallback(fallback) {}
    CMediaSource* CreateDShowReader(LPCSTR path) override
    {
        // Paths are matched letter for letter, so a path written in another way goes to the
        // fallback.
        auto found = m_makers.find(path);
        return found != m_makers.end() ? found->second() : m_pFallback->CreateDShowReader(path);
    }
    CMediaSource* CreateAviFileReader(LPCSTR path) override { return m_pFallback->CreateAviFileReader(path); }

    // A maker runs once for each reader asked for. Replacing an entry therefore affects readers
    // made afterwards and leaves those already handed out alone.
    std::map<std::string, std::function<CMediaSource*()>> m_makers;

private:
    CMediaReaderFactory* m_pFallback;
};

// The recording shell with the application's still-length setting.
class StillSettingShell : public document_media::RecordingShell {
public:
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR missing) override
    {
        m_events.push_back("text " + std::string(section) + "/" + entry);
        // An unset value answers with the caller's own default, while a set but empty one answers
        // with an empty string. The scene has to cope with both.
        return m_bSet ? CString(m_strStill.c_str()) : CString(missing);
    }
    INT GetDebugLevel() override { return m_nDebugLevel; }
    void WriteDebugLog(LPCSTR text) override { m_events.push_back("log " + std::string(text)); }
    bool m_bSet = false;
    std::string m_strStill;
    INT m_nDebugLevel = 0;
};

// Puts the readers and the shell in place before a test body runs. The destructor restores the
// former shell in its body, before the members are destroyed, so the global pointer is not left on
// a dead m_settings.
class SceneTest : public document_media::DocumentMediaTest {
protected:
    SceneTest() : m_readers(&m_factory), m_installReaders(&m_readers), m_previous(CShellServices::Set(&m_settings)) {}
    ~SceneTest() override { CShellServices::Set(m_previous); }

    // A video file whose reader delivers `frames` numbered frames.
    std::string Video(const std::string& name, int width, int height, double fps, int frames, bool audio = false)
    {
        const std::string path = Touch(name);
        SetVideoLength(path, width, height, fps, frames, audio);
        return path;
    }
    // Gives the path a new reader without touching the file on disk. Called a second time, it
    // makes the same file seem longer or shorter at the next load.
    void SetVideoLength(const std::string& path, int width, int height, double fps, int frames, bool audio = false)
    {
        // The captures are by value, since the maker runs long after this call has returned.
        m_readers.m_makers[path] = [=] { return new VideoReader(width, height, fps, frames, audio); };
    }
    std::string Scripted(const std::string& name, bool audio, int endAt)
    {
        const std::string path = Touch(name);
        m_readers.m_makers[path] = [=] {
            auto* source = new ScriptedFrames(audio, endAt);
            return source;
        };
        return path;
    }

    // Scene `dv` (720 x 576 at 25 frames per second, 48 kHz stereo sound)
    // from `in` to `out` seconds, with a text effect keyed at `key0`
    // and `key3` (the thumbnail's time too) and two audio tracks, comes
    // back equal from a storyboard file, and its reader hands out three
    // frames and sound blocks of the output's sizes.
    void CheckDvSceneRoundTripsAndReads(const std::string& dv, double in, double out, double key0, double key3)
    {
        Scene scene(dv.c_str());
        scene.SetInPoint(Seconds(in));
        scene.SetOutPoint(Seconds(out));
        TextEffect text;
        text.SetTextUtf8("Holiday");
        text.SetKeyTime(Seconds(key0), 0);
        text.SetKeyTime(Seconds(key3), 3);
        scene.SetTextEffect(text);
        // Slots 0 and 3 leave a gap between them, so a load that packed the tracks together would
        // fail the comparison.
        for (INT track : {0, 3}) {
            AudioClipList list;
            ASSERT_NE(list.AddFile(ScriptedSound("media/track" + std::to_string(track) + ".wav", 8.0, Pcm(2, 48000, 16)).c_str(),
                                   nullptr, nullptr),
                      nullptr);
            // SetTrack copies the list, so this one may go at the end of the loop body.
            scene.GetAudio()->SetTrack(track, &list);
        }
        scene.GetAudio()->SetVolume(700);
        scene.SetThumbnailTime(key3);

        CProfile profile;
        scene.Save(m_folder.Path().c_str(), &profile, kSection);
        CProfile reloaded;
        RoundTrip(profile, reloaded);
        Scene loaded(m_folder.Path().c_str(), &reloaded, kSection);

        EXPECT_EQ(loaded.GetMediaKind(), Scene::kMediaVideo);
        EXPECT_STREQ(loaded.GetMediaPath(), dv.c_str());
        EXPECT_EQ(loaded.GetInPoint(), scene.GetInPoint());
        EXPECT_EQ(loaded.GetOutPoint(), scene.GetOutPoint());
        // The time is compared in whole milliseconds, because the product of a decimal fraction
        // and 1000 need not be exact in a double.
        EXPECT_EQ(loaded.GetThumbnailTime().GetMilliseconds(), std::lround(key3 * 1000));
        EXPECT_EQ(loaded.GetThumbnailEffects(), Scene::kThumbText);
        ASSERT_NE(loaded.GetTextEffect(), nullptr);
        EXPECT_EQ(loaded.GetTextEffect()->GetTextUtf8(), "Holiday");
        EXPECT_EQ(loaded.GetTextEffect()->GetKeyTime3().GetMilliseconds(), std::lround(key3 * 1000));
        EXPECT_EQ(loaded.GetAudio()->GetTrackCount(), 2);
        EXPECT_EQ(loaded.GetAudio()->Equals(*scene.GetAudio()), 1);
        EXPECT_TRUE(m_settings.Events("message").empty());

        const WAVEFORMATEX format = Pcm(2, 48000, 16);
        ASSERT_EQ(loaded.OpenReader(CGfxSize(720, 576), 25.0), 1);
        for (int i = 0; i < 3; ++i) {
            FramePtr frame(loaded.GetFrame(1, 1, &format, 1024));
            ASSERT_NE(frame, nullptr);
            ASSERT_NE(frame->m_pImage, nullptr);
            EXPECT_EQ(media_tests::WidthOf(frame->m_pImage), 720);
            EXPECT_EQ(media_tests::HeightOf(frame->m_pImage), 576);
            // 48000 / 25 is 1920 samples for each channel, and 1920 x 4 bytes make the 7680
            // expected here.
            ASSERT_NE(frame->m_pAudio, nullptr);
            // 1 / 25 s of 48 kHz 16-bit stereo.
            EXPECT_EQ(frame->m_pAudio->m_nLength, 7680u);
        }
        // The play position counts from the scene's in point and not from the start of the file:
        // three frames of 0.04 s give 0.12, wherever the scene begins.
        EXPECT_NEAR(loaded.GetPlayPosition(), 3 / 25.0, 1e-6);
        loaded.CloseReader();
        EXPECT_EQ(loaded.GetReader(), nullptr);
    }

    // The declaration order matters: m_readers must exist before m_installReaders takes its
    // address, and m_settings before m_previous, whose initializer installs it as the shell.
    SceneReaders m_readers;
    media_tests::ScopedReaderFactory m_installReaders;
    StillSettingShell m_settings;
    CShellServices* m_previous;
};

// An unset or empty setting gives the five seconds, but text that is not a number reads as 0, the
// same as "0", and gives a scene without length.
TEST_F(SceneTest, ColourScenesLastTheStillSettingOrFiveSecondsWithoutIt)
{
    struct Case {
        bool set;
        const char* value;
        double seconds;
    } const cases[] = {{false, "", 5.0}, {true, "", 5.0}, {true, "2.5", 2.5}, {true, "0", 0.0}, {true, "junk", 0.0}};
    for (const Case& c : cases) {
        m_settings.m_bSet = c.set;
        m_settings.m_strStill = c.value;
        Scene scene(RGB(10, 20, 30));
        ASSERT_TRUE(scene.IsValid()) << c.value;
        EXPECT_EQ(scene.GetMediaKind(), Scene::kMediaColor);
        EXPECT_DOUBLE_EQ(scene.GetDuration().GetSeconds(), c.seconds) << c.value;
        EXPECT_EQ(scene.GetMaterial()->GetColor(), RGB(10, 20, 30));
    }
    // The first setting asked for is checked by section and entry name, since a misspelt name
    // would quietly give the default length.
    EXPECT_EQ(m_settings.Events("text").front(), "text General Options/StillImageDuration");
}

TEST_F(SceneTest, MediaPathsMakeTheMaterialOfTheirType)
{
    const std::string still = m_folder.File("picture.bmp");
    ASSERT_TRUE(media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, 64, 48));
    struct Case {
        std::string path;
        INT kind;
        INT missing;
    } const cases[] = {
        {Video("clip.avi", 64, 48, 25.0, 50), Scene::kMediaVideo, 0},
        {still, Scene::kMediaStill, 0},
        {Touch("notes.xyz"), Scene::kMediaNone, 1},
        {Touch("noextension"), Scene::kMediaNone, 0},
        {Touch("song.wav"), Scene::kMediaNone, 0},
    };
    for (const Case& c : cases) {
        Scene scene(c.path.c_str());
        EXPECT_EQ(scene.GetMediaKind(), c.kind) << c.path;
        EXPECT_EQ(scene.IsMediaMissing(), c.missing) << c.path;
        EXPECT_EQ(scene.IsValid(), c.kind != Scene::kMediaNone) << c.path;
    }
    // 50 frames at 25 per second last 2.0 seconds. The still further down has no length of its own
    // and gets the default of 5.
    Scene video(cases[0].path.c_str());
    EXPECT_DOUBLE_EQ(video.GetDuration().GetSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(video.GetFrameRate(), 25.0);
    EXPECT_EQ(video.GetDurationFrames(), 50);
    EXPECT_EQ(video.GetMediaDepth(), 24);
    Scene picture(still.c_str());
    EXPECT_DOUBLE_EQ(picture.GetDuration().GetSeconds(), 5.0);
}

// Every in frame up to an hour reads back as set, at the common rates.
TEST_F(SceneTest, AnInFrameReadsBackAsSetUpToAnHour)
{
    for (const double rate : {25.0, 29.97, 30.0, 15.0}) {
        const int frames = static_cast<int>(3600 * rate);
        // The clip has one frame more than the highest in frame tried, so the last in point still
        // lies inside it.
        Scene scene(Video("hour-" + std::to_string(static_cast<int>(rate * 100)) + ".avi", 64, 48, rate, frames + 1).c_str());
        ASSERT_EQ(scene.GetMediaKind(), Scene::kMediaVideo);
        int wrong = 0, first = -1;
        for (int n = 0; n <= frames; ++n) {
            // The frame number becomes a time and is turned back into a number. At 29.97 the frame
            // times are not round, so cutting off instead of rounding on the way back could give n
            // - 1.
            scene.SetInFrame(n);
            // The mismatches are counted and the first is kept, because wrong++ is 0 just once.
            // One expectation after the loop then reports them, not up to 108000 separate
            // failures.
            if (scene.GetInFrame() != n && wrong++ == 0)
                first = n;
        }
        EXPECT_EQ(wrong, 0) << "in frames read back wrong at " << rate << " fps, the first " << first;
    }
}

TEST_F(SceneTest, AScenelessSceneAnswersNeutrally)
{
    // The cast picks the constructor that takes a Material; a bare nullptr would also fit the one
    // that takes a path.
    Scene scene(static_cast<Material*>(nullptr));
    EXPECT_FALSE(scene.IsValid());
    EXPECT_EQ(scene.GetMediaPath(), nullptr);
    EXPECT_DOUBLE_EQ(scene.GetFrameRate(), 15.0);
    EXPECT_EQ(scene.HasAudio(), 1);
    EXPECT_EQ(scene.GetInFrame(), 0);
    EXPECT_EQ(scene.GetThumbnail(), nullptr);
    EXPECT_EQ(scene.OpenReader(CGfxSize(320, 240), 25.0), 0);
    EXPECT_EQ(scene.GetFrame(1, 1, nullptr, 1024), nullptr);
    EXPECT_EQ(scene.SeekReader(Seconds(1.0)), 0);
    // The setters have no material to work on and must simply do nothing.
    scene.SetInPoint(Seconds(1.0));
    scene.SetOutPoint(Seconds(1.0));
    scene.SetDuration(Seconds(1.0));
    CProfile profile;
    scene.Save("", &profile, kSection);
    // The saved section has no media kind, so it does not pass for a scene with media.
    EXPECT_EQ(document_media::ValueOf(profile, kSection, Scene::kKeyMediaKind), "");
}

// A DV clip of ten seconds through a scripted reader, from 2 s to 6 s.
TEST_F(SceneTest, ADvSceneWithTextAndTwoTracksRoundTripsAndReads)
{
    // 250 frames at 25 per second give the ten seconds, so both points and the key times fall
    // inside the clip.
    CheckDvSceneRoundTripsAndReads(Video("media/dv-clip.avi", 720, 576, 25.0, 250, true), 2.0, 6.0, 0.5, 3.0);
}

// The scene tests over a real DV file: the DirectShow grab reader, with the
// plug-in modules it builds its graphs with registered in the test's own
// registry.
class DvFileSceneTest : public SceneTest {
protected:
    // Runs once before the first test of this suite, so the plain SceneTest cases do without the
    // registration.
    static void SetUpTestSuite()
    {
        for (const char* module : {"Grabwell", "Reverbix", "Switcher"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    }

    // A type-2 PAL DV AVI of `frames` frames with 48 kHz stereo sound, read
    // by the program's own reader.
    std::string DvFile(const std::string& name, int frames)
    {
        const std::string path = m_folder.File(name);
        // The name may contain a folder, such as "media/", which has to exist before the file is
        // written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(playback_test::WriteDvAvi(path, 2, frames, true));
        // The maker asks a plain CMediaReaderFactory. Going through the installed factory would
        // find this same maker again and recurse without end.
        m_readers.m_makers[path] = [path] { return CMediaReaderFactory().CreateDShowReader(path.c_str()); };
        return path;
    }
};

// The same as above over a real DV AVI of ten frames (0.4 s).
TEST_F(DvFileSceneTest, ARealDvSceneWithTextAndTwoTracksRoundTripsAndReads)
{
    const std::string dv = DvFile("media/dv-clip.avi", 10);
    {
        // This scene is closed in by its own block and gone before the helper works with the file.
        Scene scene(dv.c_str());
        ASSERT_EQ(scene.GetMediaKind(), Scene::kMediaVideo);
        EXPECT_EQ(scene.IsMediaMissing(), 0);
        EXPECT_DOUBLE_EQ(scene.GetFrameRate(), 25.0);
        EXPECT_EQ(scene.GetDurationFrames(), 10);
    }
    // At 25 frames per second the scene runs from frame 2 up to frame 6, four frames, so the three
    // the helper reads fit. The thumbnail's 0.2 s is frame 5, still inside.
    CheckDvSceneRoundTripsAndReads(dv, 0.08, 0.24, 0.04, 0.2);
}

TEST_F(SceneTest, AnOutPointBeyondAShortenedFileIsClampedWithOneMessage)
{
    const std::string path = Video("clip.avi", 64, 48, 25.0, 250);
    Scene scene(path.c_str());
    scene.SetInPoint(Seconds(2.0));
    scene.SetOutPoint(Seconds(8.0));
    CProfile profile;
    scene.Save("", &profile, kSection);

    // The file now reads as 100 frames, or 4 seconds. The out point of 8 is pulled back to 4,
    // while the in point of 2 still lies before the end and stays.
    SetVideoLength(path, 64, 48, 25.0, 100);
    Scene loaded("", &profile, kSection);
    EXPECT_DOUBLE_EQ(loaded.GetOutPoint().GetSeconds(), 4.0);
    EXPECT_DOUBLE_EQ(loaded.GetInPoint().GetSeconds(), 2.0);
    EXPECT_EQ(m_settings.Events("message").size(), 1u);
    EXPECT_EQ(loaded.IsMediaMissing(), 0);

    // Both ends beyond: the in point goes back to the start, still one
    // message per load.
    SetVideoLength(path, 64, 48, 25.0, 25);
    Scene shorter("", &profile, kSection);
    EXPECT_DOUBLE_EQ(shorter.GetInPoint().GetSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(shorter.GetOutPoint().GetSeconds(), 1.0);
    // The count runs over both loads: one message for each, even though the second one had two
    // points to correct.
    EXPECT_EQ(m_settings.Events("message").size(), 2u);
}

TEST_F(SceneTest, AMissingFileKeepsItsScenesPointsWithoutAMessage)
{
    const std::string path = Video("gone.avi", 64, 48, 25.0, 250);
    Scene scene(path.c_str());
    scene.SetInPoint(Seconds(2.0));
    scene.SetOutPoint(Seconds(6.0));
    CProfile profile;
    scene.Save("", &profile, kSection);

    // Both the file and its maker go, so the path is absent from the disk and falls to the
    // fixture's scripted readers.
    std::remove(path.c_str());
    m_readers.m_makers.erase(path);
    // Without the file there is no length to clamp to, so the stored points stand. Clamping them
    // here would lose the user's cut as soon as a drive was away.
    Scene loaded("", &profile, kSection);
    EXPECT_DOUBLE_EQ(loaded.GetInPoint().GetSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(loaded.GetOutPoint().GetSeconds(), 6.0);
    EXPECT_TRUE(m_settings.Events("message").empty());
    // The points must also survive a save made while the file is missing, or they would be lost
    // the next time the storyboard is opened.
    CProfile saved;
    loaded.Save("", &saved, kSection);
    Scene again("", &saved, kSection);
    EXPECT_DOUBLE_EQ(again.GetOutPoint().GetSeconds(), 6.0) << "saved again with its points";
}

TEST_F(SceneTest, MissingOrDamagedKeysLoadToDefaults)
{
    Scene scene(RGB(1, 2, 3));
    EXPECT_EQ(scene.Load("", nullptr, kSection), 0);
    CProfile profile;
    // The section exists but has none of a scene's entries. Load answers 0, as it does for no
    // profile at all, and the scene keeps its colour.
    profile.SetValue(kSection, "Unrelated", "1");
    EXPECT_EQ(scene.Load("", &profile, kSection), 0);
    EXPECT_EQ(scene.GetMaterial()->GetColor(), RGB(1, 2, 3));

    document_media::PutEntries(profile, "Damaged",
                               {{Scene::kKeyMediaKind, "Bogus"}, {Scene::kKeyThumbnailTime, "not a time"},
                                {Scene::kKeyThumbnailEffects, "x"}, {1039, "7"}, {1038, "1"}});
    // Here a media kind is present, if an unknown one, so Load answers 1 and the former contents
    // are replaced: the old colour is gone and the scene is invalid.
    EXPECT_EQ(scene.Load("", &profile, "Damaged"), 1);
    EXPECT_FALSE(scene.IsValid());
    EXPECT_EQ(scene.GetThumbnailEffects(), 0u);
    EXPECT_EQ(scene.GetMotionEffect(), nullptr);

    // The kind is recognised in capitals too. With no path stored the scene is a video whose media
    // is missing, and its thumbnail is null.
    document_media::PutEntries(profile, "Video", {{Scene::kKeyMediaKind, "VIDEO"}});
    EXPECT_EQ(scene.Load("", &profile, "Video"), 1);
    EXPECT_EQ(scene.GetMediaKind(), Scene::kMediaVideo);
    EXPECT_EQ(scene.GetThumbnail(), nullptr);
    EXPECT_EQ(scene.IsMediaMissing(), 1);
}

// Every entry of saved scenes (a video with a text effect, an overlay and
// a track; a still; a colour) damaged or emptied in turn: each loads.
TEST_F(SceneTest, EveryDamagedEntryLoadsWithoutHarm)
{
    const std::string video = Video("clip.avi", 64, 48, 10.0, 100, true);
    const std::string stillPath = m_folder.File("picture.bmp");
    ASSERT_TRUE(media_fixtures::WriteStill(stillPath, media_fixtures::StillKind::Bmp24, 16, 16));
    // The main scene carries effects, an overlay and a track, so that damage reaches as many
    // loading paths as possible. The still and the colour go into sections of their own in the
    // same profile.
    Scene full(video.c_str());
    full.SetTextEffect(TextEffect());
    full.SetMotionEffect(MotionEffect());
    full.SetOverlayMedia(video.c_str());
    AudioClipList list;
    ASSERT_NE(list.AddFile(ScriptedSound("track.wav", 4.0, Pcm(2, 22050, 16)).c_str(), nullptr, nullptr), nullptr);
    full.GetAudio()->SetTrack(2, &list);
    CProfile saved;
    full.Save("", &saved, kSection);
    Scene(stillPath.c_str()).Save("", &saved, "Still");
    Scene(RGB(1, 2, 3)).Save("", &saved, "Colour");

    for (CProfileSection* section = saved.GetFirstSection(); section != nullptr; section = section->m_pNext) {
        for (CProfileEntry* entry = section->m_pFirstEntry; entry != nullptr; entry = entry->m_pNext) {
            // Two kinds of damage: an empty value, and text with a byte outside ASCII, a number
            // too large for a double and an impossible time.
            for (const char* damage : {"", "\xff-1e999 99:99:99.999"}) {
                CProfile profile;
                for (CProfileSection* copy = saved.GetFirstSection(); copy != nullptr; copy = copy->m_pNext) {
                    // The whole profile is copied with one value replaced. Entries are told apart
                    // by address and not by name, since the same key appears in several sections.
                    for (CProfileEntry* e = copy->m_pFirstEntry; e != nullptr; e = e->m_pNext)
                        profile.SetValue(copy->m_strName.c_str(), e->m_strName.c_str(),
                                         e == entry ? damage : e->m_strValue.c_str());
                }
                {
                    const std::string own = section->m_strName;
                    // Damage in a section other than "Still" or "Colour" is tried by loading the
                    // main scene.
                    Scene scene("", &profile, own == "Still" || own == "Colour" ? own.c_str() : kSection);
                    scene.GetThumbnail();
                    // A damaged scene may refuse to open, which is no failure. The test passes by
                    // getting through the load, the thumbnail, a frame and a copy.
                    if (scene.OpenReader(CGfxSize(16, 16), 10.0)) {
                        const WAVEFORMATEX format = Pcm(1, 8000, 8);
                        FramePtr frame(scene.GetFrame(1, 1, &format, 1024));
                    }
                    Scene copy(scene);
                    EXPECT_GE(copy.GetOverlayDepth(), 0);
                }
            }
        }
    }
}

TEST_F(SceneTest, OlderGeneratedScenesReadTheirColourAndText)
{
    CProfile profile;
    // The former kind name loads as a colour scene. The colour is stored as a decimal COLORREF
    // with red in the lowest byte, so 255 is pure red. The title stands under a plain name and not
    // a numbered key.
    document_media::PutEntries(profile, kSection, {{Scene::kKeyMediaKind, "TextScene"}, {1092, "255"}});
    profile.SetValue(kSection, "TitleText", "Old title");
    Scene scene("", &profile, kSection);
    EXPECT_EQ(scene.GetMediaKind(), Scene::kMediaColor);
    EXPECT_EQ(scene.GetMaterial()->GetColor(), RGB(255, 0, 0));
    ASSERT_NE(scene.GetTextEffect(), nullptr);
    EXPECT_EQ(scene.GetTextEffect()->GetTextUtf8(), "Old title");
}

// The file type is compared with its letter case and the version must be "2.0". Any mismatch
// leaves the scene without media instead of reading it in part.
TEST_F(SceneTest, SceneFilesLoadOnlyWithTheirExactHeader)
{
    const std::string video = Video("clip.avi", 64, 48, 25.0, 100);
    struct Case {
        const char* type;
        const char* version;
        INT kind;
    } const cases[] = {
        {"Kestrelon Scene", "2.0", Scene::kMediaVideo},
        {"kestrelon scene", "2.0", Scene::kMediaNone},
        {"Kestrelon Scene", "1.0", Scene::kMediaNone},
        {"Storyboard", "2.0", Scene::kMediaNone},
    };
    for (const Case& c : cases) {
        CProfile file;
        document_media::PutEntries(file, "Header", {{Scene::kFileTypeKey, c.type}, {Scene::kVersionKey, c.version}});
        // The media path is saved relative to the folder that saved.scn goes into, and the loaded
        // scene must resolve it to the full path again.
        Scene(video.c_str()).Save(m_folder.Path().c_str(), &file, "Scene");
        const std::string path = m_folder.File("saved.scn");
        ASSERT_EQ(file.Save(path.c_str()), CProfile::kOk);
        Scene scene(path.c_str());
        EXPECT_EQ(scene.GetMediaKind(), c.kind) << c.type << " " << c.version;
        if (c.kind == Scene::kMediaVideo) {
            EXPECT_STREQ(scene.GetMediaPath(), video.c_str());
        }
    }
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end at once.
    Scene damaged(m_folder.Write("damaged.scn", std::string("\0\xFF[", 3)).c_str());
    EXPECT_FALSE(damaged.IsValid());
}

TEST_F(SceneTest, TheGainScalesTheReadersSound)
{
    // The source's samples are 1024 and so is unity gain, so the expected sample equals the gain:
    // 1024 x 1023 / 1024 = 1023. The values next to unity show that a single step is applied and
    // not skipped.
    struct Case {
        const char* what;
        INT gain;
        INT soundOn;
        SHORT sample;
    } const cases[] = {
        // The reader plays the sound at the scene's volume: the scene does
        // not apply it a second time.
        {"1024 leaves the reader's level", 1024, 1, 1024},
        {"512", 512, 1, 512},
        {"1023", 1023, 1, 1023},
        {"1025", 1025, 1, 1025},
        {"own sound off", 1024, 0, 0},
        {"own sound off at 1025", 1025, 0, 0},
    };
    const WAVEFORMATEX format = Pcm(1, 8000, 16);
    const std::string path = Scripted("sound.avi", true, -1);
    for (const Case& c : cases) {
        Scene scene(path.c_str());
        // If the scene applied this volume itself, the first case would give 512 instead of 1024.
        scene.GetAudio()->SetVolume(512);
        scene.GetAudio()->SetSoundOn(c.soundOn);
        ASSERT_EQ(scene.OpenReader(CGfxSize(32, 24), 25.0), 1);
        FramePtr frame(scene.GetFrame(0, 1, &format, c.gain));
        ASSERT_NE(frame, nullptr) << c.what;
        ASSERT_NE(frame->m_pAudio, nullptr) << c.what;
        EXPECT_EQ(reinterpret_cast<const SHORT*>(frame->m_pAudio->m_pData)[0], c.sample) << c.what;
    }
}

TEST_F(SceneTest, WithoutSoundFromTheReaderAFrameGetsOneFrameOfSilence)
{
    const WAVEFORMATEX format = Pcm(2, 22050, 16);
    Scene scene(Scripted("silent.avi", false, -1).c_str());
    // Own sound off and a gain of 2048 both act on a sound block, and the reader delivers none
    // here. The scene must make the silent block without stumbling over the absent one.
    scene.GetAudio()->SetSoundOn(0);
    ASSERT_EQ(scene.OpenReader(CGfxSize(32, 24), 30.0), 1);
    FramePtr frame(scene.GetFrame(0, 1, &format, 2048));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->m_pAudio, nullptr);
    // The expected length comes from a buffer made with the reader's own frame time, so rounding
    // to whole samples is the same on both sides.
    const CWaveBuffer oneFrame(scene.GetReader()->GetFrameTime(), &format);
    EXPECT_EQ(frame->m_pAudio->m_nLength, oneFrame.m_nLength);
    // The first 16 bytes of a WAVEFORMATEX describe the PCM format. The cbSize field after them is
    // left out of the comparison.
    EXPECT_EQ(std::memcmp(frame->m_pAudio->GetFormat(), &format, 16), 0);
    // Without audio wanted, none is made.
    FramePtr quiet(scene.GetFrame(0, 0, &format, 1024));
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->m_pAudio, nullptr);
}

// Kept as the storyboard has always done it: the frame that comes with the
// end flag is not handed on.
TEST_F(SceneTest, FramesAreLoggedAboveDebugLevelThree)
{
    Scene scene(RGB(0, 0, 0));
    EXPECT_EQ(scene.GetFrame(1, 0, nullptr, 1024), nullptr);
    ASSERT_EQ(scene.OpenReader(CGfxSize(8, 8), 25.0), 1);
    // Level 3 must write nothing and level 4 one line, so exactly one entry is expected. The call
    // before OpenReader ran at level 0 and adds none.
    for (INT level : {3, 4}) {
        m_settings.m_nDebugLevel = level;
        FramePtr frame(scene.GetFrame(1, 0, nullptr, 1024));
    }
    EXPECT_EQ(m_settings.Events("log"), (std::vector<std::string>{"log Scene::GetFrame\r\n"}));
}

TEST_F(SceneTest, AFrameThatArrivesWithTheEndFlagIsDropped)
{
    // Frames count from 0, so an endAt of 1 flags the second one. The source does make that frame,
    // yet the caller gets null.
    Scene scene(Scripted("ending.avi", false, 1).c_str());
    ASSERT_EQ(scene.OpenReader(CGfxSize(32, 24), 25.0), 1);
    FramePtr first(scene.GetFrame(1, 0, nullptr, 1024));
    EXPECT_NE(first, nullptr);
    FramePtr last(scene.GetFrame(1, 0, nullptr, 1024));
    EXPECT_EQ(last, nullptr);
}

TEST_F(SceneTest, ThumbnailsShowTheThumbnailTimeInsideTheScene)
{
    const std::string path = Video("clip.avi", 64, 48, 10.0, 100);
    Scene scene(path.c_str());
    scene.SetInPoint(Seconds(2.0));
    scene.SetOutPoint(Seconds(5.0));
    struct Case {
        double seconds;
        int frame;
        double keptSeconds;
    } const cases[] = {
        {3.0, 30, 3.0},
        // At the out point: the time one unit before it, which the reader
        // rounds to the nearest frame.
        {5.0, 50, 5.0},
        {4.96, 50, 4.96},
        {4.94, 49, 4.94},
        // Outside the scene: the in point.
        {6.0, 20, 2.0},
        {1.0, 20, 2.0},
    };
    for (const Case& c : cases) {
        // Setting a new time must discard the cached thumbnail, or the next case would still see
        // the former picture.
        scene.SetThumbnailTime(c.seconds);
        // The scene keeps the thumbnail and hands out a plain pointer, so it is not wrapped in a
        // FramePtr like the frames from GetFrame. The second request below returns the same
        // object.
        MediaFrame* thumbnail = scene.GetThumbnail();
        ASSERT_NE(thumbnail, nullptr) << c.seconds;
        EXPECT_EQ(media_tests::WidthOf(thumbnail->m_pImage), 120);
        EXPECT_EQ(media_tests::HeightOf(thumbnail->m_pImage), 90);
        EXPECT_EQ(PixelAt(thumbnail->m_pImage, 60, 45), ColorOfFrame(c.frame)) << c.seconds;
        EXPECT_DOUBLE_EQ(scene.GetThumbnailTime().GetSeconds(), c.keptSeconds);
        EXPECT_EQ(scene.GetThumbnail(), thumbnail);
    }
    MediaFrame* sized = nullptr;
    // The cached thumbnail goes first, so the one of 40 x 30 has to be made afresh.
    scene.DropThumbnail();
    sized = scene.GetThumbnailSized(40, 30);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(media_tests::WidthOf(sized->m_pImage), 40);
}

TEST_F(SceneTest, AThumbnailTimeMovedToTheInPointRecomputesTheEffectFlags)
{
    Scene scene(Video("clip.avi", 64, 48, 10.0, 100).c_str());
    scene.SetColorEffect(ColorEffect());
    scene.SetTextEffect(TextEffect());
    scene.SetThumbnailTime(1.0);
    EXPECT_EQ(scene.GetThumbnailEffects(), Scene::kThumbColor | Scene::kThumbText);
    scene.RemoveTextEffect();
    // The scene now ends at 0.5 s, before the thumbnail's 1.0. The next GetThumbnail moves the
    // time to the in point and takes the flags from the effects the scene still has, which leaves
    // the colour alone.
    scene.SetDuration(Seconds(0.5));
    ASSERT_NE(scene.GetThumbnail(), nullptr);
    EXPECT_EQ(scene.GetThumbnailTime().GetSeconds(), 0.0);
    EXPECT_EQ(scene.GetThumbnailEffects(), Scene::kThumbColor);
}

TEST_F(SceneTest, SeekingStaysBeforeTheOutPoint)
{
    Scene scene(Video("clip.avi", 64, 48, 10.0, 100).c_str());
    scene.SetInPoint(Seconds(2.0));
    scene.SetOutPoint(Seconds(5.0));
    ASSERT_EQ(scene.OpenReader(CGfxSize(64, 48), 10.0), 1);
    // Opening the reader already places it at the in point, so the first frame is right without a
    // seek.
    EXPECT_EQ(scene.GetReader()->m_tPosition.GetMilliseconds(), 2000);
    // A seek takes a time in the media, while the play position counts from the in point: after
    // the frame at 3.0 it is 3.1 - 2.0 = 1.1.
    ASSERT_EQ(scene.SeekReader(Seconds(3.0)), 1);
    FramePtr frame(scene.GetFrame(1, 0, nullptr, 1024));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PixelAt(frame->m_pImage, 5, 5), ColorOfFrame(30));
    EXPECT_NEAR(scene.GetPlayPosition(), 1.1, 1e-6);
    // A seek to the out point or past it still succeeds. It is pulled back into the scene, so that
    // one more frame can be read.
    for (double past : {5.0, 7.5}) {
        ASSERT_EQ(scene.SeekReader(Seconds(past)), 1);
        EXPECT_LT(scene.GetReader()->m_tPosition.GetSeconds(), 5.0 + 1e-6) << past;
        EXPECT_NE(FramePtr(scene.GetFrame(1, 0, nullptr, 1024)), nullptr) << past;
    }
}

TEST_F(SceneTest, ThumbnailsDrawOnlyTheFlaggedEffects)
{
    Scene scene(Video("clip.avi", 64, 48, 10.0, 100).c_str());
    ColorEffect colour;
    colour.m_nRedShift = 100;
    // The last key at the clip's end stretches the effect over the whole clip, so the thumbnail at
    // 2 s falls within it.
    colour.SetKeyTime(Seconds(10.0), 3);
    scene.SetColorEffect(colour);
    scene.SetThumbnailTime(2.0);
    ASSERT_NE(scene.GetThumbnail(), nullptr);
    const COLORREF drawn = PixelAt(scene.GetThumbnail()->m_pImage, 60, 45);
    EXPECT_NE(drawn, ColorOfFrame(20));

    // The same scene stored with no effect flagged for its thumbnail.
    CProfile profile;
    scene.Save("", &profile, kSection);
    // The flags are overwritten after the save. The effect itself stays stored and is loaded, but
    // the thumbnail leaves it out.
    document_media::PutEntries(profile, kSection, {{Scene::kKeyThumbnailEffects, "0"}});
    Scene plain("", &profile, kSection);
    ASSERT_NE(plain.GetThumbnail(), nullptr);
    EXPECT_EQ(PixelAt(plain.GetThumbnail()->m_pImage, 60, 45), ColorOfFrame(20));
    ASSERT_NE(plain.GetColorEffect(), nullptr);
}

TEST_F(SceneTest, SetInPointMovesEffectsAndTracksButSetInFrameDoesNot)
{
    const std::string path = Video("clip.avi", 64, 48, 10.0, 200);
    auto make = [&] {
        auto scene = std::make_unique<Scene>(path.c_str());
        scene->SetOutPoint(Seconds(10.0));
        ColorEffect colour;
        // The keys are multiples of one half, which doubles hold exactly, so the shifted vectors
        // can be compared with plain equality.
        const double keys[] = {0.5, 2.0, 3.0, 9.5};
        for (int k = 0; k < 4; ++k)
            colour.SetKeyTime(Seconds(keys[k]), k);
        scene->SetColorEffect(colour);
        return scene;
    };
    auto keysOf = [](const Scene& scene) {
        std::vector<double> keys;
        for (int k = 0; k < 4; ++k)
            keys.push_back(scene.GetColorEffect()->GetKeyTime(k).GetSeconds());
        return keys;
    };

    auto byPoint = make();
    // Effect times count from the scene's start. Starting one second later takes 1.0 off each key
    // to keep it on the same picture: 9.5 becomes 8.5, and 0.5 would become -0.5 and stops at 0.
    byPoint->SetInPoint(Seconds(1.0));
    EXPECT_DOUBLE_EQ(byPoint->GetInPoint().GetSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(byPoint->GetOutPoint().GetSeconds(), 10.0);
    // Moved back by a second, none below 0 nor past the 9 s left.
    EXPECT_EQ(keysOf(*byPoint), (std::vector<double>{0.0, 1.0, 2.0, 8.5}));
    EXPECT_EQ(byPoint->IsChanged(), 1);

    auto byFrame = make();
    // Frame 10 at 10 frames per second is the same in point of 1.0 s, but this setter leaves the
    // keys where they were. The two calls are not interchangeable.
    byFrame->SetInFrame(10);
    EXPECT_DOUBLE_EQ(byFrame->GetInPoint().GetSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(byFrame->GetOutPoint().GetSeconds(), 10.0);
    EXPECT_EQ(keysOf(*byFrame), (std::vector<double>{0.5, 2.0, 3.0, 9.5}));

    // Moving the in point later than the effects pushes them to 0; the
    // duration is the limit.
    auto later = make();
    later->SetInPoint(Seconds(9.0));
    EXPECT_EQ(keysOf(*later), (std::vector<double>{0.0, 0.0, 0.0, 0.5}));
    // Stills have no in point to move.
    Scene colour(RGB(0, 0, 0));
    colour.SetInPoint(Seconds(1.0));
    EXPECT_DOUBLE_EQ(colour.GetInPoint().GetSeconds(), 0.0);
}

TEST_F(SceneTest, PassThroughKinds)
{
    // The script goes into m_factory, which SceneReaders asks for a path that has no maker.
    auto scripted = [&](const std::string& name, DWORD fourcc) {
        const std::string path = Touch(name);
        document_media::ReaderScript script;
        script.seconds = 4.0;
        script.width = 64;
        script.height = 48;
        script.subtypeResult = 1;
        script.subtype.Data1 = fourcc;
        m_factory.m_scripts[path] = script;
        return path;
    };
    constexpr DWORD kMp43 = 0x3334504D;
    constexpr DWORD kWmv1 = 0x31564D57;
    constexpr DWORD kDivx = 0x58564944;
    // The extension is matched in either letter case and has to go with a fitting codec: an .avi
    // is refused with code 4 even with an accepted codec, and so is a .WMV with another one. An
    // effect refuses with code 0, since the stored pictures no longer show the scene.
    struct Case {
        std::string path;
        bool effect;
        INT code;
        BOOL result;
    } const cases[] = {
        {scripted("movie.wmv", kMp43), false, 514, TRUE},
        {scripted("movie2.ASF", kWmv1), false, 514, TRUE},
        {scripted("other.WMV", kDivx), false, 4, FALSE},
        {scripted("clip.rm", 0), false, 1026, TRUE},
        {scripted("plain.avi", kMp43), false, 4, FALSE},
        {scripted("effect.wmv", kMp43), true, 0, FALSE},
    };
    for (const Case& c : cases) {
        Scene scene(c.path.c_str());
        if (c.effect)
            scene.SetColorEffect(ColorEffect());
        // Starting at -1, which no case expects, shows that the code is written on refusal too.
        INT code = -1;
        EXPECT_EQ(scene.GetPassThroughKind(&code), c.result) << c.path;
        EXPECT_EQ(code, c.code) << c.path;
        // The candidate test is the looser one: it passes other.WMV without regard to its codec,
        // which GetPassThroughKind then refuses.
        EXPECT_EQ(scene.IsPassThroughCandidate(), !c.effect && c.path.find(".avi") == std::string::npos) << c.path;
    }
    INT code = -1;
    EXPECT_FALSE(Scene(RGB(0, 0, 0)).GetPassThroughKind(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(SceneTest, TheMotionEffectNeverPointsAtADeletedOverlay)
{
    const std::string path = Video("clip.avi", 64, 48, 10.0, 100);
    Scene scene(path.c_str());
    scene.SetMotionEffect(MotionEffect());
    auto* first = new Scene(path.c_str());
    // The scene takes ownership of the overlay, so the test does not delete it.
    scene.SetOverlayScene(first);
    EXPECT_EQ(scene.GetMotionEffect()->GetOverlayScene(), first);
    auto* second = new Scene(RGB(0, 0, 255));
    // The replaced overlay must not be used after this call. The motion effect holds a bare
    // pointer to the overlay, so it has to be moved to the new one in the same step.
    scene.SetOverlayScene(second);
    EXPECT_EQ(scene.GetMotionEffect()->GetOverlayScene(), second);
    EXPECT_EQ(scene.SetOverlayMedia(path.c_str()), 1);
    Scene* third = scene.GetOverlayScene();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(scene.GetMotionEffect()->GetOverlayScene(), third);
    // A null path removes the overlay and still answers 1. The effect stays but points at nothing.
    EXPECT_EQ(scene.SetOverlayMedia(nullptr), 1);
    EXPECT_EQ(scene.GetMotionEffect()->GetOverlayScene(), nullptr);

    // A chain of two: the copy owns copies, and its effects point at them.
    auto* inner = new Scene(RGB(0, 255, 0));
    inner->SetMotionEffect(MotionEffect());
    scene.SetOverlayScene(inner);
    EXPECT_EQ(scene.GetOverlayDepth(), 2);
    // GetOverlayAt counts from 1 here, while the chain array starts with the same overlay at index
    // 0.
    EXPECT_EQ(scene.GetOverlayAt(1), inner);
    EXPECT_EQ(scene.GetOverlayAt(2), nullptr);
    Scene* chain[3] = {};
    scene.GetOverlayChain(chain);
    EXPECT_EQ(chain[0], inner);
    EXPECT_EQ(chain[1], nullptr);
    Scene copy(scene);
    ASSERT_NE(copy.GetOverlayScene(), nullptr);
    EXPECT_NE(copy.GetOverlayScene(), inner);
    // Copying the effect alone would leave its pointer on the source's overlay, which may be
    // deleted before the copy.
    EXPECT_EQ(copy.GetMotionEffect()->GetOverlayScene(), copy.GetOverlayScene());
    EXPECT_EQ(copy.GetOverlayScene()->GetMaterial()->GetColor(), RGB(0, 255, 0));

    Scene other(RGB(0, 0, 0));
    other.CopyEffectsFrom(scene);
    EXPECT_EQ(other.GetMotionEffect()->GetOverlayScene(), other.GetOverlayScene());
    EXPECT_NE(other.GetOverlayScene(), inner);
    // Removing the motion effect takes the overlay with it, so inner is not to be used from here
    // on.
    scene.RemoveMotionEffect();
    EXPECT_EQ(scene.GetOverlayScene(), nullptr);
    EXPECT_EQ(scene.GetOverlayDepth(), 0);
}

TEST_F(SceneTest, AMotionEffectFromAnotherSceneRefersToThisScenesOverlay)
{
    Scene other(RGB(0, 0, 0));
    other.SetMotionEffect(MotionEffect());
    other.SetOverlayScene(new Scene(RGB(9, 9, 9)));
    Scene scene(RGB(0, 0, 0));
    // The effect handed in points at the other scene's overlay. With no overlay of its own this
    // scene must set the pointer to null; once it has one, the pointer goes there.
    scene.SetMotionEffect(*other.GetMotionEffect());
    EXPECT_EQ(scene.GetMotionEffect()->GetOverlayScene(), nullptr);
    auto* own = new Scene(RGB(1, 1, 1));
    scene.SetOverlayScene(own);
    scene.SetMotionEffect(*other.GetMotionEffect());
    EXPECT_EQ(scene.GetMotionEffect()->GetOverlayScene(), own);
}

TEST_F(SceneTest, ReloadingMakesTheMaterialOfTheMediaAgain)
{
    const std::string path = Video("clip.avi", 64, 48, 10.0, 100);
    Scene scene(path.c_str());
    scene.SetDuration(Seconds(3.0));
    ASSERT_NE(scene.GetThumbnail(), nullptr);
    // Kept for its address alone. The reload replaces the material, so the pointer must not be
    // followed afterwards.
    Material* before = scene.GetMaterial();
    scene.ReloadMedia();
    EXPECT_NE(scene.GetMaterial(), before);
    // Reloading brings back the file's full 10 seconds; the duration of 3 set above is lost.
    EXPECT_DOUBLE_EQ(scene.GetDuration().GetSeconds(), 10.0);
    EXPECT_STREQ(scene.GetMediaPath(), path.c_str());

    // Media that no reader reads leaves the scene without material.
    Scene unknown(RGB(0, 0, 0));
    // A colour scene is given a path of an unknown type. The reload goes by the path, so the
    // colour is lost as well and the media counts as missing.
    unknown.GetMaterial()->SetPath(Touch("odd.xyz").c_str());
    unknown.ReloadMedia();
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_EQ(unknown.IsMediaMissing(), 1);
}

TEST_F(SceneTest, AudioServicesReachTheTracks)
{
    Scene scene(RGB(0, 0, 0));
    EXPECT_EQ(scene.HasCustomAudio(), 0);
    AudioClipList list;
    const std::string old = ScriptedSound("Old.wav", 4.0, Pcm(2, 44100, 16));
    ASSERT_NE(list.AddFile(old.c_str(), nullptr, nullptr), nullptr);
    scene.GetAudio()->SetTrack(1, &list);
    EXPECT_EQ(scene.HasCustomAudio(), 1);
    EXPECT_EQ(scene.AudioFilesExist(), 1);
    DWORD rate = 0;
    EXPECT_EQ(scene.GetMaxAudioByteRate(&rate), 1);
    // 44100 samples of 2 channels and 2 bytes make 176400 bytes per second.
    EXPECT_EQ(rate, 176400u);
    const std::string replacement = ScriptedSound("new.wav", 4.0, Pcm(1, 22050, 8));
    CString upper = old.c_str();
    // The whole path is put in capitals, folder included, and must still match the stored one.
    upper.MakeUpper();
    scene.RelinkAudioPath(upper, replacement.c_str());
    CStringList paths;
    EXPECT_EQ(scene.CollectAudioPaths(&paths), 1);
    EXPECT_STREQ(paths.GetHead(), replacement.c_str());
}

TEST_F(SceneTest, AnOverlayComesBackFromAStoryboardFile)
{
    const std::string path = Video("clip.avi", 64, 48, 10.0, 100);
    Scene scene(RGB(0, 0, 0));
    scene.SetMotionEffect(MotionEffect());
    scene.SetOverlayMedia(path.c_str());
    CProfile profile;
    scene.Save("", &profile, kSection);
    Scene loaded("", &profile, kSection);
    ASSERT_NE(loaded.GetOverlayScene(), nullptr);
    EXPECT_STREQ(loaded.GetOverlayScene()->GetMediaPath(), path.c_str());
    // The effect has to point at the overlay made by this load, since the saved scene's overlay
    // belongs to another object.
    EXPECT_EQ(loaded.GetMotionEffect()->GetOverlayScene(), loaded.GetOverlayScene());
}

// The storyboard player the layers are made for: 32 x 24 in 5-5-5.
class SmallOwner : public CRenderOwner {
public:
    INT GetWidth(RDXControl*) override { return 32; }
    INT GetHeight(RDXControl*) override { return 24; }
    INT GetPixelKind(RDXControl*) override { return 1; }
    // The address serves as a mere token. The methods above ignore their argument, so it is not
    // used as a real control here.
    RDXControl* Control() { return reinterpret_cast<RDXControl*>(this); }
};

// A layer lives as long as the surface it draws into.
bool Alive(DWORD surface)
{
    // Asking by surface number works after the layer is deleted, when its pointer could no longer
    // be followed. The number must be read while the layer still exists.
    return srfDraw(surface) == 0;
}

TEST_F(SceneTest, RenderLayersAreSharedAndOutliveTheSceneWhileHeld)
{
    SmallOwner owner;
    CRenderOwner* const previous = CRenderOwner::Set(&owner);
    CSceneRenderLayer* outliving = nullptr;
    DWORD outlivingSurface = 0;
    {
        Scene scene(RGB(0, 0, 0));
        CSceneRenderLayer* layer = scene.GetRenderLayer(owner.Control(), 1);
        ASSERT_NE(layer, nullptr);
        const DWORD surface = layer->GetSurface();
        // A second request hands out the same layer and adds a reference, so two releases are
        // needed to let it go.
        EXPECT_EQ(scene.GetRenderLayer(owner.Control(), 1), layer);
        layer->Release();
        layer->Release();
        // The last reference let the scene delete it.
        EXPECT_EQ(scene.GetHeldRenderLayer(), nullptr);
        EXPECT_FALSE(Alive(surface));

        CSceneRenderLayer* held = scene.GetRenderLayer(owner.Control(), 1);
        const DWORD heldSurface = held->GetSurface();
        // The scene lets go of the layer while a reference is still out, so the surface stays
        // until held is released.
        scene.ReleaseRenderLayer();
        EXPECT_TRUE(Alive(heldSurface));
        held->Release();
        EXPECT_FALSE(Alive(heldSurface));
        outliving = scene.GetRenderLayer(owner.Control(), 1);
        ASSERT_NE(outliving, nullptr);
        // Read before the block ends, since the scene is destroyed there while this reference is
        // still held.
        outlivingSurface = outliving->GetSurface();
    }
    EXPECT_TRUE(Alive(outlivingSurface));
    // The preview still held it: its own last release deletes it.
    outliving->Release();
    EXPECT_FALSE(Alive(outlivingSurface));
    // The owner is a local object, so the former one is put back before it goes.
    CRenderOwner::Set(previous);
}

TEST_F(SceneTest, GeneratedAndStillScenesOpenSeekAndHandOutFrames)
{
    const WAVEFORMATEX format = Pcm(1, 11025, 8);
    Scene colour(RGB(200, 100, 50));
    // A rate of 0 makes the reader fall back to 15 frames per second.
    ASSERT_EQ(colour.OpenReader(CGfxSize(64, 48), 0.0), 1);
    EXPECT_DOUBLE_EQ(colour.GetReader()->GetFrameTime().GetSeconds(), 1.0 / 15.0);
    // The scene lasts 5 seconds by default, yet seeking to 60 succeeds, as a generated picture is
    // the same at every time.
    EXPECT_EQ(colour.SeekReader(Seconds(60.0)), 1);
    FramePtr frame(colour.GetFrame(1, 1, &format, 1024));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(media_tests::WidthOf(frame->m_pImage), 64);
    EXPECT_EQ(PixelAt(frame->m_pImage, 10, 10), RGB(200, 100, 50));
    ASSERT_NE(frame->m_pAudio, nullptr);
    EXPECT_EQ(frame->m_pAudio->m_nLength, CWaveBuffer(colour.GetReader()->GetFrameTime(), &format).m_nLength);

    const std::string stillPath = m_folder.File("picture.bmp");
    ASSERT_TRUE(media_fixtures::WriteStill(stillPath, media_fixtures::StillKind::Bmp24, 64, 48));
    Scene still(stillPath.c_str());
    ASSERT_EQ(still.OpenReader(CGfxSize(32, 24), 10.0), 1);
    // This seek does not count towards the play position: three frames at 10 per second give 0.3
    // below, not 1.3.
    EXPECT_EQ(still.SeekReader(Seconds(1.0)), 1);
    for (int i = 0; i < 3; ++i) {
        FramePtr picture(still.GetFrame(1, 0, nullptr, 1024));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(media_tests::WidthOf(picture->m_pImage), 32);
    }
    // Stills count their play position in frames handed out.
    EXPECT_NEAR(still.GetPlayPosition(), 0.3, 1e-9);
    ASSERT_NE(still.GetThumbnail(), nullptr);
}

} // namespace
