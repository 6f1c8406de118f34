// The capture manager's formats: the capture formats of the video and
// audio pins, the frame rate and the device's range of frame intervals,
// the video compressor between the capture pin and the file with a
// template's compressor settings, and whether an MPEG capture can be fed.

#include <cstdlib>
#include <cwctype>
#include <memory>

#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/QORCompressorSettings.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"

namespace {

// Frame intervals count in units of 100 ns: 333333 is about 33.3 ms, or 30 frames a second, and
// 10000000 is one second, or 1 frame a second. They apply where the device gives no usable range.
constexpr LONGLONG kDefaultMinInterval = 333333;
constexpr LONGLONG kDefaultMaxInterval = 10000000;

DEFINE_GUID(CLSID_MpegCaptureEncoder, 0xA60922E1, 0x5C63, 0x11D2, 0x99, 0xF8, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);

// Where AvgTimePerFrame lies in the video format types that carry it.
REFERENCE_TIME* FrameTime(AM_MEDIA_TYPE* type)
{
    // An MPEG-1 format block begins with a VIDEOINFOHEADER, so one cast serves both types, and the
    // size test keeps a short or empty block from being read past its end. The result points into
    // the block itself: writing through it changes the media type, and it is dead once the type is
    // deleted.
    if ((type->formattype == FORMAT_VideoInfo || type->formattype == FORMAT_MPEGVideo) &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame;
    // The MPEG-2 block likewise begins with a VIDEOINFOHEADER2, which is larger than the older
    // header and so needs its own size test.
    if ((type->formattype == FORMAT_VideoInfo2 || type->formattype == FORMAT_MPEG2Video) &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->AvgTimePerFrame;
    // FORMAT_DvInfo, for one, ends here; the two frame rate methods turn the null into E_FAIL.
    return nullptr;
}

bool SameNameNoCase(const WCHAR* a, const WCHAR* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    // At least one string has ended here, so equality means that both have: "abc" against "ABCD"
    // compares the terminator with 'D' and fails.
    return *a == *b;
}

// Reads the friendly name from the moniker's property bag, without creating the filter. A null
// moniker, a missing bag or an unreadable name all count as "not this name".
bool MonikerHasName(IMoniker* moniker, const WCHAR* name)
{
    com::ComPtr<IPropertyBag> bag;
    if (!moniker || FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid())))
        return false;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    bool same = SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR &&
                SameNameNoCase(value.bstrVal, name);
    // Read allocates the string, and this frees it; the comparison has to be done by then.
    VariantClear(&value);
    return same;
}

} // namespace

HRESULT QORCapManager::SetVideoFormat(const AM_MEDIA_TYPE* type)
{
    if (!m_pVideoConfig)
        return E_POINTER;
    // SetFormat takes a non-const pointer, hence the cast. Its result is what the method returns;
    // the window placement below runs even after a refusal and does not affect the answer.
    HRESULT hr = m_pVideoConfig->SetFormat(const_cast<AM_MEDIA_TYPE*>(type));
    if (m_nMode == CaptureGraphMode::Preview) {
        com::ComPtr<IVideoWindow> window;
        if (m_pGraph && SUCCEEDED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow)))
            PositionVideoWindow(window.Get());
    }
    return hr;
}

// On success the caller owns the media type and frees it with DeleteMediaType. The current format
// of the stream config comes first; without a config, or when it yields nothing, the first type
// offered by the capture pin is returned instead.
HRESULT QORCapManager::GetAudioFormat(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (!m_pAudioCapture || !m_pBuilder)
        return E_FAIL;
    if (m_pAudioConfig && SUCCEEDED(m_pAudioConfig->GetFormat(type)) && *type)
        return S_OK;
    com::ComPtr<IPin> pin;
    HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pAudioCapture.Get(), IID_IPin, pin.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    return DShowUtils::GetFirstMediaType(pin.Get(), type);
}

