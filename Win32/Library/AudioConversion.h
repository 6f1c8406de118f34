#pragma once
// Audio conversion for the library: an MP3 file or a track of an audio CD
// ("D:\Track02.cda") becomes a WAV file on a worker thread of its own, and
// the finished file comes back to the library window as a drop of kind 4.
// The workers run one at a time, gated by the window's named semaphore
// "AudioConversion"; while they wait or run, the storyboard view's tool bar
// shows how many there are.
//
// A worker never touches the window: it shares a small reference-counted
// state with it (the closing flag and the window handle) and posts to it,
// the tool bar's count included, so nothing it does while holding the
// semaphore waits for the UI thread (whose OnDestroy waits for the
// semaphore). A worker still waiting when the window closes is woken by the
// stop event "AudioConversionStopEvent" and ends without converting. The
// ripper's messages are message boxes of the worker's own thread; its texts
// come straight from the language module and its numbered file name from
// the locked counter (NumberedFileName.h), so neither touches what the UI
// thread is using.

#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/CdExtract/CdExtract.h"

class AudioClip;

// What the window and its jobs share; lives as long as its last user.
class AudioConversionOwner {
public:
    explicit AudioConversionOwner(HWND window) : m_window(window) {}
    // Posts to the window unless it is closing; false when nothing was
    // posted (the caller frees what the message would have carried).
    bool Post(UINT message, WPARAM wParam, LPARAM lParam);
    bool IsClosing() const;
    // The window is going: nothing is posted from now on.
    void Close();

private:
    mutable std::mutex m_lock;
    HWND m_window;
    bool m_closing = false;
};

struct AudioConversionJob {
    enum Kind { kAudioFile = 0, kCdTrack = 1 };
    AudioClip* converter = nullptr; // kind 0; owned
    std::shared_ptr<AudioConversionOwner> owner;
    int kind = kAudioFile;
    CString sourcePath; // the sound file's or the track's path
    CString outputPath; // the WAV file written
    CString folder;     // where the WAV file goes, ending in a separator

    ~AudioConversionJob();
};

// Messages the worker posts to the library window: the tool bar's count
// (wParam the count, 0 clears; lParam the format's string id), and the
// finished file as drop kind 4 (DragMessage::kDrop).
constexpr UINT kConversionStatusMessage = 0x6C1;

// Exit codes: 0 done, 1 no semaphore "AudioConversion", 2 the wait failed,
// 3 no job. The job is deleted in every case.
UINT AudioConversionWorker(LPVOID job);
// The CD-track part of a job: 1 when a WAV file was written, else 0.
int RipCdTrackJob(AudioConversionJob* job);
// The position of `root` ("E:\") among the drives A: to Y: of type
// DRIVE_CDROM, from 0; -1 when it is none of them (Z: is never examined).
int GetCdDriveIndex(LPCSTR root);
DWORD ReadBigEndian32(const BYTE* bytes);
// The audio a read reported (`length` bytes from `startOffset` of a track
// buffer's data of `capacity` bytes), cut to what lies inside the data: the
// count of bytes to copy, from `*offset`.
DWORD AudioBytesInBuffer(DWORD length, int startOffset, DWORD capacity, DWORD* offset);
// The jobs started and not finished, in the whole process; and the worker
// threads not yet ended (a worker counts itself off as its last step).
int GetAudioConversionCount();
int GetAudioConversionWorkers();

// Reads one audio track of a CD drive into a WAV file (44-byte header,
// 44,100 Hz, 16-bit stereo), 26 frames at a time with three tries per
// block. The file is written under a temporary name beside the output
// path and moved onto it once its header is complete, so a rip that is
// killed leaves nothing under that name. A read or write that fails
// part-way keeps what was written, with a correct header, and still counts
// as a rip (after its message); a file that cannot be completed at all
// (its header not written, or the move failing) is no rip.
class CdTrackRipper {
public:
    static constexpr int kBlockFrames = 26;
    static constexpr int kTries = 3;
    static constexpr DWORD kHeaderBytes = 24;

    explicit CdTrackRipper(LPCSTR outputPath) : m_outputPath(outputPath) {}
    ~CdTrackRipper();
    CdTrackRipper(const CdTrackRipper&) = delete;
    CdTrackRipper& operator=(const CdTrackRipper&) = delete;

    int Rip(LPCSTR outputPath, int cdIndex, int track);
    bool Open(int cdIndex);
    bool GetTrackRange(int track, DWORD* firstFrame, DWORD* endFrame);
    bool ReadToFile(DWORD firstFrame, DWORD frameCount);
    bool AllocBuffer(int frames);
    // Writes the 44-byte header at the file pointer; false when it fails.
    static bool WriteHeader(HANDLE file, DWORD dataSize);

    // Blocks read and reads tried, counted for the tests of the block
    // sizes and of the retries.
    const std::vector<DWORD>& GetBlockSizes() const { return m_blocks; }
    int GetReadsTried() const { return m_readsTried; }

private:
    outside::HCDROM m_handle = 0;
    BYTE* m_buffer = nullptr;
    DWORD m_bufferBytes = 0;
    LPCSTR m_outputPath;
    std::vector<DWORD> m_blocks;
    int m_readsTried = 0;
};

// The ripper's and the worker's message box, without owner: the string's
// identifier and its text, formatted; tests replace it.
using AudioConversionMessageProc = void (*)(UINT stringId, const CString& text);
AudioConversionMessageProc SetAudioConversionMessageProc(AudioConversionMessageProc proc);
