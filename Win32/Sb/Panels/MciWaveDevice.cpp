/*
 * Plays, seeks and records wave audio through MCI command messages. One device id is held at a
 * time, and 0 means that nothing is open; Open and OpenForRecording set it and Close gives it
 * back. A recording goes through OpenForRecording, Record and Save, in that order. Return values
 * differ: Open gives 1 for success and OpenForRecording the device id, while Play, Record and Save
 * give 0 for success.
 */
#include "Win32/Sb/Panels/MciWaveDevice.h"

#include <algorithm>

#include "Win32/Sb/Panels/AudioTrimRules.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr char kWaveAudio[] = "waveaudio";
constexpr UINT kErrorTextSize = 256;

} // namespace

CMciWaveDevice::CMciWaveDevice(CWnd* owner) : AudioPlayerBase(owner) {}

// An MCI device stays open until it is closed by command, so the object must not go away without
// doing so.
CMciWaveDevice::~CMciWaveDevice() { Close(); }

MCIERROR CMciWaveDevice::Status(DWORD item, DWORD* value) const
{
    MCI_STATUS_PARMS status{};
    status.dwItem = item;
    // MCI_WAIT makes the answer ready when the call returns. On an error the caller's value is
    // left as it was, so callers preset it to 0.
    const MCIERROR error =
        mciSendCommand(m_nDevice, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status));
    if (!error && value)
        *value = static_cast<DWORD>(status.dwReturn);
    return error;
}

INT CMciWaveDevice::Open(LPCSTR path)
{
    m_strPath = path ? path : "";
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = kWaveAudio;
    open.lpstrElementName = m_strPath;
    // The new file is opened and measured under a local id first. If either step fails, the device
    // opened earlier stays open.
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)))
        return 0;
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_LENGTH;
    if (mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                       reinterpret_cast<DWORD_PTR>(&status))) {
        // This id was not stored in m_nDevice, so Close would not reach it.
        mciSendCommand(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
        return 0;
    }
    Close();
    m_nDevice = open.wDeviceID;
    // The out point starts at the end, so the whole file is selected.
    m_nLength = m_nOut = m_nLength2 = static_cast<INT>(status.dwReturn);
    return 1;
}

INT CMciWaveDevice::Close()
{
    if (m_nDevice) {
        MCI_GENERIC_PARMS generic{};
        mciSendCommand(m_nDevice, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic));
        m_nDevice = 0;
    }
    return 0;
}

INT CMciWaveDevice::Play(INT endMs)
{
    if (!m_nDevice)
        return 0;
    DWORD position = 0;
    Status(MCI_STATUS_POSITION, &position);
    MCI_PLAY_PARMS play{};
    // MCI_NOTIFY posts the end of playing to this window.
    play.dwCallback = reinterpret_cast<DWORD_PTR>(m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr);
    play.dwFrom = position;
    // The end is kept within the file: with a length of 8000, 9000 becomes 8000 and a negative end
    // becomes 0.
    play.dwTo = static_cast<DWORD>(std::max(0, std::min(endMs, m_nLength)));
    const MCIERROR error =
        mciSendCommand(m_nDevice, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play));
    ShowMciError(error);
    return static_cast<INT>(error);
}

INT CMciWaveDevice::Stop()
{
    if (m_nDevice)
        mciSendCommand(m_nDevice, MCI_STOP, 0, 0);
    return 0;
}

INT CMciWaveDevice::SeekRange(INT type, INT ms, INT lower, INT length, INT step)
{
    DWORD position = 0;
    if (!m_nDevice || Status(MCI_STATUS_POSITION, &position))
        return 0;
    INT target = 0;
    // TrimSeekTarget works out the new position from the current one; when it returns false the
    // device is not moved.
    if (!TrimSeekTarget(type, static_cast<INT>(position), ms, lower, length, m_nLength, step, &target))
        return 0;
    MCI_SEEK_PARMS seek{};
    // MCI takes an unsigned position, so a negative target would turn into a huge one.
    seek.dwTo = static_cast<DWORD>(std::max(0, target));
    return static_cast<INT>(mciSendCommand(m_nDevice, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek)));
}

INT CMciWaveDevice::GetPosition()
{
    DWORD position = 0;
    if (!m_nDevice || Status(MCI_STATUS_POSITION, &position))
        return 0;
    return static_cast<INT>(position);
}

INT CMciWaveDevice::OpenForRecording()
{
    // There is room for one id only, so a device still open must be closed before its id is
    // overwritten.
    Close();
    m_bRecordingOpen = 1;
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = kWaveAudio;
    open.lpstrElementName = "";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open))) {
        m_bRecordingOpen = 0;
        return 0;
    }
    m_nDevice = open.wDeviceID;
    return static_cast<INT>(m_nDevice);
}

INT CMciWaveDevice::Record()
{
    // Without MCI_WAIT the call returns at once and recording goes on in the background.
    const MCIERROR error = mciSendCommand(m_nDevice, MCI_RECORD, 0, 0);
    if (error) {
        m_bRecordingOpen = 0;
        Close();
    }
    return static_cast<INT>(error);
}

INT CMciWaveDevice::Save(CString* path)
{
    CString chosen;
    // Cancelling returns 1 and leaves the recording open, so Save can be called again.
    if (!ChooseSavePath(&chosen))
        return 1;
    MCI_SAVE_PARMS save{};
    // Points into chosen, which outlives the call because MCI_WAIT holds it until the file is
    // written.
    save.lpfilename = chosen;
    const MCIERROR error =
        mciSendCommand(m_nDevice, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save));
    // Closed whether or not the write worked; the caller's path is set only on success.
    Close();
    m_bRecordingOpen = 0;
    if (!error && path)
        *path = chosen;
    return static_cast<INT>(error);
}

BOOL CMciWaveDevice::ChooseSavePath(CString* path)
{
    CString extension, filter, section, value;
    {
        // The strings are loaded inside this block, while the language module is in force.
        CResourceSwitch language(kResourceLanguage);
        extension.LoadString(kExtensionString);
        filter.LoadString(kFilterString);
        section.LoadString(kProfileSection);
        value.LoadString(kProfileValue);
    }
    CString folder;
    if (CWinApp* app = AfxGetApp())
        folder = app->GetProfileString(section, value, "");
    folder.MakeLower();
    // "d:\music\" loses its last separator, but "c:\" has only three characters and keeps it,
    // since "c:" alone means the drive's current folder.
    if (folder.GetLength() > 3 && (folder.Right(1) == "\\" || folder.Right(1) == "/"))
        folder = folder.Left(folder.GetLength() - 1);
    KLFileDialog dialog(FALSE, extension, nullptr,
                        OFN_NOREADONLYRETURN | OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                            OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR,
                        filter, m_pOwner);
    if (!folder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    if (path)
        *path = dialog.GetPathName();
    return TRUE;
}

void CMciWaveDevice::ShowMciError(MCIERROR error)
{
    if (!error)
        return;
    char text[kErrorTextSize] = {};
    mciGetErrorStringA(error, text, kErrorTextSize);
    ::MessageBoxA(nullptr, text, "MCIError", MB_OK);
}