HRESULT QORCapManager::SetAudioFormat(const AM_MEDIA_TYPE* type)
{
    if (!m_pAudioConfig)
        return E_POINTER;
    if (!type)
        return E_POINTER;
    // A capture template's wave format names no subtype; the device is
    // given the subtype its PCM format has.
    AM_MEDIA_TYPE given = *type;
    // The size test asks for WAVEFORMATEX less its last two bytes, the cbSize field, because a
    // plain PCM block may end before it: 16 bytes are enough where the full structure has 18.
    // Other tags and subtypes that are already set pass through unchanged.
    if (given.subtype == GUID_NULL && given.formattype == FORMAT_WaveFormatEx && given.pbFormat &&
        given.cbFormat >= sizeof(WAVEFORMATEX) - 2 &&
        reinterpret_cast<const WAVEFORMATEX*>(given.pbFormat)->wFormatTag == WAVE_FORMAT_PCM)
        given.subtype = MEDIASUBTYPE_PCM;
    // The copy is shallow: its format block still belongs to the caller's type, so nothing is
    // freed here.
    return m_pAudioConfig->SetFormat(&given);
}

HRESULT QORCapManager::GetVideoFrameRate(LONGLONG* interval)
{
    if (!m_pVideoConfig || !interval)
        return E_FAIL;
    AM_MEDIA_TYPE* type = nullptr;
    HRESULT hr = GetVideoFormat(&type);
    if (FAILED(hr))
        return hr;
    // The pointer leads into the format block, so the value is copied out before the type is
    // deleted. Without a time field *interval stays unwritten.
    const REFERENCE_TIME* time = FrameTime(type);
    if (time)
        *interval = *time;
    DeleteMediaType(type);
    return time ? S_OK : E_FAIL;
}

// Reads the current format, replaces only its frame time and sets it again, so size and subtype
// stay as they were. The interval is 10000000 divided by the rate: 15 frames a second is 666666.
// It is not compared with the computed range; the device decides.
HRESULT QORCapManager::SetVideoFrameRate(LONGLONG interval)
{
    if (!m_pVideoConfig)
        return E_FAIL;
    // Setting the format can switch a card's input; the source controller
    // that would restore it comes with the capture dialog, so without one
    // only the format is set.
    AM_MEDIA_TYPE* type = nullptr;
    HRESULT hr = GetVideoFormat(&type);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME* time = FrameTime(type);
    if (!time) {
        DeleteMediaType(type);
        return E_FAIL;
    }
    *time = interval;
    hr = m_pVideoConfig->SetFormat(type);
    DeleteMediaType(type);
    // Only an interval the device accepted is remembered; after a failure m_llFrameInterval keeps
    // its former value.
    if (FAILED(hr))
        CAPMAN_ERROR("Unable to set frame rate", hr);
    else
        m_llFrameInterval = interval;
    return hr;
}

// Forms the widest range over all the capabilities the device lists: entries of 333333 to 2000000
// and 166667 to 1000000 give 166667 to 2000000. The defaults set first survive if there is no
// config or no entry can be read.
void QORCapManager::ComputeFrameIntervalRange()
{
    m_llMinFrameInterval = kDefaultMinInterval;
    m_llMaxFrameInterval = kDefaultMaxInterval;
    int count = 0;
    int size = 0;
    // GetStreamCaps fills a caller's buffer of the size reported here, so any size other than that
    // of the structure passed below has to be turned away.
    if (!m_pVideoConfig || FAILED(m_pVideoConfig->GetNumberOfCapabilities(&count, &size)) ||
        size != sizeof(VIDEO_STREAM_CONFIG_CAPS) || count < 1)
        return;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (FAILED(m_pVideoConfig->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps))))
            continue;
        if (type)
            DeleteMediaType(type);
        // The first readable entry replaces the defaults outright; otherwise a device whose
        // shortest interval is above 333333 would keep a minimum it never reported.
        if (first || caps.MinFrameInterval < m_llMinFrameInterval)
            m_llMinFrameInterval = caps.MinFrameInterval;
        if (first || caps.MaxFrameInterval > m_llMaxFrameInterval)
            m_llMaxFrameInterval = caps.MaxFrameInterval;
        first = false;
    }
    // A zero from the device is no usable interval, and zero also marks a range not yet computed.
    if (m_llMinFrameInterval == 0)
        m_llMinFrameInterval = kDefaultMinInterval;
    if (m_llMaxFrameInterval == 0)
        m_llMaxFrameInterval = kDefaultMaxInterval;
}

