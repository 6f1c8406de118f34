// The capture manager's source controller and picture adjuster: which
// ones a device gets, the standard, input and channel it keeps under its
// registry key ("Standard", "LastChannel" = input type x 65536 + channel,
// "LastVideoSrc" on kind 14), the ATI capture driver's own values for kind
// 1, a tuner change applied, and the recording mixer control that kind 14
// borrows while the device is in use.

#include "Platform/Win/Registry/Registry.h"
#include "Platform/Outside/RecordingMixer/RecordingMixer.h"
#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORSourceCtrl.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Builds the controllers for the current device and moves its tuner state between hardware and
// registry. SetupDeviceControllers replaces both objects and then has RestoreTunerSettings push
// the stored state into the new source controller, while SaveTunerSettings carries state the other
// way. ApplyTunerChange joins the two: save, rebuild if needed, restore. The values under
// m_strDeviceKey are what links these steps, so the save has to come first. The mixer pair stands
// apart and shares only SavedMixerValue, which setup must fill before restore uses it.
constexpr UINT kMsgMixerMissing = 61384;
constexpr DWORD kMixerLine = 0xB0000;
constexpr DWORD kMixerControl = 19;
constexpr LONG kDefaultChannel = 4;
constexpr LONG kCompositeInput = 2;
constexpr LONG kSVideoInput = 3;

// The ATI capture driver's keys (under HKLM).
constexpr char kAtiVideoSource[] = "SOFTWARE\\ATI Technologies\\Capture Driver\\Settings\\VIDEO_SOURCE";
constexpr char kAtiTuner[] = "SOFTWARE\\ATI Technologies\\Capture Driver\\Settings\\Tuner_Ext";

// The mixer control's value before kind 14 took it; -1 none yet.
DWORD& SavedMixerValue()
{
    // One value for the whole process, so it outlives the mixer object that setup opens and
    // releases again before restore opens its own.
    static DWORD value = static_cast<DWORD>(-1);
    return value;
}

// These are the DirectShow flags for NTSC M, NTSC M-J and NTSC 4.43. Exactly one flag must be set:
// a combination such as 3 does not match, nor does 0.
bool IsNtsc(LONG standard) { return standard == 1 || standard == 2 || standard == 4; }

