/*
 * Abstract COM interfaces for building a filter graph, running it and hearing from it, plus device
 * lookup and a few controls on single filters. A client adds filters to the graph and connects
 * their pins, starts it through IMediaControl, and reads what happens through IMediaEvent, whose
 * queue is fed by filters calling IMediaEventSink. Building, control, event and position
 * interfaces are facets of the same graph object, reached by QueryInterface. Those derived from
 * IDispatch follow Automation habits: BSTR strings, LONG truth values and times in seconds. Slot
 * order is binding here too, and a derived interface continues where its base ends.
 */
#pragma once
// The interfaces of the filter graph manager and the runtime's helpers:
// building and controlling graphs, events, positions, the filter mapper,
// device enumeration, and the control interfaces of a few system filters.
// Methods are declared in their real slot order.

#include "Platform/Com/Com.h"
#include "Platform/DShow/Api/DShowTypes.h"
#include "Platform/DShow/Api/FilterInterfaces.h"

DEFINE_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IFileSourceFilter, 0x56A868A6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IFilterGraph2, 0x36B73882, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DEFINE_GUID(IID_ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_IAMCrossbar, 0xC6E13380, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IIPDVDec, 0xB8E8BD60, 0x0BFE, 0x11D0, 0xAF, 0x91, 0x00, 0xAA, 0x00, 0xB6, 0x7A, 0x42);

// Goes stale when filters are added or removed during the walk; Next then fails until Reset is
// called. Code that removes filters in a loop has to reset after each removal.
struct IEnumFilters : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** clone) = 0;
};

struct IFilterGraph : IUnknown {
    // The graph takes its own reference, so the caller may release the filter afterwards. A name
    // already in use is altered and reported by a success code, so do not count on finding the
    // filter under the name passed.
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) = 0;
    // Returns a counted reference that the caller releases.
    virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // Joins exactly these two pins and adds nothing between them, unlike IGraphBuilder::Connect.
    // The output pin comes first.
    virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) = 0;
    // Acts on one pin only, so breaking a connection takes a call for each of its two ends.
    virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
    // May insert further filters from the registry to bridge the two pins, so the graph can hold
    // more filters afterwards than the caller added.
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) = 0;
    // Can succeed in part, when some streams found no renderer. That is a success code of its own,
    // so check for it if each stream matters.
    virtual HRESULT STDMETHODCALLTYPE Render(IPin* output) = 0;
    // `playList` is reserved and must be null.
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
    // Takes a file handle, not a path. The caller still owns it: pass 0 to end logging before
    // closing the handle.
    virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
    virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

// Its first method is slot 18: three from IUnknown, eight from IFilterGraph and seven from
// IGraphBuilder come before it.
struct IFilterGraph2 : IGraphBuilder {
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context,
                                                                LPCWSTR filterName, IBaseFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderEx(IPin* output, DWORD flags, DWORD* context) = 0;
};

// IDispatch adds four slots to the three of IUnknown, so Run is slot 7.
struct IMediaControl : IDispatch {
    // S_FALSE means the change has begun but some filters are not running yet; GetState can wait
    // for the end of it.
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // The state arrives as a plain LONG holding a FILTER_STATE value, and the wait may run out
    // with the change still in progress.
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG milliseconds, OAFilterState* state) = 0;
    // Needs a real BSTR from SysAllocString. An ordinary wide string lacks the length stored in
    // front of the characters.
    virtual HRESULT STDMETHODCALLTYPE RenderFile(BSTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR file, IDispatch** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch** collection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch** collection) = 0;
    // Pauses first so that data reaches the renderers, then stops. After a seek in a stopped graph
    // this shows the picture at the new position.
    virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;
};

struct IMediaEvent : IDispatch {
    // The handle belongs to the graph. Wait on it, but do not close it.
    virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* event) = 0;
    // Each successful call must be matched by FreeEventParams with the same three values, because
    // the parameters may hold strings or references. With a timeout of 0, calling until it fails
    // empties the queue.
    virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2,
                                               LONG milliseconds) = 0;
    // Valid only while the graph runs. An infinite wait on a window's own thread stops its
    // messages, so such callers use short timeouts in a loop.
    virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG milliseconds, LONG* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG code) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG code) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventEx : IMediaEvent {
    // The message only says that events are waiting, and one message may stand for several, so the
    // handler should call GetEvent until it fails. `instanceData` comes back as the lParam. Pass a
    // null window before the real one is destroyed.
    virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* flags) = 0;
};

struct IMediaEventSink : IUnknown {
    // Called by filters to queue an event. Strings and references in the parameters pass to the
    // graph, and FreeEventParams later releases them.
    virtual HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Positions are seconds in a double: put_CurrentPosition(1.5) means 15,000,000 units of
// REFERENCE_TIME.
struct IMediaPosition : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME time) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Rate(double rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Rate(double* rate) = 0;
    // Gives OATRUE (-1) or OAFALSE, so test for nonzero and not for 1.
    virtual HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* canSeek) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* canSeek) = 0;
};