HRESULT QORCapManager::GetFrameIntervalRange(LONGLONG* minimum, LONGLONG* maximum)
{
    if (!m_pVideoCapture)
        return E_FAIL;
    // The constructor and ReleaseVideoPointers leave both limits at zero, so a call before
    // ComputeFrameIntervalRange gets the defaults. Either output pointer may be null.
    if (m_llMinFrameInterval == 0)
        m_llMinFrameInterval = kDefaultMinInterval;
    if (m_llMaxFrameInterval == 0)
        m_llMaxFrameInterval = kDefaultMaxInterval;
    if (minimum)
        *minimum = m_llMinFrameInterval;
    if (maximum)
        *maximum = m_llMaxFrameInterval;
    return S_OK;
}

HRESULT QORCapManager::SetVideoCompressor(IMoniker* compressor)
{
    // Choosing the compressor already in place keeps the filter instance, and with it the settings
    // it holds.
    if (m_pCompressor && m_pCompressorMoniker && compressor && m_pCompressorMoniker->IsEqual(compressor) == S_OK)
        return S_OK;
    // The old compressor goes first in any case; a null argument therefore means "no compressor",
    // and a failure further down leaves none.
    HRESULT hr = RemoveVideoCompressor();
    if (!compressor)
        return hr;
    if (!m_pGraph)
        return E_FAIL;
    m_pCompressorMoniker = compressor;
    hr = DShowUtils::AddFilterFromMoniker(m_pGraph.Get(), compressor, u"Codec", m_pCompressor.Receive());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to add video compressor", hr);
        // Filter and moniker are cleared together, so that a moniker never remains for a filter
        // that was not added.
        m_pCompressor.Reset();
        m_pCompressorMoniker.Reset();
    }
    return hr;
}

HRESULT QORCapManager::RemoveVideoCompressor()
{
    HRESULT hr = S_OK;
    if (m_pCompressor && m_pGraph)
        hr = m_pGraph->RemoveFilter(m_pCompressor.Get());
    // The references are dropped even if the graph refused the removal; the result only reports
    // it.
    m_pCompressor.Reset();
    m_pCompressorMoniker.Reset();
    return hr;
}

// Tries the compressor on the capture pin and removes it if the pins do not agree. S_FALSE reports
// that removal and passes SUCCEEDED, so a caller has to compare with S_OK to know that the
// compressor is still there.
HRESULT QORCapManager::VerifyVideoCompressor()
{
    if (!m_pCompressor)
        return S_OK;
    if (!m_pGraph || !m_pVideoCapture || !m_pBuilder)
        return E_FAIL;
    // Pins can be connected only in a stopped graph. Every path from here on reaches RestartGraph,
    // which brings back the state saved now.
    StopGraph();
    com::ComPtr<IPin> capture;
    com::ComPtr<IPin> input;
    HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), IID_IPin,
                                           capture.ReceiveVoid());
    if (SUCCEEDED(hr))
        hr = DShowUtils::GetPin(m_pCompressor.Get(), PINDIR_INPUT, input.Receive());
    if (SUCCEEDED(hr)) {
        // ConnectDirect puts no converter between the pins, and the null type leaves them to
        // negotiate one, so success means the compressor takes the device's output as it is.
        if (FAILED(m_pGraph->ConnectDirect(capture.Get(), input.Get(), nullptr))) {
            RemoveVideoCompressor();
            hr = S_FALSE;
        } else {
            // The connection was only a trial. Disconnect releases one end at a time, so both pins
            // need a call.
            m_pGraph->Disconnect(capture.Get());
            m_pGraph->Disconnect(input.Get());
            hr = S_OK;
        }
    }
    RestartGraph();
    return hr;
}

