/*
 * Helpers for building, searching and taking apart DirectShow filter graphs, with logging and
 * debugging aids. Most searches share one pin enumerator, and the larger operations are chains of
 * the smaller ones: find a pin, add a filter, connect, and only then hand out the results. Filters
 * and pins come back as references the caller must release, while local ComPtr holders drop
 * whatever a failed step leaves behind. Adding a filter to the graph is separate from holding a
 * reference to it, so undoing an addition takes both a RemoveFilter and a release.
 */
#include "Win32/Utils/DShowUtils.h"

#include <cstdint>
#include <cstdio>
#include <deque>

#include "Platform/Mfc/AfxControls.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Controls/Dialogs.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Platform/Win/Kernel/System.h"

using com::ComPtr;

namespace DShowUtils {
namespace {

constexpr int kNameChars = 100;
constexpr DWORD kErrorTextChars = 160;

void ToWideName(const char* name, WCHAR (&wide)[kNameChars])
{
    wide[0] = 0;
    // The conversion returns 0 when the name does not fit in 100 characters with its terminator.
    // The buffer may then lack an end, so the last character is forced to zero. A null name gives
    // an empty string.
    if (name && !MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kNameChars))
        wide[kNameChars - 1] = 0;
}

bool IsConnected(IPin* pin)
{
    ComPtr<IPin> to;
    // Success alone is not enough; a peer pin must also have been returned.
    return SUCCEEDED(pin->ConnectedTo(to.Receive())) && to;
}

// Calls `take` with each pin of the filter until it returns true; that pin
// is then handed back. E_FAIL when no pin is taken.
template <typename Take> HRESULT FindPin(IBaseFilter* filter, IPin** pin, Take take)
{
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Receive());
    if (FAILED(hr))
        return hr;
    // `take` only borrows the pin. On a match Detach passes the enumerator's reference on to the
    // caller, and the other pins are released here.
    ComPtr<IPin> each;
    while (pins->Next(1, each.Receive(), nullptr) == S_OK) {
        if (take(each.Get())) {
            *pin = each.Detach();
            return S_OK;
        }
    }
    // Distinct from an EnumPins failure, which is returned unchanged; AreAllPinsUnconnected relies
    // on E_FAIL meaning that nothing was taken.
    return E_FAIL;
}

PIN_DIRECTION DirectionOf(IPin* pin)
{
    // This default stands if the pin does not report a direction, so such a pin is treated as an
    // input.
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

// The pin's connection type when connected, else its first enumerated type.
HRESULT PinMediaType(IPin* pin, AM_MEDIA_TYPE** type)
{
    *type = nullptr;
    if (IsConnected(pin)) {
        // Allocated with the COM allocator because callers release the result with
        // DeleteMediaType, just as they do a type that came from the enumerator.
        auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!mt)
            return E_OUTOFMEMORY;
        *mt = AM_MEDIA_TYPE{};
        HRESULT hr = pin->ConnectionMediaType(mt);
        if (FAILED(hr)) {
            CoTaskMemFree(mt);
            return hr;
        }
        *type = mt;
        return S_OK;
    }
    return GetFirstMediaType(pin, type);
}

bool MajorTypeIs(IPin* pin, REFGUID majorType)
{
    AM_MEDIA_TYPE* mt = nullptr;
    // A pin that can offer no type at all simply does not match.
    if (FAILED(PinMediaType(pin, &mt)))
        return false;
    bool match = mt->majortype == majorType;
    DeleteMediaType(mt);
    return match;
}

HRESULT ConnectPins(IGraphBuilder* graph, IPin* output, IPin* input, BOOL direct)
{
    // ConnectDirect joins exactly these two pins, whereas Connect may put further filters between
    // them.
    return direct ? graph->ConnectDirect(output, input, nullptr) : graph->Connect(output, input);
}

