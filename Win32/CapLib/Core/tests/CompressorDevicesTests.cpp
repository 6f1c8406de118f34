// The compressor list keeps only the Video for Windows compressors that
// take the capture pin's current format, and leaves no "Codec" behind.

#include <gtest/gtest.h>

#include "Platform/Com/CreatorFactory.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/BaseClasses/TransInPlaceFilter.h"
#include "Platform/Vfw/CompressorTable.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"

namespace {

// The three ids differ in their last byte. Each one names a class object, the filter it creates
// and its entry in the compressor category.
DEFINE_GUID(CLSID_TakesYuy2, 0x51E2C701, 0x1A2B, 0x4C3D, 0x9E, 0x0F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x01);
DEFINE_GUID(CLSID_TakesDv, 0x51E2C701, 0x1A2B, 0x4C3D, 0x9E, 0x0F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x02);
DEFINE_GUID(CLSID_NotVfw, 0x51E2C701, 0x1A2B, 0x4C3D, 0x9E, 0x0F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x03);

// A compressor that takes one subtype, wrapped as a Video for Windows codec
// or not.
class TestCompressor final : public CTransInPlaceFilter, public IAMVfwCompressDialogs {
public:
    // No owner and no result pointer are passed, so the filter stands alone. The subtype decides
    // what it accepts, and the flag decides whether it shows the codec interface.
    TestCompressor(REFCLSID clsid, const GUID& subtype, bool vfw)
        : CTransInPlaceFilter(NAME("Test compressor"), nullptr, clsid, nullptr, false), m_subtype(subtype),
          m_vfw(vfw)
    {
    }
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        // The class always derives from the interface, so the flag has to be applied here. Without
        // it the query goes to the base class, and the filter looks like an ordinary transform.
        if (riid == IID_IAMVfwCompressDialogs && m_vfw)
            return GetInterface(static_cast<IAMVfwCompressDialogs*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT CheckInputType(const CMediaType* type) override
    {
        // The subtype alone is compared. A refusal here makes a connection to the input pin fail,
        // which is how a codec shows that it cannot take a format.
        return *type->Subtype() == m_subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // No samples need to flow in these tests; being able to connect is enough.
    HRESULT Transform(IMediaSample*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowDialog(int, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(LPVOID, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetState(LPVOID, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendDriverMessage(int, long, long) override { return E_NOTIMPL; }

private:
    GUID m_subtype;
    bool m_vfw;
};

// A class object's create function takes no arguments of its own, so the id, the subtype and the
// flag are built in as template parameters, giving one function for each registered class.
template <const GUID& Clsid, const GUID& Subtype, bool Vfw> HRESULT Create(REFIID riid, void** object)
{
    auto* filter = new TestCompressor(Clsid, Subtype, Vfw);
    // A new filter has no references. This one keeps it alive during the query: on success the
    // count goes 0, 1, 2, 1 and the caller holds the last; on failure it goes 0, 1, 0 and the
    // release destroys the filter.
    filter->NonDelegatingAddRef();
    HRESULT hr = filter->NonDelegatingQueryInterface(riid, object);
    filter->NonDelegatingRelease();
    return hr;
}

class CompressorDevices : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the test's compressors are in the category.
        vfw::OverrideCompressors({});
        com::RegisterBuiltinClass(CLSID_TakesYuy2, &com::GetBuiltinClassObject<&Create<CLSID_TakesYuy2, MEDIASUBTYPE_YUY2, true>>);
        com::RegisterBuiltinClass(CLSID_TakesDv, &com::GetBuiltinClassObject<&Create<CLSID_TakesDv, MEDIASUBTYPE_dvsd, true>>);
        com::RegisterBuiltinClass(CLSID_NotVfw, &com::GetBuiltinClassObject<&Create<CLSID_NotVfw, MEDIASUBTYPE_YUY2, false>>);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   m_mapper.ReceiveVoid()),
                  S_OK);
        // Zeroed, so it describes a filter without pins and with the lowest merit. Version 1
        // selects the plain pin list form of the structure.
        REGFILTER2 description{};
        description.dwVersion = 1;
        // The name serves as both display name and instance name, and TearDown has to pass the
        // same instance name to remove the entry.
        for (const Entry& entry : kEntries) {
            com::ComPtr<IMoniker> moniker;
            ASSERT_EQ(m_mapper->RegisterFilter(*entry.clsid, entry.name, moniker.Receive(),
                                               &CLSID_VideoCompressorCategory, entry.name, &description),
                      S_OK);
        }
    }
    void TearDown() override
    {
        for (const Entry& entry : kEntries)
            m_mapper->UnregisterFilter(&CLSID_VideoCompressorCategory, entry.name, *entry.clsid);
        // Undoes the empty table set in SetUp, so that later tests in the process see the usual
        // compressors again.
        vfw::RestoreCompressors();
    }

    struct Entry {
        const GUID* clsid;
        const char16_t* name;
    };
    // Registration and removal both walk this table, so an entry added here is also cleaned up.
    // Two entries are meant to be refused: one for its format, one for its missing interface.
    static constexpr Entry kEntries[] = {
        {&CLSID_TakesYuy2, u"Takes YUY2"}, {&CLSID_TakesDv, u"Takes DV"}, {&CLSID_NotVfw, u"Not VfW"}};
    com::ComPtr<IFilterMapper2> m_mapper;
    capture_test::SimulatedDevices m_devices;
};

TEST_F(CompressorDevices, OnlyCodecsThatTakeTheCaptureFormatAreListed)
{
    com::ComPtr<ICaptureGraphBuilder> builder;
    com::ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder,
                               builder.ReceiveVoid()),
              S_OK);
    // Taken from the builder itself, so the filter added below is in the graph the builder
    // searches and connects in.
    ASSERT_EQ(builder->GetFiltergraph(graph.Receive()), S_OK);
    com::ComPtr<IMoniker> card =
        capture_test::DeviceMoniker(CLSID_VideoInputDeviceCategory, u"Kestrelon Simulated Capture Card");
    ASSERT_TRUE(card);
    com::ComPtr<IBaseFilter> capture;
    ASSERT_EQ(card->BindToObject(nullptr, nullptr, IID_IBaseFilter, capture.ReceiveVoid()), S_OK);
    // Has to come before Init, because pins can be connected only between filters of the same
    // graph.
    ASSERT_EQ(graph->AddFilter(capture.Get(), u"VidCap"), S_OK);

    QORCompressorDevices compressors;
    EXPECT_EQ(compressors.Init(nullptr, capture.Get()), E_POINTER);
    // The same object is used again after the refused call, which must not have left it unusable.
    compressors.Init(builder.Get(), capture.Get());
    int count = 0;
    compressors.GetCount(&count);
    // The DV codec has the interface but refuses the card's format; the third filter takes YUY2
    // but has no codec interface. Each fails one test, so one device remains.
    ASSERT_EQ(count, 1);
    QORCapDevice* device = nullptr;
    compressors.GetDevice(0, &device);
    EXPECT_EQ(std::u16string(device->m_szName), u"Takes YUY2");
    com::ComPtr<IBaseFilter> codec;
    EXPECT_NE(graph->FindFilterByName(u"Codec", codec.Receive()), S_OK);
    com::ComPtr<IPin> pin;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, capture.Get(), IID_IPin, pin.ReceiveVoid()), S_OK);
    // An unconnected pin answers ConnectedTo with an error. A connection left over from the trial
    // would block the real one made later for the capture.
    com::ComPtr<IPin> peer;
    EXPECT_NE(pin->ConnectedTo(peer.Receive()), S_OK) << "the trial connection is undone";
}

} // namespace
