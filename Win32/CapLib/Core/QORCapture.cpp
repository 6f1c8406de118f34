/*
 * Picks the video and audio capture devices, puts their filters into the graph kept by
 * QORCapManager and stores the choices in the registry. Init loads the states and fills both
 * device lists; SelectDevice then compares the selected entries with the indexes now in the graph
 * and exchanges filters where they differ. Video goes before audio, because SelectVideo may change
 * the audio state that decides whether SelectAudio runs. In both states 1 is on, 0 off and -1
 * unavailable, and the setters neither enter nor leave -1. Destroy saves and deletes the lists, so
 * Init must run again before further use.
 */
#include "Win32/CapLib/Core/QORCapture.h"

#include <cstring>
#include <cwctype>
#include <memory>
#include <string>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

namespace {

constexpr UINT kMsgVideoDeviceFailed = 33008;
constexpr UINT kMsgAudioDeviceFailed = 33009;
constexpr UINT kMsgAudioPreviewFailed = 33010;
constexpr UINT kMsgGraphFailed = 33011;
// Asks the device window whether it takes over a DV device itself.
constexpr HRESULT kDeviceKeyDeleted = static_cast<HRESULT>(0x800703FA);
// Does not depend on the key given to Init: ApplyStoredAudioFormat reads the audio format from
// here whichever key the manager runs under.
constexpr char kFixedCaptureKey[] = "Software\\QOR\\KESTRELON\\Capture";
// Largest "TimePerFrame" LoadConfig accepts. The limit itself is kept; 10000001 or a negative
// value becomes 0.
constexpr LONGLONG kMaxStoredInterval = 10000000;
const WCHAR kStandardMSDVName[] = u"Microsoft DV Camera and VCR";
// Where the device enumerator keeps the values of the video capture
// devices (CLSID_VideoInputDeviceCategory).
constexpr char kVideoCategoryKey[] = "Software\\Microsoft\\ActiveMovie\\devenum\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}";
constexpr char kVideoCategoryInstances[] = "CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\InstanceCM";

// One rule for telling a device's kind. `compared` may be shorter than the prefix: the
// rrvcap32.dll row compares 8 characters, so "rrvcap32" with any ending matches.
struct KindRow {
    const WCHAR* prefix; // null: the Microsoft DV driver's listed name
    int compared;
    CaptureDevice::Kind kind;
};

// The device kinds by name prefix, tried in order.
constexpr KindRow kKindTable[] = {
    {u"ATI", 3, CaptureDevice::kAti},
    {u"Matrox", 6, CaptureDevice::kMatrox},
    {u"rrvcap32.dll", 8, CaptureDevice::kMatrox},
    {u"DVcam Capture", 13, CaptureDevice::kDVcam},
    {u"Microsoft DV Camera and VCR", 26, CaptureDevice::kMicrosoftDv},
    {nullptr, 100, CaptureDevice::kMicrosoftDv},
    {u"Microsoft-Adaptec DV 1394 Capture", 33, CaptureDevice::kAdaptecDv},
    {u"MSVIDEO: Brooktree Bt848 Capture Driver", 38, CaptureDevice::kBt848},
    {u"Hauppauge WinTV Capture", 23, CaptureDevice::kHauppauge},
    {u"MSVIDEO: Brooktree PCI Video Capture Driver", 43, CaptureDevice::kBrooktreePci},
    {u"Logitech QuickCam Pro USB", 25, CaptureDevice::kQuickCamPro},
    {u"miroVIDEO ", 9, CaptureDevice::kMiroVideo},
    {u"Studio DC", 9, CaptureDevice::kMiroVideo},
    {u"STB TVPCI Capture", 17, CaptureDevice::kStbTvPci},
    {u"LifeView", 8, CaptureDevice::kLifeView},
    {u"SIGMACOM Capture for Samsung", 28, CaptureDevice::kSamsung},
};

// Compares at most `count` characters without regard to case, as
// _wcsnicmp does: a name that ends early differs.
bool SamePrefix(const WCHAR* name, const WCHAR* prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        if (std::towlower(name[i]) != std::towlower(prefix[i]))
            return false;
        // Both strings ended together, so they are equal. Stopping here also keeps the loop from
        // reading past the terminators, which matters for the row that compares up to 100
        // characters.
        if (!name[i])
            return true;
    }
    return true;
}

