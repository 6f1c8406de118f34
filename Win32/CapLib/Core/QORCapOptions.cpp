/*
 * Finds out which settings dialogs and property pages the video and audio capture devices offer,
 * shows them, and reads or sets the audio format. Refresh comes first: it asks the devices and
 * keeps the answer as a page mask, and ShowPropertyPages refuses a kind whose bit is not in that
 * mask. The interfaces behind the pages are looked up again through the graph builder at each use.
 * Whatever may change a connected device runs between the manager's StopGraph and RestartGraph,
 * with the preview removed or rebuilt where a format may have changed. The audio side also lists
 * the device's input pins with their mixers.
 */
#include "Win32/CapLib/Core/QORCapOptions.h"

#include "Platform/Com/PropertyPage.h"
#include "Platform/Win/Base/GuidText.h"
#include "Platform/Win/Shell/PropertyFrame.h"
#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapManager.h"

namespace {

// Bits of the page mask: Refresh combines them, ShowPropertyPages takes one at a time. The video
// and audio sets are separate and share values, so 4 is the preview pin for a video device but the
// crossbar for an audio device. A mask or kind from one class means nothing to the other.
constexpr int kPageFilter = 1;
constexpr int kPageCapturePin = 2;
constexpr int kPagePreviewPin = 4;
constexpr int kPageCrossbar = 8;
constexpr int kPageTuner = 0x10;
constexpr int kAudioPageFilter = 1;
constexpr int kAudioPagePin = 2;
constexpr int kAudioPageCrossbar = 4;
constexpr int kAudioPageTVAudio = 8;

// The interface of the category's pin (or of the filters on its path).
template <typename T> com::ComPtr<T> Find(ICaptureGraphBuilder* builder, const GUID* category, IBaseFilter* filter,
                                          REFIID iid)
{
    // A null builder or filter, or a search that finds nothing, gives a null pointer instead of an
    // error. Callers pass the result straight on to OffersPages or ShowObjectPages, which both
    // accept null.
    com::ComPtr<T> found;
    if (builder && filter)
        builder->FindInterface(category, filter, iid, found.ReceiveVoid());
    return found;
}

// A media type's types and format block on the debug output.
void TraceMediaType(const char* label, const AM_MEDIA_TYPE* type)
{
    DbgLog((LOG_TRACE, 3, "%s%s %s %s (%lu bytes)", label, win::GuidToString(type->majortype).c_str(),
            win::GuidToString(type->subtype).c_str(), win::GuidToString(type->formattype).c_str(),
            static_cast<unsigned long>(type->cbFormat)));
}

} // namespace

// Supporting ISpecifyPropertyPages is not enough to count: the object must also list at least one
// page, because some would otherwise lead to an empty frame.
bool OffersPages(IUnknown* object)
{
    com::ComPtr<ISpecifyPropertyPages> specify;
    if (!object || specify.QueryFrom(object, IID_ISpecifyPropertyPages) != S_OK)
        return false;
    // Zeroed so that pElems is null if GetPages fails; CoTaskMemFree ignores null. The array
    // belongs to the caller after GetPages, so it is freed on both outcomes.
    CAUUID pages{};
    const bool any = SUCCEEDED(specify->GetPages(&pages)) && pages.cElems > 0;
    CoTaskMemFree(pages.pElems);
    return any;
}