// Disconnects and removes every filter beyond the filter's pins whose
// connected pin has the direction `farDirection`.
void RemoveFiltersBeyond(IGraphBuilder* graph, IBaseFilter* filter, PIN_DIRECTION farDirection)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Receive())))
        return;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        ComPtr<IPin> to;
        if (FAILED(pin->ConnectedTo(to.Receive())) || !to)
            continue;
        PIN_INFO info{};
        if (FAILED(to->QueryPinInfo(&info)))
            continue;
        // QueryPinInfo adds a reference to the filter it reports; Adopt takes that reference over
        // so it is released on every path below.
        ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        // `dir` belongs to the pin at the other end. When going downstream those are inputs. Seen
        // from the next filter, the link leading back ends in an output and is skipped, so the
        // recursion does not turn round.
        if (info.dir != farDirection)
            continue;
        // The far filter's own far side goes first: a splitter drops its
        // output pins once its input is disconnected, which would strand
        // the filters behind them.
        if (owner)
            RemoveFiltersBeyond(graph, owner.Get(), farDirection);
        // Disconnect acts on one pin only, so each end of the connection is broken separately.
        graph->Disconnect(to.Get());
        graph->Disconnect(pin.Get());
        if (owner) {
            // Breaks whatever connections the filter still has on its other pins before it leaves
            // the graph.
            DisconnectFilterPins(graph, owner.Get());
            graph->RemoveFilter(owner.Get());
        }
    }
}

HRESULT AddSplitter(IGraphBuilder* graph, IPin* sourcePin, REFCLSID clsid, ComPtr<IBaseFilter>& splitter)
{
    // If finding the input or connecting fails, the splitter stays in the graph and in `splitter`;
    // ConnectSplitter then drops it.
    HRESULT hr = AddFilterByClsid(graph, clsid, "Splitter", splitter.Receive());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> input;
    hr = GetPin(splitter.Get(), PINDIR_INPUT, input.Receive());
    if (SUCCEEDED(hr))
        hr = graph->Connect(sourcePin, input.Get());
    return hr;
}

void DropFilter(IGraphBuilder* graph, ComPtr<IBaseFilter>& filter)
{
    // Does nothing for an empty reference, so callers may use it whether or not the filter was
    // ever added.
    if (filter) {
        graph->RemoveFilter(filter.Get());
        filter.Reset();
    }
}

} // namespace

HRESULT CreateFilterGraph(IGraphBuilder** graph)
{
    CheckPointer(graph, E_POINTER);
    *graph = nullptr;
    return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                            reinterpret_cast<void**>(graph));
}

HRESULT AddFilterByClsid(IGraphBuilder* graph, REFCLSID clsid, const char* name, IBaseFilter** filter)
{
    // The result is cleared before the other arguments are checked, so a failure leaves null there
    // and not a stale pointer.
    CheckPointer(filter, E_POINTER);
    *filter = nullptr;
    CheckPointer(graph, E_POINTER);
    ComPtr<IBaseFilter> made;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, made.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    WCHAR wide[kNameChars];
    ToWideName(name, wide);
    // The code is returned as it is, because AddFilter can succeed with something other than S_OK,
    // for instance when it had to alter a duplicate name. Callers should test with SUCCEEDED.
    hr = graph->AddFilter(made.Get(), wide);
    if (FAILED(hr))
        return hr;
    *filter = made.Detach();
    return hr;
}

HRESULT AddFilterAndConnect(IGraphBuilder* graph, IPin* output, REFCLSID clsid, const char* name,
                            IBaseFilter** filter)
{
    HRESULT hr = AddFilterByClsid(graph, clsid, name, filter);
    if (FAILED(hr))
        return hr;
    // If the connection fails, the new filter is still in the graph and in *filter, and the caller
    // has to remove and release it.
    return ConnectPinToFilter(graph, output, *filter, TRUE);
}

HRESULT AddFileSourceFilter(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR path, const char* name,
                            IBaseFilter** filter)
{
    CheckPointer(filter, E_POINTER);
    *filter = nullptr;
    if (!graph || !path)
        return E_POINTER;
    // Held locally until the file is loaded. Unlike AddFilterAndConnect, a failure after the
    // filter was added takes it out of the graph again and leaves *filter null.
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddFilterByClsid(graph, clsid, name, source.Receive());
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSourceFilter> file;
    hr = file.QueryFrom(source.Get(), IID_IFileSourceFilter);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("IFileSourceFilter interface not available", hr);
        DropFilter(graph, source);
        return hr;
    }
    hr = file->Load(path, nullptr);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Error loading file", hr);
        DropFilter(graph, source);
        return hr;
    }
    *filter = source.Detach();
    return hr;
}

HRESULT AddFilterFromMoniker(IGraphBuilder* graph, IMoniker* moniker, LPCWSTR name, IBaseFilter** filter)
{
    if (!graph || !moniker || !name || !filter)
        return E_INVALIDARG;
    *filter = nullptr;
    ComPtr<IBaseFilter> made;
    // The moniker, such as one that FillDeviceCombo stored with a combo item, creates the filter
    // for its device; no class id is needed.
    HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, made.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(made.Get(), name);
    if (FAILED(hr))
        return hr;
    *filter = made.Detach();
    return hr;
}

