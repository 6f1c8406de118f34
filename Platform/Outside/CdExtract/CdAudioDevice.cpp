// The MCI "cdaudio" device over libcdio: the disc's table of contents from
// the drive's source, and playback in software: a thread reads the audio
// frames and queues them on waveOut at 44,100 Hz, 16-bit stereo (SDL2 audio,
// or the clocked null device without a sound card). The position reported
// is what the wave device has played.

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Mm/Mci.h"
#include "Platform/Mm/WaveOut.h"
#include "Platform/Outside/CdExtract/CdExtract.h"
#include "Platform/Outside/CdExtract/CdSource.h"
#include "Platform/Win/Kernel/CdDrives.h"

namespace outside {
namespace {

constexpr DWORD kFramesPerSecond = 75;
constexpr DWORD kBlockFrames = 8; // about a tenth of a second
// Four blocks of 8 frames keep about 0.43 seconds queued, which a slow disc read may use up before
// the sound breaks off.
constexpr int kQueuedBlocks = 4;
// MSF addresses count the two-second lead-in.
constexpr DWORD kMsfOffset = 150;

// A stretch of disc frames, with `end` being the first frame after the track.
struct Track {
    DWORD start = 0;
    DWORD end = 0;
    bool audio = true;
};

// Commands run on the caller's thread while PlayThread feeds the wave device. Play starts that
// thread, Halt ends it early, and Reap joins one that finished by itself. What both sides change
// during a play is atomic; the plain members the thread reads are set before it starts.
class CdAudioDevice final : public mm::MciDevice {
public:
    ~CdAudioDevice() override
    {
        // The thread uses both the wave device and the disc handle, so it must be gone before
        // either is closed.
        StopThread();
        if (m_wave)
            waveOutClose(m_wave);
        if (m_cdio)
            cdio_destroy(m_cdio);
    }

    MCIERROR Open(LPCSTR element, DWORD) override
    {
        if (!element || !std::isalpha(static_cast<unsigned char>(element[0])) || element[1] != ':')
            return MCIERR_INVALID_DEVICE_NAME;
        win::CdDriveEntry drive;
        if (!win::FindCdDrive(element[0], &drive))
            return MCIERR_INVALID_DEVICE_NAME;
        m_source = drive.source;
        m_cdio = OpenSource(m_source);
        if (!m_cdio)
            return 0; // a drive without a disc
        m_binFile = BinFileOf(m_cdio, m_source);
        const track_t first = cdio_get_first_track_num(m_cdio);
        const track_t count = cdio_get_num_tracks(m_cdio);
        // As with an empty drive, the open succeeds without tracks; HasDisc then makes the
        // commands that need a disc fail.
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
            return 0;
        for (track_t t = first; t < first + count; ++t) {
            Track track;
            track.start = static_cast<DWORD>(cdio_get_track_lsn(m_cdio, t));
            track.audio = cdio_get_track_format(m_cdio, t) == TRACK_FORMAT_AUDIO;
            m_tracks.push_back(track);
        }
        const lsn_t leadOut = cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
        // A track's end is known once the next start is, hence the second pass: starts 0 and 15000
        // with a lead-out at 40000 give ends 15000 and 40000.
        for (size_t i = 0; i < m_tracks.size(); ++i)
            m_tracks[i].end = i + 1 < m_tracks.size() ? m_tracks[i + 1].start : static_cast<DWORD>(leadOut);
        m_firstTrack = first;
        m_position = m_tracks.empty() ? 0 : m_tracks.front().start;
        return 0;
    }

    MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) override
    {
        switch (message) {
        case MCI_CLOSE:
            // A running play is told it was aborted before the close reports its own success.
            Halt(MCI_NOTIFY_ABORTED);
            Notify(flags, parameters, MCI_NOTIFY_SUCCESSFUL);
            return 0;
        case MCI_SET:
            return Set(flags, reinterpret_cast<MCI_SET_PARMS*>(parameters));
        case MCI_STATUS:
            return Status(flags, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
        case MCI_PLAY:
            return Play(flags, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
        case MCI_PAUSE:
        case MCI_STOP:
            if (!HasDisc())
                return MCIERR_DEVICE_NOT_READY;
            Halt(MCI_NOTIFY_ABORTED);
            // Pause and stop differ just in this flag, which the mode query reports. Halt has kept
            // the position, so a play without MCI_FROM goes on from there after either.
            m_paused = message == MCI_PAUSE;
            Notify(flags, parameters, MCI_NOTIFY_SUCCESSFUL);
            return 0;
        case MCI_SEEK: {
            if (!HasDisc())
                return MCIERR_DEVICE_NOT_READY;
            auto* seek = reinterpret_cast<MCI_SEEK_PARMS*>(parameters);
            if (!seek || !(flags & MCI_TO))
                return MCIERR_MISSING_PARAMETER;
            DWORD target = 0;
            // Converted before Halt, so a target out of range leaves the current play running.
            if (!ToFrame(seek->dwTo, &target))
                return MCIERR_OUTOFRANGE;
            Halt(MCI_NOTIFY_ABORTED);
            m_paused = false;
            m_position = target;
            Notify(flags, parameters, MCI_NOTIFY_SUCCESSFUL);
            return 0;
        }
        default:
            return MCIERR_UNRECOGNIZED_COMMAND;
        }
    }

private:
    // Must hold before ToFrame, FromFrame or the track list's front and back are used, since those
    // assume at least one track.
    bool HasDisc() const { return m_cdio && !m_tracks.empty(); }

    void Notify(DWORD_PTR flags, DWORD_PTR parameters, WPARAM how)
    {
        // The callback is the first member of every MCI parameter block, so the generic type fits
        // whichever one the command brought.
        if ((flags & MCI_NOTIFY) && parameters)
            mm::PostMciNotify(reinterpret_cast<MCI_GENERIC_PARMS*>(parameters)->dwCallback, how, GetId());
    }

    MCIERROR Set(DWORD_PTR flags, MCI_SET_PARMS* set)
    {
        if (!set)
            return MCIERR_MISSING_PARAMETER;
        if (flags & MCI_SET_TIME_FORMAT) {
            // An unknown format is refused before it is stored, so FromFrame and ToFrame have just
            // these three cases to tell apart.
            if (set->dwTimeFormat != MCI_FORMAT_TMSF && set->dwTimeFormat != MCI_FORMAT_MSF &&
                set->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
                return MCIERR_BAD_INTEGER;
            m_timeFormat = set->dwTimeFormat;
        }
        return 0;
    }

    // The track (index into m_tracks) that holds a frame; the end of the
    // disc belongs to the last track.
    size_t TrackOf(DWORD frame) const
    {
        for (size_t i = 0; i < m_tracks.size(); ++i)
            if (frame < m_tracks[i].end)
                return i;
        return m_tracks.empty() ? 0 : m_tracks.size() - 1;
    }

    // Splits a frame count without adding the lead-in: 4575 frames are 61 seconds, so 1 minute, 1
    // second, 0 frames.
    static DWORD Msf(DWORD frames)
    {
        return MCI_MAKE_MSF(static_cast<BYTE>(frames / (60 * kFramesPerSecond)),
                            static_cast<BYTE>(frames / kFramesPerSecond % 60),
                            static_cast<BYTE>(frames % kFramesPerSecond));
    }

    DWORD FromFrame(DWORD frame) const
    {
        if (m_timeFormat == MCI_FORMAT_MILLISECONDS)
            return frame * 1000 / kFramesPerSecond;
        // An MSF address is absolute and includes the lead-in, so frame 0 reads 00:02:00. The TMSF
        // form below counts from the track's own start and needs no offset.
        if (m_timeFormat == MCI_FORMAT_MSF)
            return Msf(frame + kMsfOffset);
        const size_t index = TrackOf(frame);
        const DWORD into = frame - m_tracks[index].start;
        const DWORD msf = Msf(into);
        return MCI_MAKE_TMSF(static_cast<BYTE>(m_firstTrack + index), MCI_MSF_MINUTE(msf), MCI_MSF_SECOND(msf),
                             MCI_MSF_FRAME(msf));
    }

    // Turns a time in the current format into a disc frame; false means that it names no place on
    // the disc. The track list must not be empty.
    bool ToFrame(DWORD value, DWORD* frame) const
    {
        const DWORD discEnd = m_tracks.back().end;
        if (m_timeFormat == MCI_FORMAT_MILLISECONDS) {
            *frame = m_tracks.front().start + static_cast<DWORD>(static_cast<unsigned long long>(value) * 75 / 1000);
        } else if (m_timeFormat == MCI_FORMAT_MSF) {
            // 00:03:00 makes 225 frames, less the lead-in 75. An address inside the lead-in is
            // refused, because the unsigned subtraction would wrap around to a huge frame.
            const DWORD f = (MCI_MSF_MINUTE(value) * 60u + MCI_MSF_SECOND(value)) * 75u + MCI_MSF_FRAME(value);
            if (f < kMsfOffset)
                return false;
            *frame = f - kMsfOffset;
        } else {
            // Tracks go by their number on the disc, which need not begin at 1, hence the offset
            // by m_firstTrack.
            const int track = MCI_TMSF_TRACK(value);
            if (track < m_firstTrack || track >= m_firstTrack + static_cast<int>(m_tracks.size()))
                return false;
            *frame = m_tracks[track - m_firstTrack].start +
                     (MCI_TMSF_MINUTE(value) * 60u + MCI_TMSF_SECOND(value)) * 75u + MCI_TMSF_FRAME(value);
        }
        // A time past the end is drawn back to it and not refused.
        if (*frame > discEnd)
            *frame = discEnd;
        return true;
    }

    // The frame played up to now.
    DWORD CurrentFrame()
    {
        // Outside a play the stored position counts; during one it is derived from the wave
        // device.
        if (!m_playing)
            return m_position;
        MMTIME time{};
        time.wType = TIME_BYTES;
        waveOutGetPosition(m_wave, &time, sizeof(time));
        // The device counts bytes since the reset in Play, so the starting frame is added: 176,400
        // bytes are one second, or 75 frames. The cap keeps the answer within the range being
        // played.
        const DWORD played = m_playFrom + time.u.cb / kCdFrameBytes;
        return played < m_playTo ? played : m_playTo;
    }

    MCIERROR Status(DWORD_PTR flags, MCI_STATUS_PARMS* status)
    {
        if (!status || !(flags & MCI_STATUS_ITEM))
            return MCIERR_MISSING_PARAMETER;
        // Joins a thread that has finished by itself, so that polling the status is enough to
        // clean up after a play.
        Reap();
        const bool track = (flags & MCI_TRACK) != 0;
        // dwTrack means something just when MCI_TRACK is given, so this is called after that flag
        // has been tested.
        auto trackIndex = [&](size_t* index) {
            const int number = static_cast<int>(status->dwTrack);
            if (number < m_firstTrack || number >= m_firstTrack + static_cast<int>(m_tracks.size()))
                return false;
            *index = static_cast<size_t>(number - m_firstTrack);
            return true;
        };
        // These items can be answered with an empty drive; the second switch needs tracks and
        // comes after the disc check.
        switch (status->dwItem) {
        case MCI_STATUS_MEDIA_PRESENT:
            status->dwReturn = HasDisc() ? TRUE : FALSE;
            return 0;
        case MCI_STATUS_READY:
            status->dwReturn = HasDisc() ? TRUE : FALSE;
            return 0;
        case MCI_STATUS_TIME_FORMAT:
            status->dwReturn = m_timeFormat;
            return 0;
        case MCI_STATUS_MODE:
            status->dwReturn = !HasDisc() ? MCI_MODE_NOT_READY
                               : m_playing ? MCI_MODE_PLAY
                               : m_paused  ? MCI_MODE_PAUSE
                                           : MCI_MODE_STOP;
            return 0;
        default:
            break;
        }
        if (!HasDisc())
            return MCIERR_DEVICE_NOT_READY;
        size_t index = 0;
        switch (status->dwItem) {
        case MCI_STATUS_NUMBER_OF_TRACKS:
            status->dwReturn = m_tracks.size();
            return 0;
        case MCI_STATUS_CURRENT_TRACK:
            status->dwReturn = m_firstTrack + TrackOf(CurrentFrame());
            return 0;
        case MCI_STATUS_LENGTH:
            if (!track) {
                // A length is a difference between two frames, so the lead-in that belongs to an
                // MSF position is left out.
                status->dwReturn = Msf(m_tracks.back().end - m_tracks.front().start);
                return 0;
            }
            if (!trackIndex(&index))
                return MCIERR_OUTOFRANGE;
            status->dwReturn = Msf(m_tracks[index].end - m_tracks[index].start);
            return 0;
        case MCI_STATUS_POSITION:
            if (track) {
                if (!trackIndex(&index))
                    return MCIERR_OUTOFRANGE;
                status->dwReturn = FromFrame(m_tracks[index].start);
                return 0;
            }
            // Without a track this is the current position, or the disc's first frame if
            // MCI_STATUS_START is given.
            status->dwReturn = FromFrame((flags & MCI_STATUS_START) ? m_tracks.front().start : CurrentFrame());
            return 0;
        case MCI_CDA_STATUS_TYPE_TRACK:
            if (!track || !trackIndex(&index))
                return MCIERR_OUTOFRANGE;
            status->dwReturn = m_tracks[index].audio ? MCI_CDA_TRACK_AUDIO : MCI_CDA_TRACK_OTHER;
            return 0;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    MCIERROR Play(DWORD_PTR flags, MCI_PLAY_PARMS* play)
    {
        if (!HasDisc())
            return MCIERR_DEVICE_NOT_READY;
        // Without MCI_FROM play goes on from the current position, and without MCI_TO it runs to
        // the end of the disc. All arguments are checked before Halt, so a refused command doesn't
        // disturb the play in progress.
        DWORD from = CurrentFrame();
        DWORD to = m_tracks.back().end;
        if ((flags & (MCI_FROM | MCI_TO)) && !play)
            return MCIERR_MISSING_PARAMETER;
        if ((flags & MCI_FROM) && !ToFrame(play->dwFrom, &from))
            return MCIERR_OUTOFRANGE;
        if ((flags & MCI_TO) && !ToFrame(play->dwTo, &to))
            return MCIERR_OUTOFRANGE;
        if (to < from)
            return MCIERR_OUTOFRANGE;
        Halt(MCI_NOTIFY_SUPERSEDED);
        // Opened at the first play and kept until the destructor, so later plays skip this.
        if (!m_wave) {
            WAVEFORMATEX format{};
            format.wFormatTag = WAVE_FORMAT_PCM;
            format.nChannels = 2;
            format.nSamplesPerSec = 44100;
            format.wBitsPerSample = 16;
            format.nBlockAlign = 4;
            format.nAvgBytesPerSec = 176400;
            if (waveOutOpen(&m_wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
                m_wave = nullptr;
                return MCIERR_HARDWARE;
            }
        }
        // Sets the device's byte count back to zero, from which CurrentFrame measures this play.
        waveOutReset(m_wave);
        m_paused = false;
        m_position = from;
        m_playFrom = from;
        m_playTo = to;
        m_callback = (flags & MCI_NOTIFY) && play ? play->dwCallback : 0;
        // StopThread leaves m_stop true, and a finished play leaves m_ended true; both must be
        // cleared before the thread starts, or it would quit at once or be taken for finished.
        m_stop = false;
        m_ended = false;
        m_playing = true;
        m_thread = std::thread([this] { PlayThread(); });
        return 0;
    }

    // Ends a play: the thread stops, the position is what was played, and a
    // pending notification says `how`.
    void Halt(WPARAM how)
    {
        // Joinable means that a play is running, or has ended without being joined yet; otherwise
        // there is nothing to halt.
        if (!m_thread.joinable())
            return;
        // Read before StopThread, whose reset of the wave device would lose the played count.
        const DWORD played = CurrentFrame();
        const bool ended = m_ended.load();
        StopThread();
        m_playing = false;
        // A play that ended by itself has already stored its position and sent its notification,
        // so neither is done twice.
        if (!ended) {
            m_position = played;
            if (m_callback)
                mm::PostMciNotify(m_callback, how, GetId());
        }
        m_callback = 0;
    }

    // A play that ended by itself: its thread is joined.
    void Reap()
    {
        if (m_ended && m_thread.joinable()) {
            m_thread.join();
            m_playing = false;
        }
    }

    void StopThread()
    {
        // The thread looks at this flag between blocks and after each short sleep, so the join
        // waits for a disc read at the longest. The reset then silences whatever is still queued.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_wave)
            waveOutReset(m_wave);
    }

    void PlayThread()
    {
        // The wave device holds pointers into these buffers and headers while blocks are queued,
        // so the vectors keep their size and must outlive the last queued block.
        std::vector<std::vector<BYTE>> data(kQueuedBlocks, std::vector<BYTE>(kBlockFrames * kCdFrameBytes));
        std::vector<WAVEHDR> headers(kQueuedBlocks);
        std::vector<bool> queued(kQueuedBlocks, false);
        DWORD next = m_playFrom;
        bool failed = false;
        // The wave device marks a block done on its own thread.
        auto done = [&](int i) {
            // The acquire load pairs with the device thread's change of the flag, so a block seen
            // as done can be refilled.
            return (std::atomic_ref<DWORD>(headers[i].dwFlags).load(std::memory_order_acquire) & WHDR_DONE) != 0;
        };
        auto anyQueued = [&] {
            for (int i = 0; i < kQueuedBlocks; ++i)
                if (queued[i] && !done(i))
                    return true;
            return false;
        };
        while (!m_stop) {
            bool wrote = false;
            for (int i = 0; i < kQueuedBlocks && !m_stop && next < m_playTo && !failed; ++i) {
                // A slot still being played is passed over; one that is done is unprepared and
                // then refilled.
                if (queued[i] && !done(i))
                    continue;
                if (queued[i])
                    waveOutUnprepareHeader(m_wave, &headers[i], sizeof(WAVEHDR));
                // The last block may be shorter: 20 frames go out as 8, 8 and 4.
                const DWORD n = m_playTo - next < kBlockFrames ? m_playTo - next : kBlockFrames;
                if (!ReadAudioFrames(m_cdio, m_binFile, next, n, data[i].data())) {
                    // Ends the reading but not the sound: blocks already queued play out before
                    // the failure is reported.
                    failed = true;
                    break;
                }
                // A fresh header also clears the done mark of the slot's previous block.
                headers[i] = WAVEHDR{};
                headers[i].lpData = reinterpret_cast<LPSTR>(data[i].data());
                headers[i].dwBufferLength = n * kCdFrameBytes;
                waveOutPrepareHeader(m_wave, &headers[i], sizeof(WAVEHDR));
                waveOutWrite(m_wave, &headers[i], sizeof(WAVEHDR));
                queued[i] = true;
                next += n;
                wrote = true;
            }
            // Having read the last frame isn't the end: the play is over once the queued blocks
            // have been heard. An empty range queues nothing and ends here at once.
            if ((next >= m_playTo || failed) && !anyQueued())
                break;
            // With every slot busy there is nothing to do, so the loop rests instead of spinning.
            if (!wrote)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The reset hands all queued blocks back, which must happen before they are unprepared and
        // their memory goes away.
        if (m_stop)
            waveOutReset(m_wave);
        for (int i = 0; i < kQueuedBlocks; ++i)
            if (queued[i])
                waveOutUnprepareHeader(m_wave, &headers[i], sizeof(WAVEHDR));
        // After a stop, Halt stores the position and notifies, so the thread leaves both alone.
        if (m_stop)
            return;
        // The end of the range, or a disc that could not be read any more.
        std::lock_guard<std::mutex> guard(m_endLock);
        // After a failed read this is the first frame that could not be read. It is stored before
        // m_playing goes false, because CurrentFrame turns to it from that moment.
        m_position = failed ? next : m_playTo;
        m_ended = true;
        m_playing = false;
        if (m_callback)
            mm::PostMciNotify(m_callback, failed ? MCI_NOTIFY_FAILURE : MCI_NOTIFY_SUCCESSFUL, GetId());
        m_callback = 0;
    }

    std::string m_source;
    std::string m_binFile;
    CdIo_t* m_cdio = nullptr;
    std::vector<Track> m_tracks;
    int m_firstTrack = 1;
    DWORD m_timeFormat = MCI_FORMAT_MSF;
    HWAVEOUT m_wave = nullptr;
    std::thread m_thread;
    std::mutex m_endLock;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_playing{false};
    // The place to go on from while nothing plays; during a play CurrentFrame doesn't use it.
    std::atomic<DWORD> m_position{0};
    // Window to notify when the current play ends; 0 when nobody asked or it has already been
    // told.
    std::atomic<DWORD_PTR> m_callback{0};
    bool m_paused = false;
    // Bounds of the current play in disc frames, written by Play while no thread runs.
    DWORD m_playFrom = 0;
    DWORD m_playTo = 0;
};

} // namespace

void RegisterCdAudioDriver()
{
    // The factory makes a new device for each call, so each has its own disc handle, position and
    // time format.
    mm::RegisterMciDriver("cdaudio", MCI_DEVTYPE_CD_AUDIO, [] { return std::make_unique<CdAudioDevice>(); });
}

} // namespace outside
