/*
 * Plays audio CDs by sending MCI commands and mirrors the outcome in the panel's buttons, lists
 * and status text. OpenCDDrive scans the drives, picks one, opens it and reads its track lengths;
 * the transport methods then work on m_deviceId. m_bDeviceOpen turns TRUE only once the disc has
 * passed the checks, so an id can be held while the flag is still FALSE. m_bPaused decides whether
 * PlayTrack resumes or starts the track anew. Track numbers count from 1, while list indexes and
 * m_trackLengths count from 0.
 */
#include "Win32/Library/CDAudioPlayer.h"

#include <algorithm>

#include "Platform/Win/Kernel/CdDrives.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Toolkit/CDCtrlPanel.h"

namespace {

constexpr INT kStatusPane = 5;
constexpr DWORD kAllButtonsOff = 0;

DWORD_PTR Parms(void* p) { return reinterpret_cast<DWORD_PTR>(p); }

} // namespace

void CCDAudioPlayer::InstallFactory()
{
    SetCDAudioPlayerFactory(
        [](QKLCDCtrlPanel* panel) { return std::unique_ptr<ICDAudioPlayer>(std::make_unique<CCDAudioPlayer>(panel)); });
}

CCDAudioPlayer::CCDAudioPlayer(QKLCDCtrlPanel* panel) : m_pPanel(panel)
{
    // Must come before OpenCDDrive, which stores lengths by index and never grows the vector.
    m_trackLengths.assign(kMaxTracks, 0);
    OpenCDDrive(-1);
}

CCDAudioPlayer::~CCDAudioPlayer()
{
    Close();
    CloseScanDevices();
}

// Gives 0 for a track outside the disc, so callers have to check before dividing by it. Frames are
// dropped: a length of 3:25 and 40 frames gives 3 * 60 + 25 = 205.
int CCDAudioPlayer::GetTrackSeconds(int track) const
{
    if (track < 1 || track > m_nTrackCount)
        return 0;
    const DWORD msf = m_trackLengths[track - 1];
    return MCI_MSF_MINUTE(msf) * 60 + MCI_MSF_SECOND(msf);
}

HWND CCDAudioPlayer::NotifyWindow() const
{
    return m_pPanel && m_pPanel->GetWnd() ? m_pPanel->GetWnd()->GetSafeHwnd() : nullptr;
}

// Fills the name list once and keeps it for the player's lifetime. If the count query fails the
// list stays empty, so the next scan asks again.
void CCDAudioPlayer::ListMciDevices()
{
    if (!m_mciDevices.empty())
        return;
    DWORD count = 0;
    MCI_SYSINFO_PARMS info{};
    // For MCI_SYSINFO_QUANTITY the return buffer receives a DWORD count rather than text, hence
    // the cast.
    info.lpstrReturn = reinterpret_cast<LPSTR>(&count);
    info.dwRetSize = sizeof(count);
    if (mciSendCommand(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_QUANTITY, Parms(&info)) != 0)
        return;
    for (DWORD i = 1; i <= LOWORD(count); ++i) {
        char name[64] = {};
        info.lpstrReturn = name;
        info.dwRetSize = sizeof(name);
        info.dwNumber = i;
        if (mciSendCommand(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_NAME, Parms(&info)) == 0 && name[0])
            m_mciDevices.emplace_back(name);
    }
}

bool CCDAudioPlayer::HasCDAudioDevice() const
{
    return std::any_of(m_mciDevices.begin(), m_mciDevices.end(),
                       [](const CString& name) { return name.CompareNoCase("cdaudio") == 0; });
}

void CCDAudioPlayer::CloseScanDevices()
{
    for (MCIDEVICEID id : m_scanDevices)
        mciSendCommand(id, MCI_CLOSE, 0, 0);
    m_scanDevices.clear();
}

// Opens the cdaudio device on one drive by writing the letter into the "X:" element string. On
// failure *id becomes 0, so a caller can store it directly as "nothing open".
MCIERROR CCDAudioPlayer::OpenDevice(char letter, MCIDEVICEID* id)
{
    m_element[0] = letter;
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<DWORD_PTR>(MCI_DEVTYPE_CD_AUDIO));
    open.lpstrElementName = m_element;
    const MCIERROR error = mciSendCommand(
        0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE, Parms(&open));
    *id = error == 0 ? open.wDeviceID : 0;
    return error;
}

