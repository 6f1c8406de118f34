/*
 * Lets a user view and change the settings of capture devices, through property pages and a few
 * modal dialogs. A page takes one COM interface from its object in OnConnect, reads the device
 * into its controls in Fill when activated, and writes the controls back in OnApplyChanges. Lists
 * carry the real value as item data and the text is for reading alone, so AddItem, SelectData and
 * SelectedData work together throughout. Pages are made by class id through the table kPages,
 * which RegisterDevicePages must register first. The modal dialogs go through RunModal with
 * functions that fill and apply. Both kinds load their templates from the module that
 * DevicePagesModule returns.
 */
#include "Platform/DShow/Filters/Capture/DevicePages.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/CreatorFactory.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/Win/Kernel/Resources.h"
#include "Platform/Win/Win32.h"

namespace dshow::capture {
namespace {

// Titles and templates in DevicePages.kres.
constexpr int kPictureTitle = 30001, kStandardTitle = 30002, kFormatTitle = 30003, kCrossbarTitle = 30004;
constexpr int kTunerTitle = 30005, kAudioTitle = 30006, kCompressionTitle = 30007;
constexpr int kPictureDialog = 30101, kStandardDialog = 30102, kFormatDialog = 30103, kCrossbarDialog = 30104;
constexpr int kTunerDialog = 30105, kAudioDialog = 30106, kCompressionDialog = 30107;
constexpr int kTVAudioDialog = 30108, kTVAudioTitle = 30011;
constexpr int kVfwSourceDialog = 30111, kVfwFormatDialog = 30112, kVfwDisplayDialog = 30113;
constexpr int kCompressionModal = 30114;
constexpr int kStandardLines = 30142;
// First of four consecutive ids, 30131 to 30134: PicturePage adds the property's index to it, so
// the ids after it must stay in that order.
constexpr int kPictureValues = 30131;
constexpr int kOutputList = 30161, kInputList = 30162, kLinkRelated = 30163;
// The two radio buttons are given to CheckRadioButton as a range, so no other button's id may come
// between them.
constexpr int kChannelEdit = 30171, kCountryEdit = 30172, kCableRadio = 30173, kAntennaRadio = 30174;
constexpr int kFrequencyText = 30175;
constexpr int kRateListAudio = 30181, kBitsList = 30182, kChannelsList = 30183;
constexpr int kQualityText = 30192;
// FillVfwDialog and ApplyVfwDialog look for the brightness slider to tell whether the open dialog
// has display settings.
constexpr int kBrightnessSlider = 30271, kContrastSlider = 30272;

// The format must take exactly one double. Text("%.2f MHz", 55.25) gives "55.25 MHz"; a result
// longer than 63 characters is cut off.
std::string Text(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void AddItem(HWND dialog, int id, const std::string& text, LPARAM data)
{
    // The returned index is used for the data because a sorted list may place the text anywhere.
    // It is negative when the item could not be added, and then no data is set.
    const LRESULT index = SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index >= 0)
        SendDlgItemMessageA(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

// Selects the first item whose data matches. Without a match the selection is left as it was, so
// callers that need one must check afterwards.
void SelectData(HWND dialog, int id, LPARAM data)
{
    const LRESULT count = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
            SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
}

// The data of the selected item, or `otherwise` when none is selected.
LPARAM SelectedData(HWND dialog, int id, LPARAM otherwise)
{
    // CB_GETCURSEL answers a negative value when nothing is selected. Callers pick an `otherwise`
    // that cannot be confused with a real item, or one that means no change.
    const LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return index < 0 ? otherwise : SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

// The range goes first because a trackbar holds its position within its current range. Just the
// last message asks for a redraw.
void SetSlider(HWND dialog, int id, long minimum, long maximum, long position)
{
    HWND slider = GetDlgItem(dialog, id);
    SendMessageA(slider, TBM_SETRANGEMIN, FALSE, minimum);
    SendMessageA(slider, TBM_SETRANGEMAX, FALSE, maximum);
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
}

long SliderPosition(HWND dialog, int id)
{
    return static_cast<long>(SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0));
}

// Expects a single bit, not a mask. A bit missing from the table still gets a readable name: 8
// gives "Standard 8".
std::string StandardName(long bit)
{
    struct Name {
        long bit;
        const char* name;
    };
    static const Name names[] = {
        {AnalogVideo_NTSC_M, "NTSC M"},     {AnalogVideo_NTSC_M_J, "NTSC M Japan"},
        {AnalogVideo_NTSC_433, "NTSC 4.43"}, {AnalogVideo_PAL_B, "PAL B"},
        {AnalogVideo_PAL_D, "PAL D"},       {AnalogVideo_PAL_G, "PAL G"},
        {AnalogVideo_PAL_H, "PAL H"},       {AnalogVideo_PAL_I, "PAL I"},
        {AnalogVideo_PAL_M, "PAL M"},       {AnalogVideo_PAL_N, "PAL N"},
        {AnalogVideo_PAL_60, "PAL 60"},     {AnalogVideo_SECAM_B, "SECAM B"},
        {AnalogVideo_SECAM_D, "SECAM D"},   {AnalogVideo_SECAM_G, "SECAM G"},
        {AnalogVideo_SECAM_H, "SECAM H"},   {AnalogVideo_SECAM_K, "SECAM K"},
        {AnalogVideo_SECAM_K1, "SECAM K1"}, {AnalogVideo_SECAM_L, "SECAM L"},
        {AnalogVideo_SECAM_L1, "SECAM L1"},
    };
    for (const Name& name : names)
        if (name.bit == bit)
            return name.name;
    return Text("Standard %.0f", static_cast<double>(bit));
}

// Types not listed are shown by number, for example "Connector 5000", so that each pin of a
// crossbar still gets a line.
std::string ConnectorName(LONG type)
{
    switch (type) {
    case PhysConn_Video_Tuner: return "Video Tuner";
    case PhysConn_Video_Composite: return "Video Composite";
    case PhysConn_Video_SVideo: return "Video S-Video";
    case PhysConn_Video_RGB: return "Video RGB";
    case PhysConn_Video_YRYBY: return "Video YRYBY";
    case PhysConn_Video_SerialDigital: return "Video Serial Digital";
    case PhysConn_Video_ParallelDigital: return "Video Parallel Digital";
    case PhysConn_Video_SCSI: return "Video SCSI";
    case PhysConn_Video_AUX: return "Video AUX";
    case PhysConn_Video_1394: return "Video 1394";
    case PhysConn_Video_USB: return "Video USB";
    case PhysConn_Video_VideoDecoder: return "Video Decoder";
    case PhysConn_Video_VideoEncoder: return "Video Encoder";
    case PhysConn_Video_SCART: return "Video SCART";
    case PhysConn_Video_Black: return "Video Black";
    case PhysConn_Audio_Tuner: return "Audio Tuner";
    case PhysConn_Audio_Line: return "Audio Line";
    case PhysConn_Audio_Mic: return "Audio Microphone";
    case PhysConn_Audio_AESDigital: return "Audio AES Digital";
    case PhysConn_Audio_SPDIFDigital: return "Audio S/PDIF Digital";
    case PhysConn_Audio_SCSI: return "Audio SCSI";
    case PhysConn_Audio_AUX: return "Audio AUX";
    case PhysConn_Audio_1394: return "Audio 1394";
    case PhysConn_Audio_USB: return "Audio USB";
    case PhysConn_Audio_AudioDecoder: return "Audio Decoder";
    default: return Text("Connector %.0f", static_cast<double>(type));
    }
}

// Names a few subtypes outright and reads the rest as a four-character code from Data1, lowest
// byte first: 0x32315659 gives "YV12". RGB 24 needs its own name because its Data1 does not spell
// characters. A zero byte ends the text early.
std::string SubtypeName(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_YUY2)
        return "YUY2";
    if (subtype == MEDIASUBTYPE_UYVY)
        return "UYVY";
    if (subtype == MEDIASUBTYPE_RGB24)
        return "RGB 24";
    if (subtype == MEDIASUBTYPE_MJPG)
        return "Motion JPEG";
    if (subtype == MEDIASUBTYPE_dvsd)
        return "DV";
    char fourcc[5] = {static_cast<char>(subtype.Data1 & 0xFF), static_cast<char>((subtype.Data1 >> 8) & 0xFF),
                      static_cast<char>((subtype.Data1 >> 16) & 0xFF), static_cast<char>((subtype.Data1 >> 24) & 0xFF),
                      0};
    return fourcc;
}

// The interface on the object itself, or on one of its pins when it is a
// filter.
HRESULT QueryObjectOrPins(IUnknown* object, REFIID iid, void** out)
{
    // The object itself is asked before its pins, and among the pins the first one that has the
    // interface wins. On success the caller owns the reference in *out.
    CheckPointer(object, E_POINTER);
    if (SUCCEEDED(object->QueryInterface(iid, out)))
        return S_OK;
    com::ComPtr<IBaseFilter> filter;
    com::ComPtr<IEnumPins> pins;
    if (FAILED(filter.QueryFrom(object, IID_IBaseFilter)) || FAILED(filter->EnumPins(pins.Receive())))
        return E_NOINTERFACE;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        // Takes over the reference that Next gave, so it is released at the end of each turn, also
        // when the loop returns early.
        com::ComPtr<IPin> held = com::ComPtr<IPin>::Adopt(pin);
        if (SUCCEEDED(pin->QueryInterface(iid, out)))
            return S_OK;
    }
    return E_NOINTERFACE;
}

// A page over one interface of its object (or of one of the object's
// pins), its template and title in DevicePages.kres.
template <typename I> class DevicePage : public CBasePropertyPage {
public:
    // `iid` must be the id of I, because OnConnect stores whatever the query returns in a pointer
    // of that type.
    DevicePage(LPCTSTR name, int dialog, int title, const IID& iid)
        : CBasePropertyPage(name, nullptr, dialog, title), m_iid(iid)
    {
    }
    // Covers a page destroyed without OnDisconnect; after a normal disconnect m_held is null and
    // nothing is released twice.
    ~DevicePage() override
    {
        if (m_held)
            m_held->Release();
    }
    // Holds one object at a time: a second connect without a disconnect is refused, as it would
    // overwrite the reference already held.
    HRESULT OnConnect(IUnknown* object) override
    {
        if (m_held)
            return E_UNEXPECTED;
        return QueryObjectOrPins(object, m_iid, reinterpret_cast<void**>(&m_held));
    }
    // Clears the pointer after the release, so that the destructor and a later OnConnect see the
    // page as unconnected.
    HRESULT OnDisconnect() override
    {
        if (!m_held)
            return E_UNEXPECTED;
        m_held->Release();
        m_held = nullptr;
        return S_OK;
    }
    HRESULT OnActivate() override
    {
        // Filling comes before m_active is set. Setting an edit field sends EN_CHANGE, which would
        // otherwise be taken for a change by the user and mark the page dirty.
        Fill();
        m_active = true;
        return S_OK;
    }
    HRESULT OnDeactivate() override
    {
        m_active = false;
        return S_OK;
    }
    // Commands count as changes only while the page is active. Changed runs first so that
    // dependent lists are refilled before the page is marked dirty; everything else goes to the
    // base page.
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (m_active && message == WM_COMMAND &&
            (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == EN_CHANGE)) {
            Changed(LOWORD(wParam));
            MarkDirty();
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
    }

protected:
    // The templates and titles are in the separate resource module, not in the module that holds
    // this code.
    HINSTANCE DialogModule() const override { return DevicePagesModule(); }
    // Shows the object's state in the page's controls.
    virtual void Fill() = 0;
    // A control changed (a list's choice, a button).
    virtual void Changed(int) {}
    void MarkDirty()
    {
        // Reports the first change since the page was last clean; further ones are not reported
        // again.
        if (m_active && !m_bDirty)
            SetDirty();
    }

    // The interface being edited, with one reference held from OnConnect to OnDisconnect. Fill and
    // OnApplyChanges use it without a check, so they must run between the two.
    I* m_held = nullptr;
    bool m_active = false;

private:
    IID m_iid;
};

// Picture: brightness, contrast, hue and saturation, applied as the
// sliders move.
class PicturePage final : public DevicePage<IAMVideoProcAmp> {
public:
    PicturePage() : DevicePage(NAME("Picture page"), kPictureDialog, kPictureTitle, IID_IAMVideoProcAmp) {}

