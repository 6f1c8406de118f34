/*
 * Saves a single video frame to a still-image file when a program asks for one. CaptureToFile on
 * the filter passes the path to the pin, which checks the name, posts a numbered request and
 * sleeps on an event. The next Receive on the streaming thread finds the request, writes the file
 * under the capture lock, records the result with the request's number and wakes the caller. Code
 * that needs both locks takes the state lock first and the capture lock second.
 */
#include "Filters/Pellmark/ImgCap.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "Filters/Common/SetupRecords.h"
#include "Platform/Outside/StillImage/StillImageWrite.h"

CImgCapInputPin::CImgCapInputPin(CImgCapFilter* filter, CCritSec* lock, HRESULT* result)
    : CRenderedInputPin(NAME("ImgCap input"), filter, lock, result, u"Input")
{
}

// Looks only at the major type and subtype; the format block is examined in Save, so a type
// without a usable VIDEOINFOHEADER passes here and fails at the capture.
HRESULT CImgCapInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_INVALIDARG;
    return type->majortype == MEDIATYPE_Video &&
                   (type->subtype == MEDIASUBTYPE_RGB24 || type->subtype == MEDIASUBTYPE_RGB555)
               ? S_OK
               : E_FAIL;
}

HRESULT CImgCapInputPin::Receive(IMediaSample* sample)
{
    CAutoLock pinGuard(m_pLock);
    // Anything but S_OK from the base, such as S_FALSE during a flush, means the frame must not be
    // used; a waiting request stays pending for a later one.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    CAutoLock guard(&m_captureLock);
    if (m_pending != 0) {
        // Saved under the capture lock, so a caller that gives up waiting
        // either withdraws its request first or finds its frame saved.
        m_result = Save(sample);
        m_served = m_pending;
        m_pending = 0;
        m_done.Set();
    }
    // A failed save reaches the waiting caller through m_result; the stream itself carries on.
    return S_OK;
}

HRESULT CImgCapInputPin::EndOfStream()
{
    CAutoLock pinGuard(m_pLock);
    CAutoLock guard(&m_captureLock);
    return CRenderedInputPin::EndOfStream();
}

HRESULT CImgCapInputPin::BreakConnect()
{
    CAutoLock guard(&m_captureLock);
    return CRenderedInputPin::BreakConnect();
}

HRESULT CImgCapInputPin::Save(IMediaSample* sample)
{
    if (m_mt.formattype != FORMAT_VideoInfo || !m_mt.pbFormat || m_mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return E_FAIL;
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat)->bmiHeader;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return E_FAIL;
    // The frame must hold every row the header describes.
    const long long stride = (static_cast<long long>(header.biWidth) * header.biBitCount / 8 + 3) & ~3LL;
    // A negative height marks a top-down picture, and widening before the negation keeps the most
    // negative LONG from overflowing. A 5-pixel RGB24 row is 15 bytes padded to 16, so 8 rows need
    // 128 bytes.
    const long long rows = header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    if (stride <= 0 || stride * rows > sample->GetActualDataLength())
        return E_FAIL;
    return StillImageSaveFile(m_path.c_str(), &header, data, m_format) == STILLIMAGE_OK ? S_OK : E_FAIL;
}

namespace {

// Whether the system can name the file at all: the whole path shorter than
// the longest the system opens, and each of its parts at most 255 bytes.
// The name is kept whole, however deep its folder.
bool Nameable(const char* path)
{
    const std::string_view name(path);
    if (name.size() >= LONG_PATH_CHARS)
        return false;
    // In "a/b" the parts are bytes 0 to 1 and 2 to 3; start then becomes 4, past the size of 3,
    // and the loop ends. Only '/' divides parts here, so a backslash counts as an ordinary byte.
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (end - start > 255)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

HRESULT CImgCapInputPin::CaptureToFile(const char* path, DWORD timeout)
{
    const int format = CImgCapFilter::FormatFor(path);
    if (format < 0 || !Nameable(path))
        return E_INVALIDARG;
    unsigned request = 0;
    {
        CAutoLock guard(&m_captureLock);
        // Zero means no request, so the counter skips it on wrapping: 4294967295 is followed by 1.
        request = ++m_nextRequest;
        if (request == 0)
            request = ++m_nextRequest;
        m_path = path;
        m_format = format;
        m_result = S_OK;
        m_pending = request;
        m_done.Reset();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // An overdue deadline gives a negative count, and the cast would turn -5 into 4294967291
        // ms, some 49 days; it is held at 0, which merely polls.
        m_done.Wait(static_cast<DWORD>(std::max<long long>(0, left.count())));
        CAutoLock guard(&m_captureLock);
        // Checked before the deadline, so a frame saved just in time still counts when the caller
        // wakes late.
        if (m_served == request)
            return m_result;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Withdrawn: no later frame is saved for this request.
            if (m_pending == request)
                m_pending = 0;
            m_done.Reset();
            return E_FAIL;
        }
    }
}

CImgCapFilter::CImgCapFilter(LPUNKNOWN outer, HRESULT* result)
    : CCaptureRenderer(NAME("ImgCap filter"), outer, CLSID_ImgCapRenderer)
{
    HRESULT hr = S_OK;
    m_pin = new (std::nothrow) CImgCapInputPin(this, &m_lock, &hr);
    if (!m_pin)
        hr = E_OUTOFMEMORY;
    if (result)
        *result = hr;
}

CUnknown* CImgCapFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    auto* filter = new (std::nothrow) CImgCapFilter(outer, result);
    if (!filter)
        *result = E_OUTOFMEMORY;
    return filter;
}

HRESULT CImgCapFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLFrameCap)
        return GetInterface(static_cast<IKLFrameCap*>(this), object);
    return CCaptureRenderer::NonDelegatingQueryInterface(riid, object);
}

int CImgCapFilter::FormatFor(const std::string& path)
{
    // The extension of the file name, not of a folder on the way to it.
    const size_t nameStart = path.find_last_of("/\\");
    // For "my.dir/shot" only "shot" is kept, which has no dot and gives -1; the whole path would
    // have yielded ".dir/shot" as its extension.
    const std::string name = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return -1;
    std::string extension = name.substr(dot);
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // that bytes above 127 have where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".bmp")
        return STILLIMAGE_FILE_BMP;
    if (extension == ".jpg")
        return STILLIMAGE_FILE_JPEG;
    if (extension == ".tif")
        return STILLIMAGE_FILE_TIFF;
    return -1;
}

HRESULT CImgCapFilter::CaptureToFile(const char* path)
{
    if (!m_pin)
        return E_POINTER;
    if (!path)
        return E_INVALIDARG;
    // The constructor makes m_pin a CImgCapInputPin and nothing replaces it, so the downcast
    // holds.
    return static_cast<CImgCapInputPin*>(m_pin)->CaptureToFile(path, m_wait);
}
