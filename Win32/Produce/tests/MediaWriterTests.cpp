/*
 * Checks how a media writer keeps its output in a temporary file until the production ends. A
 * small writer claims a free MMERGE name beside the target on its first frame and adds one byte
 * per frame; Close(1) then moves the file over the target, while Close(0) deletes it. The output
 * name must be set before the first frame, because the temporary file goes into the same folder.
 * Each test that touches files has its own folder, so the numbering starts at 0 there.
 */
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/Kernel/NameLocks.h"
#include "Win32/Produce/MediaWriter.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Win32/Sb/Media/MediaFrame.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// A writer that writes one byte per frame into its temporary file.
class ByteWriter : public MediaWriter {
public:
    ByteWriter()
    {
        // The extension is part of the temporary name, and the sweep keeps to it: a writer for
        // .avi leaves MMERGE5.mpg alone.
        m_strExtension = ".avi";
        SetDefaultVideoFormat();
        SetDefaultAudioFormat();
    }

    int Write(MediaFrame&, int) override
    {
        // The name is claimed once, on the first frame. If that fails, the name stays empty and
        // the code is returned before a file is opened.
        if (m_strTempName.IsEmpty()) {
            if (const int made = MakeTempFileName(); made != kWriterOk)
                return made;
        }
        // Opened for appending and closed again on each call, so the bytes are on disk while the
        // writer still runs. The length equals the number of frames: three frames give fff.
        std::ofstream out(static_cast<LPCSTR>(m_strTempName), std::ios::app | std::ios::binary);
        out << 'f';
        ++m_nFramesWritten;
        return kWriterOk;
    }

    int Close(int finish) override { return FinishFile(finish); }
};

// Stops at the first code other than kWriterOk and returns it. The same empty frame serves each
// time, since ByteWriter does not look at it.
int WriteFrames(MediaWriter& writer, int count)
{
    MediaFrame frame;
    for (int i = 0; i < count; ++i)
        if (const int result = writer.Write(frame, 0); result != kWriterOk)
            return result;
    return kWriterOk;
}

TEST(MediaWriter, SettersRejectBadValuesAndKeepTheOldOnes)
{
    ByteWriter writer;
    EXPECT_EQ(writer.SetBitDepth(12), kWriterBadDepth);
    WORD bits = 0;
    writer.GetBitDepth(&bits);
    EXPECT_EQ(bits, 24);
    // Only the low 16 bits count: 0x10008 is cut to 8, which is a valid depth.
    EXPECT_EQ(writer.SetBitDepth(0x10008), kWriterOk);
    writer.GetBitDepth(&bits);
    EXPECT_EQ(bits, 8);

    EXPECT_EQ(writer.SetFrameTime(0), kWriterBadFrameTime);
    DWORD frameTime = 0;
    writer.GetFrameTime(&frameTime);
    // The rejected 0 leaves the default of 66,667 microseconds, about 15 frames a second.
    EXPECT_EQ(frameTime, 66667u);

    CString name = "old";
    EXPECT_EQ(writer.GetOutputName(name), kWriterNoOutputName);
    // Without an output name the call fails and also empties the caller's string, so no old name
    // is left to be used by mistake.
    EXPECT_TRUE(name.IsEmpty());
}

TEST(MediaWriter, AudioFormatDefaultsAndMarking)
{
    ByteWriter writer;
    PCMWAVEFORMAT format{};
    writer.GetAudioFormat(&format);
    EXPECT_EQ(format.wf.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.wf.nSamplesPerSec, 11025u);
    EXPECT_EQ(format.wBitsPerSample, 8);
    // The fields agree with each other: 2 channels of 16 bits make blocks of 4 bytes, and 44,100
    // of those a second make 176,400 bytes.
    EXPECT_EQ(writer.SetAudioFormat(PCMWAVEFORMAT{{WAVE_FORMAT_PCM, 2, 44100, 176400, 4}, 16}), kWriterOk);
    EXPECT_EQ(writer.m_bAudioFormatSet, 1);
    writer.GetAudioFormat(&format);
    EXPECT_EQ(format.wf.nChannels, 2);
}