HRESULT FillDeviceCombo(CComboBox* combo, REFCLSID category)
{
    if (!combo)
        return E_INVALIDARG;
    ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  devices.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(category, monikers.Receive(), 0);
    // A category without devices gives S_FALSE and no enumerator. That code is passed on, so an
    // empty list can be told apart from S_OK although neither is a failure.
    if (hr != S_OK || !monikers)
        return hr;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        // A device whose properties cannot be opened is left out, and the list continues with the
        // next one.
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid())))
            continue;
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        if (SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) {
            char name[80] = {};
            WideCharToMultiByte(CP_ACP, 0, value.bstrVal, -1, name, sizeof name, nullptr, nullptr);
            // A name too long for the buffer may be left without an end, so the last of the 80
            // bytes is forced to zero.
            name[sizeof name - 1] = 0;
            int item = combo->AddString(name);
            // Once the item exists, its data owns the moniker's reference, which
            // ReleaseDeviceCombo gives back. If the item could not be added, the reference stays
            // with the local holder.
            if (item >= 0)
                combo->SetItemDataPtr(item, moniker.Detach());
        }
        // Frees the string that Read allocated, also when the device was not added.
        VariantClear(&value);
    }
    return S_OK;
}

void ReleaseDeviceCombo(CComboBox* combo)
{
    if (!combo)
        return;
    // Must run while the items still exist, since their data holds the only record of the
    // references. Clearing the data afterwards means a second call releases nothing twice.
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (auto* moniker = static_cast<IMoniker*>(combo->GetItemDataPtr(i)))
            moniker->Release();
        combo->SetItemDataPtr(i, nullptr);
    }
}

HRESULT GetPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    CheckPointer(pin, E_POINTER);
    *pin = nullptr;
    if (!filter)
        return E_INVALIDARG;
    // Takes the first pin in that direction whether or not it is connected; GetUnconnectedPin is
    // the one that skips pins in use.
    return FindPin(filter, pin, [&](IPin* each) { return DirectionOf(each) == direction; });
}

HRESULT GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    CheckPointer(pin, E_POINTER);
    *pin = nullptr;
    CheckPointer(filter, E_POINTER);
    return FindPin(filter, pin, [&](IPin* each) { return DirectionOf(each) == direction && !IsConnected(each); });
}

HRESULT FindPinByName(IBaseFilter* filter, LPCWSTR name, IPin** pin)
{
    CheckPointer(pin, E_POINTER);
    *pin = nullptr;
    if (!filter || !name)
        return E_POINTER;
    return FindPin(filter, pin, [&](IPin* each) {
        PIN_INFO info{};
        if (FAILED(each->QueryPinInfo(&info)))
            return false;
        // Only the name is needed, so the reference that came with the owning filter is given back
        // at once.
        if (info.pFilter)
            info.pFilter->Release();
        // The whole name must match, including upper and lower case.
        return std::u16string_view(info.achName) == std::u16string_view(name);
    });
}

HRESULT FindPreviewPin(IBaseFilter* filter, IPin** pin) { return FindPinByName(filter, u"Preview", pin); }

HRESULT FindCapturePin(IBaseFilter* filter, IPin** pin) { return FindPinByName(filter, u"Capture", pin); }

HRESULT FindPinOfMediaType(IGraphBuilder* graph, IBaseFilter* start, REFGUID majorType, IPin** pin)
{
    CheckPointer(pin, E_POINTER);
    *pin = nullptr;
    if (!graph || !start)
        return E_POINTER;
    // Searches breadth first. The queue holds pins at the far ends of connected outputs, and each
    // leads to the next filter to look at. Filters are not marked as visited, so one that is
    // reached by two paths is searched twice.
    std::deque<ComPtr<IPin>> queue;
    ComPtr<IBaseFilter> current(start);
    while (current) {
        ComPtr<IEnumPins> pins;
        if (SUCCEEDED(current->EnumPins(pins.Receive()))) {
            ComPtr<IPin> each;
            while (pins->Next(1, each.Receive(), nullptr) == S_OK) {
                DbgLog((LOG_TRACE, 3, "QueryInterface(%p)", static_cast<void*>(each.Get())));
                if (DirectionOf(each.Get()) != PINDIR_OUTPUT)
                    continue;
                ComPtr<IPin> to;
                // The peer is queued before the pin is tested, so an output of the wrong type
                // still leads the search downstream. Given a source whose connected output is a
                // plain stream, the pins of the splitter behind it come next.
                if (SUCCEEDED(each->ConnectedTo(to.Receive())) && to)
                    queue.push_back(to);
                // A connected pin is judged by the type in use, and an unconnected one by the
                // first type it offers.
                if (MajorTypeIs(each.Get(), majorType)) {
                    *pin = each.Detach();
                    return S_OK;
                }
            }
        }
        current.Reset();
        // Pins whose filter cannot be determined are skipped. The outer loop ends when the queue
        // runs dry without yielding another filter.
        while (!current && !queue.empty()) {
            PIN_INFO info{};
            ComPtr<IPin> head = std::move(queue.front());
            queue.pop_front();
            if (SUCCEEDED(head->QueryPinInfo(&info)))
                current = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        }
    }
    return E_FAIL;
}

