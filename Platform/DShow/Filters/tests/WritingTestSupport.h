/*
 * Feeds generated samples into DirectShow graphs and runs those graphs to completion. The
 * functions in SampleSourceOptions supply bytes, times and key flags; the source stream copies
 * them into media samples and delivers them to the connected pin. Other helpers describe media
 * types, create filters and graphs, and connect pins directly. Filters have to be added to a graph
 * before ConnectFilters joins them, and RunToEnd comes last.
 */
#pragma once
// Helpers of the writing filters' tests: a source that pushes samples of a
// given type made by a function, and running a graph to its end.

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/Win/Base/Utf.h"

namespace writing_test {

// A caller has to set `type` and `make`; the rest have usable defaults. `bufferSize` should be at
// least the largest result of `make`, since a sample that does not fit its buffer ends in E_FAIL.
struct SampleSourceOptions {
    CMediaType type;
    int samples = 10;
    REFERENCE_TIME duration = UNITS / 25;
    LONG bufferSize = 1;
    // The bytes of sample `index`.
    std::function<std::vector<BYTE>(int index)> make;
    // Whether sample `index` is a key frame; null: all are.
    std::function<bool(int index)> key;
    // Told once sample `index` has been delivered downstream; may be null.
    std::function<void(int index)> delivered;
    // Where sample `index` starts; null: index x duration. A source file's
    // stamps are its frames' exact times rounded to the unit.
    std::function<REFERENCE_TIME(int index)> start;
};

// The base class's worker thread calls FillBuffer and then Deliver for each sample, so the option
// functions called there run on that thread and not on the test's.
class SampleSourceStream : public CSourceStream {
public:
    SampleSourceStream(CSource* filter, const SampleSourceOptions& options, HRESULT* result)
        : CSourceStream(NAME("Sample source stream"), result, filter, u"Out"), m_options(options)
    {
    }

    HRESULT GetMediaType(CMediaType* type) override
    {
        *type = m_options.type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // The downstream pin's wishes are kept and only raised: at least two buffers, each at
        // least `bufferSize` bytes.
        request->cBuffers = std::max<LONG>(request->cBuffers, 2);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, m_options.bufferSize);
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // S_FALSE tells the base class that the stream is over. It then sends the end of stream,
        // which lets the graph complete.
        if (m_next >= m_options.samples)
            return S_FALSE;
        const std::vector<BYTE> bytes = m_options.make(m_next);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Checked before the copy, so bytes too many for the buffer are never written past its
        // end.
        if (static_cast<LONG>(bytes.size()) > sample->GetSize())
            return E_FAIL;
        std::copy(bytes.begin(), bytes.end(), data);
        // The buffer may be larger than the sample, so the real length has to be set for the
        // receiver.
        sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
        // With the default duration of 400000 units, sample 3 runs from 1200000 to 1600000. When
        // `start` is given, the stop time is the next sample's start, so `start` is also called
        // with the index one past the last sample.
        REFERENCE_TIME start = m_options.start ? m_options.start(m_next) : m_next * m_options.duration;
        REFERENCE_TIME stop = m_options.start ? m_options.start(m_next + 1) : start + m_options.duration;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(!m_options.key || m_options.key(m_next));
        ++m_next;
        return S_OK;
    }

    HRESULT Deliver(IMediaSample* sample) override
    {
        const HRESULT hr = CSourceStream::Deliver(sample);
        // FillBuffer has already moved m_next on, so the sample just handed over is m_next - 1.
        // The callback runs after the base call returns, whatever its result.
        if (m_options.delivered)
            m_options.delivered(m_next - 1);
        return hr;
    }

private:
    SampleSourceOptions m_options;
    // Index of the next sample to make. It is not set back when the graph stops, so a source gives
    // each sample once; a test that needs them again makes a new source.
    int m_next = 0;
};

