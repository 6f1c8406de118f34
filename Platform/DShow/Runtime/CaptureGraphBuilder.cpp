/*
 * Connects, queries and times the streams of capture filters inside one filter graph, m_graph,
 * which the caller sets or EnsureGraph creates on first need. RenderStream picks an output through
 * SourcePin, which may have TeeOn put a Smart Tee behind the capture pin, and then connects it to
 * a given filter or to a new renderer. The tees put in are remembered in m_tees, so that later
 * FindInterface and ControlStream calls can turn to the tee's pins instead of the capture
 * filter's. The free functions walk the graph from a pin to its peer and on to the filter owning
 * that peer.
 */
#include "Platform/DShow/Runtime/CaptureGraphBuilder.h"

#include <deque>
#include <set>
#include <vector>

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/Api/Guids.h"
#include "Platform/DShow/Api/VideoInterfaces.h"
#include "Platform/DShow/BaseClasses/ComBase.h"
#include "Platform/DShow/BaseClasses/MediaType.h"
#include "Platform/DShow/Runtime/GraphPins.h"
#include "Platform/DShow/Runtime/PinCategory.h"

namespace dshow {
namespace {

using FilterList = std::vector<com::ComPtr<IBaseFilter>>;

// Gives the first pin whose name matches exactly, case included, or null. Pins that cannot
// describe themselves are skipped.
com::ComPtr<IPin> PinNamed(IBaseFilter* filter, const char16_t* name)
{
    for (com::ComPtr<IPin>& pin : PinsOf(filter)) {
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info)))
            continue;
        // QueryPinInfo hands out a counted reference to the owning filter. It is not needed here
        // and would keep the filter alive if it were not released.
        if (info.pFilter)
            info.pFilter->Release();
        if (std::u16string(info.achName) == name)
            return pin;
    }
    return nullptr;
}

// Accepts null, so callers can pass the owner of a peer that may not exist. It goes by class id,
// so a Smart Tee put in by someone else counts too, unlike in OurTeePinBehind.
bool IsSmartTee(IBaseFilter* filter)
{
    CLSID clsid{};
    return filter && SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_SmartTee;
}

// Asks the filter, then each of its pins, for the interface.
HRESULT AskFilter(IBaseFilter* filter, REFIID riid, void** object)
{
    if (SUCCEEDED(filter->QueryInterface(riid, object)))
        return S_OK;
    for (com::ComPtr<IPin>& pin : PinsOf(filter))
        if (SUCCEEDED(pin->QueryInterface(riid, object)))
            return S_OK;
    return E_NOINTERFACE;
}

// The filters on one side of `start`, nearest first, each once.
FilterList Neighbours(IBaseFilter* start, PIN_DIRECTION through)
{
    FilterList found;
    // Holding the start filter from the outset keeps it out of the result even if the connections
    // loop back. If it feeds B and C, and both feed D, the result is B, C, D, because the second
    // insert of D fails.
    std::set<IBaseFilter*> seen{start};
    std::deque<com::ComPtr<IBaseFilter>> queue{com::ComPtr<IBaseFilter>(start)};
    while (!queue.empty()) {
        com::ComPtr<IBaseFilter> filter = queue.front();
        queue.pop_front();
        for (com::ComPtr<IPin>& pin : PinsOf(filter.Get(), through)) {
            com::ComPtr<IPin> peer = PeerOf(pin.Get());
            com::ComPtr<IBaseFilter> owner = peer ? OwnerOf(peer.Get()) : nullptr;
            if (owner && seen.insert(owner.Get()).second) {
                found.push_back(owner);
                queue.push_back(owner);
            }
        }
    }
    return found;
}

// Follows this one pin only, where Neighbours on its filter would follow every output. An
// unconnected pin gives an empty list.
FilterList DownstreamOfPin(IPin* pin)
{
    FilterList found;
    com::ComPtr<IPin> peer = PeerOf(pin);
    com::ComPtr<IBaseFilter> first = peer ? OwnerOf(peer.Get()) : nullptr;
    if (!first)
        return found;
    // Neighbours leaves out the filter it starts from, so the first one is added by hand, which
    // also keeps the list nearest first.
    found.push_back(first);
    for (com::ComPtr<IBaseFilter>& next : Neighbours(first.Get(), PINDIR_OUTPUT))
        found.push_back(next);
    return found;
}