CString Subkey(const char* key, const char* name) { return CString(key) + "\\" + name; }

// Reads a value whose stored length must be exactly `size`, at most 16 bytes. The registry type is
// not checked, so the REG_DWORD states and the REG_BINARY interval both pass through here. On
// failure `out` is left untouched, and callers rely on that to keep their defaults.
bool ReadBinary(HKEY key, const char* name, void* out, DWORD size)
{
    BYTE data[16] = {};
    DWORD read = sizeof(data);
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &read) != ERROR_SUCCESS || read != size)
        return false;
    std::memcpy(out, data, size);
    return true;
}

// Copies the name, so the result does not depend on the list's later life. A missing list, no
// selection and a failed lookup all give "None" with S_OK; only a null `name` or a failed
// allocation is an error.
HRESULT NameInTaskMemory(QORCapDevices* list, WCHAR** name)
{
    if (!name)
        return E_INVALIDARG;
    const WCHAR* text = u"None";
    int index = -1;
    QORCapDevice* entry = nullptr;
    if (list && SUCCEEDED(list->GetSelected(&index)) && index >= 0 && SUCCEEDED(list->GetDevice(index, &entry)) &&
        entry)
        text = entry->m_szName;
    size_t length = 0;
    while (text[length])
        ++length;
    *name = static_cast<WCHAR*>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!*name)
        return E_OUTOFMEMORY;
    // The extra character carries the terminator along.
    std::memcpy(*name, text, (length + 1) * sizeof(WCHAR));
    return S_OK;
}

} // namespace

// The first matching row wins, so the order of the table counts. A name starting "ATI" stops at
// the first row after 3 characters, while an unlisted name runs through the table to kOther.
CaptureDevice::Kind DeviceKindOfName(const WCHAR* name, const WCHAR* msdvName)
{
    if (!name)
        return CaptureDevice::kOther;
    for (const KindRow& row : kKindTable) {
        // The row without a prefix takes the listed driver name and is skipped when there is none.
        // Its count of 100 equals kNameLength, so in practice the whole name has to match, not
        // just its start.
        const WCHAR* prefix = row.prefix ? row.prefix : msdvName;
        if (prefix && SamePrefix(name, prefix, row.compared))
            return row.kind;
    }
    return CaptureDevice::kOther;
}

// The lists exist from here on but are filled by Init. The current indexes name the devices in the
// graph, not those selected in the lists, and -1 means none.
QORCapture::QORCapture()
    : m_pVideoDevices(new QORSavedCapDevices), m_pAudioDevices(new QORSavedCapDevices), m_bMpegCapture(FALSE),
      m_bFirstSelection(TRUE), m_nVideoState(1), m_nAudioState(1), m_nCurrentVideoDevice(-1),
      m_nCurrentAudioDevice(-1), m_bDVTakenByOwner(FALSE)
{
}

QORCapture::~QORCapture()
{
    QORCapture::Destroy();
}