// Shows the object's pages in one modal frame and returns when the user closes it, so a caller
// that stopped the graph keeps it stopped for that long. A null object gives E_POINTER, which is
// how an interface that Find did not locate is reported. An object that lists no pages shows
// nothing and gives the result of GetPages.
HRESULT ShowObjectPages(IUnknown* object, HWND parent)
{
    if (!object)
        return E_POINTER;
    com::ComPtr<ISpecifyPropertyPages> specify;
    HRESULT hr = specify.QueryFrom(object, IID_ISpecifyPropertyPages);
    if (hr != S_OK)
        return hr;
    CAUUID pages{};
    hr = specify->GetPages(&pages);
    if (SUCCEEDED(hr) && pages.cElems > 0)
        hr = OleCreatePropertyFrame(parent, 0, 0, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
    CoTaskMemFree(pages.pElems);
    return hr;
}

QORVidCapOptions::QORVidCapOptions(QORCapManager* manager, ICaptureGraphBuilder* builder, int deviceKind)
    : m_pCompressors(std::make_unique<QORCompressorDevices>()), m_pBuilder(builder), m_pManager(manager),
      m_nDeviceKind(deviceKind)
{
}

// Asks the manager for the capture filter on each call instead of keeping it, so the answer
// follows the device now in the graph. On success the caller owns a reference to the interface.
HRESULT QORVidCapOptions::CaptureDialogs(IAMVfwCaptureDialogs** dialogs)
{
    com::ComPtr<IBaseFilter> filter;
    HRESULT hr = m_pManager->GetVideoCaptureFilter(filter.Receive());
    if (FAILED(hr))
        return hr;
    return m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, filter.Get(), IID_IAMVfwCaptureDialogs,
                                     reinterpret_cast<void**>(dialogs));
}

// Rebuilds the flags and the page mask from the device now in the graph. Both are cleared before
// the filter is asked for, so after a failure there no page of an earlier device remains on offer.
// A device with driver dialogs returns early with an empty mask, which makes ShowPropertyPages
// refuse every kind for it.
HRESULT QORVidCapOptions::Refresh()
{
    if (!m_pBuilder || !m_pManager)
        return E_FAIL;
    m_nPages = 0;
    ResetFlags();
    com::ComPtr<IBaseFilter> filter;
    HRESULT hr = m_pManager->GetVideoCaptureFilter(filter.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IAMVfwCaptureDialogs> dialogs;
    if (SUCCEEDED(CaptureDialogs(dialogs.Receive())) && dialogs) {
        m_bVfw = TRUE;
        // A driver that offers none of its dialogs is driven as a WDM one.
        if (dialogs->HasDialog(1) == S_OK || dialogs->HasDialog(2) == S_OK || dialogs->HasDialog(4) == S_OK) {
            // When the manager has a video input source, its source controls take the place of the
            // driver's dialogs, so the device is not reported as a VFW one although it has them.
            if (m_pManager->GetVideoInputSource()) {
                m_bSourceControls = TRUE;
                m_bVfw = FALSE;
            }
            return S_OK;
        }
        m_bVfw = FALSE;
    }
    if (OffersPages(filter.Get()))
        m_nPages |= kPageFilter;
    // The two DV kinds get no capture pin page even if the pin offers one. Their bit stays clear,
    // so ShowPropertyPages refuses that kind as well.
    if (m_nDeviceKind != CaptureDevice::kDVcam && m_nDeviceKind != CaptureDevice::kMicrosoftDv &&
        OffersPages(
            Find<IAMStreamConfig>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, filter.Get(), IID_IAMStreamConfig).Get()))
        m_nPages |= kPageCapturePin;
    if (OffersPages(
            Find<IAMStreamConfig>(m_pBuilder.Get(), &PIN_CATEGORY_PREVIEW, filter.Get(), IID_IAMStreamConfig).Get()))
        m_nPages |= kPagePreviewPin;
    // Crossbar and tuner are normally filters of their own upstream of the capture filter; the
    // builder's search reaches them from there. Finding either one turns the source controls on,
    // even if it has no property pages; the pages only decide the mask bit.
    com::ComPtr<IAMCrossbar> crossbar =
        Find<IAMCrossbar>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, filter.Get(), IID_IAMCrossbar);
    if (crossbar) {
        m_bSourceControls = TRUE;
        if (OffersPages(crossbar.Get()))
            m_nPages |= kPageCrossbar;
    }
    com::ComPtr<IAMTVTuner> tuner = Find<IAMTVTuner>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, filter.Get(), IID_IAMTVTuner);
    if (tuner) {
        m_bSourceControls = TRUE;
        if (OffersPages(tuner.Get()))
            m_nPages |= kPageTuner;
    }
    return S_OK;
}

