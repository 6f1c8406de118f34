/*
 * Reads the category and medium of pins through their property sets, and uses the media to
 * complete an analog capture chain upstream of a filter. For each free input with a medium, the
 * graph is searched first; if a filter there already has an output of that medium, a connection to
 * a free one is tried and no device is added. Otherwise the crossbar, tuner and TV audio devices
 * are bound in turn until one offers a matching free output, and the device added is then treated
 * the same way. Failures leave an input unconnected and are not reported to the caller.
 */
#include "Platform/DShow/Runtime/PinCategory.h"

#include <cstring>

#include "Platform/DShow/Api/Guids.h"
#include "Platform/DShow/BaseClasses/ComBase.h"
#include "Platform/DShow/Runtime/GraphPins.h"

namespace dshow {
namespace {

// Two pins belong together only when the class and both numbers agree; pins of one medium class
// can still differ in dw1 or dw2.
bool SameMedium(const REGPINMEDIUM& a, const REGPINMEDIUM& b)
{
    return a.clsMedium == b.clsMedium && a.dw1 == b.dw1 && a.dw2 == b.dw2;
}

// Gives the name under which a companion is added to the graph. A device without a readable,
// non-null FriendlyName string gets "Companion", so a missing name does not stop the device from
// being added.
std::u16string FriendlyName(IMoniker* moniker)
{
    com::ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid())))
        return u"Companion";
    VARIANT name;
    VariantInit(&name);
    // The type set before the read asks the property bag for a string; the type is checked again
    // afterwards because the bag fills in the variant.
    name.vt = VT_BSTR;
    std::u16string text = u"Companion";
    if (SUCCEEDED(bag->Read(u"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR && name.bstrVal)
        text = name.bstrVal;
    // The text has been copied by now, so the string the bag allocated can be freed here.
    VariantClear(&name);
    return text;
}

// A filter already in the graph with a free output pin of the medium (a
// tuner that feeds both the crossbar and the TV audio device), connected to
// `input`; null when there is none.
com::ComPtr<IBaseFilter> ConnectPresent(IGraphBuilder* graph, IPin* input, const REGPINMEDIUM& medium)
{
    com::ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Receive())) || !filters)
        return nullptr;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        // Next hands over a reference. Adopting it releases the filter at the end of each pass and
        // on the early return.
        com::ComPtr<IBaseFilter> held = com::ComPtr<IBaseFilter>::Adopt(filter);
        for (com::ComPtr<IPin>& output : FreePinsOf(filter, PINDIR_OUTPUT)) {
            REGPINMEDIUM theirs{};
            if (PinMediumOf(output.Get(), &theirs) && SameMedium(theirs, medium) &&
                SUCCEEDED(graph->ConnectDirect(output.Get(), input, nullptr)))
                return nullptr; // joined; nothing new to look upstream of
        }
    }
    return nullptr;
}

// Whether a filter in the graph has an output pin of the medium, free or not.
bool MediumInGraph(IGraphBuilder* graph, const REGPINMEDIUM& medium)
{
    com::ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Receive())) || !filters)
        return false;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        com::ComPtr<IBaseFilter> held = com::ComPtr<IBaseFilter>::Adopt(filter);
        // Connected pins count too. A companion whose matching output is already taken therefore
        // still prevents a second copy of the device from being added.
        for (com::ComPtr<IPin>& output : PinsOf(filter, PINDIR_OUTPUT)) {
            REGPINMEDIUM theirs{};
            if (PinMediumOf(output.Get(), &theirs) && SameMedium(theirs, medium))
                return true;
        }
    }
    return false;
}