HRESULT QORCapture::Init(const char* registryKey, HWND previewWindow, const RECT* previewRect)
{
    // Destroy deletes the lists and nulls the pointers, so a second Init needs new ones.
    if (!m_pVideoDevices)
        m_pVideoDevices = new QORSavedCapDevices;
    if (!m_pAudioDevices)
        m_pAudioDevices = new QORSavedCapDevices;
    if (!registryKey)
        return E_INVALIDARG;
    m_strInitKey = registryKey;
    m_hInitWnd = previewWindow;
    if (previewRect)
        m_rcInit = *previewRect;
    // Must be set before LoadConfig, which reads from this key and fails while it is empty.
    m_strDeviceKey = Subkey(registryKey, "Config");
    LoadConfig();
    m_Settings.Load(Subkey(registryKey, "General"));

    int count = 0;
    m_pVideoDevices->Init(CLSID_VideoInputDeviceCategory, Subkey(registryKey, "Video"));
    // Comes after LoadConfig, so that a missing device overrides a stored "on". From then on
    // SetVideoState returns E_FAIL.
    if (FAILED(m_pVideoDevices->GetCount(&count)) || count == 0)
        m_nVideoState = -1;
    count = 0;
    m_pAudioDevices->Init(CLSID_AudioInputDeviceCategory, Subkey(registryKey, "Audio"));
    if (FAILED(m_pAudioDevices->GetCount(&count)) || count == 0)
        m_nAudioState = -1;

    // Without a rectangle, the one kept in m_rcInit is used.
    HRESULT hr = SetupPreview(previewWindow, previewRect ? previewRect : &m_rcInit);
    if (FAILED(hr))
        return hr;
    hr = SetupGraphBuilders();
    if (FAILED(hr))
        ShowDirectShowError(kMsgGraphFailed, hr);
    return hr;
}

// Nulls `*entry` before anything can fail, so callers can test it after any result. A negative
// index means nothing is selected and gives E_FAIL.
HRESULT QORCapture::SelectedEntry(QORSavedCapDevices* list, QORCapDevice** entry)
{
    int index = -1;
    *entry = nullptr;
    if (!list || FAILED(list->GetSelected(&index)) || index < 0)
        return E_FAIL;
    return list->GetDevice(index, entry);
}

// Brings the graph in line with the selected video device and tells the template store about it.
// Having no selected device is not an error: the old filters are gone by then and the result is
// S_OK.
HRESULT QORCapture::SelectVideo()
{
    int index = -1;
    if (m_pVideoDevices)
        m_pVideoDevices->GetSelected(&index);
    if (index != m_nCurrentVideoDevice) {
        FreeVideoFilters();
        // Set before the new device is tried, so that a failure below leaves "no device" and not
        // the index of the one just freed.
        m_nCurrentVideoDevice = -1;
        if (m_pCapTemplate)
            m_pCapTemplate->SetVideoDevice(nullptr, 0, 0);
        // A frame interval belongs to the device it was chosen for, so a change of device clears
        // it. The first selection is exempt, or the interval LoadConfig has just read would be
        // lost.
        if (!m_bFirstSelection)
            m_llFrameInterval = 0;
    }
    QORCapDevice* entry = nullptr;
    if (index < 0 || FAILED(m_pVideoDevices->GetDevice(index, &entry)) || !entry)
        return S_OK;
    HRESULT hr = S_OK;
    // A device already in the graph stays; the template store still hears
    // of it, as of every selection.
    if (index != m_nCurrentVideoDevice) {
        WCHAR msdv[kNameLength];
        GetMSDVDeviceName(m_strInitKey, msdv);
        const int kind = DeviceKindOfName(entry->m_szName, msdv);
        hr = AddVideoDevice(entry->m_pMoniker, kind);
        // kDeviceKeyDeleted is Win32 error 1018 (0x3FA), ERROR_KEY_DELETED, as an HRESULT: a
        // registry key in use was marked for deletion. The list entry is bound anew and fetched
        // again, and the device gets one more try with the same kind.
        if (hr == kDeviceKeyDeleted && SUCCEEDED(m_pVideoDevices->Rebind(index)) &&
            SUCCEEDED(m_pVideoDevices->GetDevice(index, &entry)) && entry)
            hr = AddVideoDevice(entry->m_pMoniker, kind);
        if (FAILED(hr)) {
            ShowDirectShowError(kMsgVideoDeviceFailed, hr);
            if (m_pCapTemplate)
                m_pCapTemplate->SetVideoDevice(nullptr, 0, 0);
            return hr;
        }
        m_nCurrentVideoDevice = index;
    }
    DWORD flags = CCapTemplate::kVideoInUse;
    if (m_bDVDevice) {
        flags |= CCapTemplate::kDVVideo;
        // With a DV device there is no separate audio device. SelectDevice looks at this state
        // right after SelectVideo and so frees the audio filters.
        m_nAudioState = -1;
    } else {
        flags |= CCapTemplate::kNonDVVideo;
        int formatIndex = 0;
        int sizes = 0;
        if (SUCCEEDED(GetMPEGSourceFormat(&formatIndex, &sizes, nullptr)))
            flags |= CCapTemplate::kMpegAllowed;
        int count = 0;
        int audioIndex = -1;
        // Undoes the -1 a DV device left behind, provided an audio device is selected. The state
        // becomes off, not on, but SetAudioState accepts changes again.
        if (m_nAudioState == -1 && m_pAudioDevices && SUCCEEDED(m_pAudioDevices->GetCount(&count)) &&
            SUCCEEDED(m_pAudioDevices->GetSelected(&audioIndex)) && audioIndex >= 0)
            m_nAudioState = 0;
    }
    if (m_pCapTemplate) {
        LONG standard = 0;
        // A source without a readable video standard is reported as class 0.
        const int standardClass =
            m_pSourceCtrl && SUCCEEDED(m_pSourceCtrl->GetStandard(&standard)) ? VideoStandardClass(standard) : 0;
        m_pCapTemplate->SetVideoDevice(entry->m_szName, static_cast<DWORD>(standardClass), flags);
        // SetVideoDevice comes first, so the settings asked for here are those the store holds
        // after hearing of this device. Their media type, if there is one, is then put on the
        // device.
        CCapVideoSettings* settings = m_pCapTemplate->GetVideoSettings();
        if (settings && settings->GetMediaType())
            SetVideoFormat(settings->GetMediaType());
    }
    return hr;
}