// HasDialog answers S_OK for a dialog that exists and S_FALSE for one that does not. Both are
// success codes, so compare the result with S_OK, as Refresh does, and not with SUCCEEDED.
HRESULT QORVidCapOptions::HasVfwDialog(int dialog)
{
    if (!m_pBuilder || !m_pManager)
        return E_POINTER;
    com::ComPtr<IAMVfwCaptureDialogs> dialogs;
    HRESULT hr = CaptureDialogs(dialogs.Receive());
    return FAILED(hr) ? hr : dialogs->HasDialog(dialog);
}

// Runs a driver dialog on the stopped graph and then brings the preview into line with what the
// user changed. The result is not always that of the dialog: after VFW_E_CANNOT_CONNECT it is that
// of the rebuild, and after dialog 1 or 2 that of setting up the video window. For another dialog,
// ShowDialog's own result is returned.
HRESULT QORVidCapOptions::ShowVfwDialog(int dialog, HWND parent)
{
    DbgLog((LOG_TRACE, 3, "QORVidCapOptions::ShowVfwDialog"));
    if (!m_pBuilder || !m_pManager)
        return E_POINTER;
    com::ComPtr<IAMVfwCaptureDialogs> dialogs;
    HRESULT hr = CaptureDialogs(dialogs.Receive());
    if (FAILED(hr))
        return hr;
    m_pManager->StopGraph();
    hr = dialogs->ShowDialog(dialog, parent);
    // Comes before any rebuild, so that the chosen compressor has been checked against the new
    // format by the time the preview is built again.
    m_pManager->VerifyVideoCompressor();
    if (hr == VFW_E_CANNOT_CONNECT) {
        DbgLog((LOG_TRACE, 3, "About to rebuild the video preview..."));
        hr = m_pManager->RebuildPreview();
    } else if (dialog == 1 || dialog == 2) {
        hr = m_pManager->SetupVideoWindow();
    }
    m_pManager->RestartGraph();
    return hr;
}

// Fills the compressor list by trying the compressors on the capture pin. The old list is cleared
// first, so a failure to get the capture filter leaves it empty. The result is that of the trial;
// the preview is rebuilt and the graph restarted even when the trial fails.
HRESULT QORVidCapOptions::RefreshCompressors()
{
    if (!m_pBuilder || !m_pManager || !m_pCompressors)
        return E_POINTER;
    m_pCompressors->Clear();
    com::ComPtr<IBaseFilter> filter;
    HRESULT hr = m_pManager->GetVideoCaptureFilter(filter.Receive());
    if (FAILED(hr))
        return hr;
    m_pManager->StopGraph();
    // Each compressor is tried on the capture pin itself: a pin that feeds
    // the preview (through the Smart Tee of a device without a preview pin)
    // is freed for the trial and the preview built again afterwards.
    com::ComPtr<IPin> capture, peer;
    // ConnectedTo fails on a free pin, so a device whose preview does not use the capture pin
    // keeps its preview during the trial. The same flag decides the rebuild below, which keeps
    // removal and rebuild paired.
    const bool feedsPreview = SUCCEEDED(m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, filter.Get(), IID_IPin,
                                                                  capture.ReceiveVoid())) &&
                              SUCCEEDED(capture->ConnectedTo(peer.Receive())) && peer;
    if (feedsPreview)
        m_pManager->RemovePreviewFilters(false);
    hr = m_pCompressors->Init(m_pBuilder.Get(), filter.Get());
    if (feedsPreview)
        m_pManager->RebuildPreview();
    m_pManager->RestartGraph();
    return hr;
}