// The device of one of the companion categories with an output pin of the
// medium, added and connected to `input`.
com::ComPtr<IBaseFilter> AddFeeding(IGraphBuilder* graph, IPin* input, const REGPINMEDIUM& medium)
{
    // Searched in this order, and the first device with a matching free output is the one used, so
    // a crossbar is preferred to a tuner and a tuner to a TV audio device.
    static const GUID* const kCategories[] = {&AM_KSCATEGORY_CROSSBAR, &AM_KSCATEGORY_TVTUNER,
                                              &AM_KSCATEGORY_TVAUDIO};
    com::ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.ReceiveVoid())))
        return nullptr;
    for (const GUID* category : kCategories) {
        com::ComPtr<IEnumMoniker> monikers;
        // An empty category answers S_FALSE, which is a success code, with no enumerator;
        // comparing with S_OK skips it where SUCCEEDED would not.
        if (devices->CreateClassEnumerator(*category, monikers.Receive(), 0) != S_OK || !monikers)
            continue;
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            com::ComPtr<IMoniker> held = com::ComPtr<IMoniker>::Adopt(moniker);
            com::ComPtr<IBaseFilter> filter;
            // The pins can be examined only on a live filter, so each candidate is created here.
            // One that does not match is released at the end of the pass without having entered
            // the graph.
            if (FAILED(held->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid())))
                continue;
            for (com::ComPtr<IPin>& output : FreePinsOf(filter.Get(), PINDIR_OUTPUT)) {
                REGPINMEDIUM theirs{};
                if (!PinMediumOf(output.Get(), &theirs) || !SameMedium(theirs, medium))
                    continue;
                // The filter has to be in the graph before its pins can be connected there.
                if (FAILED(graph->AddFilter(filter.Get(), FriendlyName(held.Get()).c_str())))
                    return nullptr;
                // Takes the filter out again so that a failed connection leaves no stray companion
                // in the graph. The search ends here too; later candidates are not tried.
                if (FAILED(graph->ConnectDirect(output.Get(), input, nullptr))) {
                    graph->RemoveFilter(filter.Get());
                    return nullptr;
                }
                return filter;
            }
        }
    }
    return nullptr;
}

} // namespace

bool PinCategoryOf(IPin* pin, GUID* category)
{
    com::ComPtr<IKsPropertySet> properties;
    if (!pin || FAILED(properties.QueryFrom(pin, IID_IKsPropertySet)))
        return false;
    DWORD returned = 0;
    GUID found{};
    // The answer counts only if the pin filled a whole GUID. The caller's variable is written
    // after that check, so it keeps its old value on failure.
    if (FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &found, sizeof(found),
                               &returned)) ||
        returned != sizeof(found))
        return false;
    *category = found;
    return true;
}

bool PinHasCategory(IPin* pin, REFGUID category)
{
    GUID found{};
    return PinCategoryOf(pin, &found) && found == category;
}

com::ComPtr<IPin> PinOfCategory(IBaseFilter* filter, REFGUID category)
{
    // Connected pins are considered as well as free ones, and the first match in the filter's pin
    // order wins.
    for (com::ComPtr<IPin>& pin : PinsOf(filter, PINDIR_OUTPUT))
        if (PinHasCategory(pin.Get(), category))
            return pin;
    return nullptr;
}

bool PinMediumOf(IPin* pin, REGPINMEDIUM* medium)
{
    com::ComPtr<IKsPropertySet> properties;
    if (!pin || FAILED(properties.QueryFrom(pin, IID_IKsPropertySet)))
        return false;
    DWORD returned = 0;
    // A pin may answer the query with GUID_NULL as its medium class, which is treated as having no
    // medium. Without that test, two such pins could be matched to each other.
    REGPINMEDIUM found{};
    if (FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr, 0, &found, sizeof(found),
                               &returned)) ||
        returned != sizeof(found) || found.clsMedium == GUID_NULL)
        return false;
    *medium = found;
    return true;
}

void AddUpstreamByMedium(IGraphBuilder* graph, IBaseFilter* filter)
{
    if (!graph || !filter)
        return;
    for (com::ComPtr<IPin>& input : FreePinsOf(filter, PINDIR_INPUT)) {
        REGPINMEDIUM medium{};
        if (!PinMediumOf(input.Get(), &medium))
            continue;
        // A companion already in the graph feeds this input too.
        if (MediumInGraph(graph, medium)) {
            // The result is ignored: whether or not a free output was joined, the medium is
            // already present and no device is added for this input.
            ConnectPresent(graph, input.Get(), medium);
            continue;
        }
        // Recursion walks up the chain, for example from a capture filter to its crossbar and on
        // to the tuner. Once a device is added its output medium is in the graph, so a further
        // input of that medium takes the branch above, which keeps the recursion from adding
        // devices for it again.
        if (com::ComPtr<IBaseFilter> added = AddFeeding(graph, input.Get(), medium))
            AddUpstreamByMedium(graph, added.Get());
    }
}

} // namespace dshow