HRESULT QORCapture::SelectAudio()
{
    int index = -1;
    int count = 0;
    if (m_pAudioDevices) {
        m_pAudioDevices->GetSelected(&index);
        m_pAudioDevices->GetCount(&count);
    }
    // Nothing is selected although devices exist. The first device is taken when "AudioDeviceFlag"
    // is missing, in which case 0 is written, or when it is 0. Any other value leaves audio
    // without a device.
    if (index < 0 && count > 0) {
        DWORD flag = 0;
        if (!ReadRegistryDword(HKEY_CURRENT_USER, m_strDeviceKey, "AudioDeviceFlag", &flag)) {
            WriteRegistryDword(HKEY_CURRENT_USER, m_strDeviceKey, "AudioDeviceFlag", 0);
            index = 0;
        } else if (flag == 0) {
            index = 0;
        }
    }
    // An unchanged device keeps its filters and its format; the stored format is applied only
    // after a device has been newly added.
    if (index != m_nCurrentAudioDevice) {
        FreeAudioFilters();
        m_nCurrentAudioDevice = -1;
        if (m_pCapTemplate)
            m_pCapTemplate->SetAudioDevice(nullptr, 0);
        QORCapDevice* entry = nullptr;
        if (index >= 0 && SUCCEEDED(m_pAudioDevices->GetDevice(index, &entry)) && entry) {
            HRESULT hr = AddAudioDevice(entry->m_pMoniker);
            if (FAILED(hr)) {
                ShowDirectShowError(kMsgAudioDeviceFailed, hr);
                if (m_pCapTemplate)
                    m_pCapTemplate->SetAudioDevice(nullptr, 0);
                return hr;
            }
            m_nCurrentAudioDevice = index;
            if (m_pCapTemplate)
                m_pCapTemplate->SetAudioDevice(entry->m_szName, CCapTemplate::kAudioDevice | CCapTemplate::kAudioInUse);
            ApplyStoredAudioFormat();
        }
    }
    return S_OK;
}