// Shows the pages of one kind. The mask test lets a combination through if one of its bits is set,
// but the switch matches single kinds only: with the mask at 1, kind 3 passes the test, stops and
// restarts the graph, shows nothing and gives E_INVALIDARG.
HRESULT QORVidCapOptions::ShowPropertyPages(int kind, HWND parent)
{
    if (!m_pBuilder)
        return E_FAIL;
    if (!m_pManager)
        return E_POINTER;
    if (!(m_nPages & kind))
        return E_INVALIDARG;
    com::ComPtr<IBaseFilter> filter;
    m_pManager->GetVideoCaptureFilter(filter.Receive());
    m_pManager->StopGraph();
    HRESULT hr = E_INVALIDARG;
    // These three pages can change the video format, so the preview filters come off before the
    // page opens and are built again afterwards, whether or not the user changed something. The
    // crossbar and tuner pages leave the preview connected.
    const bool format = kind == kPageFilter || kind == kPageCapturePin || kind == kPagePreviewPin;
    if (format)
        m_pManager->RemovePreviewFilters(false);
    // The graph is stopped from here on, so each case sets hr and breaks instead of returning; a
    // return would skip the rebuild and the restart. An interface that is no longer found gives
    // E_POINTER through ShowObjectPages.
    switch (kind) {
    case kPageFilter:
        hr = ShowObjectPages(filter.Get(), parent);
        break;
    case kPageCapturePin:
        hr = ShowObjectPages(
            Find<IAMStreamConfig>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, filter.Get(), IID_IAMStreamConfig).Get(),
            parent);
        break;
    case kPagePreviewPin:
        hr = ShowObjectPages(
            Find<IAMStreamConfig>(m_pBuilder.Get(), &PIN_CATEGORY_PREVIEW, filter.Get(), IID_IAMStreamConfig).Get(),
            parent);
        break;
    case kPageCrossbar:
        hr = ShowObjectPages(
            Find<IAMCrossbar>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, filter.Get(), IID_IAMCrossbar).Get(), parent);
        break;
    case kPageTuner:
        hr = ShowObjectPages(
            Find<IAMTVTuner>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, filter.Get(), IID_IAMTVTuner).Get(), parent);
        break;
    default:
        break;
    }
    if (format) {
        m_pManager->VerifyVideoCompressor();
        m_pManager->RebuildPreview();
    }
    m_pManager->RestartGraph();
    return hr;
}

// Getter of a mixer property. The mixer is tested before the argument: an input pin without a
// mixer gives E_POINTER, a null argument on a pin that has one gives E_INVALIDARG.
#define MIXER_GET(Name, Type, Call)                                                                                    \
    HRESULT QORAudioInputPin::Name(Type* out)                                                                          \
    {                                                                                                                  \
        if (!m_pMixer)                                                                                                 \
            return E_POINTER;                                                                                          \
        if (!out)                                                                                                      \
            return E_INVALIDARG;                                                                                       \
        return m_pMixer->Call(out);                                                                                    \
    }
// Setter of a mixer property. The value goes to the mixer as it is, without a range check; the
// mixer's own result tells whether it was taken.
#define MIXER_PUT(Name, Type, Call)                                                                                    \
    HRESULT QORAudioInputPin::Name(Type value) { return m_pMixer ? m_pMixer->Call(value) : E_POINTER; }

// The treble and bass ranges are properties of the hardware and have getters only.
MIXER_GET(GetEnable, BOOL, get_Enable)
MIXER_PUT(PutEnable, BOOL, put_Enable)
MIXER_GET(GetMono, BOOL, get_Mono)
MIXER_PUT(PutMono, BOOL, put_Mono)
MIXER_GET(GetMixLevel, double, get_MixLevel)
MIXER_PUT(PutMixLevel, double, put_MixLevel)
MIXER_GET(GetPan, double, get_Pan)
MIXER_PUT(PutPan, double, put_Pan)
MIXER_GET(GetLoudness, BOOL, get_Loudness)
MIXER_PUT(PutLoudness, BOOL, put_Loudness)
MIXER_GET(GetTreble, double, get_Treble)
MIXER_PUT(PutTreble, double, put_Treble)
MIXER_GET(GetTrebleRange, double, get_TrebleRange)
MIXER_GET(GetBass, double, get_Bass)
MIXER_PUT(PutBass, double, put_Bass)
MIXER_GET(GetBassRange, double, get_BassRange)

#undef MIXER_GET
#undef MIXER_PUT

HRESULT QORAudioInputPin::QueryId(LPWSTR* id)
{
    // The pin allocates the string it returns; the caller frees it with CoTaskMemFree.
    if (!m_pPin)
        return E_POINTER;
    if (!id)
        return E_INVALIDARG;
    return m_pPin->QueryId(id);
}

