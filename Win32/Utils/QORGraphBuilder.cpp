/*
 * Builds a DirectShow filter graph around one media file and puts decoders behind its chosen
 * streams. Create adds a source and hands over to ClassifyPins, which stores the pin and subtype
 * of the wanted video and audio streams; AddVideoDecoder and AddAudioDecoder depend on these, so
 * they come after it. Two pins are kept per stream: the source pin stays where the stream leaves
 * the source, while the path end moves on to the decoder's output. RemoveDecoders uses that
 * difference to return to the undecoded state, and ReleaseGraph takes down the rest.
 */
#include "Win32/Utils/QORGraphBuilder.h"

#include <cstring>

#include "Win32/Utils/DShowUtils.h"
#include "Win32/Utils/QORGraphControl.h"

using com::ComPtr;
using namespace DShowUtils;

namespace {

// The wave format tag of float samples.
constexpr WORD kWaveFormatFloat = 3;
// The subtype of WAVE_FORMAT_MPEG sound.
constexpr GUID kWaveFormatMpegSubtype = {0x00000050, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

constexpr int kDvFullResolution = 1000;

// The two subtypes are the same FOURCC in upper and lower case, which makes them different GUIDs,
// so both are compared.
bool IsDv(REFGUID subtype) { return subtype == MEDIASUBTYPE_DVSD || subtype == MEDIASUBTYPE_dvsd; }

// A decoder that was added becomes the end of its path.
HRESULT FollowDecoder(IBaseFilter* decoder, ComPtr<IPin>& pathEnd, HRESULT hr)
{
    // AddDecoder leaves the decoder null when it fails; its error then passes through and the path
    // end stays at the source pin.
    if (!decoder)
        return hr;
    ComPtr<IPin> output;
    hr = GetPin(decoder, PINDIR_OUTPUT, output.Receive());
    if (SUCCEEDED(hr))
        pathEnd = output;
    return hr;
}

// Data1 is enough to tell types apart in a trace: a FOURCC subtype carries its four characters
// there.
void DumpMediaType(const AM_MEDIA_TYPE* type)
{
    DbgLog((LOG_TRACE, 3, "Pin Media type: major %08x sub %08x format %08x", static_cast<unsigned>(type->majortype.Data1),
            static_cast<unsigned>(type->subtype.Data1), static_cast<unsigned>(type->formattype.Data1)));
}

} // namespace

QORGraphBuilder::QORGraphBuilder() = default;

QORGraphBuilder::~QORGraphBuilder() { ReleaseGraph(); }

HRESULT QORGraphBuilder::OnGraphEvent(LONG, LONG_PTR, LONG_PTR) { return E_NOTIMPL; }

void QORGraphBuilder::OnVideoStream(int, const AM_MEDIA_TYPE*) {}

void QORGraphBuilder::OnAudioStream(int, const AM_MEDIA_TYPE*) {}

HRESULT QORGraphBuilder::Create(LPCWSTR path, int videoIndex, int audioIndex, BOOL preferAviSource,
                                BOOL reuseGraph, BOOL noClock)
{
    m_bAsfFile = FALSE;
    if (!reuseGraph) {
        // m_bBuilt is cleared by ReleaseGraph, so a builder that has opened a file must be
        // released before it can make a new graph.
        if (m_bBuilt)
            return E_FAIL;
        HRESULT hr = CreateFilterGraph(m_pGraph.Receive());
        if (FAILED(hr)) {
            LOG_DSHOW_ERROR("Unable to create graph builder", hr);
            return hr;
        }
        AddGraphToRot(m_pGraph.Get(), &m_dwRotCookie);
    }
    // With reuseGraph nothing is created here, so the caller must already have put a graph in
    // m_pGraph.
    if (!m_pGraph)
        return E_POINTER;
    if (noClock) {
        ComPtr<IMediaFilter> filter;
        // A graph without a reference clock does not hold samples back until their time stamps, so
        // data flows as fast as the filters handle it.
        if (SUCCEEDED(filter.QueryFrom(m_pGraph.Get(), IID_IMediaFilter)))
            filter->SetSyncSource(nullptr);
    }
    HRESULT hr;
    // The sources are tried in turn until one opens the file. The ASF reader is the last resort,
    // reached when preferAviSource is off and both others have failed.
    if (preferAviSource) {
        hr = AddFileSource(CLSID_AVIDoc, path, "AVI-WAV File Source");
        if (FAILED(hr))
            hr = AddSource(path);
    } else {
        hr = AddSource(path);
        if (FAILED(hr))
            hr = AddFileSource(CLSID_AVIDoc, path, "AVI-WAV File Source");
        if (FAILED(hr)) {
            hr = AddFileSource(CLSID_ASFReader, path, "ASF File Source");
            if (SUCCEEDED(hr))
                m_bAsfFile = TRUE;
        }
    }
    if (FAILED(hr))
        return hr;
    // Set before the pins are classified: if ClassifyPins fails, the source is already in the
    // graph and ReleaseGraph is still needed before a new graph can be made.
    m_bBuilt = TRUE;
    return ClassifyPins(videoIndex, audioIndex);
}

HRESULT QORGraphBuilder::AddFileSource(REFCLSID clsid, LPCWSTR path, const char* name)
{
    return AddFileSourceFilter(m_pGraph.Get(), clsid, path, name, m_pSource.Receive());
}

HRESULT QORGraphBuilder::AddSource(LPCWSTR path)
{
    if (!m_pGraph)
        return E_POINTER;
    ComPtr<IBaseFilter> source;
    HRESULT hr = m_pGraph->AddSourceFilter(path, u"Async Source", source.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to add file source filter", hr);
        return hr;
    }
    // m_pSource receives the splitter, not the file reader, because ClassifyPins looks for the
    // separate streams on the output pins of m_pSource.
    hr = ConnectSplitter(m_pGraph.Get(), source.Get(), m_pSource.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to split the source", hr);
        // Create may go on to another kind of source, so the reader that led nowhere is taken out
        // of the graph first.
        m_pGraph->RemoveFilter(source.Get());
    }
    return hr;
}

int QORGraphBuilder::VideoQuarterTurns() const
{
    int turns = 0;
    com::ComPtr<IKLPictureTurn> turn;
    // The source pin is asked, not m_pVideoPin, which may by now be the output of a decoder added
    // behind it.
    if (m_pSourceVideoPin &&
        SUCCEEDED(m_pSourceVideoPin->QueryInterface(IID_IKLPictureTurn, reinterpret_cast<void**>(turn.Receive()))))
        turn->GetQuarterTurns(&turns);
    // A count outside 0 to 3 is treated as upright: 3 is returned as it is, 4 and -1 become 0.
    return turns >= 0 && turns < 4 ? turns : 0;
}

void QORGraphBuilder::TakeVideoStream(int index, IPin* pin, const AM_MEDIA_TYPE* type)
{
    OnVideoStream(index, type);
    // Both pins start out equal; adding a decoder later moves m_pVideoPin alone.
    m_pVideoPin = pin;
    m_pSourceVideoPin = pin;
    m_VideoSubtype = type->subtype;
}

void QORGraphBuilder::TakeAudioStream(int index, IPin* pin, const AM_MEDIA_TYPE* type)
{
    OnAudioStream(index, type);
    m_pAudioPin = pin;
    m_pSourceAudioPin = pin;
    m_AudioSubtype = type->subtype;
    m_bWideAudio = false;
    // The trailing cbSize word is not required, since a plain PCM format block ends before it: 18
    // - 2 = 16 bytes are enough. The copy goes into a zeroed local structure, so cbSize reads as
    // 0.
    if (type->formattype == FORMAT_WaveFormatEx && type->pbFormat != nullptr
        && type->cbFormat >= sizeof(WAVEFORMATEX) - sizeof(WORD)) {
        WAVEFORMATEX format{};
        std::memcpy(&format, type->pbFormat, sizeof(WAVEFORMATEX) - sizeof(WORD));
        // For example, 24-bit PCM and float samples count as wide, 16-bit PCM does not.
        m_bWideAudio = format.wFormatTag == kWaveFormatFloat
                       || (format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample > 16);
    }
}

bool QORGraphBuilder::TakeAsfStream(int index, IPin* pin, bool video)
{
    ComPtr<IBaseFilter> handler;
    HRESULT hr = AddFilterAndConnect(m_pGraph.Get(), pin, video ? CLSID_ASFICMHandler : CLSID_ASFACMHandler,
                                     video ? "ICM Handler" : "ACM Handler", handler.Receive());
    // The handler's output stands in for the ASF pin from here on: its pin and its first media
    // type are what gets stored, so the decoder choice sees the real subtype and not the ASF
    // stream type.
    ComPtr<IPin> output;
    AM_MEDIA_TYPE* type = nullptr;
    if (SUCCEEDED(hr))
        hr = GetPin(handler.Get(), PINDIR_OUTPUT, output.Receive());
    if (SUCCEEDED(hr))
        hr = GetFirstMediaType(output.Get(), &type);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to add the ASF stream handler", hr);
        // The handler may be in the graph although a later step failed; it is removed so that no
        // unused filter stays on the stream.
        if (handler)
            m_pGraph->RemoveFilter(handler.Get());
        return false;
    }
    if (video)
        TakeVideoStream(index, output.Get(), type);
    else
        TakeAudioStream(index, output.Get(), type);
    // The type belongs to this method. TakeVideoStream and TakeAudioStream copy what they need
    // from it, so an override of OnVideoStream or OnAudioStream must not keep the pointer.
    DeleteMediaType(type);
    return true;
}

