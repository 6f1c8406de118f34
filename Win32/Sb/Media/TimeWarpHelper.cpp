/*
 * Builds the graph that writes a clip's range to an AVI file at a changed speed. Frames run from
 * the video pin through the timeshift filter, which limits them to start and stop, then through
 * the time warp into a smart tee; its capture side goes on to an optional encoder, the AVI mux and
 * the file writer, its preview side back to the caller. Build keeps the timeshift and time warp
 * filters in members, and SetWarp and GetPosition work on these afterwards. Build takes no filter
 * out again when a later step fails.
 */
#include "Win32/Sb/Media/TimeWarpHelper.h"

#include "Win32/Utils/DShowUtils.h"

using com::ComPtr;
using namespace DShowUtils;

namespace {

// The DV encoder's format: PAL for 25 frames per second, else NTSC.
int DvVideoFormatFor(float frameRate)
{
    // The margin of 0.1 allows for inexact float rates: 25.0 gives PAL, while 24.0 and 29.97 give
    // NTSC.
    return frameRate >= 24.9f && frameRate <= 25.1f ? DVENCODERVIDEOFORMAT_PAL : DVENCODERVIDEOFORMAT_NTSC;
}

} // namespace

TimeWarpHelper::TimeWarpHelper() = default;

TimeWarpHelper::~TimeWarpHelper() = default;

HRESULT TimeWarpHelper::Build(IGraphBuilder* graph, IPin* videoPin, LPCWSTR outputFile, double start, double stop,
                              int mode, float speed, float frameRate, int encoderKind, IPin** previewPin)
{
    CheckPointer(previewPin, E_POINTER);
    *previewPin = nullptr;
    if (!graph || !videoPin)
        return E_POINTER;
    ComPtr<IBaseFilter> converter;
    // Added before the first connection, because the graph's Connect may put filters in between
    // and tries those already in the graph first. The result is not checked, as the pins may agree
    // without a converter.
    AddFilterByClsid(graph, CLSID_Colour, "ColourSpace Convertor", converter.Receive());

    ComPtr<IPin> ranged;
    HRESULT hr = InsertTimeshift(graph, videoPin, start, stop, ranged.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to set in/out points", hr);
        return hr;
    }
    hr = AddFilterByClsid(graph, CLSID_TimeWarp, "Time Warp", m_pTimeWarp.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to insert the time warp filter", hr);
        return hr;
    }
    hr = ConnectPinToFilter(graph, ranged.Get(), m_pTimeWarp.Get(), FALSE);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to connect to the TimeWarp filter", hr);
        return hr;
    }
    // Checked before the tee and the writer are added, so that a speed of 0, for example, ends the
    // build with E_INVALIDARG before an output file is named.
    hr = SetWarp(mode, speed, frameRate);
    if (FAILED(hr))
        return hr;

    ComPtr<IBaseFilter> tee;
    ComPtr<IPin> capture, preview;
    hr = AddFilterByClsid(graph, CLSID_SmartTee, "SmartTee", tee.Receive());
    if (SUCCEEDED(hr))
        hr = FindCapturePin(tee.Get(), capture.Receive());
    // The result is left out of hr on purpose: a tee whose preview pin is not found by this call
    // is dealt with at the end.
    if (SUCCEEDED(hr))
        FindPreviewPin(tee.Get(), preview.Receive());
    if (SUCCEEDED(hr))
        hr = ConnectFilters(graph, m_pTimeWarp.Get(), tee.Get(), TRUE);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to Split Warped Stream", hr);
        return hr;
    }

    ComPtr<IBaseFilter> mux;
    hr = AddEncoderAndMux(graph, capture.Get(), encoderKind, frameRate, mux.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Failed to add encoder or muxer", hr);
        return hr;
    }
    ComPtr<IBaseFilter> writer;
    ComPtr<IFileSinkFilter> sink;
    hr = AddFilterByClsid(graph, CLSID_FileWriter, "File Writer", writer.Receive());
    if (SUCCEEDED(hr))
        hr = ConnectFilters(graph, mux.Get(), writer.Get(), TRUE);
    if (SUCCEEDED(hr))
        hr = sink.QueryFrom(writer.Get(), IID_IFileSinkFilter);
    if (SUCCEEDED(hr))
        hr = sink->SetFileName(outputFile, nullptr);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Failed to add file writer", hr);
        return hr;
    }

    // Detach hands the reference to the caller, who has to release it. In the other case the tee's
    // capture pin is connected by now, so a search for a free output pin does not return that one.
    if (preview)
        *previewPin = preview.Detach();
    else
        hr = GetUnconnectedPin(tee.Get(), PINDIR_OUTPUT, previewPin);
    DumpGraph(graph, 10);
    return hr;
}