QORAudCapOptions::QORAudCapOptions(QORCapManager* manager, ICaptureGraphBuilder* builder, IBaseFilter* audioFilter,
                                   IAMStreamConfig* config)
    : m_pBuilder(builder), m_pManager(manager), m_pAudioFilter(audioFilter), m_pConfig(config)
{
}

// Builds the audio page mask. The filter and its pin are asked directly, but the crossbar is
// reached through the video device, since audio inputs of a TV card are routed there. Without a
// video capture filter the search ends early with S_OK, and the crossbar and TV audio bits stay
// clear.
HRESULT QORAudCapOptions::ComputePages()
{
    if (!m_pBuilder || !m_pAudioFilter || !m_pManager)
        return E_POINTER;
    m_nPages = 0;
    if (OffersPages(m_pAudioFilter.Get()))
        m_nPages |= kAudioPageFilter;
    if (OffersPages(Find<IAMStreamConfig>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, m_pAudioFilter.Get(),
                                          IID_IAMStreamConfig)
                        .Get()))
        m_nPages |= kAudioPagePin;
    com::ComPtr<IBaseFilter> video;
    if (FAILED(m_pManager->GetVideoCaptureFilter(video.Receive())))
        return S_OK;
    com::ComPtr<IAMCrossbar> crossbar =
        Find<IAMCrossbar>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, video.Get(), IID_IAMCrossbar);
    // The first crossbar found belongs to the video path. The search goes on upstream from that
    // filter for a second one, and only this second crossbar sets the audio bit.
    com::ComPtr<IBaseFilter> crossbarFilter;
    if (crossbar && SUCCEEDED(crossbarFilter.QueryFrom(crossbar.Get(), IID_IBaseFilter)) &&
        OffersPages(Find<IAMCrossbar>(m_pBuilder.Get(), &LOOK_UPSTREAM_ONLY, crossbarFilter.Get(), IID_IAMCrossbar)
                        .Get()))
        m_nPages |= kAudioPageCrossbar;
    if (OffersPages(
            Find<IAMTVAudio>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, m_pAudioFilter.Get(), IID_IAMTVAudio).Get()))
        m_nPages |= kAudioPageTVAudio;
    return S_OK;
}

// Reads the pages, the number of formats and the input pins afresh. Clearing the list destroys the
// old input objects, so pointers obtained earlier from GetInput must not be used after this call.
// A device whose pins cannot be listed still gives S_OK, with no inputs.
HRESULT QORAudCapOptions::Refresh()
{
    if (!m_pAudioFilter)
        return E_POINTER;
    ComputePages();
    // Stays 0 when there is no stream configuration; GetCapabilityFormat then refuses any index.
    m_nCapabilities = 0;
    int size = 0;
    if (m_pConfig)
        m_pConfig->GetNumberOfCapabilities(&m_nCapabilities, &size);
    m_Inputs.clear();
    com::ComPtr<IEnumPins> pins;
    if (FAILED(m_pAudioFilter->EnumPins(pins.Receive())) || !pins)
        return S_OK;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        // Takes over the reference that Next handed out, so it is released at the end of each
        // turn, also when an output pin is skipped by the continue below.
        com::ComPtr<IPin> held = com::ComPtr<IPin>::Adopt(pin);
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT)
            continue;
        // The query may leave this null. The pin is listed all the same, and its mixer calls then
        // answer E_POINTER.
        com::ComPtr<IAMAudioInputMixer> mixer;
        mixer.QueryFrom(pin, IID_IAMAudioInputMixer);
        m_Inputs.push_back(std::make_unique<QORAudioInputPin>(pin, mixer.Get()));
    }
    return S_OK;
}

HRESULT QORAudCapOptions::GetCapabilityCount(int* count)
{
    if (!count)
        return E_FAIL;
    *count = m_nCapabilities;
    return S_OK;
}