    // Handles the sliders and the default button itself, writing to the device at once, and leaves
    // other messages to DevicePage.
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (m_active && message == WM_HSCROLL) {
            // lParam is the window of the slider that moved; comparing it with the four sliders
            // gives the index of the property to write.
            for (int i = 0; i < 4; ++i)
                if (reinterpret_cast<HWND>(lParam) == GetDlgItem(m_Dlg, kPictureSliders + i))
                    Put(i, SliderPosition(m_Dlg, kPictureSliders + i));
            MarkDirty();
            return TRUE;
        }
        if (m_active && message == WM_COMMAND && LOWORD(wParam) == kPictureDefault) {
            for (int i = 0; i < 4; ++i)
                if (m_present[i]) {
                    // The sliders are moved by message, which raises no scroll notice, so the
                    // value has to be written with Put as well. Properties the device lacks are
                    // skipped.
                    SendDlgItemMessageA(m_Dlg, kPictureSliders + i, TBM_SETPOS, TRUE, m_default[i]);
                    Put(i, m_default[i]);
                }
            MarkDirty();
            return TRUE;
        }
        return DevicePage::OnReceiveMessage(window, message, wParam, lParam);
    }
    // Moves have already been written as they happened; this writes the present positions once
    // more and reports success whatever the device answers.
    HRESULT OnApplyChanges() override
    {
        for (int i = 0; i < 4; ++i)
            if (m_present[i])
                Put(i, SliderPosition(m_Dlg, kPictureSliders + i));
        return S_OK;
    }

private:
    // The order ties slider, value text and property together: index 0 is brightness at the first
    // slider, index 3 saturation at the last.
    static constexpr long kProperties[4] = {VideoProcAmp_Brightness, VideoProcAmp_Contrast, VideoProcAmp_Hue,
                                            VideoProcAmp_Saturation};
    void Fill() override
    {
        for (int i = 0; i < 4; ++i) {
            long minimum = 0, maximum = 0, step = 0, flags = 0, value = 0;
            // A property counts as present only if both its range and its value can be read. An
            // absent one gets a disabled slider and an empty value, and Put ignores it from then
            // on.
            m_present[i] = SUCCEEDED(m_held->GetRange(kProperties[i], &minimum, &maximum, &step, &m_default[i],
                                                      &flags)) &&
                           SUCCEEDED(m_held->Get(kProperties[i], &value, &flags));
            EnableWindow(GetDlgItem(m_Dlg, kPictureSliders + i), m_present[i]);
            if (m_present[i])
                SetSlider(m_Dlg, kPictureSliders + i, minimum, maximum, value);
            SetDlgItemTextA(m_Dlg, kPictureValues + i, m_present[i] ? std::to_string(value).c_str() : "");
        }
    }
    // The number shown changes only when the device took the value, so it can differ from the
    // slider after a refusal.
    void Put(int i, long value)
    {
        if (m_present[i] && SUCCEEDED(m_held->Set(kProperties[i], value, VideoProcAmp_Flags_Manual)))
            SetDlgItemTextA(m_Dlg, kPictureValues + i, std::to_string(value).c_str());
    }

