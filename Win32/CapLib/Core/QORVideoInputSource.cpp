/*
 * Builds a small private filter graph around the second capture filter of a hybrid card and holds
 * the means to adjust its picture. Open has to come first: it creates the graph and its builder,
 * seeds and reads the registry settings under the given key, then adds the filter, found by device
 * name for the ATI kind and by class id for other kinds. When the ATI filter offers a proc amp, an
 * adjuster is made over it, and ReapplyAdjustments works through that adjuster. The getters fail
 * while the member they hand out is empty.
 */
#include "Win32/CapLib/Core/QORVideoInputSource.h"

#include <cstring>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORSourceCtrl.h"
#include "Win32/Utils/DShowUtils.h"

namespace {

constexpr char16_t kDefaultAtiName[] = u"ATI Bt829 Capture";

// A fresh installation names the ATI capture device to look for.
void WriteDefaultNames(const char* key)
{
    CString path(key);
    path += "\\ATI";
    HKEY ati = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &ati, &disposition) !=
        ERROR_SUCCESS)
        return;
    // A key that already holds a value is left alone, so a name stored earlier survives. The
    // default goes in as 36 raw bytes: 17 characters and the terminating zero, two bytes each. As
    // REG_BINARY the wide text passes through the ANSI call unconverted.
    DWORD values = 0;
    if (RegQueryInfoKeyA(ati, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        values == 0)
        RegSetValueExA(ati, "0", 0, REG_BINARY, reinterpret_cast<const BYTE*>(kDefaultAtiName),
                       sizeof(kDefaultAtiName));
    RegCloseKey(ati);
}

// The source is on unless an Enable value can be read and is zero. A missing key, a missing value
// or one longer than four bytes counts as on.
bool Enabled(const char* key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return true;
    DWORD value = 1;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExA(opened, "Enable", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        value = 1;
    RegCloseKey(opened);
    return value != 0;
}

// The first device of the capture category named by a value under
// HKCU\key\ATI, in value order.
HRESULT FindAtiDevice(const char* key, QORSavedCapDevices& devices, int* index)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return E_FAIL;
    HKEY ati = nullptr;
    LONG error = RegOpenKeyExA(opened, "ATI", 0, KEY_READ, &ati);
    RegCloseKey(opened);
    if (error != ERROR_SUCCESS)
        return E_FAIL;
    DWORD values = 0;
    RegQueryInfoKeyA(ati, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    HRESULT found = E_FAIL;
    for (DWORD i = 0; i < values && FAILED(found); ++i) {
        // Both buffers are zeroed and one element longer than the size passed in, so a name stored
        // without its terminator still ends: 100 bytes fill at most 50 of the 51 characters. A
        // value that does not fit fails to read and is passed over.
        char name[101] = {};
        DWORD nameSize = 100;
        WCHAR data[51] = {};
        DWORD dataSize = 100;
        DWORD type = 0;
        if (RegEnumValueA(ati, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS)
            continue;
        found = devices.FindByName(data, index);
    }
    RegCloseKey(ati);
    return found;
}

} // namespace

QORVideoInputSource::~QORVideoInputSource()
{
    // The adjuster was made over the raw proc amp pointer, so it goes first, while that interface
    // is still held.
    delete m_pAdjuster;
    m_procAmp.Reset();
    m_captureFilter.Reset();
    m_builder.Reset();
    m_graph.Reset();
}

HRESULT QORVideoInputSource::Open(const char* key, int deviceKind, IBaseFilter*)
{
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_ICaptureGraphBuilder, m_builder.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IGraphBuilder,
                          m_graph.ReceiveVoid());
    if (FAILED(hr)) {
        m_builder.Reset();
        return hr;
    }
    hr = m_builder->SetFiltergraph(m_graph.Get());
    if (FAILED(hr))
        return hr;
    if (!key)
        return E_INVALIDARG;
    // Runs for each device kind and before the Enable check, so the ATI subkey is created even
    // when the source is switched off.
    WriteDefaultNames(key);
    if (!Enabled(key))
        return E_FAIL;
    if (deviceKind == CaptureDevice::kAti) {
        QORSavedCapDevices devices;
        devices.Init(AM_KSCATEGORY_CAPTURE, nullptr);
        int index = -1;
        if (FAILED(FindAtiDevice(key, devices, &index)))
            return E_FAIL;
        QORCapDevice* device = nullptr;
        if (FAILED(devices.GetDevice(index, &device)))
            return E_FAIL;
        hr = DShowUtils::AddFilterFromMoniker(m_graph.Get(), device->m_pMoniker, u"Hybrid CapFilter",
                                              m_captureFilter.Receive());
    } else {
        return DShowUtils::AddFilterByClsid(m_graph.Get(), CLSID_MatroxVidInput, "Matrox VidInput",
                                            m_captureFilter.Receive());
    }
    if (m_captureFilter) {
        // The interface itself is dropped at the end of the block; what counts is the result of
        // the search, which Open returns. A filter without a proc amp is no failure, it just gets
        // no adjuster.
        com::ComPtr<IAMStreamConfig> config;
        hr = m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, m_captureFilter.Get(), IID_IAMStreamConfig,
                                      config.ReceiveVoid());
        if (SUCCEEDED(m_procAmp.QueryFrom(m_captureFilter.Get(), IID_IAMVideoProcAmp))) {
            delete m_pAdjuster;
            m_pAdjuster = new QORProcAmpAdjust(m_procAmp.Get());
        }
    }
    return hr;
}

HRESULT QORVideoInputSource::GetCaptureFilter(IBaseFilter** filter)
{
    // The caller gets a reference of its own and must release it.
    if (!filter || !m_captureFilter)
        return E_FAIL;
    *filter = m_captureFilter.Get();
    (*filter)->AddRef();
    return S_OK;
}

HRESULT QORVideoInputSource::GetProcAmp(IAMVideoProcAmp** procAmp)
{
    if (!procAmp || !m_procAmp)
        return E_FAIL;
    *procAmp = m_procAmp.Get();
    (*procAmp)->AddRef();
    return S_OK;
}

void QORVideoInputSource::ReapplyAdjustments()
{
    if (!m_pAdjuster)
        return;
    QORVideoAdjust& adjust = *m_pAdjuster;
    if (adjust.HasBrightness())
        adjust.SetBrightness(adjust.GetBrightness());
    if (adjust.HasContrast())
        adjust.SetContrast(adjust.GetContrast());
    if (adjust.HasSaturation())
        adjust.SetSaturation(adjust.GetSaturation());
    if (adjust.HasHue())
        adjust.SetHue(adjust.GetHue());
}
