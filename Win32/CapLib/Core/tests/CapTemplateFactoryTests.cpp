// The factory capture template file the build installs: what it holds, in
// the store and in an independent reader of compound files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Win32/CapLib/Core/FactoryCapTemplates.h"
#include "Win32/CapLib/Core/tests/CapTemplateTestSupport.h"

namespace {

using namespace captemplate_test;

// The independent reader's listing of a file; empty with a reason to skip.
std::string ReadWithOlefile(const std::string& file, std::string* skip)
{
    // Tested before the command runs, so that a missing interpreter skips the test instead of
    // failing it through the exit status.
    if (!fs::exists("/usr/bin/python3")) {
        *skip = "python3 is not installed: the independent reader cannot run";
        return "";
    }
    // The encoding setting makes accented names arrive as UTF-8 whatever the locale, and 2>&1
    // brings the script's error text into the output, where a failed check prints it.
    const std::string command =
        "PYTHONIOENCODING=utf-8 /usr/bin/python3 " KESTRELON_CAPLIB_TEST_SCRIPTS "/read_captemplates.py '" + file + "' 2>&1";
    // If the pipe cannot be opened, no skip reason is set: the empty output then fails the
    // callers' searches instead of passing as a skip.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string output;
    char buffer[4096];
    size_t n = 0;
    // Reads to the end of the output before pclose, which waits for the command; n limits what is
    // appended to the bytes really read.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // A status other than 0 marks the test as failed but still returns the output. A missing
    // olefile is told by the text and not by the status, so the script has to end with 0 there
    // too.
    EXPECT_EQ(pclose(pipe), 0) << output;
    if (output == "no olefile\n")
        *skip = "python3-olefile is not installed: the independent reader cannot run";
    return output;
}

class CapTemplateFactory : public StoreTest {};

TEST_F(CapTemplateFactory, TheFactoryFileHoldsEveryFactoryTemplateWithItsSettings)
{
    const auto names = Elements(KESTRELON_DEFAULT_CAPTEMPLATE);
    EXPECT_TRUE(Has(names, "VideoStorage/"));
    EXPECT_TRUE(Has(names, "VideoStorage/VideoInfoList"));
    EXPECT_TRUE(Has(names, "AudioStorage/"));
    EXPECT_TRUE(Has(names, "AudioStorage/AudioInfoList"));
    // The 4 are the two storages and the two list streams checked above. With 10 video and 4 audio
    // templates the file has 18 elements; an orphaned or missing settings stream changes the
    // count.
    EXPECT_EQ(static_cast<int>(names.size()), 4 + FactoryCapTemplateCount()) << "one settings stream per template";

    // The store works on a copy, and the copy must be in place before Store() loads it.
    fs::copy_file(KESTRELON_DEFAULT_CAPTEMPLATE, File());
    auto store = Store();
    ASSERT_EQ(store->GetAudioList().GetCount(), 4);
    ASSERT_EQ(store->GetVideoList().GetCount(), 10);
    for (int i = 0; i < store->GetVideoList().GetCount(); ++i) {
        CCapTemplateEntry* entry = store->GetVideoList().GetAt(i);
        // Passing false leaves out the device and MPEG check, so entries made for other devices or
        // of the MPEG type load their settings too.
        store->SelectVideo(entry, false);
        ASSERT_NE(store->GetVideoSettings(), nullptr) << Narrow(entry->m_szDisplayName);
        // Settings that fail to load leave the former ones in use, so the kind is compared with
        // the entry's own type as well.
        EXPECT_EQ(store->GetVideoSettings()->IsAviKind(), entry->m_nType == CCapTemplateEntry::kAviType);
    }
    for (int i = 0; i < store->GetAudioList().GetCount(); ++i) {
        CCapTemplateEntry* entry = store->GetAudioList().GetAt(i);
        EXPECT_EQ(entry->m_nDeviceFlag, 0u) << "audio templates serve every device";
        store->SelectAudio(entry);
        ASSERT_NE(store->GetAudioSettings(), nullptr);
    }
}

TEST_F(CapTemplateFactory, TheFactoryFileReadsInAnIndependentReader)
{
    std::string skip;
    const std::string output = ReadWithOlefile(KESTRELON_DEFAULT_CAPTEMPLATE, &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // The numbers 1496 and 128 equal the length words at offsets 0 and 4 of a record. In the audio
    // line, align 2 follows from 16 bits / 8 * 1 channel.
    const std::vector<std::string> expected = {
        "storage AudioStorage",
        "storage VideoStorage",
        "entry AudioStorage/AudioInfoList 1496 128 kind=1 type=1 flag=0 Voice (11 kHz, 8-bit, mono)||",
        "entry AudioStorage/AudioInfoList 1496 128 kind=1 type=1 flag=0 Studio (48 kHz, 16-bit, stereo)||",
        "entry VideoStorage/VideoInfoList 1496 128 kind=2 type=3 flag=1 Uncompressed 320 x 240|"
        "Kestrelon Simulated Capture Card|",
        "entry VideoStorage/VideoInfoList 1496 128 kind=3 type=5 flag=1 Video CD 352 x 288|"
        "Kestrelon Simulated Capture Card|",
        "entry VideoStorage/VideoInfoList 1496 128 kind=2 type=3 flag=1 DV 720 x 480|Microsoft DV Camera and VCR|",
        "audio True kind=1 tag=1 22050 Hz 16 bits 1 channels align 2",
        "avi True kind=1 640x480 YUY2 29.97 fps option=0 compressor=1 \"Motion JPEG\" quality=0.85",
        "avi True kind=1 320x240 YUY2 25.00 fps option=0 compressor=0 \"\" quality=0.00",
        "mpeg True kind=2 352x288 YUY2 25.00 fps params=96 stream=2 rate=3 bits=1149952 word8=8 word9=1 audio=44100",
        "mpeg True kind=2 720x480 YUY2 29.97 fps params=96 stream=0 rate=4 bits=5120000 word8=2 word9=2 audio=48000",
    };
    // Looks for the lines one by one, so their order and further lines in the output do not
    // matter.
    for (const std::string& line : expected)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

TEST_F(CapTemplateFactory, AStoreWrittenFileReadsInAnIndependentReader)
{
    std::u16string name;
    {
        auto store = Store();
        // The accented name checks the way from UTF-16 in the record to UTF-8 in the listing.
        // Having a device, this entry shows flag=1, where the factory's audio entries show 0.
        CCapTemplateEntry* entry = AudioEntry(u"\u00c9t\u00e9", u"Microphone");
        // Copied now, because the entry goes to the store and the name is needed after the store
        // is gone.
        name = entry->m_szEntryName;
        ASSERT_TRUE(store->SetAudioTemplate(entry, AudioSettings(32000, 8, 2)));
    }
    std::string skip;
    const std::string output = ReadWithOlefile(File(), &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_NE(output.find("entry AudioStorage/AudioInfoList 1496 128 kind=1 type=1 flag=1 \u00c9t\u00e9|Microphone|" +
                          Narrow(name)),
              std::string::npos)
        << output;
    // The settings stream lies beside the list and bears the entry name, which is how a reader
    // gets from an entry to its settings. Align 2 is 8 bits / 8 * 2 channels.
    EXPECT_NE(output.find("settings AudioStorage/" + Narrow(name) +
                          " audio True kind=1 tag=1 32000 Hz 8 bits 2 channels align 2"),
              std::string::npos)
        << output;
}

} // namespace