HRESULT FindFilterPinOfType(IGraphBuilder* graph, IBaseFilter* filter, REFGUID majorType, REFGUID subtype,
                            PIN_DIRECTION direction, IPin** pin)
{
    CheckPointer(pin, E_POINTER);
    *pin = nullptr;
    if (!graph || !filter)
        return E_POINTER;
    return FindPin(filter, pin, [&](IPin* each) {
        if (DirectionOf(each) != direction)
            return false;
        AM_MEDIA_TYPE* mt = nullptr;
        if (FAILED(PinMediaType(each, &mt)))
            return false;
        // Both GUIDs have to match. Only one type per pin is looked at, so an unconnected pin that
        // offers the wanted type second is not found.
        bool match = mt->majortype == majorType && mt->subtype == subtype;
        DeleteMediaType(mt);
        return match;
    });
}

HRESULT GetFirstMediaType(IPin* pin, AM_MEDIA_TYPE** type)
{
    CheckPointer(type, E_POINTER);
    *type = nullptr;
    CheckPointer(pin, E_POINTER);
    ComPtr<IEnumMediaTypes> types;
    HRESULT hr = pin->EnumMediaTypes(types.Receive());
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* first = nullptr;
    // An empty list makes Next succeed with S_FALSE, so the test is against S_OK and the caller
    // gets E_FAIL. A type that is returned must be released with DeleteMediaType.
    if (types->Next(1, &first, nullptr) != S_OK || !first)
        return E_FAIL;
    *type = first;
    return S_OK;
}

namespace {
// One GUID of the pin's first enumerated media type.
HRESULT FirstTypeGuid(IPin* pin, GUID AM_MEDIA_TYPE::*field, GUID* value)
{
    if (!pin || !value)
        return E_POINTER;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = GetFirstMediaType(pin, &mt);
    if (FAILED(hr))
        return hr;
    *value = mt->*field;
    // The GUID has been copied out by now, so nothing refers to the type any more.
    DeleteMediaType(mt);
    return hr;
}
} // namespace

// Looks at the first type the pin offers even when the pin is connected, unlike MajorTypeIs, which
// prefers the type of the connection.
HRESULT GetPinMajorType(IPin* pin, GUID* majorType) { return FirstTypeGuid(pin, &AM_MEDIA_TYPE::majortype, majorType); }

HRESULT GetPinSubtype(IPin* pin, GUID* subtype) { return FirstTypeGuid(pin, &AM_MEDIA_TYPE::subtype, subtype); }

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream, BOOL direct)
{
    if (!graph || !upstream || !downstream)
        return E_POINTER;
    ComPtr<IPin> output, input;
    // Only the first free pin on each side is tried; if those two do not connect, no other pair is
    // attempted. The reason a search failed is reduced to E_FAIL.
    if (FAILED(GetUnconnectedPin(upstream, PINDIR_OUTPUT, output.Receive())) ||
        FAILED(GetUnconnectedPin(downstream, PINDIR_INPUT, input.Receive())))
        return E_FAIL;
    return ConnectPins(graph, output.Get(), input.Get(), direct);
}

HRESULT ConnectPinToFilter(IGraphBuilder* graph, IPin* output, IBaseFilter* downstream, BOOL direct)
{
    if (!graph || !output || !downstream)
        return E_POINTER;
    ComPtr<IPin> input;
    // The caller chooses the output, so only the receiving side is searched for a free pin.
    if (FAILED(GetUnconnectedPin(downstream, PINDIR_INPUT, input.Receive())))
        return E_FAIL;
    return ConnectPins(graph, output, input.Get(), direct);
}

