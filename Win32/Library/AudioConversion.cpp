/*
 * Turns a sound file or a CD track into a WAV file, with one thread for each job.
 * StartAudioConversion fills a job and gives it to AudioConversionWorker, which waits for the
 * semaphore, converts through the clip or RipCdTrackJob, and posts the finished path to the
 * window. CdTrackRipper opens the drive, finds the track's frames and copies them in blocks to a
 * file that is committed at the end. Window and workers share an AudioConversionOwner; it must be
 * closed before the window's queue is emptied, or a late result could be posted behind the sweep.
 */
#include "Win32/Library/AudioConversion.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Platform/Com/Com.h"
#include "Platform/Outside/WaveExtract/WaveExtract.h"
#include "Platform/Win/Kernel/CdDrives.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/NumberedFileName.h"
#include "Win32/Utils/SafeSave.h"

namespace {

constexpr LPCSTR kSemaphoreName = "AudioConversion";
constexpr LPCSTR kStopEventName = "AudioConversionStopEvent";
constexpr LPCSTR kWavConvertValue = "Default WavConvert Directory";
// A file made and deleted at once to learn whether a folder takes files.
constexpr LPCSTR kWritableProbe = ".kestrelon-probe";
constexpr UINT kTrackPrefixString = 35087;
constexpr UINT kNotOnCdString = 35088;
constexpr UINT kCannotOpenString = 35089;
constexpr UINT kCannotReadString = 35090;
constexpr UINT kCannotWriteString = 35091;
constexpr UINT kUnreadableSoundString = 35141;
constexpr UINT kConvertingString = 60462;
constexpr UINT kRippingString = 60466;
constexpr DWORD kFrameBytes = outside::kCdFrameBytes;

// The job count and the order of the tool bar's texts.
std::mutex g_countLock;
// Counts workers that have opened the semaphore, waiting ones included. Each change is posted
// under the same lock, so the texts enter the queue in the order of the counts.
int g_jobCount = 0;
// Raised before a thread starts, so it also covers threads that have not run yet.
std::atomic<int> g_workers{0};

void ShowMessageBox(UINT, const CString& text) { CShellServices::Get().MessageBox(text, "", 0); }

// Atomic because worker threads read it while another thread may replace it.
std::atomic<AudioConversionMessageProc> g_message{&ShowMessageBox};

void Message(UINT id) { g_message.load()(id, CLibraryItem::LoadLanguageString(id)); }

// A message whose text names `path`.
void MessageNaming(UINT id, const CString& path)
{
    CString text;
    text.Format(CLibraryItem::LoadLanguageString(id), static_cast<LPCSTR>(path));
    g_message.load()(id, text);
}

// Says why a sound file's conversion gave no WAV file: its sound could not
// be read, or the WAV file could not be written (the converter's last
// error). A conversion stopped by a closing window says nothing.
void TellConversionFailed(const AudioConversionJob& job, DWORD error)
{
    if (error == AUDIO_CONVERSION_STOPPED || (job.owner && job.owner->IsClosing()))
        return;
    if (error == ERROR_INVALID_DATA)
        MessageNaming(kUnreadableSoundString, job.sourcePath);
    else
        Message(kCannotWriteString);
}

// Posts the count of jobs (0 clears the tool bar's text).
void PostCount(const std::shared_ptr<AudioConversionOwner>& owner, int count, UINT format)
{
    // A job of an unknown kind has format 0: it is counted but shows no text.
    if (owner && format)
        owner->Post(kConversionStatusMessage, static_cast<WPARAM>(count), format);
}

// The track number a file name begins at its first digit; 0 without one.
int TrackNumberOf(const char* name)
{
    // "Track02" is read from "02" on and gives 2, as atoi reads decimal despite the leading zero.
    const char* digit = std::strpbrk(name, "0123456789");
    return digit ? std::atoi(digit) : 0;
}

// Writes the low byte first: 176400 (0x2B110) in four bytes is 10 B1 02 00.
void PutLittleEndian(BYTE* out, DWORD value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<BYTE>(value >> (8 * i));
}

// Writes every byte at the file pointer.
bool WriteAll(HANDLE file, const BYTE* bytes, DWORD count)
{
    while (count > 0) {
        DWORD written = 0;
        // A write that succeeds with 0 bytes counts as failed; otherwise the loop would not end.
        if (!::WriteFile(file, bytes, count, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

} // namespace

// The window and its jobs --------------------------------------------------

bool AudioConversionOwner::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The lock is held across the post, so once Close has returned no post is still under way.
    // PostMessageA does not wait for the window's thread, so holding it cannot block on the UI.
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_closing && m_window && ::PostMessageA(m_window, message, wParam, lParam);
}

bool AudioConversionOwner::IsClosing() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closing;
}

void AudioConversionOwner::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_closing = true;
    m_window = nullptr;
}

// Defined here, where AudioClip is a complete type; the header only declares it, and deleting it
// there would not run its destructor.
AudioConversionJob::~AudioConversionJob() { delete converter; }

AudioConversionMessageProc SetAudioConversionMessageProc(AudioConversionMessageProc proc)
{
    // Null puts the message box back. The previous procedure is returned so that the caller can
    // restore it.
    return g_message.exchange(proc ? proc : &ShowMessageBox);
}

int GetAudioConversionCount()
{
    std::lock_guard<std::mutex> guard(g_countLock);
    return g_jobCount;
}

int GetAudioConversionWorkers() { return g_workers.load(); }

void CLibraryWnd::StartAudioConversion(const CString& path, int fromCD)
{
    // Made at the first conversion and shared by the later ones of this window.
    if (!m_pConversionOwner)
        m_pConversionOwner = std::make_shared<AudioConversionOwner>(GetSafeHwnd());
    auto* job = new (std::nothrow) AudioConversionJob;
    if (job) {
        job->owner = m_pConversionOwner;
        job->kind = fromCD;
        job->folder = GetDefaultWavConvertFolder();
        job->sourcePath = path;
        if (fromCD == AudioConversionJob::kAudioFile)
            job->converter = new AudioClip(path);
    }
    // Counted before the thread exists, because the worker counts itself off and may end before
    // AfxBeginThread returns. Only a thread that did not start is taken back here. A job that
    // could not be allocated still goes to the worker, which ends with code 3.
    ++g_workers;
    if (!AfxBeginThread(&AudioConversionWorker, job)) {
        delete job;
        --g_workers;
    }
}

CString CLibraryWnd::GetDefaultWavConvertFolder()
{
    // The user's folder value; when it is empty or names a folder that
    // cannot take a file, the standard media folder.
    CString folder = CShellServices::Get().ResolveUserDirectoryValue(kWavConvertValue);
    // File names are appended directly to the folder, so it must end in a separator.
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += '/';
    if (folder.IsEmpty() || !IsPathWritable(folder + kWritableProbe))
        folder = GetMediaFolder();
    return folder;
}

void CLibraryWnd::CloseAudioConversions()
{
    // Closed first, so no worker can post another result once the loop below has found the queue
    // empty.
    if (m_pConversionOwner)
        m_pConversionOwner->Close();
    // Results posted before the close and not yet taken are freed.
    MSG msg;
    while (::PeekMessageA(&msg, GetSafeHwnd(), DragMessage::kDrop, DragMessage::kDrop, PM_REMOVE)) {
        if (msg.wParam == DragKind::kAudioFile)
            TakeDropped<DragKind::kAudioFile>(msg.lParam);
    }
}

LRESULT CLibraryWnd::OnConversionStatus(WPARAM count, LPARAM format)
{
    if (count == 0) {
        GetLibraryViewHost().ClearToolbarMessage(m_pView);
        return 0;
    }
    CString text;
    text.Format(CLibraryItem::LoadLanguageString(static_cast<UINT>(format)), static_cast<int>(count));
    GetLibraryViewHost().SetToolbarMessage(m_pView, text);
    return 0;
}

// The worker ----------------------------------------------------------------

UINT AudioConversionWorker(LPVOID parameter)
{
    // Takes ownership at once, so the early returns free the job too.
    std::unique_ptr<AudioConversionJob> job(static_cast<AudioConversionJob*>(parameter));
    // A destructor lowers the count on each way out. `owner` is declared later and is therefore
    // released before the count falls.
    struct WorkerCount {
        ~WorkerCount() { --g_workers; }
    } countOff;
    if (!job)
        return 3;
    // Opens the semaphore without creating it, so it must already exist. Returning here is before
    // the job count is raised, so nothing has to be undone.
    const HANDLE semaphore = ::OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, kSemaphoreName);
    if (!semaphore)
        return 1;
    const HANDLE stop = ::OpenEventA(SYNCHRONIZE, FALSE, kStopEventName);
    // A reference of its own, since the job is gone by the time the last count is posted.
    const std::shared_ptr<AudioConversionOwner> owner = job->owner;
    const UINT format = job->kind == AudioConversionJob::kAudioFile ? kConvertingString
                        : job->kind == AudioConversionJob::kCdTrack ? kRippingString
                                                                     : 0;
    {
        std::lock_guard<std::mutex> guard(g_countLock);
        PostCount(owner, ++g_jobCount, format);
    }