// Writes into an existing key only.
void WriteExistingDword(HKEY root, const char* keyPath, const char* name, DWORD value)
{
    HKEY key = nullptr;
    // Opening, unlike creating, makes no key, so a missing key or refused access ends here with
    // nothing written. The named value itself is created if the key lacks it.
    if (RegOpenKeyExA(root, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

// The recording mixer component, made and initialised for `window` with
// its line selected; null (the code in `hr`) when any step fails. Missing,
// it tells the user.
com::ComPtr<IRecordingMixer> OpenMixer(HWND window, HRESULT& hr)
{
    com::ComPtr<IRecordingMixer> mixer;
    hr = CoCreateInstance(CLSID_RecordingMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IRecordingMixer,
                          mixer.ReceiveVoid());
    if (FAILED(hr) || !mixer) {
        // A success code with a null pointer becomes a failure, because the callers return this
        // code when they get no mixer.
        if (SUCCEEDED(hr))
            hr = E_FAIL;
        CResourceSwitch language(kResourceLanguage);
        ShowResourceMessage(kMsgMixerMissing);
        return nullptr;
    }
    hr = mixer->Init(window);
    if (SUCCEEDED(hr))
        hr = mixer->SelectLine(kMixerLine);
    // A component that exists but fails to initialise or select its line is reported through the
    // code alone, without a message.
    if (FAILED(hr))
        return nullptr;
    return mixer;
}

} // namespace

HRESULT QORCapManager::SetupDeviceControllers()
{
    CAPMAN_TRACE("SetupDeviceControllers");
    delete m_pVideoAdjust;
    // Both pointers are cleared before anything can fail, so the early return below leaves no
    // pointer to a deleted object.
    m_pVideoAdjust = nullptr;
    delete m_pSourceCtrl;
    m_pSourceCtrl = nullptr;
    if (m_pVideoInputSource) {
        com::ComPtr<IBaseFilter> filter;
        if (FAILED(m_pVideoInputSource->GetCaptureFilter(filter.Receive())))
            return E_FAIL;
        if (m_nDeviceKind == CaptureDevice::kMatrox) {
            m_pVideoAdjust = new QORMatroxAdjust(filter.Get());
            m_pSourceCtrl = new QORMatroxSourceCtrl(m_pBuilder.Get(), filter.Get());
        } else {
            m_pVideoAdjust = new QORProcAmpAdjust(filter.Get());
            m_pSourceCtrl = new QORDShowSourceCtrl(m_pBuilder.Get(), filter.Get());
        }
    } else if (m_pVideoCapture) {
        com::ComPtr<IAMVideoProcAmp> procAmp;
        if (SUCCEEDED(procAmp.QueryFrom(m_pVideoCapture.Get(), IID_IAMVideoProcAmp)))
            m_pVideoAdjust = new QORProcAmpAdjust(procAmp.Get());
        if (m_nDeviceKind == CaptureDevice::kBt848 || m_nDeviceKind == CaptureDevice::kBt848Alike) {
            m_pSourceCtrl = new QORHauppaugeSourceCtrl;
        } else {
            // The query only tests for a decoder; the controller gets the capture filter itself.
            // Without a decoder there is no source controller, and the restore below returns at
            // once.
            com::ComPtr<IAMAnalogVideoDecoder> decoder;
            if (SUCCEEDED(decoder.QueryFrom(m_pVideoCapture.Get(), IID_IAMAnalogVideoDecoder)))
                m_pSourceCtrl = new QORDShowSourceCtrl(m_pBuilder.Get(), m_pVideoCapture.Get());
        }
    }
    // Passing the device's own kind makes the kind test in RestoreTunerSettings hold, so the
    // stored channel is restored too.
    RestoreTunerSettings(m_nDeviceKind);
    ComputeFrameIntervalRange();
    return S_OK;
}

void QORCapManager::RestoreTunerSettings(int kindToRestoreChannelFor)
{
    if (!m_pSourceCtrl)
        return;
    DWORD stored = 0;
    LONG current = 0;
    // A stored 0 counts as nothing stored. The standard is written only if the device fails to
    // report one or reports another: stored 1 with current 1 leaves the device alone.
    if (ReadRegistryDword(HKEY_CURRENT_USER, m_strDeviceKey, "Standard", &stored) && stored != 0 &&
        (FAILED(m_pSourceCtrl->GetStandard(&current)) || current != static_cast<LONG>(stored)))
        m_pSourceCtrl->SetStandard(static_cast<LONG>(stored));

    DWORD last = 0;
    if (!m_pSourceCtrl->HasInputSelect() || !ReadRegistryDword(HKEY_CURRENT_USER, m_strDeviceKey, "LastChannel", &last))
        return;
    // Undoes the packing of SaveTunerSettings: 65540 gives channel 4 in the low half and input
    // type 1 in the high half.
    const LONG channel = static_cast<LONG>(last & 0xFFFF);
    LONG inputType = static_cast<LONG>(last >> 16);
    if (m_nDeviceKind == CaptureDevice::kSamsung) {
        DWORD source = 0;
        if (ReadRegistryDword(HKEY_CURRENT_USER, m_strDeviceKey, "LastVideoSrc", &source))
            m_nLastVideoSource = static_cast<int>(source);
        // With no video source known yet, source 1 and input type 1 are used together, overriding
        // the type unpacked from the registry.
        if (m_nLastVideoSource == -1) {
            m_nLastVideoSource = 1;
            inputType = 1;
        }
        m_pSourceCtrl->SelectInputRelated(inputType, m_nDeviceKind, m_nLastVideoSource);
    } else {
        m_pSourceCtrl->SelectInput(inputType, m_nDeviceKind);
    }
    if (!m_pSourceCtrl->HasTuner())
        return;
    if (kindToRestoreChannelFor == m_nDeviceKind) {
        // The unpacked channel lies in 0 to 65535, so if the tuner gives no answer and this stays
        // -1, the channel is set.
        LONG now = -1;
        m_pSourceCtrl->GetChannel(&now);
        if (now != channel)
            m_pSourceCtrl->SetChannel(channel);
    }
    SaveDriverTunerSettings(static_cast<int>(channel), static_cast<int>(inputType), m_pVideoInputSource != nullptr);
}

void QORCapManager::SaveTunerSettings()
{
    if (!m_pSourceCtrl)
        return;
    if (m_pSourceCtrl->HasInputSelect()) {
        // Stays in force when there is no tuner or it fails to give its channel, so a channel is
        // stored in either case.
        LONG channel = kDefaultChannel;
        LONG inputType = 0;
        m_pSourceCtrl->GetCurrentInputType(&inputType);
        LONG tuned = 0;
        if (m_pSourceCtrl->HasTuner() && SUCCEEDED(m_pSourceCtrl->GetChannel(&tuned)))
            channel = tuned;
        // Input type 1 and channel 4 give 65540. The channel must fit in 16 bits, or the sum would
        // carry into the input type.
        WriteRegistryDword(HKEY_CURRENT_USER, m_strDeviceKey, "LastChannel",
                           static_cast<DWORD>(inputType) * 65536 + static_cast<DWORD>(channel));
        SaveDriverTunerSettings(static_cast<int>(channel), static_cast<int>(inputType),
                                m_pVideoInputSource != nullptr);
    }
    LONG standard = 0;
    // A failed read is stored as 0, which RestoreTunerSettings skips, so no standard is forced on
    // the device later.
    if (FAILED(m_pSourceCtrl->GetStandard(&standard)))
        standard = 0;
    WriteRegistryDword(HKEY_CURRENT_USER, m_strDeviceKey, "Standard", static_cast<DWORD>(standard));
    if (m_nDeviceKind == CaptureDevice::kSamsung)
        WriteExistingDword(HKEY_CURRENT_USER, m_strDeviceKey, "LastVideoSrc", static_cast<DWORD>(m_nLastVideoSource));
}

void QORCapManager::SaveDriverTunerSettings(int channel, int inputType, bool apply)
{
    if (m_nDeviceKind != CaptureDevice::kAti || !apply)
        return;
    // Input type 2 becomes connector 0, 3 becomes 2, and every other type, 1 included, becomes 1.
    const DWORD connector = inputType == kCompositeInput ? 0 : inputType == kSVideoInput ? 2 : 1;
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kAtiVideoSource, "Channel", static_cast<DWORD>(channel));
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kAtiVideoSource, "TVCTunerChannel", static_cast<DWORD>(channel));
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kAtiTuner, "LastCH", static_cast<DWORD>(channel));
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kAtiVideoSource, "Connector", connector);
}