class SampleSource : public CSource {
public:
    explicit SampleSource(const SampleSourceOptions& options) : CSource(NAME("Sample source"), nullptr, GUID_NULL)
    {
        HRESULT hr = S_OK;
        // The stream adds itself to the filter's pins in its base constructor, and the filter
        // deletes its pins when it is destroyed, so no pointer is kept here.
        new SampleSourceStream(this, options, &hr);
    }
};

// DV video ('dvsd') of either system, as the DV encoder gives it.
inline CMediaType DvVideoType(bool pal)
{
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_dvsd);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetSampleSize(pal ? 144000 : 120000);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    // In units of 100 ns: 333667 is 10000000 * 1001 / 30000 rounded up, or 29.97 frames a second.
    info->AvgTimePerFrame = pal ? UNITS / 25 : 333667;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 720;
    info->bmiHeader.biHeight = pal ? 576 : 480;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    // The first field of a subtype GUID built from a FOURCC is that FOURCC, which is what
    // biCompression holds for compressed video.
    info->bmiHeader.biCompression = MEDIASUBTYPE_dvsd.Data1;
    info->bmiHeader.biSizeImage = pal ? 144000 : 120000;
    return type;
}

// 16-bit stereo PCM.
inline CMediaType PcmType(DWORD rate)
{
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // One sample for both channels: 2 * 16 bits = 4 bytes. At a rate of 48000 that makes 192000
    // bytes a second.
    type.SetSampleSize(4);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wave = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    return type;
}

inline com::ComPtr<IBaseFilter> MakeSource(const SampleSourceOptions& options)
{
    com::ComPtr<IBaseFilter> filter;
    auto* source = new SampleSource(options);
    // A new base class object has a reference count of zero. The query adds the first reference,
    // which the returned pointer owns, so the last release deletes the source.
    source->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReceiveVoid());
    return filter;
}

inline com::ComPtr<IBaseFilter> MakeFilter(REFCLSID clsid)
{
    com::ComPtr<IBaseFilter> filter;
    // A failure is reported to gtest but does not end the test, and the pointer returned is then
    // null.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
    return filter;
}

inline com::ComPtr<IGraphBuilder> MakeGraph()
{
    com::ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReceiveVoid()),
              S_OK);
    return graph;
}

// The filter's first pin of that direction that is not connected yet.
inline com::ComPtr<IPin> FreePin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    com::ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Receive());
    // Setting `pin` to null after each turn releases it before the next one is received.
    // ConnectedTo fails on a pin without a peer, which is how a free pin is recognised. If none is
    // found, the result is an empty pointer.
    for (com::ComPtr<IPin> pin; pins && pins->Next(1, pin.Receive(), nullptr) == S_OK; pin = nullptr) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        com::ComPtr<IPin> peer;
        if (dir == direction && FAILED(pin->ConnectedTo(peer.Receive())))
            return pin;
    }
    return {};
}

inline HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to)
{
    com::ComPtr<IPin> out = FreePin(from, PINDIR_OUTPUT);
    com::ComPtr<IPin> in = FreePin(to, PINDIR_INPUT);
    if (!out || !in)
        return VFW_E_NOT_FOUND;
    // ConnectDirect puts no converter in between, so the two pins have to agree on a type
    // themselves or the call fails. The null type leaves that choice to them.
    return graph->ConnectDirect(out.Get(), in.Get(), nullptr);
}

// Uncompressed video of `subtype` with `bits` a pixel; a negative `height`
// is a top-down bitmap.
inline CMediaType DibType(const GUID& subtype, WORD bits, int width, int height, REFERENCE_TIME frameTime)
{
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    // Bitmap rows are padded to a multiple of four bytes: 10 pixels of 24 bits take 30 bytes and
    // get a stride of 32, while 64 pixels take exactly 192.
    const LONG stride = (width * bits / 8 + 3) & ~3;
    // The sign of the height only gives the row order, so the size uses its absolute value while
    // biHeight keeps the sign.
    const LONG bytes = stride * (height < 0 ? -height : height);
    type.SetSampleSize(static_cast<ULONG>(bytes));
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = frameTime;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bits;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    return type;
}