    // The semaphore, or the stop event of a closing window.
    const HANDLE waits[2] = {semaphore, stop};
    // Without a stop event only the semaphore is waited for. When both are signalled the lower
    // index is reported, so the semaphore wins.
    const DWORD waited = ::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, INFINITE);
    const bool acquired = waited == WAIT_OBJECT_0;
    // Getting the semaphore does not prove that the window is still open, hence the second look at
    // the closing flag.
    if (acquired && owner && !owner->IsClosing()) {
        ::CoInitialize(nullptr);
        // An exception ends the conversion silently but goes no further, so the count and the
        // semaphore below are still given back. Without that the next workers would keep waiting.
        try {
            bool done = false;
            if (job->kind == AudioConversionJob::kAudioFile && job->converter) {
                // A file whose sound could not even be probed (damaged, or
                // no sound at all) has nothing to convert: it is named.
                AudioClip& clip = *job->converter;
                if (!clip.IsValid() || !clip.IsCompressed()) {
                    TellConversionFailed(*job, ERROR_INVALID_DATA);
                } else if (clip.ConvertIntoFolder(job->folder)) {
                    done = true;
                } else {
                    TellConversionFailed(*job, ::GetLastError());
                }
                job->outputPath = clip.GetConvertedPath();
            } else if (job->kind == AudioConversionJob::kCdTrack) {
                done = RipCdTrackJob(job.get()) != 0;
            }
            if (done && !job->outputPath.IsEmpty()) {
                const LPARAM path = GiveToDrop<DragKind::kAudioFile>(std::make_unique<CString>(job->outputPath));
                // The message carries a heap string that the receiver takes over. When nothing was
                // posted, taking it back here frees it.
                if (!owner->Post(DragMessage::kDrop, DragKind::kAudioFile, path))
                    TakeDropped<DragKind::kAudioFile>(path);
            }
        } catch (...) {
        }
        ::CoUninitialize();
    }
    // Destroys the clip before the semaphore is released, so the next worker does not start while
    // this one still holds it.
    job.reset();

    {
        std::lock_guard<std::mutex> guard(g_countLock);
        // The last job posts 0, which clears the tool bar.
        PostCount(owner, --g_jobCount, format);
    }
    // A worker woken by the stop event took nothing from the semaphore; releasing it anyway would
    // let one worker too many through.
    if (acquired)
        ::ReleaseSemaphore(semaphore, 1, nullptr);
    if (stop)
        ::CloseHandle(stop);
    ::CloseHandle(semaphore);
    // Being stopped by the event counts as a normal end; only a failed wait gives 2.
    return acquired || waited == WAIT_OBJECT_0 + 1 ? 0 : 2;
}