void QORCapManager::ApplyTunerChange(bool rebuild)
{
    CAPMAN_TRACE("ApplyTunerChange");
    // Puts the device's current state in the registry before any rebuild, since the restore at the
    // end reads it from there.
    SaveTunerSettings();
    if (m_nDeviceKind == CaptureDevice::kAti && m_pVideoInputSource && rebuild) {
        LONG standard = 0;
        if (m_pSourceCtrl && m_pSourceCtrl->HasTuner()) {
            m_pSourceCtrl->GetStandard(&standard);
            // The standard stays 0 if it can't be read, which is not NTSC and so leads to the full
            // set-up.
            if (IsNtsc(standard)) {
                ReloadVideoDevice();
            } else {
                // Another standard needs the card set up afresh, on the same
                // window and rectangle, reporting to the same window.
                const CString key = m_strInitKey;
                // Local copies keep the set-up arguments valid whatever Destroy does to the
                // members.
                const HWND window = m_hInitWnd;
                const RECT rect = m_rcInit;
                const HWND notify = m_hNotifyWnd;
                const UINT message = m_nNotifyMsg;
                Destroy();
                Init(key, window, &rect);
                SetNotifyWindow(notify, message);
                if (SUCCEEDED(SelectDevice()))
                    StartPreview();
            }
        } else {
            ReloadVideoDevice();
        }
    }
    // The fixed kind limits the channel restore to ATI devices. Other kinds get their standard and
    // input applied again, but their tuner channel is not touched here.
    RestoreTunerSettings(CaptureDevice::kAti);
}

HRESULT QORCapManager::SetupRecordingMixer()
{
    HRESULT hr = S_OK;
    com::ComPtr<IRecordingMixer> mixer = OpenMixer(m_hNotifyWnd, hr);
    if (!mixer)
        return hr;
    DWORD value = 0, second = 0;
    hr = mixer->GetControl(kMixerControl, &value, &second);
    if (FAILED(hr))
        return hr;
    // Kept only after a successful read and before the control is set to 0, so a failed read
    // leaves both the control and the earlier saved value as they were.
    SavedMixerValue() = value;
    return mixer->SetControl(kMixerControl, 0, 0);
}

HRESULT QORCapManager::RestoreRecordingMixer()
{
    HRESULT hr = S_OK;
    com::ComPtr<IRecordingMixer> mixer = OpenMixer(m_hNotifyWnd, hr);
    if (!mixer)
        return hr;
    return mixer->SetControl(kMixerControl, SavedMixerValue(), 0);
}
