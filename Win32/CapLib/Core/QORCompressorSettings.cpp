/*
 * Wraps one video compressor filter for a settings user interface. The constructor collects what
 * the filter offers: the driver dialogs, the compression interface of its output pin with the
 * defaults and capability bits, and the list of property pages. Later calls test for the part they
 * need and answer with an error or S_FALSE when it is absent. The driver state is an opaque block
 * of bytes: SetState and ShowConfigDialog keep a private copy, which goes back to the driver
 * before its configure dialog opens, while GetState hands out a separate copy that the caller
 * owns.
 */
#include "Win32/CapLib/Core/QORCompressorSettings.h"

#include <cstring>

#include "Platform/Win/Shell/PropertyFrame.h"
#include "Win32/Utils/DShowUtils.h"

namespace {

// The dialog numbers of IAMVfwCompressDialogs. All four go to the same ShowDialog call of the
// driver; the two query values only ask whether the dialog exists and open nothing.
constexpr int kDialogConfig = 1;
constexpr int kDialogAbout = 2;
constexpr int kQueryConfig = 4;
constexpr int kQueryAbout = 8;

} // namespace

QORCompressorSettings::QORCompressorSettings(IBaseFilter* filter) : m_pFilter(filter)
{
    if (!filter)
        return;
    // The result is not tested here, since a compressor without driver dialogs is a normal case;
    // the dialog and state methods test the pointer instead.
    m_pDialogs.QueryFrom(filter, IID_IAMVfwCompressDialogs);
    com::ComPtr<IPin> output;
    // IAMVideoCompression is exposed by the output pin, not by the filter, so the pin has to be
    // found first.
    if (SUCCEEDED(DShowUtils::GetPin(filter, PINDIR_OUTPUT, output.Receive())) &&
        SUCCEEDED(m_pCompression.QueryFrom(output.Get(), IID_IAMVideoCompression))) {
        long keyFrames = 1;
        long pFrames = 0;
        double quality = 0.0;
        long caps = 0;
        // The four nulls skip the version and description texts. If the call fails, the capability
        // bits stay 0 and all four Is...Fixed tests in the header answer true.
        if (SUCCEEDED(m_pCompression->GetInfo(nullptr, nullptr, nullptr, nullptr, &keyFrames, &pFrames, &quality,
                                              &caps))) {
            m_nDefaultKeyFrameRate = static_cast<int>(keyFrames);
            m_dDefaultQuality = quality;
            m_nCaps = caps;
        }
    }
    com::ComPtr<ISpecifyPropertyPages> pages;
    // Emptied on failure, so that HasPages is false, ShowCompressorPages refuses and the
    // destructor frees a null pointer.
    if (FAILED(pages.QueryFrom(filter, IID_ISpecifyPropertyPages)) || FAILED(pages->GetPages(&m_Pages)))
        m_Pages = CAUUID{};
}

QORCompressorSettings::~QORCompressorSettings()
{
    // The page list was allocated by GetPages with the COM task allocator, the state with new[];
    // each needs its own way of freeing. Both accept null.
    CoTaskMemFree(m_Pages.pElems);
    delete[] m_pState;
}

HRESULT QORCompressorSettings::QueryDialog(int dialog)
{
    if (dialog != kQueryConfig && dialog != kQueryAbout)
        return E_INVALIDARG;
    if (!m_pDialogs)
        return S_FALSE;
    return m_pDialogs->ShowDialog(dialog, nullptr);
}

HRESULT QORCompressorSettings::ShowDialog(int dialog, HWND parent)
{
    if (!m_pDialogs)
        return S_FALSE;
    if (dialog == kDialogConfig)
        return ShowConfigDialog(parent);
    if (dialog == kDialogAbout)
        return m_pDialogs->ShowDialog(kDialogAbout, parent);
    return E_INVALIDARG;
}

HRESULT QORCompressorSettings::ShowConfigDialog(HWND parent)
{
    if (!m_pDialogs)
        return S_FALSE;
    // The driver starts from the kept state, so the dialog opens with the settings last given to
    // SetState or left by an earlier dialog.
    if (m_pState && m_nStateSize > 0)
        m_pDialogs->SetState(m_pState, m_nStateSize);
    const HRESULT result = m_pDialogs->ShowDialog(kDialogConfig, parent);
    int size = 0;
    // A null buffer asks for the size only. The state is read back whatever the dialog returned,
    // and a driver that reports no state leaves the kept copy as it was.
    if (SUCCEEDED(m_pDialogs->GetState(nullptr, &size)) && size > 0) {
        // The buffer is replaced only when the length changes, and m_nStateSize changes with it: a
        // 40-byte state over another 40-byte state reuses the memory.
        if (size != m_nStateSize) {
            delete[] m_pState;
            m_pState = new BYTE[size];
            m_nStateSize = size;
        }
        m_pDialogs->GetState(m_pState, &size);
    }
    return result;
}