    bool m_present[4] = {};
    long m_default[4] = {};
};

// The video standard of a decoder.
class StandardPage final : public DevicePage<IAMAnalogVideoDecoder> {
public:
    StandardPage()
        : DevicePage(NAME("Video standard page"), kStandardDialog, kStandardTitle, IID_IAMAnalogVideoDecoder)
    {
    }
    HRESULT OnApplyChanges() override
    {
        // 0 means that nothing is selected, and then the device is left alone and the call
        // succeeds.
        const long standard = static_cast<long>(SelectedData(m_Dlg, kStandardList, 0));
        HRESULT hr = standard ? m_held->put_TVFormat(standard) : S_OK;
        // Read again from the device because the line count goes with the standard just set.
        ShowLines();
        return hr;
    }

private:
    void Fill() override
    {
        SendDlgItemMessageA(m_Dlg, kStandardList, CB_RESETCONTENT, 0, 0);
        long available = 0, current = 0;
        m_held->get_AvailableTVFormats(&available);
        m_held->get_TVFormat(&current);
        // Walks the mask one bit at a time, so available = 17 lists NTSC M (1) and PAL B (16). The
        // test of `bit` itself stops the loop should the shift run out to 0.
        for (long bit = 1; bit && bit <= AnalogVideo_SECAM_L1; bit <<= 1)
            if (available & bit)
                AddItem(m_Dlg, kStandardList, StandardName(bit), bit);
        SelectData(m_Dlg, kStandardList, current);
        ShowLines();
    }
    // Shows an empty text when the decoder gives no line count.
    void ShowLines()
    {
        long lines = 0;
        m_held->get_NumberOfLines(&lines);
        SetDlgItemTextA(m_Dlg, kStandardLines, lines ? std::to_string(lines).c_str() : "");
    }
};

// One capability of a stream: its media type and its limits.
struct VideoCapability {
    GUID subtype;
    VIDEO_STREAM_CONFIG_CAPS caps;
};

// A size fits when it lies within the limits and a whole number of steps above the minimum. With a
// minimum width of 160 and a step of 16, 352 fits (192 is 12 steps) and 360 does not. A step of 0
// is treated as 1, which avoids a division by zero.
bool SizeFits(const VIDEO_STREAM_CONFIG_CAPS& c, long width, long height)
{
    const long gx = std::max(1, c.OutputGranularityX), gy = std::max(1, c.OutputGranularityY);
    return width >= c.MinOutputSize.cx && width <= c.MaxOutputSize.cx && (width - c.MinOutputSize.cx) % gx == 0 &&
           height >= c.MinOutputSize.cy && height <= c.MaxOutputSize.cy && (height - c.MinOutputSize.cy) % gy == 0;
}

// The stream format of a video pin: colour space, size and frame rate
// within its capabilities.
class StreamFormatPage final : public DevicePage<IAMStreamConfig> {
public:
    StreamFormatPage() : DevicePage(NAME("Stream format page"), kFormatDialog, kFormatTitle, IID_IAMStreamConfig) {}