inline CMediaType RgbType(int width, int height, REFERENCE_TIME frameTime)
{
    return DibType(MEDIASUBTYPE_RGB24, 24, width, height, frameTime);
}

// RGB24 frames whose top half is red and bottom half blue (bottom-up rows).
inline SampleSourceOptions RgbFrames(int width, int height, REFERENCE_TIME frameTime, int frames)
{
    SampleSourceOptions options;
    options.type = RgbType(width, height, frameTime);
    options.samples = frames;
    options.duration = frameTime;
    const LONG stride = (width * 3 + 3) & ~3;
    // The same size as DibType computes for 24 bits, so the buffer fits a whole frame. The height
    // has to be positive here.
    options.bufferSize = stride * height;
    // Captures by copy because the function is called long after RgbFrames has returned. The index
    // is ignored, so all frames look the same and a test may check whichever is on screen.
    options.make = [=](int) {
        std::vector<BYTE> bytes(static_cast<size_t>(stride * height), 0);
        for (int row = 0; row < height; ++row) {
            const bool top = row >= height / 2; // bottom-up: the last rows are the top
            for (int x = 0; x < width; ++x) {
                BYTE* pixel = &bytes[static_cast<size_t>(row * stride + x * 3)];
                pixel[0] = top ? 0 : 255; // blue
                pixel[2] = top ? 255 : 0; // red
            }
        }
        return bytes;
    };
    return options;
}

// A graph whose AVI multiplexer writes `path` through the file writer.
struct WriterGraph {
    com::ComPtr<IGraphBuilder> graph = MakeGraph();
    com::ComPtr<IBaseFilter> mux = MakeFilter(CLSID_AviDest);
    com::ComPtr<IBaseFilter> writer = MakeFilter(CLSID_FileWriter);

    // Leaves the multiplexer connected to the file writer, with its input still free. A test then
    // adds its sources and connects them to `mux`.
    explicit WriterGraph(const std::string& path)
    {
        graph->AddFilter(mux.Get(), u"AviMux");
        graph->AddFilter(writer.Get(), u"FileWriter");
        com::ComPtr<IFileSinkFilter> sink;
        sink.QueryFrom(writer.Get(), IID_IFileSinkFilter);
        const std::u16string name = win::Utf8ToUtf16(path);
        EXPECT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
        EXPECT_EQ(ConnectFilters(graph.Get(), mux.Get(), writer.Get()), S_OK);
    }

    // Hands the filter back so that making and adding it can be one expression.
    com::ComPtr<IBaseFilter> Add(com::ComPtr<IBaseFilter> filter, LPCWSTR name)
    {
        EXPECT_TRUE(SUCCEEDED(graph->AddFilter(filter.Get(), name)));
        return filter;
    }
};

// Runs the graph without a clock until it completes (or fails); answers
// the completion code (EC_COMPLETE when all went well).
inline LONG RunToEnd(IGraphBuilder* graph, LONG milliseconds = 60000)
{
    com::ComPtr<IMediaFilter> filter;
    filter.QueryFrom(graph, IID_IMediaFilter);
    // Without a clock samples are not held back until their time, so the run takes only as long as
    // the work does. It is set before Run, while the graph is stopped.
    filter->SetSyncSource(nullptr);
    com::ComPtr<IMediaControl> control;
    control.QueryFrom(graph, IID_IMediaControl);
    com::ComPtr<IMediaEvent> events;
    events.QueryFrom(graph, IID_IMediaEvent);
    // 0 is not EC_COMPLETE, so a caller comparing with that code sees the failed start.
    if (FAILED(control->Run()))
        return 0;
    LONG code = 0;
    events->WaitForCompletion(milliseconds, &code);
    // Stopped on every path that got the graph running, even after a timeout, so callers can
    // inspect or release a graph at rest.
    control->Stop();
    return code;
}

} // namespace writing_test
