// The video compressor category of the device enumerator: one device per
// installed Video for Windows compressor, named by its description, each
// binding to a compressor filter that encodes with the compressor's FFmpeg
// encoder. The filter offers the driver dialogs of a Video for Windows
// compressor (IAMVfwCompressDialogs: the about box, the configuration
// dialog of one with a quality setting, and a state block of its quality
// and key-frame interval that a capture template stores), a property page
// of those two settings, and on its output pin the compression settings
// (IAMVideoCompression).

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Platform/Av/Av.h"
#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/BaseClasses/PropertyPages.h"
#include "Platform/DShow/Filters/Capture/DevicePages.h"
#include "Platform/DShow/Filters/Writing/DibPicture.h"
#include "Platform/DShow/Filters/Writing/VideoEncoder.h"
#include "Platform/DShow/Filters/Writing/Writing.h"
#include "Platform/DShow/Runtime/LiveDevices.h"
#include "Platform/Vfw/CompressorTable.h"
#include "Platform/Vfw/Icm.h"
#include "Platform/Win/User/User.h"

namespace dshow {
namespace {

DEFINE_GUID(CLSID_CatalogCompressor, 0x7B3E52A1, 0x6C0D, 0x4F2B, 0x8E, 0x14, 0x3A, 0x90, 0x5D, 0x21, 0x6B, 0x01);

// The compression capabilities IAMVideoCompression reports.
constexpr long kCanQuality = 1;
constexpr long kCanKeyFrame = 4;
// Bits of ICINFO::dwFlags. kVidcfQuality decides several things together: whether ShowDialog has a
// configuration dialog, whether SetQuality takes a value, whether GetInfo reports kCanQuality and
// whether EncodeTarget hands the encoder a quantiser. These places must keep agreeing.
constexpr DWORD kVidcfQuality = 0x0001;
constexpr DWORD kVidcfTemporal = 0x0004;
// Dialog codes of ShowDialog: the query codes ask whether a dialog exists and open nothing, the
// show codes open it.
constexpr int kQueryConfig = 4;
constexpr int kQueryAbout = 8;
constexpr int kShowConfig = 1;
constexpr int kShowAbout = 2;

// The state block a template keeps: version 1, quality 0..10000 and the
// key-frame interval.
struct CompressorState {
    // GetState and SetState copy this block byte for byte, so the order, types and 12 bytes of the
    // fields are the stored format. A change of meaning needs a new kStateVersion, or SetState
    // would take an old block of the same size for a new one.
    DWORD version;
    LONG quality;
    LONG keyFrameRate;
};
constexpr DWORD kStateVersion = 1;

// What the filter knows of its compressor, copied into it at construction. The initial values
// serve a compressor without a row in StandardCompressors(): even sizes, a key-frame interval of 1
// and quality 7500, which is 0.75 on the 0..1 scale of IAMVideoCompression.
struct Compressor {
    ICINFO info{};
    vfw::SizeRule sizes = vfw::SizeRule::Even;
    LONG defaultKeyFrameRate = 1;
    LONG defaultQuality = 7500;
};

// Joins two sources: the ICINFO from the installed compressors, and the size rule and defaults
// from the table row with the same fccHandler. A compressor without a row still succeeds and
// leaves those members of `out` as they were, so pass a freshly constructed Compressor.
bool FindCompressor(DWORD handler, Compressor& out)
{
    if (!ICInfo(ICTYPE_VIDEO, handler, &out.info))
        return false;
    for (const vfw::CompressorRow& row : vfw::StandardCompressors()) {
        if (row.fccHandler == out.info.fccHandler) {
            out.sizes = row.sizes;
            out.defaultKeyFrameRate = static_cast<LONG>(row.defaultKeyFrameRate);
            out.defaultQuality = static_cast<LONG>(row.defaultQuality);
        }
    }
    return true;
}

// Subtypes made from a FOURCC differ in Data1 alone, which holds the code itself, so
// MEDIASUBTYPE_MJPG lends the rest of the GUID. For 'H264' Data1 becomes 0x34363248, the first
// letter in the lowest byte.
GUID SubtypeOf(FOURCC fcc)
{
    GUID subtype = MEDIASUBTYPE_MJPG;
    subtype.Data1 = fcc;
    return subtype;
}

bool SizeFits(vfw::SizeRule rule, LONG width, LONG height)
{
    // The height of a top-down bitmap is negative; without this, DvOnly would refuse 720 x -480.
    height = std::abs(height);
    // For example, 322x242 passes Even but fails Multiple4, as 322 % 4 is 2.
    switch (rule) {
    case vfw::SizeRule::Any:
        return true;
    case vfw::SizeRule::Even:
        return width % 2 == 0 && height % 2 == 0;
    case vfw::SizeRule::Multiple4:
        return width % 4 == 0 && height % 4 == 0;
    case vfw::SizeRule::DvOnly:
        return width == 720 && (height == 480 || height == 576);
    }
    return false;
}

// For the functions here that take char strings, FFmpeg's encoder lookup and MessageBoxA. Each
// code unit from 0x80 up becomes one '?', so the length is kept. `text` must be zero-terminated
// and not null.
std::string Narrow(const WCHAR* text)
{
    std::string narrow;
    for (; *text; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    return narrow;
}

class CatalogCompressor;

// Holds no settings itself: it passes values to and from CatalogCompressor, so this interface, the
// filter's state block and the encoder work on the same two numbers.
class CompressorOutputPin final : public CTransformOutputPin, public IAMVideoCompression {
public:
    // Defined after CatalogCompressor, as are the methods that call it, because they need the
    // complete class and it is just declared at this point.
    CompressorOutputPin(CatalogCompressor* filter, HRESULT* hr);
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IAMVideoCompression)
            return GetInterface(static_cast<IAMVideoCompression*>(this), object);
        return CTransformOutputPin::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE put_KeyFrameRate(long rate) override;
    HRESULT STDMETHODCALLTYPE get_KeyFrameRate(long* rate) override;
    // The settings answered with E_NOTIMPL here have no bit in the capabilities of GetInfo, and
    // their getters leave the caller's variable unwritten.
    HRESULT STDMETHODCALLTYPE put_PFramesPerKeyFrame(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PFramesPerKeyFrame(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Quality(double quality) override;
    HRESULT STDMETHODCALLTYPE get_Quality(double* quality) override;
    HRESULT STDMETHODCALLTYPE put_WindowSize(DWORDLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowSize(DWORDLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInfo(LPWSTR version, int* versionSize, LPWSTR description, int* descriptionSize,
                                      long* defaultKeyFrameRate, long* defaultPFramesPerKey, double* defaultQuality,
                                      long* capabilities) override;
    HRESULT STDMETHODCALLTYPE OverrideKeyFrame(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OverrideFrameSize(long, long) override { return E_NOTIMPL; }

private:
    // A plain pointer without a reference of its own; the filter passes itself in when it creates
    // the pin in its constructor.
    CatalogCompressor* m_owner;
};

// Threads: as VideoEncoder; IAMVideoCompression (through the output pin),
// the dialog and SetState come on the application's thread. m_settingsLock
// guards m_quality and m_keyFrameRate and is held only to copy them;
// EncodeTarget reads them as StartStreaming opens the encoder, so it is
// taken after VideoEncoder's m_codecLock.
class CatalogCompressor final : public VideoEncoder, public IAMVfwCompressDialogs, public ISpecifyPropertyPages {
public:
    explicit CatalogCompressor(const Compressor& compressor)
        : VideoEncoder(NAME("Video compressor"), CLSID_CatalogCompressor), m_compressor(compressor),
          m_quality(compressor.defaultQuality), m_keyFrameRate(compressor.defaultKeyFrameRate)
    {
        HRESULT hr = S_OK;
        m_pInput = new CTransformInputPin(NAME("Compressor input"), this, &hr, u"Input");
        // Must be a CompressorOutputPin, since ShowDialog casts m_pOutput to that class without a
        // check.
        m_pOutput = new CompressorOutputPin(this, &hr);
    }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IAMVfwCompressDialogs)
            return GetInterface(static_cast<IAMVfwCompressDialogs*>(this), object);
        if (riid == IID_ISpecifyPropertyPages)
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
        return VideoEncoder::NonDelegatingQueryInterface(riid, object);
    }

    // ISpecifyPropertyPages: one page, the quality and key frames.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override
    {
        return PagesOf(pages, {&capture::CLSID_CompressionPage});
    }

    HRESULT CheckInputType(const CMediaType* in) override
    {
        // The base check comes first because the size test reads the header through VideoInfoOf,
        // which dereferences pbFormat without looking at it.
        HRESULT hr = VideoEncoder::CheckInputType(in);
        if (FAILED(hr))
            return hr;
        const BITMAPINFOHEADER& header = VideoInfoOf(*in).bmiHeader;
        return SizeFits(m_compressor.sizes, header.biWidth, header.biHeight) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Accepts compressed output of the same size as the input, as nothing here scales. The format
    // block's type, length and pointer are tested before VideoInfoOf reads it, and heights are
    // compared without sign, so a top-down input matches the positive height that GetMediaType
    // offers.
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        if (!IsDibVideo(*in) || *out->Type() != MEDIATYPE_Video ||
            *out->Subtype() != SubtypeOf(m_compressor.info.fccHandler) || *out->FormatType() != FORMAT_VideoInfo ||
            out->cbFormat < sizeof(VIDEOINFOHEADER) || !out->pbFormat)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const BITMAPINFOHEADER& from = VideoInfoOf(*in).bmiHeader;
        const BITMAPINFOHEADER& to = VideoInfoOf(*out).bmiHeader;
        return to.biWidth == from.biWidth && std::abs(to.biHeight) == std::abs(from.biHeight)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        // Has to come before the next line: the offered type is built from the connected input's
        // size and frame time.
        if (HRESULT hr = OnlyType(position, m_pInput->IsConnected()); hr != S_OK)
            return hr;
        const VIDEOINFOHEADER& in = VideoInfoOf(m_pInput->CurrentMediaType());
        const GUID subtype = SubtypeOf(m_compressor.info.fccHandler);
        type->InitMediaType();
        type->SetType(&MEDIATYPE_Video);
        type->SetSubtype(&subtype);
        type->SetFormatType(&FORMAT_VideoInfo);
        // Compressed frames differ in length, so the type promises no fixed sample size.
        type->SetVariableSize();
        type->SetTemporalCompression((m_compressor.info.dwFlags & kVidcfTemporal) != 0);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!info)
            return E_OUTOFMEMORY;
        *info = VIDEOINFOHEADER{};
        info->AvgTimePerFrame = in.AvgTimePerFrame;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = in.bmiHeader.biWidth;
        // The sign gives the row order of uncompressed rows and is dropped for compressed data: an
        // input of 640 x -480 is offered as 640x480.
        info->bmiHeader.biHeight = std::abs(in.bmiHeader.biHeight);
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 24;
        info->bmiHeader.biCompression = m_compressor.info.fccHandler;
        // The upper bound that OutputBytes computes, not the length of a particular compressed
        // frame.
        info->bmiHeader.biSizeImage = static_cast<DWORD>(OutputBytes());
        info->rcSource = RECT{0, 0, info->bmiHeader.biWidth, info->bmiHeader.biHeight};
        info->rcTarget = info->rcSource;
        return S_OK;
    }

    // IAMVfwCompressDialogs
    HRESULT STDMETHODCALLTYPE ShowDialog(int dialog, HWND window) override
    {
        const bool hasConfig = (m_compressor.info.dwFlags & kVidcfQuality) != 0;
        switch (dialog) {
        case kQueryConfig:
            // S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED would
            // report a dialog for a compressor without one.
            return hasConfig ? S_OK : S_FALSE;
        case kQueryAbout:
            return S_OK;
        case kShowAbout:
            MessageBoxA(window, Narrow(m_compressor.info.szDescription).c_str(),
                        Narrow(m_compressor.info.szName).c_str(), MB_OK);
            return S_OK;
        case kShowConfig:
            // The quality and key frames, in a small dialog of the compressor's own.
            return hasConfig ? capture::ShowCompressionDialog(window, static_cast<CompressorOutputPin*>(m_pOutput))
                             : E_NOTIMPL;
        default:
            return E_INVALIDARG;
        }
    }
    HRESULT STDMETHODCALLTYPE GetState(LPVOID state, int* size) override
    {
        if (!size)
            return E_POINTER;
        // Calling with a null `state` is how a caller learns the size to allocate. On the second
        // call `size` is input as well: it must say at least 12, and comes back as the 12 bytes
        // written.
        if (!state) {
            *size = sizeof(CompressorState);
            return S_OK;
        }
        if (*size < static_cast<int>(sizeof(CompressorState)))
            return E_INVALIDARG;
        // One lock over both reads, so the stored quality and interval belong together even when
        // SetState runs at the same moment.
        std::lock_guard<std::mutex> guard(m_settingsLock);
        const CompressorState block{kStateVersion, m_quality, m_keyFrameRate};
        std::memcpy(state, &block, sizeof block);
        *size = sizeof block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetState(LPVOID state, int size) override
    {
        CompressorState block{};
        // Stricter than GetState, which takes a larger buffer: here the size must match exactly.
        if (!state || size != static_cast<int>(sizeof block))
            return E_INVALIDARG;
        std::memcpy(&block, state, sizeof block);
        // Checked on the local copy before the lock is taken, so a refused block changes neither
        // setting. An interval of 0 is allowed; EncodeTarget turns it into 1.
        if (block.version != kStateVersion || block.quality < 0 || block.quality > 10000 || block.keyFrameRate < 0)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        m_quality = block.quality;
        m_keyFrameRate = block.keyFrameRate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SendDriverMessage(int, long, long) override { return E_NOTIMPL; }

    // What the output pin's IAMVideoCompression reads and sets.
    const Compressor& Info() const { return m_compressor; }
    HRESULT SetQuality(double quality)
    {
        if (!(m_compressor.info.dwFlags & kVidcfQuality))
            return E_NOTIMPL;
        // Values out of range are refused, not clamped, and the previous quality stays.
        if (quality < 0.0 || quality > 1.0)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        // Adding 0.5 rounds to the nearest step instead of cutting off: 0.33337 gives 3334, not
        // 3333.
        m_quality = static_cast<LONG>(quality * 10000.0 + 0.5);
        return S_OK;
    }
    // Takes m_settingsLock itself, as KeyFrameRate does. A std::mutex is not recursive, so neither
    // may be called with the lock held.
    double Quality()
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        return m_quality / 10000.0;
    }
    // Does not look at dwFlags, unlike SetQuality, which matches GetInfo reporting kCanKeyFrame
    // for every compressor.
    HRESULT SetKeyFrameRate(long rate)
    {
        if (rate < 0)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_settingsLock);
        m_keyFrameRate = rate;
        return S_OK;
    }
    long KeyFrameRate()
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        return m_keyFrameRate;
    }

protected:
    // Builds the encoder's parameters from the connected input type and the current settings. If
    // FFmpeg has no encoder of the given name, the default-constructed Target is returned.
    Target EncodeTarget() override
    {
        const VIDEOINFOHEADER& in = VideoInfoOf(m_pInput->CurrentMediaType());
        Target target;
        // In these entries szDriver holds the name of the FFmpeg encoder.
        const AVCodec* codec = avcodec_find_encoder_by_name(Narrow(m_compressor.info.szDriver).c_str());
        if (!codec)
            return target;
        target.codec = codec->id;
        // The first pixel format the encoder lists, or YUV420P when it publishes no list.
        target.format = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        target.width = in.bmiHeader.biWidth;
        target.height = std::abs(in.bmiHeader.biHeight);
        // One tick is one frame, counted in 100 ns units: 400000 / 10000000 is 1/25 s, also the
        // fallback for an input without a frame time.
        target.timeBase = AVRational{static_cast<int>(in.AvgTimePerFrame > 0 ? in.AvgTimePerFrame : UNITS / 25),
                                     static_cast<int>(UNITS)};
        // Quality 10000 is quantiser 2, 0 is 31, as the compressors of the
        // Video for Windows layer take it.
        const int quantiser = 31 - static_cast<int>(Quality() * 29.0 + 0.5);
        // With the default quality 7500 the line above computes 0.75 * 29 + 0.5 = 22.25, cut to
        // 22, and so quantiser 31 - 22 = 9.
        const long keyFrames = KeyFrameRate();
        const bool quality = (m_compressor.info.dwFlags & kVidcfQuality) != 0;
        // The values are captured by copy, so the function needs neither the lock nor the filter
        // when it runs, and a setting changed later does not reach a Target already made.
        target.setup = [quantiser, keyFrames, quality](AVCodecContext& c) {
            if (quality) {
                c.flags |= AV_CODEC_FLAG_QSCALE;
                // FFmpeg takes the fixed quality in lambda units, hence the factor, and heeds it
                // with the QSCALE flag set above.
                c.global_quality = FF_QP2LAMBDA * quantiser;
            }
            // An interval of 0 becomes a group of one picture, which makes every frame a key
            // frame.
            c.gop_size = keyFrames > 0 ? static_cast<int>(keyFrames) : 1;
        };
        return target;
    }
    LONG OutputBytes() override
    {
        // Room for three bytes a pixel plus 64 KiB for headers and frames that hardly compress:
        // 720x576 gives 1244160 + 65536 = 1309696. The limit of 8192 on each side in IsDibVideo
        // keeps the product within a LONG.
        const BITMAPINFOHEADER& in = VideoInfoOf(m_pInput->CurrentMediaType()).bmiHeader;
        return in.biWidth * std::abs(in.biHeight) * 3 + 65536;
    }

private:
    Compressor m_compressor;
    std::mutex m_settingsLock;
    LONG m_quality;
    LONG m_keyFrameRate;
};

CompressorOutputPin::CompressorOutputPin(CatalogCompressor* filter, HRESULT* hr)
    : CTransformOutputPin(NAME("Compressor output"), filter, hr, u"Output"), m_owner(filter)
{
}

HRESULT CompressorOutputPin::put_KeyFrameRate(long rate) { return m_owner->SetKeyFrameRate(rate); }

HRESULT CompressorOutputPin::get_KeyFrameRate(long* rate)
{
    if (!rate)
        return E_POINTER;
    *rate = m_owner->KeyFrameRate();
    return S_OK;
}

HRESULT CompressorOutputPin::put_Quality(double quality) { return m_owner->SetQuality(quality); }

HRESULT CompressorOutputPin::get_Quality(double* quality)
{
    if (!quality)
        return E_POINTER;
    *quality = m_owner->Quality();
    return S_OK;
}

HRESULT CompressorOutputPin::GetInfo(LPWSTR version, int* versionSize, LPWSTR description, int* descriptionSize,
                                     long* defaultKeyFrameRate, long* defaultPFramesPerKey, double* defaultQuality,
                                     long* capabilities)
{
    // Reports the compressor's defaults, not the settings now in force. Every output pointer may
    // be null and is then skipped.
    const Compressor& info = m_owner->Info();
    if (version && versionSize && *versionSize > 0)
        version[0] = 0;
    if (description && descriptionSize && *descriptionSize > 0) {
        int i = 0;
        for (; i + 1 < *descriptionSize && info.info.szDescription[i]; ++i)
            description[i] = info.info.szDescription[i];
        description[i] = 0;
    }
    if (defaultKeyFrameRate)
        *defaultKeyFrameRate = info.defaultKeyFrameRate;
    if (defaultPFramesPerKey)
        *defaultPFramesPerKey = 0;
    if (defaultQuality)
        *defaultQuality = info.defaultQuality / 10000.0;
    // Gives 5 for a compressor with a quality setting and 4 for one without.
    if (capabilities)
        *capabilities = kCanKeyFrame | ((info.info.dwFlags & kVidcfQuality) ? kCanQuality : 0);
    return S_OK;
}

// The factory stored in each LiveDevice: it turns the id made by CompressorDevices back into a
// compressor and returns the requested interface of a new filter.
HRESULT CreateListedCompressor(const std::string& id, REFIID riid, void** object)
{
    CheckPointer(object, E_POINTER);
    *object = nullptr;
    Compressor compressor;
    // Skips the four characters of "vfw:" and reads the rest as hexadecimal. An id with nothing
    // after the prefix gives 0, refused below because ICInfo would take a small number as an index
    // and find the first compressor.
    const DWORD handler = id.size() > 4 ? static_cast<DWORD>(std::stoul(id.substr(4), nullptr, 16)) : 0;
    if (!handler || !FindCompressor(handler, compressor))
        return VFW_E_DEVICE_GONE;
    auto* filter = new CatalogCompressor(compressor);
    // Holds the filter during the query. On success the caller's reference remains after the
    // release; on failure the release drops the last one and destroys the filter.
    filter->NonDelegatingAddRef();
    HRESULT hr = filter->NonDelegatingQueryInterface(riid, object);
    filter->NonDelegatingRelease();
    return hr;
}

} // namespace

std::vector<LiveDevice> CompressorDevices()
{
    std::vector<LiveDevice> devices;
    ICINFO info{};
    // Here ICInfo gets a running index instead of a FOURCC, and its first failure ends the list.
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
        char id[16];
        // The id carries the handler and not the index, so it finds the same compressor when the
        // order of the list changes. It takes 12 characters and the terminator, which fit the 16
        // bytes.
        std::snprintf(id, sizeof id, "vfw:%08X", static_cast<unsigned>(info.fccHandler));
        devices.push_back(LiveDevice{id, std::u16string(info.szDescription), &CreateListedCompressor});
    }
    return devices;
}

} // namespace dshow