    // Starts from the stream's current format, or from a capability's own type if the colour space
    // changes, and alters just size, rate and what follows from them. The type is allocated by the
    // stream and freed here on every path after GetFormat succeeds.
    HRESULT OnApplyChanges() override
    {
        AM_MEDIA_TYPE* type = nullptr;
        HRESULT hr = m_held->GetFormat(&type);
        if (FAILED(hr))
            return hr;
        // The item data is a position in m_capabilities, not the stream's own capability number;
        // m_indexes translates it for GetStreamCaps below.
        const size_t chosen = static_cast<size_t>(SelectedData(m_Dlg, kColourSpaceList, 0));
        const LPARAM size = SelectedData(m_Dlg, kSizeList, 0);
        const REFERENCE_TIME interval = static_cast<REFERENCE_TIME>(SelectedData(m_Dlg, kRateList, 0));
        if (chosen < m_capabilities.size() && type->subtype != m_capabilities[chosen].subtype) {
            // Another colour space: the capability's own type to start from.
            AM_MEDIA_TYPE* other = nullptr;
            BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
            if (SUCCEEDED(m_held->GetStreamCaps(static_cast<int>(m_indexes[chosen]), &other, caps)) && other) {
                // The old type is freed only once its replacement is in hand, so `type` stays
                // valid if the capability cannot be read.
                DeleteMediaType(type);
                type = other;
            }
        }
        if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
            // The size is packed as width in the low word and height in the high word. 0 means no
            // selection and keeps the size of the format.
            if (size) {
                info->bmiHeader.biWidth = LOWORD(size);
                info->bmiHeader.biHeight = HIWORD(size);
            }
            if (interval > 0)
                info->AvgTimePerFrame = interval;
            const long width = info->bmiHeader.biWidth;
            const long height = std::abs(info->bmiHeader.biHeight);
            const long bits = std::max<long>(info->bmiHeader.biBitCount, 8);
            // Rows are padded to 4 bytes: a row of 354 pixels at 24 bits is 1062 bytes and becomes
            // 1064, which is then multiplied by the height. The bit count is raised to at least 8
            // so that a format giving 0 does not come out with an empty image.
            info->bmiHeader.biSizeImage = static_cast<DWORD>(((width * bits / 8 + 3) & ~3) * height);
            // Empty rectangles stand for the whole picture; ones left from the old size might not
            // match the new one.
            info->rcSource = RECT{};
            info->rcTarget = RECT{};
            if (type->bFixedSizeSamples)
                type->lSampleSize = info->bmiHeader.biSizeImage;
        }
        hr = m_held->SetFormat(type);
        DeleteMediaType(type);
        return hr;
    }

private:
    // Reads the capabilities and the current format first, then fills the colour spaces, and last
    // the sizes and rates, which depend on the colour space selected by then.
    void Fill() override
    {
        m_capabilities.clear();
        m_indexes.clear();
        int count = 0, size = 0;
        // The size must match because GetStreamCaps writes into a VIDEO_STREAM_CONFIG_CAPS; a
        // stream with a different structure gets no entries.
        if (SUCCEEDED(m_held->GetNumberOfCapabilities(&count, &size)) && size == sizeof(VIDEO_STREAM_CONFIG_CAPS))
            for (int i = 0; i < count; ++i) {
                AM_MEDIA_TYPE* type = nullptr;
                VideoCapability capability{};
                if (FAILED(m_held->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&capability.caps))) || !type)
                    continue;
                capability.subtype = type->subtype;
                DeleteMediaType(type);
                m_all.push_back(capability);
                // Keeps the first capability of each subtype for the list, together with its
                // number at the stream. Capabilities 0 and 1 in YUY2 and 2 in UYVY give two lines
                // with the indexes 0 and 2.
                if (std::none_of(m_capabilities.begin(), m_capabilities.end(),
                                 [&](const VideoCapability& c) { return c.subtype == capability.subtype; })) {
                    m_capabilities.push_back(capability);
                    m_indexes.push_back(static_cast<size_t>(i));
                }
            }
        // Stays zero if the stream has no FORMAT_VideoInfo format, and the size and rate taken
        // from it below are then filtered out.
        m_current = {};
        AM_MEDIA_TYPE* type = nullptr;
        if (SUCCEEDED(m_held->GetFormat(&type)) && type) {
            m_currentSubtype = type->subtype;
            if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER))
                m_current = *reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
            DeleteMediaType(type);
        }
        SendDlgItemMessageA(m_Dlg, kColourSpaceList, CB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < m_capabilities.size(); ++i)
            AddItem(m_Dlg, kColourSpaceList, SubtypeName(m_capabilities[i].subtype), static_cast<LPARAM>(i));
        for (size_t i = 0; i < m_capabilities.size(); ++i)
            if (m_capabilities[i].subtype == m_currentSubtype)
                SelectData(m_Dlg, kColourSpaceList, static_cast<LPARAM>(i));
        FillSizesAndRates();
    }
    // Sizes and rates are limited per colour space, so a new choice there rebuilds both lists.
    void Changed(int control) override
    {
        if (control == kColourSpaceList)
            FillSizesAndRates();
    }
    // The sizes and rates of the chosen colour space.
    void FillSizesAndRates()
    {
        const size_t chosen = static_cast<size_t>(SelectedData(m_Dlg, kColourSpaceList, 0));
        // Without any capability to choose from, the subtype of the current format is used.
        const GUID subtype = chosen < m_capabilities.size() ? m_capabilities[chosen].subtype : m_currentSubtype;
        std::vector<VIDEO_STREAM_CONFIG_CAPS> caps;
        for (const VideoCapability& c : m_all)
            if (c.subtype == subtype)
                caps.push_back(c.caps);
        // Common sizes to offer; only those that some capability allows reach the list. The limits
        // of each capability and the current size are added as further candidates.
        static const POINT kSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 240}, {352, 288},  {384, 288},
                                       {640, 480}, {720, 480}, {720, 576}, {1280, 720}, {1920, 1080}};
        std::vector<POINT> sizes(std::begin(kSizes), std::end(kSizes));
        for (const VIDEO_STREAM_CONFIG_CAPS& c : caps) {
            sizes.push_back(POINT{c.MinOutputSize.cx, c.MinOutputSize.cy});
            sizes.push_back(POINT{c.MaxOutputSize.cx, c.MaxOutputSize.cy});
        }
        sizes.push_back(POINT{m_current.bmiHeader.biWidth, std::abs(m_current.bmiHeader.biHeight)});
        // Sorts by width and then height through a single key: 640 x 480 becomes 64,000,480. Equal
        // sizes end up side by side, which the comparison with `last` relies on.
        std::sort(sizes.begin(), sizes.end(),
                  [](const POINT& a, const POINT& b) { return a.x * 100000 + a.y < b.x * 100000 + b.y; });
        SendDlgItemMessageA(m_Dlg, kSizeList, CB_RESETCONTENT, 0, 0);
        POINT last{-1, -1};
        for (const POINT& p : sizes) {
            // Skips repeats, empty sizes, sizes no capability allows, and any side above 65535,
            // which would not fit its half of the packed item data.
            if ((p.x == last.x && p.y == last.y) || p.x <= 0 || p.y <= 0 || p.x > 0xFFFF || p.y > 0xFFFF ||
                std::none_of(caps.begin(), caps.end(), [&](const auto& c) { return SizeFits(c, p.x, p.y); }))
                continue;
            AddItem(m_Dlg, kSizeList, std::to_string(p.x) + " x " + std::to_string(p.y), MAKELONG(p.x, p.y));
            last = p;
        }
        SelectData(m_Dlg, kSizeList, MAKELONG(m_current.bmiHeader.biWidth, std::abs(m_current.bmiHeader.biHeight)));
        // If the current size is not on offer, the first entry is chosen so that applying the page
        // has a size to use.
        if (SendDlgItemMessageA(m_Dlg, kSizeList, CB_GETCURSEL, 0, 0) < 0)
            SendDlgItemMessageA(m_Dlg, kSizeList, CB_SETCURSEL, 0, 0);

        // Times between frames in units of 100 ns: 333667 is shown as 29.97 frames a second,
        // 400000 as 25.00 and 10000000 as 1.00.
        static const REFERENCE_TIME kIntervals[] = {333333, 333667, 400000, 416667, 500000,
                                                   666667, 1000000, 2000000, 10000000};
        std::vector<REFERENCE_TIME> intervals(std::begin(kIntervals), std::end(kIntervals));
        if (m_current.AvgTimePerFrame > 0)
            intervals.push_back(m_current.AvgTimePerFrame);
        std::sort(intervals.begin(), intervals.end());
        // The current interval may equal one of the fixed ones; sorting first lets unique remove
        // the repeat.
        intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
        SendDlgItemMessageA(m_Dlg, kRateList, CB_RESETCONTENT, 0, 0);
        for (REFERENCE_TIME interval : intervals)
            if (std::any_of(caps.begin(), caps.end(), [&](const auto& c) {
                    // It is enough that one capability of this colour space allows the interval;
                    // the size chosen is not taken into account.
                    return interval >= c.MinFrameInterval && interval <= c.MaxFrameInterval;
                }))
                AddItem(m_Dlg, kRateList, Text("%.2f frames a second", 10000000.0 / static_cast<double>(interval)),
                        static_cast<LPARAM>(interval));
        SelectData(m_Dlg, kRateList, static_cast<LPARAM>(m_current.AvgTimePerFrame));
        // As with the sizes, the first rate is chosen when the current one is not listed.
        if (SendDlgItemMessageA(m_Dlg, kRateList, CB_GETCURSEL, 0, 0) < 0)
            SendDlgItemMessageA(m_Dlg, kRateList, CB_SETCURSEL, 0, 0);
    }

    // The capabilities behind the size and rate lists, with several entries for one subtype where
    // the stream lists it more than once.
    std::vector<VideoCapability> m_all;
    std::vector<VideoCapability> m_capabilities; // one a colour space
    // Runs parallel to m_capabilities: entry i is the stream's number for capability i, so both
    // must be cleared and extended together.
    std::vector<size_t> m_indexes;
    VIDEOINFOHEADER m_current{};
    GUID m_currentSubtype{};
};