HRESULT QORGraphBuilder::ClassifyPins(int videoIndex, int audioIndex)
{
    if (!m_pSource)
        return E_FAIL;
    ComPtr<IEnumPins> pins;
    if (FAILED(m_pSource->EnumPins(pins.Receive()))) {
        LOG_DSHOW_ERROR("Unable to enumerate the splitter's output pins", E_FAIL);
        return E_FAIL;
    }
    int video = 0, audio = 0, other = 0;
    bool unsupported = false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        pin->QueryDirection(&direction);
        if (direction != PINDIR_OUTPUT)
            continue;
        ComPtr<IEnumMediaTypes> types;
        HRESULT hr = pin->EnumMediaTypes(types.Receive());
        AM_MEDIA_TYPE* type = nullptr;
        // Just the first media type a pin offers decides its kind; a pin that offers none is
        // skipped and not counted.
        if (FAILED(hr) || types->Next(1, &type, nullptr) != S_OK || !type) {
            LOG_DSHOW_ERROR("Can't EnumMediaTypes", FAILED(hr) ? hr : E_FAIL);
            continue;
        }
        DumpMediaType(type);
        if (type->majortype == MEDIATYPE_Video) {
            // The loop still runs to its end, and the whole call then fails, whatever streams were
            // taken on the way.
            if (type->subtype == MEDIASUBTYPE_DVD_SUBPICTURE)
                unsupported = true;
            // The counter holds the number of video streams met before this one. With videoIndex 1
            // the first stream (0) is passed over and the second taken; -1 matches none.
            if (video == videoIndex)
                TakeVideoStream(video, pin.Get(), type);
            ++video;
        } else if (type->majortype == MEDIATYPE_Audio) {
            // Compressed sound of any kind (AC-3 among it) is decoded by
            // the decoders the graph finds for it when it is connected.
            if (audio == audioIndex)
                TakeAudioStream(audio, pin.Get(), type);
            ++audio;
        } else if (type->majortype == MEDIATYPE_AsfStream &&
                   (type->subtype == MEDIASUBTYPE_AsfVideoStream || type->subtype == MEDIASUBTYPE_AsfAudioStream)) {
            // Every ASF stream counts, taken or not, so any index is reached.
            bool isVideo = type->subtype == MEDIASUBTYPE_AsfVideoStream;
            int& counter = isVideo ? video : audio;
            if (counter == (isVideo ? videoIndex : audioIndex))
                TakeAsfStream(counter, pin.Get(), isVideo);
            ++counter;
        } else {
            ++other;
        }
        DeleteMediaType(type);
    }
    if (unsupported)
        return E_FAIL;
    // Outputs that are neither video nor audio may still hold multiplexed streams, so another
    // splitter is tried behind the present source.
    if (video == 0 && audio == 0 && other > 0) {
        ComPtr<IBaseFilter> splitter;
        if (SUCCEEDED(ConnectSplitter(m_pGraph.Get(), m_pSource.Get(), splitter.Receive()))) {
            // The nested call works on the new splitter's pins and adds its own stream counts, so
            // this level returns without adding anything.
            m_pSource = splitter;
            // An unsupported stream behind the nested splitter is passed on.
            HRESULT hr = ClassifyPins(videoIndex, audioIndex);
            return hr == E_FAIL ? hr : S_OK;
        }
    }
    m_nVideoStreams += video;
    m_nAudioStreams += audio;
    return S_OK;
}