void CCDAudioPlayer::ShowStatus(UINT message)
{
    if (m_pPanel)
        m_pPanel->SetPaneText(CGfxString(CLibraryItem::LoadLanguageString(message)), kStatusPane);
}

// Puts the panel into its no-disc state, stopping playback first. driveList also greys the drive
// list; passing false leaves it usable so that another drive can be chosen. A message of 0 keeps
// the present status text.
void CCDAudioPlayer::Disable(UINT message, bool driveList)
{
    Stop();
    if (!m_pPanel)
        return;
    m_pPanel->EnableButtonsByMask(kAllButtonsOff);
    if (CComboBox* tracks = m_pPanel->GetTrackList(); tracks && tracks->GetSafeHwnd())
        tracks->EnableWindow(FALSE);
    if (CComboBox* drives = m_pPanel->GetDriveList(); driveList && drives && drives->GetSafeHwnd())
        drives->EnableWindow(FALSE);
    m_pPanel->SetButtonState(QKLCDCtrlPanel::kPlay, 0);
    m_pPanel->SetButtonState(QKLCDCtrlPanel::kPause, 0);
    m_pPanel->SetButtonState(QKLCDCtrlPanel::kStop, 0);
    m_pPanel->SetCDReady(0);
    if (message)
        ShowStatus(message);
}