// The routing of a crossbar: an output, the input it takes, and whether
// the related output follows.
class CrossbarPage final : public DevicePage<IAMCrossbar> {
public:
    CrossbarPage() : DevicePage(NAME("Crossbar page"), kCrossbarDialog, kCrossbarTitle, IID_IAMCrossbar) {}

    // Routes the chosen pair and, if linked, its related pair. If output 0 takes input 2, and
    // their related pins are output 1 and input 5, then 1 is routed to 5 as well, provided
    // CanRoute agrees. Only the first route decides the result.
    HRESULT OnApplyChanges() override
    {
        const LONG output = static_cast<LONG>(SelectedData(m_Dlg, kOutputList, -1));
        // No selection is -2 here to keep it apart from -1, which passes the test below and is
        // handed to Route.
        const LONG input = static_cast<LONG>(SelectedData(m_Dlg, kInputList, -2));
        if (output < 0 || input < -1)
            return S_OK;
        HRESULT hr = m_held->Route(output, input);
        if (SUCCEEDED(hr) && input >= 0 && IsDlgButtonChecked(m_Dlg, kLinkRelated) == BST_CHECKED) {
            LONG relatedOutput = -1, relatedInput = -1, type = 0;
            // Each pin is asked for its own related pin; -1 for either means there is none, and
            // the linked route is then left out.
            if (SUCCEEDED(m_held->get_CrossbarPinInfo(FALSE, output, &relatedOutput, &type)) &&
                SUCCEEDED(m_held->get_CrossbarPinInfo(TRUE, input, &relatedInput, &type)) && relatedOutput >= 0 &&
                relatedInput >= 0 && m_held->CanRoute(relatedOutput, relatedInput) == S_OK)
                m_held->Route(relatedOutput, relatedInput);
        }
        return hr;
    }

private:
    void Fill() override
    {
        LONG outputs = 0, inputs = 0;
        m_held->get_PinCounts(&outputs, &inputs);
        SendDlgItemMessageA(m_Dlg, kOutputList, CB_RESETCONTENT, 0, 0);
        for (LONG i = 0; i < outputs; ++i) {
            LONG related = 0, type = 0;
            // A pin whose information cannot be read is left out. The item data is the pin's
            // index, so gaps in the list do no harm.
            if (SUCCEEDED(m_held->get_CrossbarPinInfo(FALSE, i, &related, &type)))
                AddItem(m_Dlg, kOutputList, std::to_string(i) + ": " + ConnectorName(type), i);
        }
        // The first output has to be selected before FillInputs, which lists the inputs for the
        // selected output.
        SendDlgItemMessageA(m_Dlg, kOutputList, CB_SETCURSEL, 0, 0);
        CheckDlgButton(m_Dlg, kLinkRelated, BST_CHECKED);
        FillInputs();
    }
    // A different output can reach different inputs, so the input list is built again.
    void Changed(int control) override
    {
        if (control == kOutputList)
            FillInputs();
    }
    void FillInputs()
    {
        const LONG output = static_cast<LONG>(SelectedData(m_Dlg, kOutputList, -1));
        SendDlgItemMessageA(m_Dlg, kInputList, CB_RESETCONTENT, 0, 0);
        if (output < 0)
            return;
        LONG outputs = 0, inputs = 0;
        m_held->get_PinCounts(&outputs, &inputs);
        for (LONG i = 0; i < inputs; ++i) {
            LONG related = 0, type = 0;
            // CanRoute answers S_FALSE for a pair that cannot be connected, so a test for success
            // alone would list every input.
            if (m_held->CanRoute(output, i) == S_OK && SUCCEEDED(m_held->get_CrossbarPinInfo(TRUE, i, &related, &type)))
                AddItem(m_Dlg, kInputList, std::to_string(i) + ": " + ConnectorName(type), i);
        }
        // Stays -1 when the output is not routed. That matches no item, so nothing is selected and
        // applying the page changes nothing.
        LONG routed = -1;
        m_held->get_IsRoutedTo(output, &routed);
        SelectData(m_Dlg, kInputList, routed);
    }
};

// A TV tuner: channel, country and whether the signal comes by cable.
class TunerPage final : public DevicePage<IAMTVTuner> {
public:
    TunerPage() : DevicePage(NAME("TV tuner page"), kTunerDialog, kTunerTitle, IID_IAMTVTuner) {}

    // Country and input type are set before the channel, because they decide which frequency a
    // channel number stands for.
    HRESULT OnApplyChanges() override
    {
        BOOL read = FALSE;
        const long country = static_cast<long>(GetDlgItemInt(m_Dlg, kCountryEdit, &read, FALSE));
        if (read)
            m_held->put_CountryCode(country);
        m_held->put_InputType(0, IsDlgButtonChecked(m_Dlg, kCableRadio) == BST_CHECKED ? TunerInputCable
                                                                                        : TunerInputAntenna);
        // An unreadable channel gives E_INVALIDARG, though country and input type have been set by
        // then. An unreadable country is just skipped.
        const long channel = static_cast<long>(GetDlgItemInt(m_Dlg, kChannelEdit, &read, FALSE));
        HRESULT hr = read ? m_held->put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT)
                          : E_INVALIDARG;
        // Read back after tuning, so the page shows the frequency the tuner settled on.
        ShowFrequency();
        return hr;
    }