// Rebuilds the choice of devices and their preview but does not start it; SelectVideoDevice and
// SelectAudioDevice do that afterwards. The result is that of the last step that set it, so a
// preview result can replace an earlier one.
HRESULT QORCapture::SelectDevice()
{
    CAPMAN_TRACE("SelectDevice");
    m_bDVTakenByOwner = FALSE;
    StopPreview();
    // The devices chosen again are tried afresh.
    m_bPreviewFailed = false;
    HRESULT hr = S_OK;
    if (m_nVideoState == 1) {
        hr = SelectVideo();
    } else {
        // The DV device had put audio at -1. With video off the state goes to 0, so that the user
        // can switch audio on again.
        if (m_bDVDevice)
            m_nAudioState = 0;
        FreeVideoFilters();
        m_nCurrentVideoDevice = -1;
        if (m_pCapTemplate)
            m_pCapTemplate->SetVideoDevice(nullptr, 0, 0);
    }
    if (m_nAudioState == 1) {
        HRESULT audio = SelectAudio();
        // A success must not hide a failure of SelectVideo, so only an audio error is taken over.
        if (FAILED(audio))
            hr = audio;
    } else {
        FreeAudioFilters();
        m_nCurrentAudioDevice = -1;
        if (m_pCapTemplate)
            m_pCapTemplate->SetAudioDevice(nullptr, 0);
    }
    m_bFirstSelection = FALSE;

    // A DV device is offered to the device window once the preview filters are out of the graph. A
    // nonzero answer means the window has taken it, and no preview is built here.
    if (m_bDVDevice && m_pDeviceWnd) {
        RemovePreviewFilters(false);
        m_bDVTakenByOwner = m_pDeviceWnd->SendMessage(DVPanelMessage::kTakeDVDevice, 0, 0) != 0;
        if (m_bDVTakenByOwner)
            return hr;
    }
    if (m_nCurrentVideoDevice >= 0) {
        hr = BuildVideoPreview();
        // For these two kinds the preview is built, the device reloaded and the preview built
        // again. The index is tested anew, since the second build needs a device that is still
        // current.
        if (m_nDeviceKind == CaptureDevice::kBt848 || m_nDeviceKind == CaptureDevice::kBt848Alike) {
            ReloadVideoDevice();
            if (m_nCurrentVideoDevice >= 0)
                hr = BuildVideoPreview();
        }
    }
    if (m_nCurrentAudioDevice >= 0) {
        hr = BuildAudioPreview();
        if (FAILED(hr))
            ShowDirectShowError(kMsgAudioPreviewFailed, hr);
    }
    return hr;
}

// Order matters: the states, settings and selections are saved first, because the lists are
// deleted and the states set back to 1 further down. The base class is torn down last.
HRESULT QORCapture::Destroy()
{
    DbgLog((LOG_TRACE, 3, "QORCapManager::Destroy()"));
    StopPreview();
    SaveConfig();
    if (!m_Settings.m_strKey.IsEmpty())
        m_Settings.Save();
    // Walks over the addresses of the two members, so that the members themselves become null and
    // not just copies of the pointers.
    for (QORSavedCapDevices** list : {&m_pVideoDevices, &m_pAudioDevices}) {
        if (*list)
            (*list)->SaveSelection();
        delete *list;
        *list = nullptr;
    }
    m_nVideoState = 1;
    m_nAudioState = 1;
    m_nCurrentVideoDevice = -1;
    m_nCurrentAudioDevice = -1;
    m_bFirstSelection = TRUE;
    m_bDVTakenByOwner = FALSE;
    QORCapManager::Destroy();
    return S_OK;
}

HRESULT QORCapture::GetVideoState(int* state)
{
    if (!state)
        return E_FAIL;
    *state = m_nVideoState;
    return S_OK;
}

HRESULT QORCapture::GetAudioState(int* state)
{
    if (!state)
        return E_FAIL;
    *state = m_nAudioState;
    return S_OK;
}

// Only records the state; filters change at the next SelectDevice. That method and
// SetupCaptureFile treat 1 as on and any other value as off.
HRESULT QORCapture::SetVideoState(int state)
{
    if (m_nVideoState == -1)
        return E_FAIL;
    if (state == -1)
        return E_INVALIDARG;
    m_nVideoState = state;
    return S_OK;
}

// Also refuses while a DV device is in use, since SelectVideo then holds the audio state at -1.
HRESULT QORCapture::SetAudioState(int state)
{
    if (m_nAudioState == -1)
        return E_FAIL;
    if (state == -1)
        return E_INVALIDARG;
    m_nAudioState = state;
    return S_OK;
}