// A negative index means "rescan and choose", a non-negative one asks for an entry of the drive
// list. Returns TRUE with the device ready for playing, or at once when playback is left alone.
BOOL CCDAudioPlayer::OpenCDDrive(int index)
{
    // An explicit choice ends playback, which also clears both flags and lets the scan go on. A
    // rescan with -1 leaves a playing or paused disc undisturbed.
    if (index >= 0)
        Stop();
    if (m_bPlaying || m_bPaused)
        return TRUE;
    ListMciDevices();
    if (!HasCDAudioDevice()) {
        Disable(kNoDriveString, true);
        return FALSE;
    }
    // Scan: every lettered CD drive with a CDFS disc that the device opens.
    if (m_bDeviceOpen) {
        mciSendCommand(m_deviceId, MCI_CLOSE, 0, 0);
        m_bDeviceOpen = FALSE;
    }
    if (m_deviceId) {
        mciSendCommand(m_deviceId, MCI_CLOSE, 0, 0);
        m_deviceId = 0;
    }
    CloseScanDevices();
    const char previous = m_cCurrentDrive;
    std::vector<char> found;
    char current = ' ';
    bool keepPrevious = false;
    bool anyCdDrive = false;
    const DWORD logical = ::GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Y'; ++letter) {
        // Bit 0 stands for A:, so D: is tested with 1 << 3 = 8.
        if (!(logical & (1u << (letter - 'A'))))
            continue;
        const char root[4] = {letter, ':', '\\', 0};
        if (::GetDriveTypeA(root) != DRIVE_CDROM)
            continue;
        // Set before the disc check, so that empty drives can later be told apart from having no
        // CD drive.
        anyCdDrive = true;
        char fileSystem[16] = {};
        if (!::GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, sizeof(fileSystem)) ||
            CString(fileSystem).CompareNoCase("CDFS") != 0)
            continue;
        MCIDEVICEID id = 0;
        if (OpenDevice(letter, &id) != 0)
            continue;
        found.push_back(letter);
        m_scanDevices.push_back(id);
        MCI_STATUS_PARMS status{};
        status.dwItem = MCI_CDA_STATUS_TYPE_TRACK;
        status.dwTrack = 1;
        // The first drive that answers the query becomes the default. Only the answer counts here;
        // the track type is examined after the chosen drive has been opened.
        if (mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, Parms(&status)) == 0 && current == ' ')
            current = letter;
        keepPrevious = keepPrevious || letter == previous;
    }
    // The scan's devices are closed before the chosen drive is opened again under m_deviceId.
    CloseScanDevices();
    // The list is the drives found now; a drive that went away leaves it.
    m_drives = found;
    if (found.empty()) {
        // CD drives that all stand empty say so; without any there is none.
        m_cCurrentDrive = ' ';
        Disable(anyCdDrive ? kNoDiscString : kNoDriveString, true);
        if (m_pPanel && m_pPanel->GetDriveList() && m_pPanel->GetDriveList()->GetSafeHwnd())
            m_pPanel->GetDriveList()->ResetContent();
        return FALSE;
    }
    // A valid index wins, then the previous drive if it was found again, then the first drive that
    // answered, then the first one found. With D: and E: found, index 1 selects E:, and -1 keeps
    // E: if it was current.
    if (index >= 0 && index < static_cast<int>(m_drives.size()))
        m_cCurrentDrive = m_drives[index];
    else if (!keepPrevious)
        m_cCurrentDrive = current != ' ' ? current : m_drives.front();
    if (m_pPanel)
        FillDriveCombo(m_pPanel->GetDriveList());

    if (OpenDevice(m_cCurrentDrive, &m_deviceId) != 0) {
        Disable(kNoDriveString, false);
        return FALSE;
    }
    MCI_SET_PARMS set{};
    // PlayTrack, SeekToPercent and GetPositionText all pack or unpack track, minute, second and
    // frame values, so they depend on this format.
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    if (mciSendCommand(m_deviceId, MCI_SET, MCI_SET_TIME_FORMAT, Parms(&set)) != 0) {
        Disable(kNoDriveString, false);
        mciSendCommand(m_deviceId, MCI_CLOSE, 0, 0);
        m_deviceId = 0;
        return FALSE;
    }
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MEDIA_PRESENT;
    // Only a successful query that reports no disc ends the opening; a failed query lets it
    // continue. The id stays held on this return, and the next scan or Close releases it.
    if (mciSendCommand(m_deviceId, MCI_STATUS, MCI_STATUS_ITEM, Parms(&status)) == 0 && !status.dwReturn) {
        Disable(kNoDiscString, false);
        return FALSE;
    }
    status = MCI_STATUS_PARMS{};
    status.dwItem = MCI_CDA_STATUS_TYPE_TRACK;
    status.dwTrack = 1;
    if (mciSendCommand(m_deviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, Parms(&status)) == 0 &&
        status.dwReturn != MCI_CDA_TRACK_AUDIO) {
        Disable(kNotAudioString, false);
        return FALSE;
    }

    m_bDeviceOpen = TRUE;
    ShowStatus(kReadyString);
    if (m_pPanel)
        m_pPanel->SetCDReady(1);
    status = MCI_STATUS_PARMS{};
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    mciSendCommand(m_deviceId, MCI_STATUS, MCI_STATUS_ITEM, Parms(&status));
    // The cap keeps the loop inside m_trackLengths, which has kMaxTracks entries. A failed count
    // query leaves the zeroed status, hence no tracks.
    m_nTrackCount = std::min<int>(static_cast<int>(status.dwReturn), kMaxTracks);
    for (int t = 1; t <= m_nTrackCount; ++t) {
        status = MCI_STATUS_PARMS{};
        status.dwItem = MCI_STATUS_LENGTH;
        status.dwTrack = static_cast<DWORD>(t);
        mciSendCommand(m_deviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, Parms(&status));
        m_trackLengths[t - 1] = static_cast<DWORD>(status.dwReturn);
    }
    // The track number survives a disc change when the new disc has it: track 12 on a 9-track disc
    // falls back to 1.
    if (m_nCurrentTrack > m_nTrackCount)
        m_nCurrentTrack = 1;
    if (m_pPanel)
        FillTrackCombo(m_pPanel->GetTrackList());
    // Playback cannot start here, because m_bPlaying is FALSE whenever the scan gets this far.
    SelectTrack(m_nCurrentTrack - 1);
    if (m_pPanel)
        m_pPanel->EnableButtonsByMask(QKLCDCtrlPanel::kDiscButtons);
    return TRUE;
}