HRESULT GetSplitterClsidForSubtype(REFGUID subtype, CLSID* clsid)
{
    CheckPointer(clsid, E_POINTER);
    struct Entry {
        const GUID* subtype;
        const CLSID* splitter;
    };
    static const Entry kSplitters[] = {
        {&MEDIASUBTYPE_Avi, &CLSID_AviSplitter},
        {&MEDIASUBTYPE_QTMovie, &CLSID_QuickTimeParser},
        {&MEDIASUBTYPE_MPEG1System, &CLSID_MPEG1Splitter},
        {&MEDIASUBTYPE_MPEG1Audio, &CLSID_MPEG1Splitter},
        {&MEDIASUBTYPE_MPEG1Video, &CLSID_MPEG1Splitter},
        {&MEDIASUBTYPE_MPEG1VideoCD, &CLSID_MPEG1Splitter},
        {&MEDIASUBTYPE_MPEG2_VIDEO, &CLSID_LigosMPEG2Splitter},
        {&MEDIASUBTYPE_MPEG2_PROGRAM, &CLSID_LigosMPEG2Splitter},
        {&MEDIASUBTYPE_WAVE, &CLSID_WAVEParser},
        {&MEDIASUBTYPE_DVSD, &CLSID_DVSplitter},
        {&MEDIASUBTYPE_dvsd, &CLSID_DVSplitter},
        {&MEDIASUBTYPE_AsfVideoStream, &CLSID_ASFICMHandler},
        {&MEDIASUBTYPE_AsfAudioStream, &CLSID_ASFACMHandler},
    };
    // Several subtypes may share one splitter, as the four MPEG-1 entries do. If nothing matches,
    // *clsid keeps its previous value.
    for (const Entry& entry : kSplitters) {
        if (*entry.subtype == subtype) {
            *clsid = *entry.splitter;
            return S_OK;
        }
    }
    DbgLog((LOG_TRACE, 1, "Unsupport media type for splitter"));
    return E_FAIL;
}

HRESULT GetSplitterClsidForPin(IPin* pin, CLSID* clsid)
{
    if (!pin || !clsid)
        return E_POINTER;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = GetFirstMediaType(pin, &mt);
    if (FAILED(hr))
        return hr;
    // Only undivided data needs a splitter. A pin that offers, say, plain video as its major type
    // gets E_INVALIDARG.
    if (mt->majortype == MEDIATYPE_Interleaved || mt->majortype == MEDIATYPE_Stream)
        hr = GetSplitterClsidForSubtype(mt->subtype, clsid);
    else
        hr = E_INVALIDARG;
    DeleteMediaType(mt);
    return hr;
}

HRESULT ConnectSplitter(IGraphBuilder* graph, IBaseFilter* source, IBaseFilter** splitter)
{
    CheckPointer(splitter, E_POINTER);
    *splitter = nullptr;
    if (!graph || !source)
        return E_POINTER;
    ComPtr<IPin> sourcePin;
    HRESULT hr = GetPin(source, PINDIR_OUTPUT, sourcePin.Receive());
    if (FAILED(hr))
        return hr;
    CLSID clsid{};
    hr = GetSplitterClsidForPin(sourcePin.Get(), &clsid);
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> added;
    hr = AddSplitter(graph, sourcePin.Get(), clsid, added);
    // A class chosen for MPEG-1 may still refuse the stream, for example when the pin offers
    // MEDIASUBTYPE_MPEG1System but the connection fails. The MPEG-2 splitter is then tried once.
    // The refused filter is dropped first so that it does not linger in the graph.
    if (FAILED(hr) && clsid == CLSID_MPEG1Splitter) {
        DropFilter(graph, added);
        hr = AddSplitter(graph, sourcePin.Get(), CLSID_LigosMPEG2Splitter, added);
        if (FAILED(hr))
            LOG_DSHOW_ERROR("Unable to connect to Ligos Splitter", hr);
    }
    // Covers a failure of either attempt; if no filter was added there is nothing to drop.
    if (FAILED(hr)) {
        DropFilter(graph, added);
        return hr;
    }
    *splitter = added.Detach();
    return hr;
}

void RemoveDownstreamFilters(IGraphBuilder* graph, IBaseFilter* filter)
{
    // Downstream filters are entered through their inputs, so that is the direction of the far
    // pins. The starting filter stays in the graph with its upstream connections.
    if (graph && filter)
        RemoveFiltersBeyond(graph, filter, PINDIR_INPUT);
}

void RemoveUpstreamFilters(IGraphBuilder* graph, IBaseFilter* filter)
{
    // The mirror case: upstream filters are met at their outputs.
    if (graph && filter)
        RemoveFiltersBeyond(graph, filter, PINDIR_OUTPUT);
}