// Unlike the trial in VerifyVideoCompressor, this connection stays. The graph is not stopped here,
// so the caller sees to that first.
HRESULT QORCapManager::ConnectVideoCompressor()
{
    if (!m_pCompressor)
        return S_OK;
    if (!m_pGraph || !m_pVideoCapture || !m_pBuilder)
        return E_FAIL;
    com::ComPtr<IPin> capture;
    HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), IID_IPin,
                                           capture.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    return DShowUtils::ConnectPinToFilter(m_pGraph.Get(), capture.Get(), m_pCompressor.Get(), TRUE);
}

HRESULT QORCapManager::DisconnectVideoCompressor()
{
    if (!m_pCompressor)
        return S_OK;
    if (!m_pGraph || !m_pVideoCapture || !m_pBuilder)
        return E_FAIL;
    com::ComPtr<IPin> capture;
    HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), IID_IPin,
                                           capture.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IPin> peer;
    // A pin with no peer is already in the wanted state and gives S_OK. The peer is whatever
    // filter is attached, not necessarily the compressor.
    if (SUCCEEDED(capture->ConnectedTo(peer.Receive())) && peer) {
        m_pGraph->Disconnect(peer.Get());
        m_pGraph->Disconnect(capture.Get());
    }
    return S_OK;
}

HRESULT QORCapManager::GetVideoCompressorMoniker(IMoniker** moniker)
{
    if (!moniker)
        return E_POINTER;
    if (!m_pCompressor || !m_pCompressorMoniker)
        return E_FAIL;
    *moniker = m_pCompressorMoniker.Get();
    (*moniker)->AddRef();
    return S_OK;
}

// Without a compressor this still returns S_OK but with a null pointer, so callers test the
// pointer. A returned object is the caller's to delete.
HRESULT QORCapManager::CreateCompressorSettings(QORCompressorSettings** settings)
{
    if (!settings)
        return E_POINTER;
    *settings = m_pCompressor ? new QORCompressorSettings(m_pCompressor.Get()) : nullptr;
    return S_OK;
}

HRESULT QORCapManager::ApplyCompressorTemplate(CCapAviSettings* settings)
{
    CAPMAN_TRACE("ApplyCompressorTemplate");
    if (!settings)
        return E_FAIL;
    StopGraph();
    const bool wanted = settings->UsesCompressor() != FALSE;
    const WCHAR* name = settings->GetCompressorName();
    // The present compressor stays only if the template wants one and the friendly names match
    // apart from case.
    if (m_pCompressor && !(wanted && MonikerHasName(m_pCompressorMoniker.Get(), name)))
        RemoveVideoCompressor();
    // The template knows its compressor by name only, so the category is searched for it. The
    // entry belongs to the local list, and its moniker is therefore handed on before the list goes
    // out of scope.
    if (!m_pCompressor && wanted) {
        QORSavedCapDevices compressors;
        int index = -1;
        QORCapDevice* device = nullptr;
        if (SUCCEEDED(compressors.Enumerate(CLSID_VideoCompressorCategory)) &&
            SUCCEEDED(compressors.FindByName(name, &index)) && SUCCEEDED(compressors.GetDevice(index, &device)) &&
            device)
            SetVideoCompressor(device->m_pMoniker);
    }
    // This answer stands whenever no compressor is in place at this point, also for a template
    // that asks for none.
    HRESULT hr = E_FAIL;
    if (m_pCompressor) {
        QORCompressorSettings* compressor = nullptr;
        hr = CreateCompressorSettings(&compressor);
        if (compressor) {
            BYTE* state = nullptr;
            int size = 0;
            // The saved state goes in first, so the single values put afterwards take precedence
            // over those it contains. A value the compressor reports as fixed is left alone.
            settings->GetCompressorState(&state, &size);
            if (size > 0)
                compressor->SetState(size, state);
            if (!compressor->IsKeyFrameRateFixed())
                compressor->PutKeyFrameRate(settings->GetKeyFrameRate());
            if (!compressor->IsQualityFixed())
                compressor->PutQuality(settings->GetQuality());
            if (!compressor->IsPFrameCountFixed())
                compressor->PutPFramesPerKeyFrame(settings->GetPFramesPerKeyFrame());
            if (!compressor->IsWindowSizeFixed())
                compressor->PutWindowSize(settings->GetWindowSize());
            delete compressor;
        }
    }
    RestartGraph();
    return hr;
}