void CCDAudioPlayer::FillTrackCombo(CComboBox* combo)
{
    if (!combo || !combo->GetSafeHwnd())
        return;
    combo->ResetContent();
    combo->EnableWindow(TRUE);
    for (int t = 1; t <= m_nTrackCount; ++t) {
        const int seconds = GetTrackSeconds(t);
        CString entry;
        entry.Format("[%02d] %d:%02d", t, seconds / 60, seconds % 60);
        combo->AddString(entry);
    }
    combo->SetCurSel(m_nCurrentTrack >= 1 ? m_nCurrentTrack - 1 : 0);
}

void CCDAudioPlayer::FillDriveCombo(CComboBox* combo)
{
    if (!combo || !combo->GetSafeHwnd())
        return;
    // Enabled for filling, then disabled again at the end if there is only one drive and so
    // nothing to choose.
    combo->EnableWindow(TRUE);
    combo->ResetContent();
    int selection = 0;
    for (size_t i = 0; i < m_drives.size(); ++i) {
        CString entry;
        entry.Format("%c:", m_drives[i]);
        combo->AddString(entry);
        if (m_drives[i] == m_cCurrentDrive)
            selection = static_cast<int>(i);
    }
    combo->SetCurSel(selection);
    combo->EnableWindow(m_drives.size() > 1);
}

// The track must be within m_trackLengths; no check is made here. The end is the track's own
// length as a position inside it: track 3 lasting 4:10 becomes track 3, minute 4, second 10, plus
// the frames.
DWORD CCDAudioPlayer::TrackEnd(int track) const
{
    const DWORD msf = m_trackLengths[track - 1];
    return MCI_MAKE_TMSF(static_cast<BYTE>(track), MCI_MSF_MINUTE(msf), MCI_MSF_SECOND(msf), MCI_MSF_FRAME(msf));
}

// Plays to the end of one track and returns the MCI error code, 0 for success. MCI_NOTIFY makes
// MCI post its completion message to the panel's window.
DWORD CCDAudioPlayer::PlayTrack(int track)
{
    if (track < 1 || track > m_nTrackCount)
        return MCIERR_OUTOFRANGE;
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(NotifyWindow());
    play.dwTo = TrackEnd(track);
    DWORD flags = MCI_NOTIFY | MCI_TO;
    // Without MCI_FROM the device continues from where it stands, which is how a pause is resumed.
    // Methods that change the track clear m_bPaused beforehand so that the new track starts at
    // 0:00.
    if (m_bPaused) {
        m_bPaused = FALSE;
    } else {
        play.dwFrom = MCI_MAKE_TMSF(static_cast<BYTE>(track), 0, 0, 0);
        flags |= MCI_FROM;
    }
    const MCIERROR error = mciSendCommand(m_deviceId, MCI_PLAY, flags, Parms(&play));
    m_bPlaying = error == 0;
    return error;
}

BOOL CCDAudioPlayer::Play()
{
    if (m_bPlaying)
        return TRUE;
    if (!m_bDeviceOpen)
        return FALSE;
    return PlayTrack(m_nCurrentTrack) == 0;
}

BOOL CCDAudioPlayer::Pause()
{
    if (!m_bDeviceOpen)
        return FALSE;
    MCI_STATUS_PARMS status{};
    // The device's real mode is asked, since a track may have run out while m_bPlaying is still
    // set. If it is not playing, the flags stay as they are and the call still succeeds.
    status.dwItem = MCI_STATUS_MODE;
    const MCIERROR error = mciSendCommand(m_deviceId, MCI_STATUS, MCI_STATUS_ITEM, Parms(&status));
    if (error == 0 && status.dwReturn == MCI_MODE_PLAY) {
        m_bPaused = TRUE;
        m_bPlaying = FALSE;
        MCI_GENERIC_PARMS generic{};
        return mciSendCommand(m_deviceId, MCI_PAUSE, 0, Parms(&generic)) == 0;
    }
    return error == 0;
}

BOOL CCDAudioPlayer::Stop()
{
    if (!m_bDeviceOpen)
        return FALSE;
    m_bPaused = FALSE;
    m_bPlaying = FALSE;
    MCI_GENERIC_PARMS generic{};
    return mciSendCommand(m_deviceId, MCI_STOP, 0, Parms(&generic)) == 0;
}