private:
    void Fill() override
    {
        long channel = 0, video = 0, audio = 0, country = 0, inputType = 0;
        m_held->get_Channel(&channel, &video, &audio);
        m_held->get_CountryCode(&country);
        m_held->get_InputType(0, &inputType);
        // Setting the fields sends change notices, which are ignored because the page is not
        // active until Fill returns.
        SetDlgItemInt(m_Dlg, kChannelEdit, static_cast<UINT>(channel), FALSE);
        SetDlgItemInt(m_Dlg, kCountryEdit, static_cast<UINT>(country), FALSE);
        CheckRadioButton(m_Dlg, kCableRadio, kAntennaRadio,
                         inputType == TunerInputCable ? kCableRadio : kAntennaRadio);
        ShowFrequency();
    }
    void ShowFrequency()
    {
        long frequency = 0;
        m_held->get_VideoFrequency(&frequency);
        // The tuner gives hertz: 55,250,000 is shown as "55.25 MHz".
        SetDlgItemTextA(m_Dlg, kFrequencyText, Text("%.2f MHz", frequency / 1000000.0).c_str());
    }
};

// The TV audio mode.
class TVAudioPage final : public DevicePage<IAMTVAudio> {
public:
    TVAudioPage() : DevicePage(NAME("TV audio page"), kTVAudioDialog, kTVAudioTitle, IID_IAMTVAudio) {}

    // Uses the same list id as the video standard page. A selection of 0 means none, and the audio
    // mode is then left as it is.
    HRESULT OnApplyChanges() override
    {
        const long mode = static_cast<long>(SelectedData(m_Dlg, kStandardList, 0));
        return mode ? m_held->put_TVAudioMode(mode) : S_OK;
    }

private:
    void Fill() override
    {
        static const struct {
            long mode;
            const char* name;
        } kModes[] = {{AMTVAUDIO_MODE_MONO, "Mono"},
                      {AMTVAUDIO_MODE_STEREO, "Stereo"},
                      {AMTVAUDIO_MODE_LANG_A, "Language A"},
                      {AMTVAUDIO_MODE_LANG_B, "Language B"},
                      {AMTVAUDIO_MODE_LANG_C, "Language C"}};
        long available = 0, current = 0;
        m_held->GetAvailableTVAudioModes(&available);
        m_held->get_TVAudioMode(&current);
        SendDlgItemMessageA(m_Dlg, kStandardList, CB_RESETCONTENT, 0, 0);
        // The modes are bits of a mask, and a mode is listed only if the tuner reports its bit as
        // available.
        for (const auto& mode : kModes)
            if (available & mode.mode)
                AddItem(m_Dlg, kStandardList, mode.name, mode.mode);
        // Looks for an item equal to the whole of `current`, so nothing is selected unless it is
        // exactly one listed mode.
        SelectData(m_Dlg, kStandardList, current);
        // This page has no line count to show, so the text beside the list is emptied.
        SetDlgItemTextA(m_Dlg, kStandardLines, "");
    }
};

// The format of an audio capture stream: rate, sample size and channels
// within its capabilities.
class AudioFormatPage final : public DevicePage<IAMStreamConfig> {
public:
    AudioFormatPage() : DevicePage(NAME("Audio format page"), kAudioDialog, kAudioTitle, IID_IAMStreamConfig) {}

    // Changes the stream's current wave format in place and hands it back. The type is freed on
    // each path once GetFormat has succeeded.
    HRESULT OnApplyChanges() override
    {
        AM_MEDIA_TYPE* type = nullptr;
        HRESULT hr = m_held->GetFormat(&type);
        if (FAILED(hr))
            return hr;
        if (type->formattype != FORMAT_WaveFormatEx || type->cbFormat < sizeof(WAVEFORMATEX) || !type->pbFormat) {
            DeleteMediaType(type);
            return E_FAIL;
        }
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
        // The present value serves as the fallback, so a list without a selection leaves its part
        // of the format unchanged.
        wave->nSamplesPerSec = static_cast<DWORD>(SelectedData(m_Dlg, kRateListAudio, wave->nSamplesPerSec));
        wave->wBitsPerSample = static_cast<WORD>(SelectedData(m_Dlg, kBitsList, wave->wBitsPerSample));
        wave->nChannels = static_cast<WORD>(SelectedData(m_Dlg, kChannelsList, wave->nChannels));
        // The sample size is rounded up to whole bytes. 48000 Hz, 16 bits and one channel give a
        // block of 1 * ((16 + 7) / 8) = 2 bytes and 96,000 bytes a second.
        wave->nBlockAlign = static_cast<WORD>(wave->nChannels * ((wave->wBitsPerSample + 7) / 8));
        wave->nAvgBytesPerSec = wave->nBlockAlign * wave->nSamplesPerSec;
        if (type->bFixedSizeSamples)
            type->lSampleSize = wave->nBlockAlign;
        hr = m_held->SetFormat(type);
        DeleteMediaType(type);
        return hr;
    }

private:
    void Fill() override
    {
        // These limits stand in when the stream offers no capability of the expected structure:
        // the lists then show 44100 Hz, 16 bits and stereo.
        AUDIO_STREAM_CONFIG_CAPS caps{};
        caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = 44100;
        caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = 16;
        caps.MinimumChannels = caps.MaximumChannels = 2;
        int count = 0, size = 0;
        AM_MEDIA_TYPE* type = nullptr;
        // Reads the first capability only. The size test keeps GetStreamCaps from writing a larger
        // structure into caps.
        if (SUCCEEDED(m_held->GetNumberOfCapabilities(&count, &size)) && count > 0 &&
            size == sizeof(AUDIO_STREAM_CONFIG_CAPS) &&
            SUCCEEDED(m_held->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps))) && type)
            DeleteMediaType(type);
        // Left at zero if the format cannot be read, which matches no list entry.
        WAVEFORMATEX current{};
        if (SUCCEEDED(m_held->GetFormat(&type)) && type) {
            if (type->formattype == FORMAT_WaveFormatEx && type->cbFormat >= sizeof(WAVEFORMATEX))
                current = *reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
            DeleteMediaType(type);
        }
        for (int list : {kRateListAudio, kBitsList, kChannelsList})
            SendDlgItemMessageA(m_Dlg, list, CB_RESETCONTENT, 0, 0);
        // Offers the fixed rates that lie within the limits. For a device of 11025 to 44100 Hz
        // that leaves out 8000 and 48000.
        for (ULONG rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u})
            if (rate >= caps.MinimumSampleFrequency && rate <= caps.MaximumSampleFrequency)
                AddItem(m_Dlg, kRateListAudio, std::to_string(rate) + " Hz", static_cast<LPARAM>(rate));
        for (ULONG bits : {8u, 16u})
            if (bits >= caps.MinimumBitsPerSample && bits <= caps.MaximumBitsPerSample)
                AddItem(m_Dlg, kBitsList, std::to_string(bits) + " bits", static_cast<LPARAM>(bits));
        for (ULONG channels : {1u, 2u})
            if (channels >= caps.MinimumChannels && channels <= caps.MaximumChannels)
                AddItem(m_Dlg, kChannelsList, channels == 1 ? "Mono" : "Stereo", static_cast<LPARAM>(channels));
        // A current value that is not listed leaves its list unselected, and OnApplyChanges then
        // keeps that value.
        SelectData(m_Dlg, kRateListAudio, static_cast<LPARAM>(current.nSamplesPerSec));
        SelectData(m_Dlg, kBitsList, current.wBitsPerSample);
        SelectData(m_Dlg, kChannelsList, current.nChannels);
    }
};