// Type 0 shows that .avi also serves a type without an extension of its own.
TEST(MediaWriter, ExtensionsByOutputType)
{
    const std::pair<int, std::string> cases[] = {{1, ".avi"}, {2, ".mpg"}, {3, ".avi"}, {4, ".wmv"},
                                                 {5, ".rm"},  {6, ".avi"}, {0, ".avi"}};
    for (const auto& [type, extension] : cases)
        EXPECT_EQ(WriterExtensionForType(type), extension) << type;
}

// Files of the temporary names that no running production claims are what
// killed productions left: they are swept, and never block a production.
TEST(MediaWriter, LeftoversOfEndedProductionsAreSweptAndNeverBlock)
{
    TempDir dir;
    for (int n = 0; n < 100; ++n)
        dir.Write("MMERGE" + std::to_string(n) + ".avi", "killed run");
    dir.Write("MMERGE5.mpg", "another writer's kind");
    ByteWriter writer;
    writer.SetOutputName(dir.File("movie.avi").c_str());
    ASSERT_EQ(WriteFrames(writer, 1), kWriterOk);
    EXPECT_EQ(std::string(writer.m_strTempName), dir.File("MMERGE0.avi"));
    for (int n = 1; n < 100; ++n)
        EXPECT_FALSE(std::filesystem::exists(dir.File("MMERGE" + std::to_string(n) + ".avi"))) << n;
    EXPECT_EQ(ReadFile(dir.File("MMERGE5.mpg")), "another writer's kind");
    EXPECT_EQ(writer.Close(1), kWriterOk);
    // Name 0 was reused, yet the movie holds only the new byte: the leftover's text was gone
    // before the first frame was appended.
    EXPECT_EQ(ReadFile(dir.File("movie.avi")), "f");
}

// A production still running keeps its temporary file and its name; the
// next one takes the next name, and once it is finished its name is free.
TEST(MediaWriter, NamesOfRunningProductionsAreNeitherTakenNorSwept)
{
    TempDir dir;
    ByteWriter first;
    first.SetOutputName(dir.File("one.avi").c_str());
    ASSERT_EQ(WriteFrames(first, 2), kWriterOk);
    ByteWriter second;
    second.SetOutputName(dir.File("two.avi").c_str());
    ASSERT_EQ(WriteFrames(second, 1), kWriterOk);
    EXPECT_EQ(std::string(first.m_strTempName), dir.File("MMERGE0.avi"));
    EXPECT_EQ(std::string(second.m_strTempName), dir.File("MMERGE1.avi"));
    EXPECT_EQ(ReadFile(dir.File("MMERGE0.avi")), "ff");
    EXPECT_EQ(first.Close(1), kWriterOk);
    ByteWriter third;
    third.SetOutputName(dir.File("three.avi").c_str());
    // Claims a name without writing a frame. The first writer's close has freed number 0, while
    // number 1 is still claimed, so its file survives this writer's sweep.
    ASSERT_EQ(third.MakeTempFileName(), kWriterOk);
    EXPECT_EQ(std::string(third.m_strTempName), dir.File("MMERGE0.avi"));
    EXPECT_EQ(ReadFile(dir.File("MMERGE1.avi")), "f");
}