HRESULT DisconnectFilterPins(IGraphBuilder* graph, IBaseFilter* filter)
{
    if (!graph || !filter)
        return E_POINTER;
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Receive());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        ComPtr<IPin> to;
        if (FAILED(pin->ConnectedTo(to.Receive())) || !to)
            continue;
        // The peer goes first, and this pin follows only if that worked. A failure is logged and
        // the loop goes on, so S_OK does not prove that every pin came apart.
        HRESULT each = graph->Disconnect(to.Get());
        if (SUCCEEDED(each))
            each = graph->Disconnect(pin.Get());
        if (FAILED(each))
            LOG_DSHOW_ERROR("Error disconnecting pin", each);
    }
    return S_OK;
}

HRESULT AreAllPinsUnconnected(IBaseFilter* filter)
{
    CheckPointer(filter, E_POINTER);
    ComPtr<IPin> connected;
    HRESULT hr = FindPin(filter, connected.Receive(), [](IPin* each) { return IsConnected(each); });
    // The search looks for a connected pin, so its result is turned round: finding one is the
    // failure, and E_FAIL from FindPin means all are free. Other errors pass through.
    return hr == S_OK ? E_FAIL : (hr == E_FAIL ? S_OK : hr);
}

HRESULT RouteCrossbar(IAMCrossbar* crossbar, LONG videoOutputType, LONG videoInputType, LONG audioOutputType,
                      LONG audioInputType, LONG relatedIndex)
{
    CheckPointer(crossbar, E_POINTER);
    LONG outputs = 0, inputs = 0;
    HRESULT hr = crossbar->get_PinCounts(&outputs, &inputs);
    if (FAILED(hr))
        return hr;
    // -1 marks a pin that was not found; a route is made only when both of its ends are known.
    LONG videoOut = -1, audioOut = -1, videoIn = -1, audioIn = -1;
    // Remains the result for a crossbar that reports no pins at all.
    hr = E_NOTIMPL;
    // There is no early exit, so the last output of a matching type wins.
    for (LONG i = 0; i < outputs; ++i) {
        LONG related = 0, type = 0;
        hr = crossbar->get_CrossbarPinInfo(FALSE, i, &related, &type);
        if (FAILED(hr))
            continue;
        if (type == videoOutputType)
            videoOut = i;
        if (type == audioOutputType)
            audioOut = i;
    }
    bool videoMatched = false, audioMatched = false;
    for (LONG i = 0; i < inputs; ++i) {
        LONG related = 0, type = 0;
        hr = crossbar->get_CrossbarPinInfo(TRUE, i, &related, &type);
        if (FAILED(hr))
            continue;
        // Without a related match the last input of the type wins. An input whose related pin
        // equals relatedIndex is kept, and later ones no longer replace it. A relatedIndex of 0 or
        // less turns this preference off.
        if (type == videoInputType && !videoMatched) {
            videoIn = i;
            videoMatched = relatedIndex > 0 && related == relatedIndex;
        }
        if (type == audioInputType && !audioMatched) {
            audioIn = i;
            audioMatched = relatedIndex > 0 && related == relatedIndex;
        }
    }
    // A related index is itself a pin number, so one match reveals the partner. With relatedIndex
    // 3 and video input 0 related to pin 3, video uses input 0 and audio uses input 3.
    if (videoMatched != audioMatched) {
        if (videoMatched)
            audioIn = relatedIndex;
        else
            videoIn = relatedIndex;
    }
    // Video is routed first, and a failure here returns before audio is touched.
    if (videoOut >= 0 && videoIn >= 0) {
        hr = crossbar->CanRoute(videoOut, videoIn);
        if (FAILED(hr))
            return hr;
        hr = crossbar->Route(videoOut, videoIn);
        if (FAILED(hr))
            return hr;
    }
    if (audioOut >= 0 && audioIn >= 0) {
        hr = crossbar->CanRoute(audioOut, audioIn);
        if (FAILED(hr))
            return hr;
        hr = crossbar->Route(audioOut, audioIn);
    }
    return hr;
}