// The quality (percent) and key-frame interval of a compressor, shared by
// its page and its configuration dialog.
void FillCompression(HWND dialog, IAMVideoCompression* compression)
{
    // Both start at 0, so a getter that fails without writing shows as 0.
    double quality = 0;
    long keyFrames = 0;
    compression->get_Quality(&quality);
    compression->get_KeyFrameRate(&keyFrames);
    // The quality runs from 0 to 1 and the slider from 0 to 100. The added 0.5 rounds: 0.29 * 100
    // comes out just under 29 in floating point and would be cut to 28.
    SetSlider(dialog, kQualitySlider, 0, 100, static_cast<long>(quality * 100.0 + 0.5));
    SetDlgItemTextA(dialog, kQualityText, Text("%.0f%%", quality * 100.0).c_str());
    // The field is unsigned, so a negative key-frame interval is shown as 0.
    SetDlgItemInt(dialog, kKeyFrameEdit, static_cast<UINT>(std::max(keyFrames, 0L)), FALSE);
}

// Turns the slider back into a fraction, 75 giving 0.75, and sets the key-frame interval only if
// the field holds a number. A failure of the quality takes precedence over one of the interval.
HRESULT ApplyCompression(HWND dialog, IAMVideoCompression* compression)
{
    HRESULT hr = compression->put_Quality(SliderPosition(dialog, kQualitySlider) / 100.0);
    BOOL read = FALSE;
    const UINT keyFrames = GetDlgItemInt(dialog, kKeyFrameEdit, &read, FALSE);
    if (read) {
        const HRESULT key = compression->put_KeyFrameRate(static_cast<long>(keyFrames));
        if (SUCCEEDED(hr))
            hr = key;
    }
    // A compressor that does not implement a setting is no reason to fail the page or dialog.
    return hr == E_NOTIMPL ? S_OK : hr;
}

// The page form of the compressor settings; the modal form in ShowCompressionDialog shares
// FillCompression and ApplyCompression with it.
class CompressionPage final : public DevicePage<IAMVideoCompression> {
public:
    CompressionPage()
        : DevicePage(NAME("Compression page"), kCompressionDialog, kCompressionTitle, IID_IAMVideoCompression)
    {
    }
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Moving the slider updates just the percentage shown and marks the page dirty. Unlike on
        // the picture page, the value reaches the compressor when the changes are applied.
        if (m_active && message == WM_HSCROLL) {
            SetDlgItemTextA(m_Dlg, kQualityText, Text("%.0f%%", SliderPosition(m_Dlg, kQualitySlider) * 1.0).c_str());
            MarkDirty();
            return TRUE;
        }
        return DevicePage::OnReceiveMessage(window, message, wParam, lParam);
    }
    HRESULT OnApplyChanges() override { return ApplyCompression(m_Dlg, m_held); }

private:
    void Fill() override { FillCompression(m_Dlg, m_held); }
};

// Creates a page for a class object. *object is null on every failure after the pointer check.
template <typename Page> HRESULT CreatePage(REFIID riid, void** object)
{
    CheckPointer(object, E_POINTER);
    *object = nullptr;
    auto* page = new Page;
    // A new page starts without references. This one keeps it alive through the query; the release
    // afterwards leaves the caller's reference, or destroys the page if the interface was not
    // found.
    page->NonDelegatingAddRef();
    const HRESULT hr = page->NonDelegatingQueryInterface(riid, object);
    page->NonDelegatingRelease();
    return hr;
}

// Ties each page's class id to its creator. A new page needs an entry here, or it cannot be
// created by its id.
const com::BuiltinClass kPages[] = {
    {&CLSID_PicturePage, &com::GetBuiltinClassObject<&CreatePage<PicturePage>>},
    {&CLSID_VideoStandardPage, &com::GetBuiltinClassObject<&CreatePage<StandardPage>>},
    {&CLSID_StreamFormatPage, &com::GetBuiltinClassObject<&CreatePage<StreamFormatPage>>},
    {&CLSID_CrossbarPage, &com::GetBuiltinClassObject<&CreatePage<CrossbarPage>>},
    {&CLSID_TunerPage, &com::GetBuiltinClassObject<&CreatePage<TunerPage>>},
    {&CLSID_AudioFormatPage, &com::GetBuiltinClassObject<&CreatePage<AudioFormatPage>>},
    {&CLSID_TVAudioPage, &com::GetBuiltinClassObject<&CreatePage<TVAudioPage>>},
    {&CLSID_CompressionPage, &com::GetBuiltinClassObject<&CreatePage<CompressionPage>>},
};

// A modal dialog of DevicePages.kres: what it shows when made, what OK
// applies (its result is the dialog's) and what a slider's move shows.
struct ModalDialog {
    // Called once from WM_INITDIALOG, and must be set; apply must be set too, as OK calls it
    // without a check. scrolled may be empty.
    std::function<void(HWND)> fill;
    std::function<HRESULT(HWND)> apply;
    std::function<void(HWND)> scrolled;
    // Stays S_FALSE unless OK stores the result of apply.
    HRESULT result = S_FALSE;
};