HRESULT QORCapture::GetVideoDeviceName(WCHAR** name) { return NameInTaskMemory(m_pVideoDevices, name); }

HRESULT QORCapture::GetAudioDeviceName(WCHAR** name) { return NameInTaskMemory(m_pAudioDevices, name); }

// Returns the result of StartPreview, except when the device window took a DV device: then no
// preview is started and the result of SelectDevice stands.
HRESULT QORCapture::SelectVideoDevice(int index)
{
    StopPreview();
    if (m_pVideoDevices)
        m_pVideoDevices->SetSelected(index);
    HRESULT hr = SelectDevice();
    if (!m_bDVTakenByOwner)
        hr = StartPreview();
    return hr;
}

HRESULT QORCapture::SelectAudioDevice(int index)
{
    StopPreview();
    if (m_pAudioDevices)
        m_pAudioDevices->SetSelected(index);
    SelectDevice();
    return StartPreview();
}

HRESULT QORCapture::SetupCaptureFile(const CString& path, CCapVideoSettings* video, CCapAudioSettings* audio)
{
    m_bMpegCapture = FALSE;
    // The path whole, as the wide string the writers take: a file deep in
    // folders is captured under its own name.
    const std::u16string whole = win::PathToUtf16(static_cast<LPCSTR>(path));
    // Points into `whole`, which has to live until the graph builder has returned.
    const WCHAR* wide = whole.c_str();
    // IsAviKind must be asked before the cast below, which checks nothing itself. Null settings
    // count as AVI and are passed on as null.
    if (m_nVideoState == 1 && (!video || video->IsAviKind())) {
        auto* avi = static_cast<CCapAviSettings*>(video);
        if (m_nAudioState == 1)
            return BuildAVICaptureGraph(wide, avi, audio, true);
        return BuildAVICaptureGraph(wide, avi, nullptr, false);
    }
    if (m_nVideoState == 1) {
        m_bMpegCapture = TRUE;
        // The MPEG graph gets no audio settings; `audio` is used for AVI and WAV alone.
        return BuildMPEGCaptureGraph(wide, static_cast<CCapMpegSettings*>(video));
    }
    return BuildWAVCaptureGraph(wide, audio);
}

// Makes a counter that the caller owns. When there is a DV stream pin it is asked directly,
// otherwise the graph builder searches from the capture filter. On failure `*counter` is not
// written.
HRESULT QORCapture::CreateDroppedFrameCounter(QORDroppedFrames** counter)
{
    if (!counter)
        return E_INVALIDARG;
    if (!m_pVideoCapture || !m_pBuilder)
        return E_POINTER;
    com::ComPtr<IAMDroppedFrames> frames;
    HRESULT hr = m_pDVStreamPin ? frames.QueryFrom(m_pDVStreamPin.Get(), IID_IAMDroppedFrames)
                                : m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(),
                                                            IID_IAMDroppedFrames, frames.ReceiveVoid());
    if (SUCCEEDED(hr))
        *counter = new QORDroppedFrames(frames.Get());
    return hr;
}

// Not a plain yes or no. The result is 0 when "AvoidOverlay" can be read, whatever its number, 1
// when the read gives E_INVALIDARG, and a negative HRESULT for other failures.
int QORCapture::IsOverlayAvoided()
{
    QORCapDevice* entry = nullptr;
    if (FAILED(SelectedEntry(m_pVideoDevices, &entry)))
        return E_FAIL;
    if (!entry || !entry->m_pMoniker)
        return E_POINTER;
    com::ComPtr<IPropertyBag> bag;
    HRESULT hr = entry->m_pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    VARIANT value;
    VariantInit(&value);
    // For IPropertyBag::Read the type set beforehand is the type asked for.
    value.vt = VT_I4;
    hr = bag->Read(u"AvoidOverlay", &value, nullptr);
    VariantClear(&value);
    if (SUCCEEDED(hr))
        return 0;
    return hr == E_INVALIDARG ? 1 : E_FAIL;
}