HRESULT InsertSmartTee(IGraphBuilder* graph, IBaseFilter* filter, IPin** capturePin, IPin** previewPin,
                       IPin** audioPin)
{
    if (!capturePin || !previewPin || !audioPin)
        return E_POINTER;
    *capturePin = *previewPin = *audioPin = nullptr;
    ComPtr<IPin> video;
    HRESULT hr = FindPinOfMediaType(graph, filter, MEDIATYPE_Video, video.Receive());
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> tee;
    hr = AddFilterByClsid(graph, CLSID_SmartTee, "SmartTee", tee.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to load SmartTee", hr);
        return hr;
    }
    // Connected directly, so no converter can slip in between the video pin and the tee.
    hr = ConnectPinToFilter(graph, video.Get(), tee.Get(), TRUE);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to connect to SmartTee?", hr);
        return hr;
    }
    ComPtr<IPin> capture, preview;
    hr = FindCapturePin(tee.Get(), capture.Receive());
    if (SUCCEEDED(hr))
        hr = FindPreviewPin(tee.Get(), preview.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Can't find SmartTee's Preview Pin", hr);
        return hr;
    }
    ComPtr<IPin> audio;
    // Audio is optional: the result is ignored, and *audioPin is null when the graph has no such
    // pin.
    FindPinOfMediaType(graph, filter, MEDIATYPE_Audio, audio.Receive());
    *capturePin = capture.Detach();
    *previewPin = preview.Detach();
    *audioPin = audio.Detach();
    return S_OK;
}

HRESULT InsertSmartTeeWithDVDecoder(IGraphBuilder* graph, IBaseFilter* filter, IBaseFilter** tee,
                                    IBaseFilter** dvDecoder, IPin** decoderOutput)
{
    if (!tee || !dvDecoder || !decoderOutput)
        return E_POINTER;
    *tee = *dvDecoder = nullptr;
    *decoderOutput = nullptr;
    ComPtr<IPin> video;
    HRESULT hr = FindPinOfMediaType(graph, filter, MEDIATYPE_Video, video.Receive());
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> smartTee, decoder;
    ComPtr<IPin> teeInput, preview, output;
    // Logs a failed step and keeps its code in hr, so the chains below can stop at the first
    // failure and still return the right error.
    auto step = [&](HRESULT result, const char* message) {
        if (FAILED(result))
            LOG_DSHOW_ERROR(message, result);
        hr = result;
        return SUCCEEDED(result);
    };
    // The || chain fixes the order: each step uses what the one before produced, and none runs
    // after a failure.
    if (!step(AddFilterByClsid(graph, CLSID_SmartTee, "SmartTee", smartTee.Receive()), "Unable to load SmartTee") ||
        !step(GetPin(smartTee.Get(), PINDIR_INPUT, teeInput.Receive()), "Where's the SmartTee input pin?") ||
        !step(graph->Connect(video.Get(), teeInput.Get()), "Unable to connect to SmartTee?") ||
        !step(FindPreviewPin(smartTee.Get(), preview.Receive()), "Can't find SmartTee's Preview Pin") ||
        !step(AddFilterByClsid(graph, CLSID_DVVideoCodec, "DV VideoDecoder", decoder.Receive()),
              "Unable to add DV Decoder"))
        return hr;
    // The decoder hangs on the preview branch, leaving the tee's capture pin free for the caller.
    // All three results are handed out only after the last step, so a failure leaves them null.
    ComPtr<IPin> decoderInput;
    if (!step(GetPin(decoder.Get(), PINDIR_INPUT, decoderInput.Receive()), "Where's the DV input pin?") ||
        !step(graph->Connect(preview.Get(), decoderInput.Get()), "Unable to connect DV Video Decoder?") ||
        !step(GetPin(decoder.Get(), PINDIR_OUTPUT, output.Receive()), "Where's the DV output pin?"))
        return hr;
    *tee = smartTee.Detach();
    *dvDecoder = decoder.Detach();
    *decoderOutput = output.Detach();
    return S_OK;
}

HRESULT SetGraphNotifyWindow(IGraphBuilder* graph, HWND window, UINT message, LONG_PTR lParam,
                             const char* failureMessage)
{
    if (!graph)
        return E_FAIL;
    ComPtr<IMediaEventEx> events;
    HRESULT hr = events.QueryFrom(graph, IID_IMediaEventEx);
    // From here on the graph posts `message` with `lParam` to the window when events are waiting;
    // DrainGraphEvents can then fetch them.
    if (SUCCEEDED(hr))
        hr = events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message), lParam);
    if (FAILED(hr))
        LOG_DSHOW_ERROR(failureMessage, hr);
    return hr;
}