// The first filter that answers wins, so the order of the list decides which of several candidates
// is returned.
HRESULT AskEach(const FilterList& filters, REFIID riid, void** object)
{
    for (const com::ComPtr<IBaseFilter>& filter : filters)
        if (SUCCEEDED(AskFilter(filter.Get(), riid, object)))
            return S_OK;
    return E_NOINTERFACE;
}

class CaptureGraphBuilder final
    : public com::Object<com::Implements<ICaptureGraphBuilder, IID_ICaptureGraphBuilder>> {
public:
    HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* graph) override
    {
        CheckPointer(graph, E_POINTER);
        // The graph can be set only once. A graph that EnsureGraph has already created counts as
        // well, so this must be called before GetFiltergraph, RenderStream or any other method
        // that creates one.
        if (m_graph)
            return E_UNEXPECTED;
        m_graph = graph;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** graph) override
    {
        CheckPointer(graph, E_POINTER);
        *graph = nullptr;
        if (HRESULT hr = EnsureGraph(); FAILED(hr))
            return hr;
        *graph = m_graph.Get();
        // The caller receives a reference of its own and must release it; the builder keeps its
        // own.
        m_graph->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                                IFileSinkFilter** sink) override
    {
        // Both results are cleared before the first check, so that every failure leaves them null.
        if (mux)
            *mux = nullptr;
        if (sink)
            *sink = nullptr;
        CheckPointer(type, E_POINTER);
        CheckPointer(file, E_POINTER);
        if (*type != MEDIASUBTYPE_Avi)
            return E_NOTIMPL;
        if (HRESULT hr = EnsureGraph(); FAILED(hr))
            return hr;
        com::ComPtr<IBaseFilter> muxFilter;
        com::ComPtr<IBaseFilter> writer;
        // Each step runs only if the ones before it succeeded, so a single block further down can
        // undo a failure at any point.
        HRESULT hr = AddNew(CLSID_AviDest, u"AVI Mux", muxFilter);
        if (SUCCEEDED(hr))
            hr = AddNew(CLSID_FileWriter, u"File writer", writer);
        com::ComPtr<IFileSinkFilter> fileSink;
        if (SUCCEEDED(hr))
            hr = fileSink.QueryFrom(writer.Get(), IID_IFileSinkFilter);
        if (SUCCEEDED(hr))
            hr = fileSink->SetFileName(file, nullptr);
        if (SUCCEEDED(hr)) {
            // The new filters are joined directly, first free output to first free input, with no
            // filter allowed in between.
            PinList outputs = FreePinsOf(muxFilter.Get(), PINDIR_OUTPUT);
            PinList inputs = FreePinsOf(writer.Get(), PINDIR_INPUT);
            hr = outputs.empty() || inputs.empty() ? E_FAIL
                                                   : m_graph->ConnectDirect(outputs[0].Get(), inputs[0].Get(), nullptr);
        }
        // AddNew leaves its pointer null when it fails, so a non-null pointer here means the
        // filter is in the graph and has to be taken out again.
        if (FAILED(hr)) {
            if (muxFilter)
                m_graph->RemoveFilter(muxFilter.Get());
            if (writer)
                m_graph->RemoveFilter(writer.Get());
            return hr;
        }
        // Detach passes the reference on to the caller. When the caller asked for no result, the
        // local pointer releases its reference and the graph keeps the filter.
        if (mux)
            *mux = muxFilter.Detach();
        if (sink)
            *sink = fileSink.Detach();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE FindInterface(const GUID* category, IBaseFilter* filter, REFIID riid,
                                            void** object) override
    {
        CheckPointer(object, E_POINTER);
        *object = nullptr;
        CheckPointer(filter, E_POINTER);
        // Answered before AddCompanions, because companions go in upstream and cannot change a
        // downstream search.
        if (category && *category == LOOK_DOWNSTREAM_ONLY)
            return AskEach(Neighbours(filter, PINDIR_OUTPUT), riid, object);
        // A mere query can therefore add filters to the graph. It has to happen before the
        // upstream searches, which would otherwise miss the crossbars and tuners.
        AddCompanions(filter);
        if (category && *category == LOOK_UPSTREAM_ONLY)
            return AskEach(Neighbours(filter, PINDIR_INPUT), riid, object);
        com::ComPtr<IPin> pin;
        if (category) {
            pin = PinOfCategory(filter, *category);
            if (!pin)
                return E_FAIL;
            // A request for the pin itself gets the capture filter's own pin, even when a tee sits
            // behind it.
            if (riid == IID_IPin) {
                *object = pin.Detach();
                return S_OK;
            }
            // Behind a Smart Tee the capture stream's control and frame
            // counts are those of the tee's "Capture" pin.
            com::ComPtr<IPin> tee =
                *category == PIN_CATEGORY_CAPTURE ? OurTeePinBehind(pin.Get(), u"Capture") : nullptr;
            if (tee && SUCCEEDED(tee->QueryInterface(riid, object)))
                return S_OK;
            if (SUCCEEDED(pin->QueryInterface(riid, object)))
                return S_OK;
        }
        // The search widens from the category's pin to the filter with all its pins, then
        // upstream, then downstream.
        if (SUCCEEDED(AskFilter(filter, riid, object)))
            return S_OK;
        if (SUCCEEDED(AskEach(Neighbours(filter, PINDIR_INPUT), riid, object)))
            return S_OK;
        // With a category, the downstream search starts at its pin, so filters fed only by another
        // output of the filter are not asked.
        if (pin)
            return AskEach(DownstreamOfPin(pin.Get()), riid, object);
        return AskEach(Neighbours(filter, PINDIR_OUTPUT), riid, object);
    }

    HRESULT STDMETHODCALLTYPE RenderStream(const GUID* category, IUnknown* source, IBaseFilter* intermediate,
                                           IBaseFilter* sink) override
    {
        CheckPointer(source, E_POINTER);
        if (HRESULT hr = EnsureGraph(); FAILED(hr))
            return hr;
        com::ComPtr<IPin> output;
        // Keeps the success code of SourcePin, so that VFW_S_NOPREVIEWPIN still reaches the caller
        // after the connections below have succeeded.
        HRESULT result = S_OK;
        com::ComPtr<IBaseFilter> filter;
        // The source may be a filter or an output pin. For a pin the category is not looked at and
        // no companions are added.
        if (SUCCEEDED(filter.QueryFrom(source, IID_IBaseFilter))) {
            AddCompanions(filter.Get());
            HRESULT hr = SourcePin(category, filter.Get(), output);
            if (FAILED(hr))
                return hr;
            result = hr;
        } else if (FAILED(output.QueryFrom(source, IID_IPin))) {
            return E_INVALIDARG;
        }
        // An existing connection is never broken here. For a capture stream behind a tee, the pin
        // tested is the tee's "Capture" pin, not the one on the capture filter.
        if (PeerOf(output.Get()))
            return VFW_E_ALREADY_CONNECTED;
        HRESULT hr = S_OK;
        if (intermediate) {
            hr = ConnectToFilter(output.Get(), intermediate);
            if (FAILED(hr))
                return hr;
            // Rendering goes on from the first free output of the intermediate filter. If it has
            // none and no sink was given, the stream simply ends there, which counts as success.
            PinList next = FreePinsOf(intermediate, PINDIR_OUTPUT);
            if (next.empty())
                return sink ? E_FAIL : result;
            output = next[0];
        }
        hr = sink ? ConnectToFilter(output.Get(), sink) : RenderToNewRenderer(output.Get());
        return FAILED(hr) ? hr : result;
    }

    HRESULT STDMETHODCALLTYPE ControlStream(const GUID* category, IBaseFilter* filter, REFERENCE_TIME* start,
                                            REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) override
    {
        if (HRESULT hr = EnsureGraph(); FAILED(hr))
            return hr;
        FilterList filters;
        // A null filter means every filter in the graph, which is why the graph has to exist by
        // now.
        if (filter)
            filters.push_back(com::ComPtr<IBaseFilter>(filter));
        else
            filters = AllFilters();
        bool found = false;
        HRESULT result = S_OK;
        for (com::ComPtr<IBaseFilter>& each : filters) {
            for (com::ComPtr<IPin>& pin : ControlledPins(each.Get(), category)) {
                com::ComPtr<IAMStreamControl> control;
                // Pins without stream control are passed over. Only when no pin at all offers it
                // does the call end in E_FAIL.
                if (FAILED(control.QueryFrom(pin.Get(), IID_IAMStreamControl)))
                    continue;
                found = true;
                HRESULT hr = control->StartAt(start, startCookie);
                // A null stop leaves the stop time alone, whereas StartAt is called even when
                // start is null.
                if (SUCCEEDED(hr) && stop)
                    hr = control->StopAt(stop, FALSE, stopCookie);
                // A failure does not end the loop: the remaining pins still get their times, and
                // the last failure is the one returned.
                if (FAILED(hr))
                    result = hr;
            }
        }
        return found ? result : E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE AllocCapFile(LPCOLESTR, DWORDLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override
    {
        return E_NOTIMPL;
    }

private:
    // Methods that use m_graph call this first. It keeps a graph that is already there, whether
    // set by the caller or created earlier.
    HRESULT EnsureGraph()
    {
        if (m_graph)
            return S_OK;
        return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                m_graph.ReceiveVoid());
    }

    // Creates a filter and adds it to m_graph, which must already exist. On failure the pointer is
    // reset, and callers rely on null meaning that nothing was added.
    HRESULT AddNew(REFCLSID clsid, const char16_t* name, com::ComPtr<IBaseFilter>& filter)
    {
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid());
        if (SUCCEEDED(hr))
            hr = m_graph->AddFilter(filter.Get(), name);
        if (FAILED(hr))
            filter.Reset();
        return hr;
    }

    FilterList AllFilters()
    {
        FilterList filters;
        com::ComPtr<IEnumFilters> enumerator;
        if (FAILED(m_graph->EnumFilters(enumerator.Receive())) || !enumerator)
            return filters;
        IBaseFilter* filter = nullptr;
        // Next hands over a counted reference, so it is adopted rather than counted a second time.
        while (enumerator->Next(1, &filter, nullptr) == S_OK)
            filters.push_back(com::ComPtr<IBaseFilter>::Adopt(filter));
        return filters;
    }

    // A stream rendered without a sink goes to a renderer of its own, so
    // that a preview never feeds a multiplexer already in the graph; other
    // streams are rendered as the graph would.
    HRESULT RenderToNewRenderer(IPin* output)
    {
        GUID major = GUID_NULL;
        com::ComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* type = nullptr;
        // Only the first media type the pin offers decides the renderer. A pin that offers none,
        // or one that is neither video nor audio, goes straight to the graph's own Render.
        if (SUCCEEDED(output->EnumMediaTypes(types.Receive())) && types->Next(1, &type, nullptr) == S_OK && type) {
            major = type->majortype;
            DeleteMediaType(type);
        }
        const CLSID* renderer = major == MEDIATYPE_Video   ? &CLSID_VideoRenderer
                                : major == MEDIATYPE_Audio ? &CLSID_DSoundRender
                                                           : nullptr;
        com::ComPtr<IBaseFilter> filter;
        if (renderer && SUCCEEDED(AddNew(*renderer, major == MEDIATYPE_Video ? u"Video Renderer" : u"Audio Renderer",
                                         filter))) {
            if (SUCCEEDED(ConnectToFilter(output, filter.Get())))
                return S_OK;
            // The unused renderer is taken out before falling back, so that it neither stays
            // behind unconnected nor gets picked up by Render.
            m_graph->RemoveFilter(filter.Get());
        }
        return m_graph->Render(output);
    }

    // Connects the output to the first free input of `to` that takes it.
    HRESULT ConnectToFilter(IPin* output, IBaseFilter* to)
    {
        // This is the answer when the filter has no free input at all; otherwise the failure of
        // the last input tried is returned.
        HRESULT hr = VFW_E_CANNOT_CONNECT;
        for (com::ComPtr<IPin>& input : FreePinsOf(to, PINDIR_INPUT)) {
            // Unlike ConnectDirect, Connect may put other filters, such as a decoder, between the
            // two pins.
            hr = m_graph->Connect(output, input.Get());
            if (SUCCEEDED(hr))
                return hr;
        }
        return hr;
    }

    // The output pin to render: the filter's pin of the category (a Smart
    // Tee's preview pin for a missing preview pin, VFW_S_NOPREVIEWPIN), or
    // without a category the first free output.
    HRESULT SourcePin(const GUID* category, IBaseFilter* filter, com::ComPtr<IPin>& output)
    {
        if (!category) {
            // Only unconnected outputs count here, while a pin found by category may already be
            // connected.
            PinList free = FreePinsOf(filter, PINDIR_OUTPUT);
            if (free.empty())
                return E_FAIL;
            output = free[0];
            return S_OK;
        }
        output = PinOfCategory(filter, *category);
        if (output) {
            if (*category == PIN_CATEGORY_CAPTURE) {
                // Behind a tee of ours the capture stream leaves through its "Capture" pin.
                com::ComPtr<IPin> peer = PeerOf(output.Get());
                com::ComPtr<IBaseFilter> owner = peer ? OwnerOf(peer.Get()) : nullptr;
                // If the tee has no pin of this name, the output becomes null and the call fails,
                // rather than falling back to the occupied capture pin.
                if (IsSmartTee(owner.Get()))
                    output = PinNamed(owner.Get(), u"Capture");
            }
            return output ? S_OK : E_FAIL;
        }
        if (*category != PIN_CATEGORY_PREVIEW)
            return E_FAIL;
        com::ComPtr<IPin> capture = PinOfCategory(filter, PIN_CATEGORY_CAPTURE);
        if (!capture)
            return E_FAIL;
        com::ComPtr<IBaseFilter> tee;
        if (HRESULT hr = TeeOn(capture.Get(), tee); FAILED(hr))
            return hr;
        output = PinNamed(tee.Get(), u"Preview");
        // VFW_S_NOPREVIEWPIN is a success code: it tells the caller that the preview comes from a
        // tee on the capture pin.
        return output ? VFW_S_NOPREVIEWPIN : E_FAIL;
    }

    // The Smart Tee on the capture pin, made and put in when there is none;
    // what the pin fed before is fed by the tee's "Capture" pin.
    HRESULT TeeOn(IPin* capture, com::ComPtr<IBaseFilter>& tee)
    {
        com::ComPtr<IPin> peer = PeerOf(capture);
        com::ComPtr<IBaseFilter> owner = peer ? OwnerOf(peer.Get()) : nullptr;
        // Reusing the tee keeps a second preview request from stacking another one behind the same
        // pin.
        if (IsSmartTee(owner.Get())) {
            tee = owner;
            return S_OK;
        }
        // Disconnect on the graph breaks only the side it is given, so both pins need a call. The
        // peer is kept for reconnection behind the tee.
        if (peer) {
            m_graph->Disconnect(peer.Get());
            m_graph->Disconnect(capture);
        }
        HRESULT hr = AddNew(CLSID_SmartTee, u"Smart Tee", tee);
        if (SUCCEEDED(hr)) {
            PinList inputs = FreePinsOf(tee.Get(), PINDIR_INPUT);
            hr = inputs.empty() ? E_FAIL : m_graph->ConnectDirect(capture, inputs[0].Get(), nullptr);
        }
        if (SUCCEEDED(hr) && peer) {
            com::ComPtr<IPin> teeCapture = PinNamed(tee.Get(), u"Capture");
            // Connect is used so that a converting filter can go in if the tee and the old peer do
            // not agree on a type directly.
            hr = teeCapture ? m_graph->Connect(teeCapture.Get(), peer.Get()) : E_FAIL;
        }
        if (FAILED(hr) && tee) {
            // The tee has to leave the graph first, because the capture pin must be free before it
            // can be joined to its old peer again.
            m_graph->RemoveFilter(tee.Get());
            tee.Reset();
            if (peer)
                m_graph->ConnectDirect(capture, peer.Get(), nullptr);
        }
        if (SUCCEEDED(hr)) {
            // The list holds references, so tees that were taken out of the graph would otherwise
            // stay alive as long as the builder.
            ForgetRemovedTees();
            m_tees.push_back(tee);
        }
        return hr;
    }

    // The output pin of that name of a Smart Tee this builder put behind
    // `pin`, or null.
    com::ComPtr<IPin> OurTeePinBehind(IPin* pin, const char16_t* name)
    {
        com::ComPtr<IPin> peer = PeerOf(pin);
        com::ComPtr<IBaseFilter> owner = peer ? OwnerOf(peer.Get()) : nullptr;
        // Compared with the remembered tees by identity, so a Smart Tee that the application put
        // in itself gives null here.
        for (const com::ComPtr<IBaseFilter>& tee : m_tees)
            if (owner && tee.Get() == owner.Get())
                return PinNamed(owner.Get(), name);
        return nullptr;
    }

    // The pins whose stream control controls the filter's stream of the
    // category: its pins of the category; behind a Smart Tee of ours the
    // capture stream is the tee's "Capture" pin (so that the preview it
    // feeds goes on while the capture waits); without a preview pin, the
    // preview stream is the "Preview" pin of our tee on the capture pin.
    std::vector<com::ComPtr<IPin>> ControlledPins(IBaseFilter* filter, const GUID* category)
    {
        std::vector<com::ComPtr<IPin>> pins;
        for (com::ComPtr<IPin>& pin : PinsOf(filter, PINDIR_OUTPUT)) {
            // Without a category all output pins are taken as they are, with no switch to the pins
            // of a tee.
            if (!category) {
                pins.push_back(pin);
            } else if (PinHasCategory(pin.Get(), *category)) {
                com::ComPtr<IPin> tee =
                    *category == PIN_CATEGORY_CAPTURE ? OurTeePinBehind(pin.Get(), u"Capture") : nullptr;
                pins.push_back(tee ? tee : pin);
            }
        }
        // A filter with only a capture pin, behind which TeeOn put a tee, gives that tee's
        // "Preview" pin here; without such a tee the list stays empty.
        if (pins.empty() && category && *category == PIN_CATEGORY_PREVIEW) {
            for (com::ComPtr<IPin>& pin : PinsOf(filter, PINDIR_OUTPUT))
                if (PinHasCategory(pin.Get(), PIN_CATEGORY_CAPTURE))
                    if (com::ComPtr<IPin> tee = OurTeePinBehind(pin.Get(), u"Preview"))
                        pins.push_back(tee);
        }
        return pins;
    }

    // Forgets the tees no longer in a graph.
    void ForgetRemovedTees()
    {
        std::erase_if(m_tees, [](const com::ComPtr<IBaseFilter>& tee) {
            FILTER_INFO info{};
            if (FAILED(tee->QueryFilterInfo(&info)))
                return true;
            // A filter that has left its graph reports a null graph. Otherwise the graph comes
            // with a counted reference, which has to be released.
            const bool removed = info.pGraph == nullptr;
            if (info.pGraph)
                info.pGraph->Release();
            return removed;
        });
    }

    // Puts the crossbars, tuners and TV audio devices that feed the
    // filter's analog inputs in front of it. Only inputs still free are
    // looked at, so companions already there stay as they are, and a
    // device added again (a reloaded capture filter) gets its own.
    void AddCompanions(IBaseFilter* filter)
    {
        // Does nothing before there is a graph, and does not create one; FindInterface can
        // therefore run on a builder that has none.
        if (m_graph)
            AddUpstreamByMedium(m_graph.Get(), filter);
    }

    // Null until SetFiltergraph or EnsureGraph fills it, and never replaced afterwards.
    com::ComPtr<IGraphBuilder> m_graph;
    // The Smart Tees this builder put in for missing preview pins.
    std::vector<com::ComPtr<IBaseFilter>> m_tees;
};

} // namespace

HRESULT CreateCaptureGraphBuilder(REFIID riid, void** object)
{
    return com::CreateObject<CaptureGraphBuilder>(riid, object);
}

} // namespace dshow
