/*
 * Creates a 32-bit DIB section in its own memory DC and lends out its pixels through
 * GetSurfaceInfo. m_pBits is set last, so non-null means every step succeeded.
 */
#include "Win32/Library/DibRawSurface.h"

CDibRawSurface::CDibRawSurface(LONG width, LONG height) : m_width(width), m_height(height)
{
    if (width <= 0 || height <= 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first in memory, matching the positive pitch.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_hdc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    m_hBitmap = CreateDIBSection(m_hdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (m_hdc == nullptr || m_hBitmap == nullptr || bits == nullptr)
        return;
    m_hOldBitmap = SelectObject(m_hdc, m_hBitmap);
    m_pBits = static_cast<BYTE*>(bits);
}

CDibRawSurface::~CDibRawSurface()
{
    // GDI cannot delete a bitmap while it is selected, so the old one goes back first.
    if (m_hdc != nullptr && m_hOldBitmap != nullptr)
        SelectObject(m_hdc, m_hOldBitmap);
    if (m_hBitmap != nullptr)
        DeleteObject(m_hBitmap);
    if (m_hdc != nullptr)
        DeleteDC(m_hdc);
}

HRESULT CDibRawSurface::GetSurfaceInfo(DXRAWSURFACEINFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    if (m_pBits == nullptr)
        return E_FAIL;
    *info = DXRAWSURFACEINFO{};
    info->pFirstByte = m_pBits;
    // Four bytes per pixel need no row padding: width 10 gives 40.
    info->lPitch = m_width * 4;
    info->Width = static_cast<ULONG>(m_width);
    info->Height = static_cast<ULONG>(m_height);
    info->pPixelFormat = &DDPF_ARGB32;
    info->hdc = m_hdc;
    info->dwColorKey = 0;
    info->pPalette = nullptr;
    return S_OK;
}