HRESULT QORCapManager::CreateVideoOptions(QORVidCapOptions** options)
{
    if (!options)
        return E_INVALIDARG;
    *options = nullptr;
    if (!m_pGraph || !m_pBuilder || !m_pVideoCapture)
        return E_FAIL;
    // The options object is handed out only once Refresh has succeeded; until then the unique_ptr
    // destroys it on failure. Afterwards the caller owns it.
    auto made = std::make_unique<QORVidCapOptions>(this, m_pBuilder.Get(), m_nDeviceKind);
    HRESULT hr = made->Refresh();
    if (SUCCEEDED(hr))
        *options = made.release();
    return hr;
}

HRESULT QORCapManager::CreateAudioOptions(QORAudCapOptions** options)
{
    if (!options)
        return E_POINTER;
    *options = nullptr;
    if (!m_pAudioCapture || !m_pGraph)
        return E_POINTER;
    if (!m_pBuilder)
        return E_FAIL;
    auto made = std::make_unique<QORAudCapOptions>(this, m_pBuilder.Get(), m_pAudioCapture.Get(), m_pAudioConfig.Get());
    HRESULT hr = made->Refresh();
    if (SUCCEEDED(hr))
        *options = made.release();
    return hr;
}

HRESULT QORCapManager::GetMPEGSourceFormat(int* formatIndex, int* second, int* standardClass)
{
    if (!formatIndex || !second)
        return E_POINTER;
    if (!IsLigosEncoderInstalled())
        return E_FAIL;
    LONG standard = 0;
    // Without a source controller, or if it cannot tell the standard, the class is 0. It is stored
    // before the later checks, so a caller may receive it along with an E_FAIL.
    const int found =
        m_pSourceCtrl && SUCCEEDED(m_pSourceCtrl->GetStandard(&standard)) ? VideoStandardClass(standard) : 0;
    if (standardClass)
        *standardClass = found;
    // One of these kinds counts only with an open input source, which AddVideoDevice creates when
    // the filter lacks IAMVideoProcAmp. The kind tested next is asked for that interface directly.
    bool yuy2Source = m_nDeviceKind == CaptureDevice::kBt848 || m_nDeviceKind == CaptureDevice::kBt848Alike ||
                      m_nDeviceKind == CaptureDevice::kBrooktreePci ||
                      (m_nDeviceKind == CaptureDevice::kMatrox && m_pVideoInputSource);
    if (m_nDeviceKind == CaptureDevice::kAti && m_pVideoCapture) {
        com::ComPtr<IAMVideoProcAmp> procAmp;
        yuy2Source = FAILED(procAmp.QueryFrom(m_pVideoCapture.Get(), IID_IAMVideoProcAmp));
    }
    if (yuy2Source) {
        *formatIndex = 0; // YUY2, the first of the capture subtypes
        *second = -1;
        return S_OK;
    }
    if (!m_pSourceCtrl)
        return E_FAIL;
    return m_pSourceCtrl->GetCaptureFormats(formatIndex, second);
}

// Returns 0 for no standard, 2 for the three NTSC variants and 3 for the rest, such as PAL and
// SECAM. The comparison is exact, so the value has to name a single standard: a mask of NTSC_M and
// NTSC_M_J (1 + 2 = 3) falls into class 3.
int VideoStandardClass(long standard)
{
    if (standard == 0)
        return 0;
    return standard == AnalogVideo_NTSC_M || standard == AnalogVideo_NTSC_M_J || standard == AnalogVideo_NTSC_433 ? 2
                                                                                                                  : 3;
}

bool IsLigosEncoderInstalled()
{
    // Creating the encoder is the test, and the instance is released at once. The static keeps the
    // first answer for the life of the process, a failure included, so COM must be initialized on
    // the thread that asks first.
    static const bool installed = [] {
        com::ComPtr<IBaseFilter> encoder;
        return SUCCEEDED(CoCreateInstance(CLSID_MpegCaptureEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                          encoder.ReceiveVoid()));
    }();
    return installed;
}