// Gives channels, bits per sample and sample rate of one format the device offers. The index runs
// from 0 to one less than the count of the last Refresh. The outputs are written only on success.
HRESULT QORAudCapOptions::GetCapabilityFormat(int index, short* channels, short* bits, int* rate)
{
    if (!m_pConfig || !channels || !bits || !rate)
        return E_POINTER;
    if (index < 0 || index >= m_nCapabilities)
        return E_INVALIDARG;
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps{};
    HRESULT hr = m_pConfig->GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps));
    if (FAILED(hr))
        return hr;
    if (!type)
        return E_POINTER;
    TraceMediaType("MediaType: ", type);
    hr = S_OK;
    if (type->formattype != FORMAT_WaveFormatEx) {
        // The fields of WAVEFORMATEX up to wBitsPerSample take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. A
        // plain PCM block may end there, without the cbSize field, so the test is for 16 and not
        // for the size of the structure.
        hr = E_FAIL;
    } else if (!type->pbFormat || type->cbFormat < 16) {
        hr = E_POINTER;
    } else {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
        *channels = static_cast<short>(wave->nChannels);
        *bits = static_cast<short>(wave->wBitsPerSample);
        *rate = static_cast<int>(wave->nSamplesPerSec);
    }
    // The device allocated the type and its format block for this call; both are freed here, after
    // a rejected format too.
    DeleteMediaType(type);
    return hr;
}

// The format the device is set to now, read like a capability. Here a missing or short format
// block gives E_FAIL, where GetCapabilityFormat gives E_POINTER.
HRESULT QORAudCapOptions::GetFormat(short* channels, short* bits, int* rate)
{
    if (!m_pConfig || !channels || !bits || !rate)
        return E_POINTER;
    AM_MEDIA_TYPE* type = nullptr;
    HRESULT hr = m_pConfig->GetFormat(&type);
    if (FAILED(hr))
        return hr;
    hr = S_OK;
    if (type->formattype != FORMAT_WaveFormatEx || !type->pbFormat || type->cbFormat < 16) {
        hr = E_FAIL;
    } else {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
        *channels = static_cast<short>(wave->nChannels);
        *bits = static_cast<short>(wave->wBitsPerSample);
        *rate = static_cast<int>(wave->nSamplesPerSec);
    }
    DeleteMediaType(type);
    return hr;
}

// Changes the device's current format in place instead of building a new one, so the fields not
// set here, such as the format tag, keep the device's values. Every check is made before the graph
// is stopped, and from there on the graph is restarted whatever SetFormat answers.
HRESULT QORAudCapOptions::SetFormat(short channels, short bits, int rate)
{
    if (!m_pConfig || !m_pManager)
        return E_POINTER;
    AM_MEDIA_TYPE* type = nullptr;
    HRESULT hr = m_pConfig->GetFormat(&type);
    if (FAILED(hr))
        return hr;
    if (type->formattype != FORMAT_WaveFormatEx) {
        DeleteMediaType(type);
        return E_FAIL;
    }
    if (!type->pbFormat || type->cbFormat < 16) {
        DeleteMediaType(type);
        return E_POINTER;
    }
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
    wave->nChannels = static_cast<WORD>(channels);
    wave->wBitsPerSample = static_cast<WORD>(bits);
    wave->nSamplesPerSec = static_cast<DWORD>(rate);
    // Samples of 12 bits take two bytes: whole bytes a sample.
    wave->nBlockAlign = static_cast<WORD>(channels * ((bits + 7) / 8));
    // Must follow from the fields above, as drivers may reject a format whose numbers disagree.
    // Stereo at 12 bits and 44100 Hz: (12 + 7) / 8 = 2 bytes a sample, 2 * 2 = 4 bytes a block, 4
    // * 44100 = 176400 bytes a second.
    wave->nAvgBytesPerSec = wave->nBlockAlign * wave->nSamplesPerSec;
    m_pManager->StopGraph();
    hr = m_pConfig->SetFormat(type);
    m_pManager->RestartGraph();
    DeleteMediaType(type);
    return hr;
}