// CD tracks -----------------------------------------------------------------

DWORD ReadBigEndian32(const BYTE* bytes)
{
    // Each byte is widened before its shift, so a high first byte does not run into the sign of an
    // int. 00 00 01 2C gives 300.
    return (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | DWORD(bytes[3]);
}

DWORD AudioBytesInBuffer(DWORD length, int startOffset, DWORD capacity, DWORD* offset)
{
    // A negative or too large offset leaves nothing inside the data.
    *offset = startOffset < 0 || static_cast<DWORD>(startOffset) > capacity ? capacity : static_cast<DWORD>(startOffset);
    // Compares with the room left instead of adding offset and length, which could wrap. With a
    // capacity of 100, offset 30 and length 90 give 70 bytes; offset 120 is set to 100 and gives
    // 0.
    return length < capacity - *offset ? length : capacity - *offset;
}

// With CD drives D: and F:, "f:\" gives 1: the letter is compared in upper case and other drive
// types are not counted. CdTrackRipper::Open uses the result as an index into its own drive list,
// so both must have the same order.
int GetCdDriveIndex(LPCSTR root)
{
    if (!root || !root[0])
        return -1;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    int index = 0;
    for (char letter = 'A'; letter <= 'Y'; ++letter) {
        const char drive[4] = {letter, ':', '\\', 0};
        if (::GetDriveTypeA(drive) != DRIVE_CDROM)
            continue;
        if (letter == wanted)
            return index;
        ++index;
    }
    return -1;
}

int RipCdTrackJob(AudioConversionJob* job)
{
    char drive[_MAX_DRIVE];
    char name[_MAX_FNAME];
    // "D:\Track02.cda" gives the drive "D:" and the name "Track02"; the backslash is added because
    // GetDriveTypeA expects a root path.
    _splitpath(job->sourcePath, drive, nullptr, name, nullptr);
    const CString root = CString(drive) + "\\";
    if (::GetDriveTypeA(root) != DRIVE_CDROM) {
        Message(kNotOnCdString);
        return 0;
    }
    // A name without a digit gives track 0, which GetTrackRange turns down without a message.
    const int track = TrackNumberOf(name);
    const int cdIndex = GetCdDriveIndex(root);
    if (cdIndex < 0) {
        Message(kNotOnCdString);
        return 0;
    }
    CString prefixFormat = CLibraryItem::LoadLanguageString(kTrackPrefixString);
    // Stands in when the language module has no text. %2d pads with a space, so track 2 gives
    // "CDTrack 2_".
    if (prefixFormat.IsEmpty())
        prefixFormat = "CDTrack%2d_";
    CString prefix;
    prefix.Format(prefixFormat, track);
    // Set before the rip, but the worker uses it only when the result is not 0.
    job->outputPath = MakeNumberedAudioFileName(job->folder, prefix, FALSE);
    if (job->outputPath.IsEmpty()) {
        Message(kCannotWriteString);
        return 0;
    }
    // The ripper keeps the pointer, not a copy, so the job's outputPath must stay unchanged while
    // the ripper lives.
    CdTrackRipper ripper(job->outputPath);
    return ripper.Rip(job->outputPath, cdIndex, track);
}

CdTrackRipper::~CdTrackRipper()
{
    if (m_handle)
        outside::CloseCDHandle(m_handle);
    delete[] m_buffer;
}

// The order is fixed: reading the contents and the audio both need the handle that Open stores.
int CdTrackRipper::Rip(LPCSTR outputPath, int cdIndex, int track)
{
    m_outputPath = outputPath;
    if (!Open(cdIndex))
        return 0;
    DWORD first = 0;
    DWORD end = 0;
    if (!GetTrackRange(track, &first, &end))
        return 0;
    // `end` is the first frame after the track: 10000 to 12500 gives 2500 frames.
    return ReadToFile(first, end - first) ? 1 : 0;
}

bool CdTrackRipper::Open(int cdIndex)
{
    outside::CDLIST list{};
    outside::GetCDList(&list);
    // A drive index past the drives listed opens nothing.
    if (cdIndex < 0 || cdIndex >= list.num || cdIndex >= outside::kMaxCdListDrives) {
        Message(kCannotOpenString);
        return false;
    }
    outside::GETCDHAND request{};
    request.size = sizeof(request);
    request.ver = 1;
    request.ha = list.cd[cdIndex].ha;
    request.tgt = list.cd[cdIndex].tgt;
    request.lun = list.cd[cdIndex].lun;
    m_handle = outside::GetCDHandle(&request);
    if (!m_handle) {
        Message(kCannotOpenString);
        return false;
    }
    outside::ModifyCDParms(m_handle, 36, 0);
    return true;
}

bool CdTrackRipper::GetTrackRange(int track, DWORD* firstFrame, DWORD* endFrame)
{
    if (!m_handle || track <= 0)
        return false;
    outside::CDTOC toc{};
    if (outside::ReadTOC(m_handle, &toc) != 1) {
        Message(kCannotReadString);
        return false;
    }
    // Only the disc's own tracks; the entry after the last is its lead-out.
    if (track < toc.firstTrack || track > toc.lastTrack || track >= 100) {
        Message(kCannotReadString);
        return false;
    }
    *firstFrame = ReadBigEndian32(toc.tracks[track - 1].addr);
    *endFrame = ReadBigEndian32(toc.tracks[track].addr);
    // A reversed range would wrap round in Rip's unsigned subtraction. An equal one passes and
    // gives a WAV file without samples.
    if (*endFrame < *firstFrame) {
        Message(kCannotReadString);
        return false;
    }
    return true;
}

// Frees the earlier buffer first, so it can be called again. The size adds kHeaderBytes to the
// audio, because ReadToFile uses the block as a TRACKBUF whose fields come before its data.
bool CdTrackRipper::AllocBuffer(int frames)
{
    delete[] m_buffer;
    m_bufferBytes = kHeaderBytes + static_cast<DWORD>(frames) * kFrameBytes;
    m_buffer = new (std::nothrow) BYTE[m_bufferBytes]();
    if (!m_buffer)
        m_bufferBytes = 0;
    return m_buffer != nullptr;
}

bool CdTrackRipper::WriteHeader(HANDLE file, DWORD dataSize)
{
    BYTE header[44] = {};
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file, so it is the data plus 44 - 8 = 36.
    PutLittleEndian(header + 4, dataSize + 36, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLittleEndian(header + 16, 16, 4);
    // Format 1 is plain PCM, followed by two channels.
    PutLittleEndian(header + 20, 1, 2);
    PutLittleEndian(header + 22, 2, 2);
    PutLittleEndian(header + 24, 44100, 4);
    // Bytes per second: 44100 samples of 4 bytes, which is two channels of 16 bits each.
    PutLittleEndian(header + 28, 176400, 4);
    PutLittleEndian(header + 32, 4, 2);
    PutLittleEndian(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    PutLittleEndian(header + 40, dataSize, 4);
    return WriteAll(file, header, sizeof(header));
}

bool CdTrackRipper::ReadToFile(DWORD firstFrame, DWORD frameCount)
{
    if (!AllocBuffer(kBlockFrames))
        return false;
    // The track is written beside its name and takes it only once the
    // header tells its length: a rip that is killed leaves no WAV file
    // with a header of 0 bytes under the name, only a temporary file that
    // the next start sweeps away.
    CSafeSave save;
    // A first header with length 0 holds the 44 bytes free, so the samples land behind it; it is
    // overwritten once the length is known.
    if (!save.Begin(m_outputPath) || !WriteHeader(save.GetHandle(), 0)) {
        Message(kCannotWriteString);
        return false;
    }
    const HANDLE file = save.GetHandle();
    auto* buffer = reinterpret_cast<outside::TRACKBUF*>(m_buffer);
    const DWORD capacity = m_bufferBytes - kHeaderBytes;
    const HANDLE stop = ::OpenEventA(SYNCHRONIZE, FALSE, kStopEventName);
    DWORD dataSize = 0;
    DWORD start = firstFrame;
    DWORD remaining = frameCount;
    bool writeFailed = false;
    while (remaining > 0) {
        // A closing library window stops the rip between blocks.
        if (stop && ::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
            break;
        // The last block is shorter: 60 frames are read as 26, 26 and 8.
        const DWORD n = remaining < static_cast<DWORD>(kBlockFrames) ? remaining : kBlockFrames;
        bool read = false;
        for (int attempt = 0; attempt < kTries && !read; ++attempt) {
            // The request is filled in again for each try, so nothing a failed read left in it
            // carries over.
            buffer->startFrame = start;
            buffer->numFrames = n;
            buffer->maxLen = capacity;
            buffer->len = 0;
            buffer->startOffset = 0;
            ++m_readsTried;
            read = outside::ReadCDAudioLBA(m_handle, buffer) == 1;
        }
        // Leaves the loop instead of returning, so the blocks already written still get their
        // header and are committed.
        if (!read) {
            Message(kCannotReadString);
            break;
        }
        m_blocks.push_back(n);
        DWORD offset = 0;
        const DWORD length = AudioBytesInBuffer(buffer->len, buffer->startOffset, capacity, &offset);
        if (length > 0 && !WriteAll(file, buffer->buf + offset, length)) {
            Message(kCannotWriteString);
            writeFailed = true;
            break;
        }
        // Grows only after a whole block was written, so the header does not claim bytes that are
        // missing. The length follows what the drive delivered, while the position moves by the
        // frames requested.
        dataSize += length;
        start += n;
        remaining -= n;
    }
    if (stop)
        ::CloseHandle(stop);
    // What was read so far is the WAV file, its length in the header; one
    // that cannot be completed is deleted (the save abandons it).
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !WriteHeader(file, dataSize) || !save.Commit()) {
        // A failed block write has already shown this message, so it is not shown twice.
        if (!writeFailed)
            Message(kCannotWriteString);
        return false;
    }
    return true;
}