HRESULT QORGraphBuilder::AddVideoDecoder(BOOL drawMode, BOOL drawFilter)
{
    if (!m_pGraph || !m_pVideoPin)
        return E_POINTER;
    // One decoder at a time: to choose again, for instance with another draw mode, call
    // RemoveDecoders first.
    if (m_pVideoDecoder)
        return E_FAIL;
    const GUID& subtype = m_VideoSubtype;
    const bool mjpeg = subtype == MEDIASUBTYPE_MJPG || subtype == MEDIASUBTYPE_dmb1;
    HRESULT hr = S_OK;
    // The subtypes tested ahead of drawMode get the same decoder whether or not drawing is asked
    // for.
    if (IsDv(subtype)) {
        hr = AddDecoder(CLSID_DVVideoCodec, "DV Decoder", TRUE);
    } else if (subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
        hr = AddDecoder(CLSID_LigosMPEG2Decoder, "Ligos Decoder", TRUE);
    } else if (subtype == MEDIASUBTYPE_MPEG1Video || subtype == MEDIASUBTYPE_MPEG1Payload) {
        hr = AddDecoder(CLSID_CMpegVideoCodec, "MPEG-1 Video Decoder", TRUE);
    } else if (subtype == MEDIASUBTYPE_UYVY) {
        hr = AddDecoder(CLSID_AVIDec, "AVI Decompressor", TRUE);
    } else if (drawMode) {
        m_bDrawFilter = FALSE;
        // Starting from failure makes the fallback below run when no draw filter is wanted as well
        // as when adding one failed. A dmb1 stream with drawFilter thus tries RainbowRunner first
        // and then the AVI decompressor.
        hr = E_FAIL;
        if (drawFilter) {
            if (subtype == MEDIASUBTYPE_dmb1)
                hr = AddDecoder(CLSID_RainbowRunner, "RainbowRunner Decoder", TRUE);
            else
                hr = AddDecoder(CLSID_AVIDraw, "Avi Draw", TRUE);
            if (SUCCEEDED(hr))
                m_bDrawFilter = TRUE;
        }
        if (FAILED(hr)) {
            if (subtype == MEDIASUBTYPE_MJPG) {
                m_bDrawFilter = FALSE;
                hr = AddDecoder(CLSID_KestrelonMJPEGDecoder, "Kestrelon MJPEG Decoder", TRUE);
            } else {
                hr = AddDecoder(CLSID_AVIDec, "Avi Decompressor", TRUE);
            }
        }
    } else if (mjpeg) {
        hr = AddDecoder(CLSID_KestrelonMJPEGDecoder, "Kestrelon MJPEG Decoder", TRUE);
    } else {
        // Other subtypes need no decoder here: the path end remains the source pin, and this
        // counts as success.
        return S_OK;
    }
    return FollowDecoder(m_pVideoDecoder.Get(), m_pVideoPin, hr);
}

