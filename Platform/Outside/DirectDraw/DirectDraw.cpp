/*
 * Carries one object through a small state machine: SetCooperativeLevel has to succeed before
 * SetDisplayMode will act, and the first mode set saves the display's own mode. DirectDrawCreate
 * makes the object, and its destructor gives back a mode still held. A countdown shared by the
 * process can make creation fail on purpose.
 */
#include "Platform/Outside/DirectDraw/DirectDraw.h"

#include <atomic>

#include "Platform/Com/Object.h"
#include "Platform/Win/User/DisplayModes.h"

namespace {

class DirectDraw final : public com::Object<com::Implements<IDirectDraw, IID_IDirectDraw>> {
public:
    DirectDraw() = default;
    ~DirectDraw() override
    {
        // A mode this object set never outlives it.
        RestoreDisplayMode();
    }

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD flags) override
    {
        // DDSCL_FULLSCREEN alone (1) has neither bit and is refused.
        if (!(flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE)))
            return DDERR_INVALIDPARAMS;
        m_bLevelSet = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) override
    {
        if (!m_bLevelSet)
            return DDERR_NOCOOPERATIVELEVELSET;
        if (width == 0 || height == 0 || bitsPerPixel == 0 || width > 0x7FFF || height > 0x7FFF)
            return DDERR_INVALIDMODE;
        win::user::DisplayMode mode;
        mode.width = static_cast<LONG>(width);
        mode.height = static_cast<LONG>(height);
        mode.bitsPerPixel = static_cast<LONG>(bitsPerPixel);
        // Setting the display's own mode again gives it back.
        const win::user::DisplayMode own = OwnMode();
        // m_own counts only while m_bModeSet, so the flag is tested first.
        if (m_bModeSet && own.width == mode.width && own.height == mode.height &&
            own.bitsPerPixel == mode.bitsPerPixel)
            return RestoreDisplayMode();
        // Saved on the first change only: from 1920x1080 to 640x480 and then 800x600, m_own stays
        // 1920x1080.
        if (!m_bModeSet)
            m_own = win::user::GetCurrentDisplayMode();
        if (!win::user::RequestDisplayMode(mode))
            return DDERR_UNSUPPORTEDMODE;
        m_bModeSet = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override
    {
        // An object that set no mode must not release one requested elsewhere.
        if (m_bModeSet)
            win::user::ReleaseDisplayMode();
        m_bModeSet = false;
        return S_OK;
    }

private:
    win::user::DisplayMode OwnMode() const { return m_own; }

    bool m_bLevelSet = false;
    bool m_bModeSet = false;
    win::user::DisplayMode m_own;
};

std::atomic<int> g_failCreates{0};

} // namespace

void outside::FailDirectDrawCreate(int count) { g_failCreates = count > 0 ? count : 0; }

HRESULT DirectDrawCreate(GUID*, LPDIRECTDRAW* object, IUnknown* outer)
{
    if (!object)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // A failed exchange reloads left, so concurrent callers each take one failure and the count
    // stops at 0.
    for (int left = g_failCreates.load(); left > 0;)
        if (g_failCreates.compare_exchange_weak(left, left - 1))
            return DDERR_GENERIC;
    return com::CreateObject<DirectDraw>(IID_IDirectDraw, reinterpret_cast<void**>(object));
}