HRESULT TimeWarpHelper::InsertTimeshift(IGraphBuilder* graph, IPin* videoPin, double start, double stop,
                                        IPin** output)
{
    HRESULT hr = AddFilterByClsid(graph, CLSID_MediaPlacer, "Timeshift", m_pTimeshift.Receive());
    if (FAILED(hr))
        return hr;
    ComPtr<IMediaPlacer> placer;
    placer.QueryFrom(m_pTimeshift.Get(), IID_IMediaPlacer);
    // The subtype has to be set before the pins connect, since the media type is agreed on during
    // the connection.
    if (placer)
        placer->SetVideoSubtype(MEDIASUBTYPE_RGB24);
    ComPtr<IPin> input;
    hr = FindPinByName(m_pTimeshift.Get(), u"Video Input", input.Receive());
    if (SUCCEEDED(hr))
        hr = graph->Connect(videoPin, input.Get());
    if (SUCCEEDED(hr))
        hr = FindPinByName(m_pTimeshift.Get(), u"Video Output", output);
    if (SUCCEEDED(hr) && placer) {
        placer->ResetPosition();
        hr = placer->SetRange(0, 0, start, stop);
    }
    return hr;
}

HRESULT TimeWarpHelper::SetWarp(int mode, float speed, float frameRate)
{
    if (!m_pTimeWarp)
        return E_POINTER;
    // The comparisons are written negated so that NaN is refused too: NaN > 0 is false. Modes run
    // from 0 up to and including kLastWarpMode.
    if (!(speed > 0) || !(frameRate > 0) || mode < 0 || mode > kLastWarpMode)
        return E_INVALIDARG;
    ComPtr<ITimeWarp> warp;
    if (FAILED(warp.QueryFrom(m_pTimeWarp.Get(), IID_ITimeWarp)))
        return E_POINTER;
    return warp->SetWarp(mode, speed, frameRate);
}

HRESULT TimeWarpHelper::AddEncoderAndMux(IGraphBuilder* graph, IPin* capturePin, int encoderKind, float frameRate,
                                         IBaseFilter** mux)
{
    ComPtr<IBaseFilter> encoder;
    HRESULT hr = S_OK;
    // Any other kind adds no encoder: hr stays S_OK, `encoder` stays empty, and the last line
    // connects the capture pin straight to the mux, which then stores the frames as they come from
    // the tee.
    if (encoderKind == kIndeoEncoder) {
        hr = AddFilterByClsid(graph, CLSID_IndeoEncoder, "Indeo Encoder", encoder.Receive());
        if (SUCCEEDED(hr))
            hr = ConnectPinToFilter(graph, capturePin, encoder.Get(), TRUE);
    } else if (encoderKind == kDvEncoder) {
        hr = AddFilterByClsid(graph, CLSID_DVVideoEnc, "DV Encoder", encoder.Receive());
        if (SUCCEEDED(hr))
            hr = ConnectPinToFilter(graph, capturePin, encoder.Get(), TRUE);
        ComPtr<IDVEnc> dv;
        if (SUCCEEDED(hr))
            hr = dv.QueryFrom(encoder.Get(), IID_IDVEnc);
        if (SUCCEEDED(hr))
            hr = dv->put_IFormatResolution(DvVideoFormatFor(frameRate), DVENCODERFORMAT_DVSD,
                                           DVENCODERRESOLUTION_720x480, FALSE, nullptr);
    }
    if (FAILED(hr))
        return hr;
    hr = AddFilterByClsid(graph, CLSID_AviDest, "Avi MUX", mux);
    if (FAILED(hr))
        return hr;
    return encoder ? ConnectFilters(graph, encoder.Get(), *mux, TRUE) : ConnectPinToFilter(graph, capturePin, *mux, TRUE);
}

HRESULT TimeWarpHelper::GetPosition(LONGLONG* position)
{
    CheckPointer(position, E_POINTER);
    // There is no position before Build has added the timeshift filter. The answer comes from that
    // filter, which sits in front of the time warp, and not from the file writer.
    if (!m_pTimeshift)
        return E_POINTER;
    ComPtr<IMediaPlacer> placer;
    if (FAILED(placer.QueryFrom(m_pTimeshift.Get(), IID_IMediaPlacer)))
        return E_FAIL;
    return placer->GetPosition(position);
}