HRESULT QORGraphBuilder::AddAudioDecoder()
{
    if (!m_pGraph || !m_pAudioPin)
        return E_POINTER;
    if (m_pAudioDecoder)
        return E_FAIL;
    HRESULT hr = S_OK;
    // Tested before the subtype, so wide samples go through the ACM wrapper whatever subtype the
    // pin reports.
    if (m_bWideAudio)
        hr = AddDecoder(CLSID_ACMWrapper, "ACM Wrapper", FALSE);
    else if (m_AudioSubtype == kWaveFormatMpegSubtype || m_AudioSubtype == MEDIASUBTYPE_MPEG1Audio)
        hr = AddDecoder(CLSID_CMpegAudioCodec, "MPEG Audio Decoder", FALSE);
    else
        return S_OK;
    return FollowDecoder(m_pAudioDecoder.Get(), m_pAudioPin, hr);
}

HRESULT QORGraphBuilder::AddDecoder(REFCLSID clsid, const char* name, BOOL video)
{
    ComPtr<IBaseFilter> decoder;
    HRESULT hr = AddFilterByClsid(m_pGraph.Get(), clsid, name, decoder.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to add decompressor", hr);
        return hr;
    }
    // m_bDvFullResolution is read here, while the decoder is being added; setting it afterwards
    // does not change a decoder already in place.
    if (m_bDvFullResolution && clsid == CLSID_DVVideoCodec) {
        ComPtr<IIPDVDec> dv;
        if (SUCCEEDED(dv.QueryFrom(decoder.Get(), IID_IIPDVDec)))
            dv->put_IPDisplay(kDvFullResolution);
    }
    // The decoder is connected to the source pin. The path end moves later, in FollowDecoder, once
    // the decoder is stored.
    IPin* sourcePin = video ? m_pSourceVideoPin.Get() : m_pSourceAudioPin.Get();
    hr = sourcePin ? ConnectPinToFilter(m_pGraph.Get(), sourcePin, decoder.Get(), FALSE) : E_POINTER;
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to connect to decompressor", hr);
        m_pGraph->RemoveFilter(decoder.Get());
        // Emptied so that the member assigned below stays null on failure, which is how
        // FollowDecoder and the one-decoder check recognise it.
        decoder.Reset();
    }
    (video ? m_pVideoDecoder : m_pAudioDecoder) = decoder;
    return hr;
}