INT_PTR CALLBACK ModalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer given to DialogBoxParamA arrives with this message alone, so it is kept in the
    // dialog's own storage for the later ones.
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* modal = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, come before WM_INITDIALOG, when no pointer has been
    // stored yet.
    if (!modal)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        modal->fill(dialog);
        return TRUE;
    case WM_HSCROLL:
        if (modal->scrolled)
            modal->scrolled(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The result is stored before the dialog closes, and it closes even if apply failed;
            // the caller learns of the failure from RunModal.
            modal->result = modal->apply(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// S_OK (or what OK applied) after OK, S_FALSE after Cancel, E_FAIL when the
// dialog cannot be made.
HRESULT RunModal(int id, HWND parent, ModalDialog& modal)
{
    // `modal` is passed by address and may live on the caller's stack, since the call returns only
    // after the dialog is closed.
    const INT_PTR answer = DialogBoxParamA(DevicePagesModule(), MAKEINTRESOURCEA(id), parent, ModalDialogProc,
                                           reinterpret_cast<LPARAM>(&modal));
    if (answer == -1)
        return E_FAIL;
    return answer == IDOK ? modal.result : S_FALSE;
}

// The position in this array is the item data in the format list, so the order here must match
// what ApplyVfwDialog looks up.
const GUID* const kVfwSubtypes[] = {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_RGB24};

// Serves all the driver dialogs: the controls that exist in the open dialog decide which settings
// are read from the driver.
void FillVfwDialog(HWND dialog, VfwDriver& driver)
{
    if (GetDlgItem(dialog, kVfwSourceComposite)) {
        const long input = driver.Input();
        // The three buttons have consecutive ids: composite, then S-Video at +1 and tuner at +2.
        // An input of another kind is shown as composite.
        CheckRadioButton(dialog, kVfwSourceComposite, kVfwSourceComposite + 2,
                         input == PhysConn_Video_SVideo  ? kVfwSourceComposite + 1
                         : input == PhysConn_Video_Tuner ? kVfwSourceComposite + 2
                                                         : kVfwSourceComposite);
    }
    if (GetDlgItem(dialog, kVfwSizeList)) {
        int width = 0, height = 0;
        GUID subtype{};
        driver.Format(&width, &height, &subtype);
        for (const POINT& p : {POINT{160, 120}, POINT{176, 144}, POINT{320, 240}, POINT{352, 288}, POINT{640, 480}})
            AddItem(dialog, kVfwSizeList, std::to_string(p.x) + " x " + std::to_string(p.y), MAKELONG(p.x, p.y));
        // A driver size outside the five offered stays unselected, and OK then applies the
        // fallback of ApplyVfwDialog, 320 x 240.
        SelectData(dialog, kVfwSizeList, MAKELONG(width, height));
        for (size_t i = 0; i < std::size(kVfwSubtypes); ++i) {
            AddItem(dialog, kVfwFormatList, SubtypeName(*kVfwSubtypes[i]), static_cast<LPARAM>(i));
            // Selects by position, which is right as long as the list keeps its items in the order
            // they were added.
            if (*kVfwSubtypes[i] == subtype)
                SendDlgItemMessageA(dialog, kVfwFormatList, CB_SETCURSEL, i, 0);
        }
    }
    if (GetDlgItem(dialog, kBrightnessSlider)) {
        long brightness = 0, contrast = 0;
        driver.Display(&brightness, &contrast);
        SetSlider(dialog, kBrightnessSlider, 0, 255, brightness);
        SetSlider(dialog, kContrastSlider, 0, 255, contrast);
    }
}

// The counterpart of FillVfwDialog, with the same tests for controls. Only the format can fail;
// the input and the display settings are handed over without a result.
HRESULT ApplyVfwDialog(HWND dialog, VfwDriver& driver)
{
    HRESULT hr = S_OK;
    if (GetDlgItem(dialog, kVfwSourceComposite))
        driver.SetInput(IsDlgButtonChecked(dialog, kVfwSourceComposite + 1) == BST_CHECKED   ? PhysConn_Video_SVideo
                        : IsDlgButtonChecked(dialog, kVfwSourceComposite + 2) == BST_CHECKED ? PhysConn_Video_Tuner
                                                                                             : PhysConn_Video_Composite);
    if (GetDlgItem(dialog, kVfwSizeList)) {
        const LPARAM size = SelectedData(dialog, kVfwSizeList, MAKELONG(320, 240));
        // Limits the index to 2, the last entry of kVfwSubtypes, so the array is not read past its
        // end.
        const size_t format = std::min<size_t>(static_cast<size_t>(SelectedData(dialog, kVfwFormatList, 0)), 2);
        hr = driver.SetFormat(LOWORD(size), HIWORD(size), *kVfwSubtypes[format]);
    }
    if (GetDlgItem(dialog, kBrightnessSlider))
        driver.SetDisplay(SliderPosition(dialog, kBrightnessSlider), SliderPosition(dialog, kContrastSlider));
    return hr;
}

} // namespace

// Loads the resource module at the first call and keeps the handle for all later ones. The
// static's initialisation runs once even with several threads. A failure is remembered as well: a
// null handle is not tried again.
HINSTANCE DevicePagesModule()
{
    static const HINSTANCE module = [] {
        // Beside the library this code lives in: the platform runtime.
        Dl_info info{};
        // Uses this function's own address to find the file it was loaded from, so the resources
        // are found wherever the library is installed.
        if (!dladdr(reinterpret_cast<void*>(&DevicePagesModule), &info) || !info.dli_fname)
            return static_cast<HINSTANCE>(nullptr);
        std::string folder = info.dli_fname;
        const size_t slash = folder.rfind('/');
        // "/a/b/lib.so" gives "/a/b"; a name without a slash means the current folder.
        folder = slash == std::string::npos ? "." : folder.substr(0, slash);
        return static_cast<HINSTANCE>(win::LoadResourceModuleFile(folder + "/DevicePages.kres"));
    }();
    return module;
}

// May be called repeatedly and from several threads; the table is registered once. Call it before
// a page is created by its class id.
void RegisterDevicePages()
{
    static std::once_flag registered;
    std::call_once(registered, [] { com::RegisterBuiltinClasses(kPages); });
}

// The functions keep the plain pointer without a reference of their own, which suffices because
// the dialog has closed before this returns. The caller must keep the compressor alive until then.
HRESULT ShowCompressionDialog(HWND parent, IAMVideoCompression* compression)
{
    CheckPointer(compression, E_POINTER);
    ModalDialog modal;
    modal.fill = [compression](HWND dialog) { FillCompression(dialog, compression); };
    modal.apply = [compression](HWND dialog) { return ApplyCompression(dialog, compression); };
    // Updates just the percentage while the slider moves; the compressor is not touched before OK.
    modal.scrolled = [](HWND dialog) {
        SetDlgItemTextA(dialog, kQualityText, Text("%.0f%%", SliderPosition(dialog, kQualitySlider) * 1.0).c_str());
    };
    return RunModal(kCompressionModal, parent, modal);
}

// `dialog` must be exactly 1 (source), 2 (format) or 4 (display); a combination such as 3 gives
// E_INVALIDARG. The driver is held by reference for the length of the call.
HRESULT ShowVfwDialog(int dialog, HWND parent, VfwDriver& driver)
{
    const int id = dialog == 1 ? kVfwSourceDialog : dialog == 2 ? kVfwFormatDialog : dialog == 4 ? kVfwDisplayDialog : 0;
    if (!id)
        return E_INVALIDARG;
    // `scrolled` is left empty, so moving the brightness or contrast slider has no effect until OK
    // is pressed.
    ModalDialog modal;
    modal.fill = [&driver](HWND window) { FillVfwDialog(window, driver); };
    modal.apply = [&driver](HWND window) { return ApplyVfwDialog(window, driver); };
    return RunModal(id, parent, modal);
}

} // namespace dshow::capture