TEST(MediaWriter, AllHundredNamesClaimedFailsInsteadOfOverwriting)
{
    TempDir dir;
    // The writers are kept in the vector so that all hundred claims, 0 to 99, are still held when
    // one more writer asks for a name.
    std::vector<std::unique_ptr<ByteWriter>> running;
    for (int n = 0; n < 100; ++n) {
        running.push_back(std::make_unique<ByteWriter>());
        running.back()->SetOutputName(dir.File("movie" + std::to_string(n) + ".avi").c_str());
        ASSERT_EQ(WriteFrames(*running.back(), 1), kWriterOk) << n;
    }
    ByteWriter writer;
    writer.SetOutputName(dir.File("movie.avi").c_str());
    EXPECT_EQ(WriteFrames(writer, 1), kWriterOpenFailed);
    EXPECT_TRUE(writer.m_strTempName.IsEmpty());
    // The last name still holds its own single byte, so the refused writer has not appended to it.
    EXPECT_EQ(ReadFile(dir.File("MMERGE99.avi")), "f");
}

TEST(MediaWriter, FinishingCloseReplacesTheTarget)
{
    TempDir dir;
    const std::string target = dir.Write("movie.avi", "old contents");
    ByteWriter writer;
    writer.SetOutputName(target.c_str());
    ASSERT_EQ(WriteFrames(writer, 3), kWriterOk);
    EXPECT_EQ(writer.Close(1), kWriterOk);
    EXPECT_EQ(ReadFile(target), "fff");
    EXPECT_FALSE(std::filesystem::exists(dir.File("MMERGE0.avi")));
}

// The claim a production holds while it runs leaves nothing behind once it
// ends, finished or abandoned.
TEST(MediaWriter, AnEndedProductionLeavesNoLockFile)
{
    TempDir dir;
    // The second round abandons its file, so both ways of ending must give up the claim.
    for (const int finish : {1, 0}) {
        ByteWriter writer;
        writer.SetOutputName(dir.File("movie.avi").c_str());
        ASSERT_EQ(WriteFrames(writer, 1), kWriterOk);
        // Worked out while the writer runs, because the path is derived from m_strTempName, which
        // has to hold the claimed name here.
        const std::string lock = win::NameLockPath(ProductionClaimName(writer.m_strTempName));
        EXPECT_TRUE(std::filesystem::exists(lock)) << "running, finish " << finish;
        EXPECT_EQ(writer.Close(finish), kWriterOk);
        EXPECT_FALSE(std::filesystem::exists(lock)) << "ended, finish " << finish;
    }
}

// The read-only attribute on the old movie must not stop the finishing close from replacing it.
TEST(MediaWriter, ReadOnlyTargetIsReplaced)
{
    TempDir dir;
    const std::string target = dir.Write("movie.avi", "old contents");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    ByteWriter writer;
    writer.SetOutputName(target.c_str());
    ASSERT_EQ(WriteFrames(writer, 2), kWriterOk);
    EXPECT_EQ(writer.Close(1), kWriterOk);
    EXPECT_EQ(ReadFile(target), "ff");
}

// The old movie is untouched because the frames went only to the temporary file, and abandoning
// deletes just that.
TEST(MediaWriter, AbandoningCloseRemovesTheTempFileAndKeepsTheTarget)
{
    TempDir dir;
    const std::string target = dir.Write("movie.avi", "old contents");
    ByteWriter writer;
    writer.SetOutputName(target.c_str());
    ASSERT_EQ(WriteFrames(writer, 2), kWriterOk);
    EXPECT_EQ(writer.Close(0), kWriterOk);
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_FALSE(std::filesystem::exists(dir.File("MMERGE0.avi")));
}

TEST(MediaWriter, FailedRenameIsReportedAndTheTempFileStays)
{
    TempDir dir;
    // A folder that is not empty can be neither deleted nor replaced.
    const std::string target = dir.File("movie.avi");
    std::filesystem::create_directory(target);
    dir.Write("movie.avi/inside", "x");
    ByteWriter writer;
    writer.SetOutputName(target.c_str());
    ASSERT_EQ(WriteFrames(writer, 1), kWriterOk);
    // The close reports the failure and leaves the temporary file, so the frames already written
    // are not lost with the rename.
    EXPECT_EQ(writer.Close(1), kWriterOpenFailed);
    EXPECT_EQ(ReadFile(dir.File("MMERGE0.avi")), "f");
}

} // namespace