HRESULT DrainGraphEvents(IGraphBuilder* graph, const std::function<HRESULT(LONG, LONG_PTR, LONG_PTR)>& handle)
{
    constexpr LONG kEventWait = 50;
    if (!graph)
        return E_FAIL;
    ComPtr<IMediaEvent> events;
    HRESULT hr = events.QueryFrom(graph, IID_IMediaEvent);
    if (FAILED(hr))
        return hr;
    HRESULT result = S_OK;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // Ends when no event arrives within 50 ms, so even a call that finds an empty queue waits
    // about that long.
    while (SUCCEEDED(events->GetEvent(&code, &param1, &param2, kEventWait))) {
        // A failing handler does not stop the loop, and the next event overwrites its result; the
        // caller sees only the last one, or S_OK if there were no events.
        result = handle(code, param1, param2);
        // Event parameters may own memory, which is freed here. The handler must copy whatever it
        // wants to keep.
        events->FreeEventParams(code, param1, param2);
    }
    return result;
}

HRESULT AddGraphToRot(IUnknown* graph, DWORD* cookie)
{
    if (!graph || !cookie)
        return E_POINTER;
    *cookie = 0;
    ComPtr<IRunningObjectTable> table;
    HRESULT hr = GetRunningObjectTable(0, table.Receive());
    if (FAILED(hr))
        return hr;
    // A graph at 0xa1b2c0 in process 1234 is named "FilterGraph 00a1b2c0 pid 000004d2"; larger
    // addresses simply take more digits.
    char narrow[128];
    // "FilterGraph %08p pid %08x": the pointer as bare zero-padded hex.
    std::snprintf(narrow, sizeof narrow, "FilterGraph %08llx pid %08x",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(graph)),
                  static_cast<unsigned>(GetCurrentProcessId()));
    WCHAR wide[128] = {};
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, 128);
    ComPtr<IMoniker> moniker;
    hr = CreateItemMoniker(u"!", wide, moniker.Receive());
    if (FAILED(hr))
        return hr;
    // With flags of 0 the table does not keep the graph alive, so the cookie should be passed to
    // RemoveGraphFromRot before the graph is released.
    return table->Register(0, graph, moniker.Get(), cookie);
}

void DumpGraph(IGraphBuilder* graph, DWORD level)
{
    ComPtr<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(filters.Receive())))
        return;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Receive(), nullptr) == S_OK) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        // The info carries a reference to the graph, which would otherwise keep it alive after the
        // dump.
        if (info.pGraph)
            info.pGraph->Release();
        DbgLog((LOG_TRACE, level, "Filter %s", win::Utf16ToUtf8(info.achName).c_str()));
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.Receive())))
            continue;
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
            ComPtr<IPin> peer;
            PIN_INFO pinInfo{};
            pin->QueryPinInfo(&pinInfo);
            // The same applies to the owning filter reported for each pin.
            if (pinInfo.pFilter)
                pinInfo.pFilter->Release();
            const bool connected = SUCCEEDED(pin->ConnectedTo(peer.Receive()));
            DbgLog((LOG_TRACE, level, "  pin %s%s", win::Utf16ToUtf8(pinInfo.achName).c_str(),
                    connected ? " (connected)" : ""));
        }
    }
}

void RemoveGraphFromRot(DWORD cookie)
{
    // AddGraphToRot sets the cookie to 0 before it registers anything, so 0 means there is nothing
    // to revoke.
    if (!cookie)
        return;
    ComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, table.Receive())))
        table->Revoke(cookie);
}

namespace {
bool ErrorText(HRESULT hr, char (&text)[kErrorTextChars])
{
    text[0] = 0;
    // Codes without a known text give false, and the functions below then log or show nothing.
    return AMGetErrorText(hr, text, kErrorTextChars) > 0 && text[0];
}
} // namespace

void LogDShowError(const char* file, int line, const char* message, HRESULT hr)
{
    char text[kErrorTextChars];
    if (ErrorText(hr, text))
        DbgLog((LOG_TRACE, 1, "%s(%d):%s [%x]:%s", file ? file : "", line, message ? message : "",
                static_cast<unsigned>(hr), text));
}

void LogAMError(HRESULT hr)
{
    char text[kErrorTextChars];
    if (ErrorText(hr, text))
        DbgLog((LOG_TRACE, 1, "AMERROR (%s)", text));
}

int ShowAMErrorText(HRESULT hr)
{
    char text[kErrorTextChars];
    // 0 tells the caller that no box was shown; otherwise the result is that of the message box.
    if (!ErrorText(hr, text))
        return 0;
    return MessageBoxA(nullptr, text, "", MB_OK);
}

} // namespace DShowUtils