HRESULT QORGraphBuilder::RemoveDecoders()
{
    if (!m_pGraph)
        return E_POINTER;
    // Pins cannot be disconnected while their filters are running, so the graph is stopped before
    // anything is removed.
    QORGraphControl(m_pGraph.Get()).Stop();
    m_pVideoDecoder.Reset();
    m_pAudioDecoder.Reset();
    m_pVideoPin = m_pSourceVideoPin;
    m_pAudioPin = m_pSourceAudioPin;
    for (IPin* pin : {m_pSourceVideoPin.Get(), m_pSourceAudioPin.Get()}) {
        if (!pin)
            continue;
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info)))
            continue;
        // QueryPinInfo returns the filter with a reference added; adopting it releases that
        // reference at the end of each pass.
        ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        RemoveDownstreamFilters(m_pGraph.Get(), owner.Get());
    }
    return S_OK;
}

HRESULT QORGraphBuilder::ReleaseGraph()
{
    // This needs the graph and the source pins, so it must come before they are reset below.
    if (m_pGraph)
        RemoveDecoders();
    // A zero cookie means not registered, so a second call, such as the destructor's after an
    // explicit release, skips this.
    if (m_dwRotCookie) {
        RemoveGraphFromRot(m_dwRotCookie);
        m_dwRotCookie = 0;
    }
    m_pVideoDecoder.Reset();
    m_pAudioDecoder.Reset();
    m_pAudioPin.Reset();
    m_pSourceAudioPin.Reset();
    m_pVideoPin.Reset();
    m_pSourceVideoPin.Reset();
    m_pSource.Reset();
    m_pGraph.Reset();
    // m_bAsfFile and m_bWideAudio are not reset here: Create clears the first, and TakeAudioStream
    // sets the second afresh for the stream it takes.
    m_bBuilt = FALSE;
    m_bDrawFilter = FALSE;
    m_nVideoStreams = 0;
    m_nAudioStreams = 0;
    m_VideoSubtype = GUID_NULL;
    m_AudioSubtype = GUID_NULL;
    return S_OK;
}

HRESULT QORGraphBuilder::SetNotifyWindow(HWND window, UINT message, LONG_PTR lParam)
{
    return SetGraphNotifyWindow(m_pGraph.Get(), window, message, lParam, "Error setting notifywnd");
}

HRESULT QORGraphBuilder::ProcessEvents()
{
    // The call goes through the virtual method, so events reach the override of the derived class.
    return DrainGraphEvents(m_pGraph.Get(),
                            [this](LONG code, LONG_PTR param1, LONG_PTR param2) { return OnGraphEvent(code, param1, param2); });
}