BOOL CCDAudioPlayer::PreviousTrack()
{
    m_bPaused = FALSE;
    m_nCurrentTrack = std::max(1, m_nCurrentTrack - 1);
    if (m_bDeviceOpen && m_bPlaying)
        return static_cast<BOOL>(PlayTrack(m_nCurrentTrack));
    return TRUE;
}

BOOL CCDAudioPlayer::NextTrack()
{
    m_bPaused = FALSE;
    // The outer maximum matters without a disc: with 0 tracks the inner minimum gives 0, which is
    // raised to 1. On track 12 of 12 the number stays 12.
    m_nCurrentTrack = std::max(1, std::min(m_nTrackCount, m_nCurrentTrack + 1));
    if (m_bDeviceOpen && m_bPlaying)
        return static_cast<BOOL>(PlayTrack(m_nCurrentTrack));
    return TRUE;
}

BOOL CCDAudioPlayer::SelectTrack(int index)
{
    m_bPaused = FALSE;
    // An index outside the list, such as -1 for no selection, keeps the current track; if playing,
    // that track starts again.
    if (index >= 0 && index < m_nTrackCount)
        m_nCurrentTrack = index + 1;
    if (m_bDeviceOpen && m_bPlaying)
        return static_cast<BOOL>(PlayTrack(m_nCurrentTrack));
    return TRUE;
}

BOOL CCDAudioPlayer::SeekToPercent(int percent)
{
    if (!m_bDeviceOpen)
        return TRUE;
    // Half of a 245-second track is 245 * 50 / 100 = 122 seconds, which becomes 2:02.
    const unsigned seconds = static_cast<unsigned>(GetTrackSeconds(m_nCurrentTrack)) * static_cast<unsigned>(percent) / 100u;
    MCI_SEEK_PARMS seek{};
    seek.dwTo = MCI_MAKE_TMSF(static_cast<BYTE>(m_nCurrentTrack), static_cast<BYTE>(seconds / 60),
                              static_cast<BYTE>(seconds % 60), 0);
    // MCI_WAIT holds the call until the seek is done, so the play command below follows a finished
    // seek. When paused, only the position moves, and a later Play resumes from there.
    mciSendCommand(m_deviceId, MCI_SEEK, MCI_TO | MCI_WAIT, Parms(&seek));
    if (m_bPlaying) {
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(NotifyWindow());
        play.dwFrom = seek.dwTo;
        play.dwTo = TrackEnd(m_nCurrentTrack);
        m_bPlaying = mciSendCommand(m_deviceId, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO, Parms(&play)) == 0;
    }
    return TRUE;
}

void CCDAudioPlayer::GetPositionText(CString& text, int& percent)
{
    int minutes = 0;
    int seconds = 0;
    if (m_bDeviceOpen && (m_bPlaying || m_bPaused)) {
        MCI_STATUS_PARMS status{};
        status.dwItem = MCI_STATUS_POSITION;
        if (mciSendCommand(m_deviceId, MCI_STATUS, MCI_STATUS_ITEM, Parms(&status)) == 0) {
            minutes = MCI_TMSF_MINUTE(static_cast<DWORD>(status.dwReturn));
            seconds = MCI_TMSF_SECOND(static_cast<DWORD>(status.dwReturn));
        }
    }
    text.Format("%d:%02d", minutes, seconds);
    // At 1:30 in a 4:00 track the result is 90 * 100 / 240 = 37. An unknown length gives 0 instead
    // of a division by zero.
    const int length = GetTrackSeconds(m_nCurrentTrack);
    percent = length > 0 ? (minutes * 60 + seconds) * 100 / length : 0;
}

void CCDAudioPlayer::Close()
{
    // Stop needs m_bDeviceOpen still set, so it runs before the state is reset. The id is then
    // tested separately, because it may be held without that flag.
    Stop();
    if (m_deviceId) {
        mciSendCommand(m_deviceId, MCI_CLOSE, 0, 0);
        m_deviceId = 0;
    }
    m_bDeviceOpen = FALSE;
    m_nTrackCount = 0;
    m_nCurrentTrack = 1;
    m_bPlaying = FALSE;
    m_bPaused = FALSE;
    m_trackLengths.assign(kMaxTracks, 0);
}