// Deletes "AvoidOverlay" of the video device of that name from the device
// enumerator's keys: those of the video capture category under HKCU, or
// else its instance keys under HKCR; E_FAIL when neither opens.
HRESULT QORCapture::ForgetAvoidOverlay(const WCHAR* deviceName)
{
    HKEY category = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kVideoCategoryKey, 0, KEY_READ | KEY_WRITE, &category) != ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_CLASSES_ROOT, kVideoCategoryInstances, 0, KEY_READ | KEY_WRITE, &category) !=
            ERROR_SUCCESS)
        return E_FAIL;
    // Allows four bytes for each of 100 characters. The buffer starts zeroed and its last byte is
    // never offered for writing, so the text stays terminated.
    char name[4 * kNameLength + 1] = {};
    WideCharToMultiByte(CP_ACP, 0, deviceName, -1, name, sizeof(name) - 1, nullptr, nullptr);
    for (DWORD index = 0;; ++index) {
        char subkey[4 * kNameLength + 1] = {};
        DWORD size = sizeof(subkey) - 1;
        const LONG found = RegEnumKeyExA(category, index, subkey, &size, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS)
            break;
        if (found != ERROR_SUCCESS || _strnicmp(subkey, name, kNameLength) != 0)
            continue;
        HKEY device = nullptr;
        if (RegOpenKeyExA(category, subkey, 0, KEY_READ | KEY_WRITE, &device) != ERROR_SUCCESS)
            continue;
        // The result is not looked at: a device without the value still ends in S_OK, as does a
        // search that finds no matching key. Only the first match is handled.
        RegDeleteValueA(device, "AvoidOverlay");
        RegCloseKey(device);
        break;
    }
    RegCloseKey(category);
    return S_OK;
}

// Switching off writes 1 through the property bag. Switching on has to delete the value, which
// IPropertyBag cannot do, so ForgetAvoidOverlay goes to the registry. A failed bind is only logged
// and the reload still follows.
HRESULT QORCapture::DisableOverlay(bool disable)
{
    DbgLog((LOG_TRACE, 3, "QORCapture::DisableOverlay)(%d)", disable ? 1 : 0));
    QORCapDevice* entry = nullptr;
    if (FAILED(SelectedEntry(m_pVideoDevices, &entry)))
        return E_FAIL;
    if (!entry || !entry->m_pMoniker)
        return E_POINTER;
    com::ComPtr<IPropertyBag> bag;
    if (FAILED(entry->m_pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()))) {
        DbgLog((LOG_TRACE, 3, "DisableOverlay -- Unable to BindToStorage"));
    } else if (disable) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = 1;
        bag->Write(u"AvoidOverlay", &value);
    } else if (FAILED(ForgetAvoidOverlay(entry->m_szName))) {
        return E_FAIL;
    }
    // Comes after the change, so the device is loaded again with the new setting in place.
    HRESULT hr = ReloadVideoDevice();
    if (FAILED(hr))
        DbgLog((LOG_TRACE, 3, "DisableOverlay -- Unable to reload device %d", int(hr)));
    return hr;
}