HRESULT QORCompressorSettings::ShowCompressorPages(HWND parent)
{
    if (m_Pages.cElems == 0)
        return E_FAIL;
    // The property frame takes an array of objects; the address of this one pointer serves as an
    // array of length 1.
    IUnknown* object = m_pFilter.Get();
    return OleCreatePropertyFrame(parent, 0, 0, nullptr, 1, &object, m_Pages.cElems, m_Pages.pElems, 0, 0, nullptr);
}

HRESULT QORCompressorSettings::GetDefaultKeyFrameRate(int* rate)
{
    // The value was cached at construction, but the interface is still required, so that the
    // member's initial 1 is not reported for a compressor without these settings.
    if (!m_pCompression)
        return E_POINTER;
    if (!rate)
        return E_INVALIDARG;
    *rate = m_nDefaultKeyFrameRate;
    return S_OK;
}

HRESULT QORCompressorSettings::GetKeyFrameRate(int* rate)
{
    if (!m_pCompression)
        return E_POINTER;
    if (!rate)
        return E_INVALIDARG;
    // The interface works with long, so the value passes through a local. On failure the caller's
    // variable is written too, with 0 unless the driver filled in something else.
    long value = 0;
    HRESULT hr = m_pCompression->get_KeyFrameRate(&value);
    *rate = static_cast<int>(value);
    return hr;
}

HRESULT QORCompressorSettings::PutKeyFrameRate(int rate)
{
    return m_pCompression ? m_pCompression->put_KeyFrameRate(rate) : E_POINTER;
}

HRESULT QORCompressorSettings::GetDefaultQuality(double* quality)
{
    if (!m_pCompression)
        return E_POINTER;
    if (!quality)
        return E_INVALIDARG;
    *quality = m_dDefaultQuality;
    return S_OK;
}

HRESULT QORCompressorSettings::GetQuality(double* quality)
{
    if (!m_pCompression)
        return E_POINTER;
    if (!quality)
        return E_INVALIDARG;
    return m_pCompression->get_Quality(quality);
}

HRESULT QORCompressorSettings::PutQuality(double quality)
{
    return m_pCompression ? m_pCompression->put_Quality(quality) : E_POINTER;
}

HRESULT QORCompressorSettings::GetPFramesPerKeyFrame(int* frames)
{
    if (!m_pCompression)
        return E_POINTER;
    if (!frames)
        return E_INVALIDARG;
    long value = 0;
    HRESULT hr = m_pCompression->get_PFramesPerKeyFrame(&value);
    *frames = static_cast<int>(value);
    return hr;
}

HRESULT QORCompressorSettings::PutPFramesPerKeyFrame(int frames)
{
    return m_pCompression ? m_pCompression->put_PFramesPerKeyFrame(frames) : E_POINTER;
}

HRESULT QORCompressorSettings::GetWindowSize(DWORDLONG* size)
{
    // A null argument gives E_POINTER here, not the E_INVALIDARG of the getters above, so the code
    // does not tell which of the two was missing.
    if (!m_pCompression || !size)
        return E_POINTER;
    return m_pCompression->get_WindowSize(size);
}

HRESULT QORCompressorSettings::PutWindowSize(DWORDLONG size)
{
    return m_pCompression ? m_pCompression->put_WindowSize(size) : E_POINTER;
}

HRESULT QORCompressorSettings::GetState(int* size, BYTE** state)
{
    if (!size || !state)
        return E_POINTER;
    *size = 0;
    *state = nullptr;
    if (!m_pDialogs)
        return S_FALSE;
    // Asks the driver itself, not the kept copy: first for the size, then for the bytes. Both
    // outputs were cleared above, so they are consistent on each early return.
    int needed = 0;
    if (FAILED(m_pDialogs->GetState(nullptr, &needed)) || needed <= 0)
        return S_OK;
    *state = new BYTE[needed];
    m_pDialogs->GetState(*state, &needed);
    *size = needed;
    return S_OK;
}

HRESULT QORCompressorSettings::SetState(int size, const BYTE* state)
{
    if (size < 1 || !state || !m_pDialogs)
        return S_FALSE;
    // The cast is needed because the interface takes a non-const pointer for the state.
    m_pDialogs->SetState(const_cast<BYTE*>(state), size);
    KeepState(state, size);
    return S_OK;
}

// Copies the bytes, so the caller keeps its own buffer. Expects a size of at least 1 and a
// non-null state, which SetState has checked.
void QORCompressorSettings::KeepState(const BYTE* state, int size)
{
    if (size != m_nStateSize) {
        delete[] m_pState;
        m_pState = new BYTE[size];
        m_nStateSize = size;
    }
    std::memcpy(m_pState, state, size);
}
