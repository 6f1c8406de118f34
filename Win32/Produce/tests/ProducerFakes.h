/*
 * Surrounds a real producer with objects that keep what it does in memory, so a test can drive a
 * whole production and then inspect it. Production builds a storyboard from its layout text and
 * hands it to the producer together with the settings, display and writer. A test sets failures,
 * callbacks and scripted answers before it calls the producer, and reads the recorded vectors and
 * counters afterwards. The shell is not passed in: it registers itself as the current shell
 * services for as long as it lives.
 */
#pragma once
// Fakes around the producer: a writer that records what it is handed, a
// display that records what it is shown, and shell services that answer
// message boxes from a script.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Win/User/MessageBox.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Produce/MediaWriter.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Produce/ProductionDisplay.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

// What one Write call was given. Without sound audioBytes stays 0, and without a picture pixel
// stays 0, so check the two flags before reading them.
struct WrittenFrame {
    int smart;
    bool image;
    bool audio;
    DWORD audioBytes;
    // The picture's first pixel, blue green red.
    DWORD pixel;
};

// Stands in for a file writer without opening a file. It fills the base class's size, frame time
// and type itself, and fails only where a test asks it to.
class RecordingWriter : public MediaWriter {
public:
    RecordingWriter(int width, int height, DWORD frameTime, int outputType = 1)
    {
        m_nWidth = width;
        m_nHeight = height;
        m_nFrameTime = frameTime;
        m_nOutputType = outputType;
        SetDefaultAudioFormat();
        SetOutputName("/tmp/kestrelon-producer-test.avi");
    }

    int Write(MediaFrame& frame, int smart) override
    {
        WrittenFrame written{smart, frame.m_pImage != nullptr && frame.m_pImage->GetImage() != nullptr,
                             frame.m_pAudio != nullptr, 0, 0};
        if (frame.m_pAudio != nullptr) {
            written.audioBytes = frame.m_pAudio->m_nLength;
            // Sound is collected only on request; the byte count of each frame is recorded either
            // way.
            if (m_bKeepAudio)
                m_audio.insert(m_audio.end(), frame.m_pAudio->m_pData,
                               frame.m_pAudio->m_pData + frame.m_pAudio->m_nLength);
        }
        if (written.image) {
            const IplImage* image = frame.m_pImage->GetImage();
            const auto* bytes = reinterpret_cast<const BYTE*>(image->imageData);
            // Blue ends in the lowest byte, so bytes 10, 20, 30 in hex pack to 302010 and a mask
            // of FF gives blue.
            written.pixel = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
        }
        // The frame is recorded before the failure is decided, so a failing write is counted in
        // m_writes too.
        m_writes.push_back(written);
        // The callback runs inside the write and gets the number of writes so far, counted from 1.
        // A key it posts is thus already queued when Write returns to the producer.
        if (m_onWrite)
            m_onWrite(static_cast<int>(m_writes.size()));
        // The count is at least 1 here, so the default m_failAt of -1 never matches. With m_failAt
        // at 7, seven writes are recorded but m_nFramesWritten stops at 6.
        const int code = m_failAt == static_cast<int>(m_writes.size()) ? m_failCode : 0;
        if (code == 0)
            ++m_nFramesWritten;
        return code;
    }

    int Close(int finish) override
    {
        // Every close is recorded in order, 1 for finishing and 0 for abandoning. Only a finishing
        // close can return the scripted code.
        m_closes.push_back(finish);
        return finish ? m_finishCode : 0;
    }

    int HandleNotify(long lParam) override
    {
        m_notified.push_back(lParam);
        return 0;
    }

    int GetFailure() const override { return m_failure; }

    std::vector<WrittenFrame> m_writes;
    std::vector<int> m_closes;
    std::vector<long> m_notified;
    std::function<void(int)> m_onWrite;
    // With m_bKeepAudio, the sound of every frame, one after the other.
    bool m_bKeepAudio = false;
    std::vector<BYTE> m_audio;
    int m_failAt = -1;
    int m_failCode = 0;
    int m_finishCode = 0;
    // What the writer says made its failed write fail.
    int m_failure = kWriterFailureUnknown;
};

class RecordingDisplay : public CProductionDisplay {
public:
    void ShowImage(CIplImage*) override { ++m_images; }
    void SetSliderRange(double start, double stop) override
    {
        m_rangeStart = start;
        m_rangeStop = stop;
    }
    void SetLabel(LPCSTR text, int) override { m_labels.emplace_back(text); }
    void SetProgress(int hundredths) override { m_progress.push_back(hundredths); }
    void BeginProgress() override { ++m_begun; }
    void EndProgress() override { ++m_ended; }

    int m_images = 0;
    // The range starts at -1 so that a range beginning at 0 can be told from one never set.
    double m_rangeStart = -1;
    double m_rangeStop = -1;
    std::vector<std::string> m_labels;
    std::vector<int> m_progress;
    int m_begun = 0;
    int m_ended = 0;
};

// Answers message boxes from `answers` (IDYES when they run out) and
// records their texts; a missing file is never found.
class ScriptedShell : public CShellServices {
public:
    // Set returns the services it replaces, and the destructor puts them back. Shells whose
    // lifetimes overlap must therefore be destroyed in the reverse order of their creation.
    ScriptedShell() : m_previous(CShellServices::Set(this)) {}
    ~ScriptedShell() override { CShellServices::Set(m_previous); }

    int MessageBox(LPCSTR text, LPCSTR, UINT buttons) override
    {
        m_messages.emplace_back(text);
        m_buttons.push_back(buttons);
        if (m_answers.empty())
            return IDYES;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    INT FindMissingMedia(CString*, INT, INT) override
    {
        ++m_searches;
        return 0;
    }

    std::deque<int> m_answers;
    std::vector<std::string> m_messages;
    std::vector<UINT> m_buttons;
    int m_searches = 0;

private:
    // Declared last so that the answer and message lists are already built when the constructor
    // registers this object.
    CShellServices* m_previous;
};

constexpr int kTestWidth = 64;
constexpr int kTestHeight = 48;

// A producer over a storyboard written as in ProduceStoryboards.h, with a
// recording writer, display and shell.
struct Production {
    Production(const char* layout, DWORD frameTime, bool audioOn = false, int outputType = 1)
        : storyboard(ProduceStoryboard(layout)),
          writer(new RecordingWriter(kTestWidth, kTestHeight, frameTime, outputType)),
          producer(storyboard.get(), &settings, &display, writer, audioOn)
    {
    }

    // The order of these members matters. The producer comes last because its constructor takes
    // the storyboard, settings, display and writer, and it is destroyed first, while they and the
    // shell still exist.
    std::unique_ptr<Storyboard> storyboard;
    CProductionSettings settings;
    RecordingDisplay display;
    ScriptedShell shell;
    // Kept for setting up and reading the records; this struct does not delete it.
    RecordingWriter* writer;
    CProducer producer;
};
