/*
 * Answers signal-mode and frame-skip queries from a DV thread's settings, preferring an open
 * device's mode to the stored one.
 */
#include "Win32/DV/DvThreadData.h"

CDvTrheadData::CDvTrheadData(CWnd* host, c_VideoPlayer* preview) : m_pHostWnd(host), m_pPreviewWnd(preview) {}

void CDvTrheadData::SetPreviewRect(int left, int top, int width, int height)
{
    m_nPreviewLeft = left;
    m_nPreviewTop = top;
    m_nPreviewWidth = width;
    m_nPreviewHeight = height;
}

BOOL CDvTrheadData::Is525() const
{
    return m_device.bOpen ? m_device.dwSignalMode == 2 : m_dwSignalMode == 2;
}

BOOL CDvTrheadData::Is625() const
{
    return m_device.bOpen ? m_device.dwSignalMode == 3 : m_dwSignalMode == 3;
}

void CDvTrheadData::SetSignalMode(DWORD mode)
{
    m_dwSignalMode = mode;
    if (m_device.bOpen)
        m_device.dwSignalMode = mode;
    // Must follow both stores, since Is525 reads the device's copy when open; this also overwrites
    // any wanted rate set earlier.
    m_dwWantedRate = m_dwSourceRate = Is525() ? 30 : 25;
}

int CDvTrheadData::GetFrameSkip() const
{
    if (m_dwWantedRate == 0)
        return 255;
    // Integer division drops the remainder: 30 over 10 gives 3, so 2 frames are skipped.
    const int q = static_cast<int>(m_dwSourceRate / m_dwWantedRate);
    return q > 1 ? q - 1 : q;
}

void CDvTrheadData::SignalDone() const
{
    if (m_hDoneEvent != nullptr)
        SetEvent(m_hDoneEvent);
}