void QORCapture::GetMSDVDeviceName(const char* key, WCHAR out[kNameLength])
{
    std::memset(out, 0, kNameLength * sizeof(WCHAR));
    HKEY opened = nullptr;
    bool read = false;
    if (key && RegOpenKeyExA(HKEY_CURRENT_USER, Subkey(key, "Devices"), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        // In bytes, as the registry counts: 100 characters are 200 bytes.
        DWORD size = kNameLength * sizeof(WCHAR);
        DWORD type = 0;
        read = RegQueryValueExA(opened, "MSDV", nullptr, &type, reinterpret_cast<BYTE*>(out), &size) ==
               ERROR_SUCCESS;
        RegCloseKey(opened);
        // A stored name without a terminator is cut to fit with one.
        const DWORD characters = size / sizeof(WCHAR);
        // A name stored in 10 bytes gets its zero at out[5]; one filling all 200 bytes loses its
        // last character to the zero at out[99]. When the value is too long the call reports a
        // larger size, and the limit keeps this write inside the buffer.
        out[characters < kNameLength ? characters : kNameLength - 1] = 0;
    }
    if (!read) {
        // Clears whatever a failed read left. The copy below includes the terminator of the
        // standard name.
        std::memset(out, 0, kNameLength * sizeof(WCHAR));
        std::memcpy(out, kStandardMSDVName, sizeof(kStandardMSDVName));
    }
}

// E_FAIL can also mean that only "TimePerFrame" was missing; the other values have been taken over
// by then. A state that is missing keeps its present value.
HRESULT QORCapture::LoadConfig()
{
    HKEY key = nullptr;
    if (m_strDeviceKey.IsEmpty() ||
        RegOpenKeyExA(HKEY_CURRENT_USER, m_strDeviceKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return E_FAIL;
    for (auto [name, state] : {std::pair{"Video", &m_nVideoState}, std::pair{"Audio", &m_nAudioState}}) {
        // A stored -1, or anything but off and on, reads as on.
        INT value = 0;
        if (ReadBinary(key, name, &value, 4))
            *state = value == 0 ? 0 : 1;
    }
    INT dv = 0;
    // Only a stored 2 selects this mode; a missing value or any other number turns it off.
    m_bDVType2 = ReadBinary(key, "DV", &dv, 4) && dv == 2;
    LONGLONG interval = 0;
    const bool hasInterval = ReadBinary(key, "TimePerFrame", &interval, 8);
    if (hasInterval)
        m_llFrameInterval = interval < 0 || interval > kMaxStoredInterval ? 0 : interval;
    RegCloseKey(key);
    return hasInterval ? S_OK : E_FAIL;
}

// Creates the key if needed. A state of -1 is written as 0xFFFFFFFF, which LoadConfig reads as on,
// so a session without a device does not leave that state switched off. The result reflects the
// last write alone.
HRESULT QORCapture::SaveConfig()
{
    if (m_strDeviceKey.IsEmpty())
        return E_FAIL;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_strDeviceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return E_FAIL;
    const DWORD video = static_cast<DWORD>(m_nVideoState);
    const DWORD audio = static_cast<DWORD>(m_nAudioState);
    const DWORD dv = m_bDVType2 ? 2 : 1;
    RegSetValueExA(key, "Video", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&video), 4);
    RegSetValueExA(key, "Audio", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&audio), 4);
    RegSetValueExA(key, "TimePerFrame", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&m_llFrameInterval), 8);
    const LONG last = RegSetValueExA(key, "DV", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dv), 4);
    RegCloseKey(key);
    return last == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Puts the stored format on the audio device only if the device lists exactly that combination.
// With "Chan" 2, "Bits" 16 and "Freq" 44100, a capability of 2, 16 and 48000 is passed over;
// without a match the format stays as it is.
void QORCapture::ApplyStoredAudioFormat()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Subkey(kFixedCaptureKey, "Audio"), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    WORD channels = 0;
    WORD bits = 0;
    DWORD rate = 0;
    const bool stored = ReadBinary(key, "Chan", &channels, 2) && ReadBinary(key, "Bits", &bits, 2) &&
                        ReadBinary(key, "Freq", &rate, 4);
    RegCloseKey(key);
    // All three values are needed, and a zero in any of them counts as no stored format.
    if (!stored || channels == 0 || bits == 0 || rate == 0)
        return;
    QORAudCapOptions* made = nullptr;
    if (FAILED(CreateAudioOptions(&made)) || !made)
        return;
    // Takes over the raw pointer, so the options are freed on each way out of the loop below.
    std::unique_ptr<QORAudCapOptions> options(made);
    int count = 0;
    options->GetCapabilityCount(&count);
    for (int i = 0; i < count; ++i) {
        short capChannels = 0;
        short capBits = 0;
        int capRate = 0;
        if (SUCCEEDED(options->GetCapabilityFormat(i, &capChannels, &capBits, &capRate)) &&
            static_cast<WORD>(capChannels) == channels && static_cast<WORD>(capBits) == bits &&
            static_cast<DWORD>(capRate) == rate) {
            options->SetFormat(capChannels, capBits, capRate);
            return;
        }
    }
}