// Writes the ranges of each audio format to the debug output. The caller's record is the buffer
// for all of them and is overwritten on each turn. A format that cannot be read is skipped, and
// the result is that of the last one asked for.
HRESULT QORAudCapOptions::LogCapabilities(AUDIO_STREAM_CONFIG_CAPS* record)
{
    if (!m_pConfig)
        return E_POINTER;
    if (!record)
        return E_INVALIDARG;
    int count = 0;
    int size = 0;
    HRESULT hr = m_pConfig->GetNumberOfCapabilities(&count, &size);
    if (FAILED(hr))
        return hr;
    // GetStreamCaps fills a block of the size the device reported, so a device with another
    // structure size is turned away before it can write into the record.
    if (size != static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)))
        return E_FAIL;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        hr = m_pConfig->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(record));
        if (FAILED(hr))
            continue;
        if (type) {
            TraceMediaType("MediaType: ", type);
            DeleteMediaType(type);
        }
        DbgLog((LOG_TRACE, 3, "Frequencies: %d - %d (%d)", int(record->MinimumSampleFrequency),
                int(record->MaximumSampleFrequency), int(record->SampleFrequencyGranularity)));
        DbgLog((LOG_TRACE, 3, "Channels: %d - %d (%d)", int(record->MinimumChannels), int(record->MaximumChannels),
                int(record->ChannelsGranularity)));
        DbgLog((LOG_TRACE, 3, "BitsPerSample: %d - %d (%d)", int(record->MinimumBitsPerSample),
                int(record->MaximumBitsPerSample), int(record->BitsPerSampleGranularity)));
    }
    return hr;
}

// The pin stays owned by this object: the caller must not delete it, and it lasts until the next
// Refresh.
HRESULT QORAudCapOptions::GetInput(int index, QORAudioInputPin** pin)
{
    if (!pin)
        return E_POINTER;
    if (index < 0 || index >= GetInputCount())
        return E_INVALIDARG;
    *pin = m_Inputs[static_cast<size_t>(index)].get();
    return S_OK;
}

// Shows one kind of audio page on the stopped graph. As with video, the kind must be a single bit:
// a combination may pass the mask test but matches no branch and gives E_INVALIDARG.
HRESULT QORAudCapOptions::ShowPropertyPages(int kind, HWND parent)
{
    if (!m_pBuilder || !m_pManager || !m_pAudioFilter)
        return E_POINTER;
    if (!(m_nPages & kind))
        return E_INVALIDARG;
    m_pManager->StopGraph();
    HRESULT hr = E_INVALIDARG;
    if (kind == kAudioPageFilter) {
        hr = ShowObjectPages(m_pAudioFilter.Get(), parent);
    } else if (kind == kAudioPagePin) {
        hr = ShowObjectPages(Find<IAMStreamConfig>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, m_pAudioFilter.Get(),
                                                   IID_IAMStreamConfig)
                                 .Get(),
                             parent);
    } else if (kind == kAudioPageTVAudio) {
        hr = ShowObjectPages(
            Find<IAMTVAudio>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, m_pAudioFilter.Get(), IID_IAMTVAudio).Get(),
            parent);
    } else if (kind == kAudioPageCrossbar) {
        // Repeats the search of ComputePages for the crossbar upstream of the video one. If the
        // first crossbar is no longer found, hr keeps its E_INVALIDARG.
        com::ComPtr<IBaseFilter> video;
        m_pManager->GetVideoCaptureFilter(video.Receive());
        com::ComPtr<IAMCrossbar> crossbar =
            Find<IAMCrossbar>(m_pBuilder.Get(), &PIN_CATEGORY_CAPTURE, video.Get(), IID_IAMCrossbar);
        com::ComPtr<IBaseFilter> crossbarFilter;
        if (crossbar && SUCCEEDED(crossbarFilter.QueryFrom(crossbar.Get(), IID_IBaseFilter)))
            hr = ShowObjectPages(
                Find<IAMCrossbar>(m_pBuilder.Get(), &LOOK_UPSTREAM_ONLY, crossbarFilter.Get(), IID_IAMCrossbar).Get(),
                parent);
    }
    // The preview is rebuilt only when the pages report a lost connection. The caller still gets
    // VFW_E_CANNOT_CONNECT, not the result of the rebuild.
    if (hr == VFW_E_CANNOT_CONNECT)
        m_pManager->RebuildPreview();
    m_pManager->RestartGraph();
    return hr;
}