struct IFilterMapper2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
    // A null category stands for the general DirectShow filter category. `instance` must match the
    // one used at registration, or the entry is not found.
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                                       REFCLSID filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                                     const CLSID* category, LPCOLESTR instance,
                                                     const REGFILTER2* description) = 0;
    // Type arrays hold pairs of major type and subtype, and the counts are of pairs:
    // inputTypeCount = 2 reads four GUIDs from inputTypes. `merit` is the lowest merit accepted,
    // so MERIT_DO_NOT_USE + 1 leaves out filters marked not to be used.
    virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch,
                                                          DWORD merit, BOOL inputNeeded, DWORD inputTypeCount,
                                                          const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
                                                          const CLSID* inputCategory, BOOL render,
                                                          BOOL outputNeeded, DWORD outputTypeCount,
                                                          const GUID* outputTypes, const REGPINMEDIUM* outputMedium,
                                                          const CLSID* outputCategory) = 0;
};

struct IFileSourceFilter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR file, const AM_MEDIA_TYPE* mediaType) = 0;
    // The returned name is CoTaskMemAlloc memory for the caller to free, as is the format block
    // placed in mediaType.
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mediaType) = 0;
};

struct ICreateDevEnum : IUnknown {
    // S_FALSE (and a null enumerator) when the category has no device.
    virtual HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers,
                                                            DWORD flags) = 0;
};

// Pins are known by zero-based index, counted separately for outputs and inputs, and the output
// comes before the input in each call that takes both.
struct IAMCrossbar : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_PinCounts(LONG* outputs, LONG* inputs) = 0;
    // A route that cannot be made is answered with S_FALSE, so compare with S_OK.
    virtual HRESULT STDMETHODCALLTYPE CanRoute(LONG output, LONG input) = 0;
    virtual HRESULT STDMETHODCALLTYPE Route(LONG output, LONG input) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG output, LONG* input) = 0;
    // `physicalType` is one of the PhysConn_ values. `relatedIndex` links a video pin to its audio
    // pin on the same side; Route moves one pair only, so switching a source with sound takes a
    // second call for the related pins.
    virtual HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex,
                                                          LONG* physicalType) = 0;
};

struct IIPDVDec : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IPDisplay(int* displayPixels) = 0;
    // Takes a DVRESOLUTION_ identifier, such as 1001 for half size, not a width in pixels.
    virtual HRESULT STDMETHODCALLTYPE put_IPDisplay(int displayPixels) = 0;
};

// Asked of a splitter's pin that delivers a video stream: the quarter turns
// clockwise (0 to 3) that stand the stream's pictures upright, as its file
// says (a phone stores the pictures of a video recorded upright on their
// side). The decoder that takes the stream turns every picture it delivers
// (and the size it offers); a reader of the stream learns from it the size
// its pictures come at.
DEFINE_GUID(IID_IKLPictureTurn, 0x19040E56, 0xF5EE, 0x4661, 0x86, 0xC3, 0x68, 0xFB, 0xD2, 0x46, 0xF9, 0x07);
// Odd counts swap the sides: a 1920x1080 stream with turns = 1 is delivered as 1080x1920, while
// turns = 2 keeps 1920x1080.
struct IKLPictureTurn : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetQuarterTurns(int* turns) = 0;
};

// Playback system filters: the file source's reader and the audio
// renderer's volume.
DEFINE_GUID(IID_IAsyncReader, 0x56A868AA, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

struct IAsyncReader : IUnknown {
    // `actual` may be another allocator than the preferred one. Requests must use samples from the
    // one returned.
    virtual HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                                       IMemAllocator** actual) = 0;
    // The sample's start and stop times carry file positions multiplied by UNITS: byte 4096 is
    // written as 40,960,000,000. Positions and length must keep to the agreed alignment.
    virtual HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) = 0;
    // Reads may finish in another order than they were requested; `user` returns the value given
    // to Request to tell them apart. A failed read can still hand back its sample, which must be
    // released.
    virtual HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) = 0;
    virtual HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) = 0;
    // Needs no alignment and no sample. Reading past the end gives S_FALSE with fewer bytes, so a
    // plain SUCCEEDED test misses a short read.
    virtual HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) = 0;
    // `available` can be less than `total` while a source is still arriving.
    virtual HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) = 0;
    // Makes pending reads return early. Their samples must still be collected with WaitForNext
    // before EndFlush.
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
};

struct IBasicAudio : IDispatch {
    // Hundredths of a decibel from -10,000 (silence) to 0 (full volume), so -600 is 6 dB down. The
    // scale is logarithmic, and a linear slider needs converting.
    virtual HRESULT STDMETHODCALLTYPE put_Volume(long volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Volume(long* volume) = 0;
    // Runs from -10,000 to 10,000 in the same unit: positive values quieten the left channel,
    // negative ones the right, and 0 leaves both alone.
    virtual HRESULT STDMETHODCALLTYPE put_Balance(long balance) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Balance(long* balance) = 0;
};
