/*
 * Plays a range of one clip in an engine player, with a DirectShow graph prepared beforehand.
 * Build creates the player and graph, lets one of two chains add source, splitter and decoder
 * filters, hands the result to the player, places the picture and calls Start, which cues the clip
 * and leaves it paused. Resume, Seek and Update then steer by the player's state, where the code
 * treats 1 as stopped and 3 as running, and by m_bStarted, which must be cleared before Start will
 * cue again. Teardown undoes Build, and Rebuild runs both.
 */
#include "Win32/Sb/Media/RdxVideoViewer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Filters/Common/PluginClasses.h"
#include "Platform/DShow/BaseClasses/DbgLog.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Utils/DShowUtils.h"
#include "Win32/Utils/DvFrameSize.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

constexpr UINT kMissingFileMessage = 2022;
constexpr UINT kOddWidthMessage = 61465;
constexpr LONG kMute = -10000;

// The decoder added for a video subtype; the DV subtypes take the DV chain.
struct DecoderChoice {
    const GUID* subtype;
    const GUID* clsid;
    const char* name;
};

// Subtypes made from a FOURCC differ only in the first field, and GUIDs are compared exactly, so
// another letter case needs an entry of its own.
const GUID kMjpgLower = {0x67706A6D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kDmb1 = {0x31626D64, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kDvsdUpper = {0x44535644, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

const DecoderChoice kDecoders[] = {
    {&MEDIASUBTYPE_MJPG, &CLSID_KestrelonMJPEGDecoder, "Kestrelon MJPEG Decoder"},
    {&kMjpgLower, &CLSID_KestrelonMJPEGDecoder, "Kestrelon MJPEG Decoder"},
    {&kDmb1, &CLSID_KestrelonMJPEGDecoder, "Kestrelon MJPEG Decoder"},
    {&MEDIASUBTYPE_MPEG2_VIDEO, &CLSID_LigosMPEG2Decoder, "Ligos Decoder"},
    {&MEDIASUBTYPE_MPEG1Packet, &CLSID_CMpegVideoCodec, "MPEG-1 Video Decoder"},
    {&MEDIASUBTYPE_MPEG1Payload, &CLSID_CMpegVideoCodec, "MPEG-1 Video Decoder"},
};

bool IsDvSubtype(const GUID& subtype) { return subtype == MEDIASUBTYPE_dvsd || subtype == kDvsdUpper; }

bool IsAsfPath(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return extension == "ASF" || extension == "WMV";
}

// The filters of the graph, by name, to the DirectShow debug log.
void LogGraph(IGraphBuilder* graph, DWORD level)
{
    com::ComPtr<IEnumFilters> filters;
    if (graph == nullptr || FAILED(graph->EnumFilters(filters.Receive())))
        return;
    com::ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Receive(), nullptr) == S_OK) {
        FILTER_INFO info = {};
        if (FAILED(filter->QueryFilterInfo(&info)))
            continue;
        char name[128] = {};
        WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, sizeof name, nullptr, nullptr);
        DbgLog((LOG_TRACE, level, "  filter %s", name));
        // QueryFilterInfo adds a reference to the graph it reports; unless released here, each
        // logging pass would keep the graph alive.
        if (info.pGraph != nullptr)
            info.pGraph->Release();
    }
}

GUID FirstSubtype(IPin* pin)
{
    AM_MEDIA_TYPE* type = nullptr;
    GUID subtype = GUID_NULL;
    if (SUCCEEDED(DShowUtils::GetFirstMediaType(pin, &type)) && type != nullptr) {
        subtype = type->subtype;
        DeleteMediaType(type);
    }
    return subtype;
}

} // namespace

RDXVideoViewer::RDXVideoViewer(LPCSTR path, INT startMs, INT stopMs, RDXControl* owner, DWORD destination,
                               INT fill, INT noAudio)
    : RDXViewer(owner), m_strPath(path != nullptr ? path : ""), m_nStart(static_cast<DWORD>(startMs)),
      m_nStop(static_cast<DWORD>(stopMs))
{
    m_nFlags = fill;
    if (!FileExists(m_strPath.c_str())) {
        ShowFormattedMessage(kMissingFileMessage, m_strPath.c_str());
        return;
    }
    const INT withAudio = noAudio == 0 && CRenderOwner::Get().GetClipAudio(m_pOwner) ? 1 : 0;
    m_bValid = Build(destination, withAudio);
}

RDXVideoViewer::~RDXVideoViewer()
{
    Teardown();
}

// Returns 1 after Start has run and 0 on failure. A failed build leaves the player, graph and
// table registration made so far in the members, where Teardown finds them.
INT RDXVideoViewer::Build(DWORD destination, INT withAudio)
{
    if (fgCreateEx(GetPixelKind(), &m_hPlayer) != 0) {
        m_hPlayer = 0;
        return 0;
    }
    if (!withAudio)
        fgDisableAudio(m_hPlayer);
    if (FAILED(DShowUtils::CreateFilterGraph(m_pGraph.Receive())))
        return 0;
    DShowUtils::AddGraphToRot(m_pGraph.Get(), &m_dwRotRegister);

    // The path whole, however long.
    const std::u16string path = win::PathToUtf16(m_strPath);
    const WCHAR* wide = path.c_str();
    com::ComPtr<IBaseFilter> from;
    if (IsAsfPath(m_strPath)) {
        AsfChain(wide, withAudio, from.Receive());
    } else {
        INT x = 0, y = 0, width = 0, height = 0;
        objGetDestRect(destination, &x, &y, &width, &height);
        FileChain(wide, withAudio, RECT{x, y, x + width, y + height}, from.Receive());
    }
    // The chains' results are not read; the filter they hand back decides. With one, the player
    // takes the prepared graph and that filter; without one, it is given the file's path instead.
    if (from) {
        if (fgAssociateFilterGraph(m_hPlayer, m_pGraph.Get(), from.Get()) != 0)
            return 0;
    } else if (fgAssociateFile(m_hPlayer, m_strPath.c_str()) != 0) {
        return 0;
    }
    LogGraph(m_pGraph.Get(), 10);
    DbgLog((LOG_TRACE, 4, "RDXVideoViewer (%x)", static_cast<unsigned>(m_hPlayer)));

    INT videoWidth = 0, videoHeight = 0, depth = 24;
    INT x = 0, y = 0, width = 0, height = 0;
    if (fgGetVideoObject(m_hPlayer, 0, &m_hVideo) != 0 || fgGetVidInfo(m_hPlayer, m_hVideo, 2, &videoWidth) != 0 ||
        fgGetVidInfo(m_hPlayer, m_hVideo, 3, &videoHeight) != 0 || fgGetVidInfo(m_hPlayer, m_hVideo, 4, &depth) != 0 ||
        objGetDestRect(destination, &x, &y, &width, &height) != 0) {
        DbgLog((LOG_TRACE, 4, "RDXVideoViewer (%x) Failed to init", static_cast<unsigned>(m_hPlayer)));
        return 0;
    }
    DbgLog((LOG_TRACE, 4, "RDXVideoViewer (%x) dest(%d,%d) vid(%d,%d)", static_cast<unsigned>(m_hPlayer), width,
            height, videoWidth, videoHeight));
    if (videoWidth % 4 != 0 && !m_bWidthReported) {
        m_bWidthReported = true;
        ShowFormattedMessage(kOddWidthMessage, m_strPath.c_str());
    }
    if (objSetDestination(m_hPlayer, destination) != 0) {
        DbgLog((LOG_TRACE, 4, "RDXVideoViewer (%x) Failed to SetDest", static_cast<unsigned>(m_hPlayer)));
        return 0;
    }
    if (videoWidth != width || videoHeight != height) {
        if (m_nFlags)
            ScaleClip(x, y, width, height, videoWidth, videoHeight, 1);
        else
            Fit(x, y, width, height, videoWidth, videoHeight);
    }
    if (objSetDrawOrder(m_hPlayer, NextDrawOrder()) != 0)
        return 0;
    Start();
    return 1;
}

// The audio stream is rendered first and its result ignored, so missing sound does not stop the
// picture. The ICM handler joined to the video stream goes back to Build as the starting filter.
HRESULT RDXVideoViewer::AsfChain(LPCWSTR path, INT withAudio, IBaseFilter** video)
{
    com::ComPtr<IBaseFilter> reader;
    HRESULT hr = DShowUtils::AddFileSourceFilter(m_pGraph.Get(), CLSID_ASFReader, path, "ASF Source",
                                                 reader.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IPin> pin;
    if (withAudio &&
        SUCCEEDED(DShowUtils::FindFilterPinOfType(m_pGraph.Get(), reader.Get(), MEDIATYPE_AsfStream,
                                                  MEDIASUBTYPE_AsfAudioStream, PINDIR_OUTPUT, pin.Receive())))
        m_pGraph->Render(pin.Get());
    hr = DShowUtils::FindFilterPinOfType(m_pGraph.Get(), reader.Get(), MEDIATYPE_AsfStream,
                                         MEDIASUBTYPE_AsfVideoStream, PINDIR_OUTPUT, pin.Receive());
    if (FAILED(hr))
        return hr;
    return DShowUtils::AddFilterAndConnect(m_pGraph.Get(), pin.Get(), CLSID_ASFICMHandler, "ICM Handler", video);
}

// Only a source filter that cannot be added is an error. Without a splitter the source itself is
// handed back; with a splitter but no video pin nothing is, so Build falls back to the file's
// path; otherwise the last splitter is handed back, its reference passing to the caller.
HRESULT RDXVideoViewer::FileChain(LPCWSTR path, INT withAudio, const RECT& dest, IBaseFilter** from)
{
    com::ComPtr<IBaseFilter> source;
    if (FAILED(m_pGraph->AddSourceFilter(path, u"Async Source", source.Receive())))
        return E_FAIL;
    com::ComPtr<IBaseFilter> splitter;
    if (FAILED(DShowUtils::ConnectSplitter(m_pGraph.Get(), source.Get(), splitter.Receive()))) {
        *from = source.Detach();
        return S_OK;
    }
    com::ComPtr<IPin> videoPin;
    if (FAILED(DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Video, videoPin.Receive()))) {
        com::ComPtr<IPin> interleaved;
        com::ComPtr<IBaseFilter> second;
        if (SUCCEEDED(DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Interleaved,
                                                     interleaved.Receive())) &&
            SUCCEEDED(DShowUtils::ConnectSplitter(m_pGraph.Get(), splitter.Get(), second.Receive()))) {
            // Interleaved DV carries picture and sound in one stream, which a second splitter
            // parts. From here it stands in for the first, so the video and audio pins are both
            // sought on it.
            splitter = second;
            DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Video, videoPin.Receive());
        }
    }
    if (!videoPin)
        return S_OK;

    const GUID subtype = FirstSubtype(videoPin.Get());
    if (IsDvSubtype(subtype)) {
        DvChain(videoPin.Get(), dest);
    } else {
        for (const DecoderChoice& choice : kDecoders)
            if (*choice.subtype == subtype) {
                com::ComPtr<IBaseFilter> decoder;
                // The decoder is added but not connected: a graph tries the filters it already
                // holds before others when it completes a connection. The graph keeps its own
                // reference after this one ends.
                DShowUtils::AddFilterByClsid(m_pGraph.Get(), *choice.clsid, choice.name, decoder.Receive());
                break;
            }
    }
    if (withAudio &&
        SUCCEEDED(DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Audio,
                                                 m_pAudioPin.Receive()))) {
        const GUID audio = FirstSubtype(m_pAudioPin.Get());
        if (audio == MEDIASUBTYPE_MPEG1AudioPayload || audio == MEDIASUBTYPE_MPEG1Audio) {
            com::ComPtr<IBaseFilter> decoder;
            DShowUtils::AddFilterByClsid(m_pGraph.Get(), CLSID_CMpegAudioCodec, "MPEG Audio Decoder",
                                         decoder.Receive());
        }
    }
    *from = splitter.Detach();
    return S_OK;
}

// Connects a DV decoder just long enough to learn the frame height and choose its output size,
// then takes the connections apart again.
HRESULT RDXVideoViewer::DvChain(IPin* dvPin, const RECT& dest)
{
    com::ComPtr<IBaseFilter> decoder;
    HRESULT hr = DShowUtils::AddFilterAndConnect(m_pGraph.Get(), dvPin, CLSID_DVVideoCodec, "DV Decoder",
                                                 decoder.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IPin> decoded;
    DShowUtils::GetUnconnectedPin(decoder.Get(), PINDIR_OUTPUT, decoded.Receive());
    LONG frameHeight = 480;
    AM_MEDIA_TYPE* type = nullptr;
    if (decoded && SUCCEEDED(DShowUtils::GetFirstMediaType(decoded.Get(), &type)) && type != nullptr) {
        // The block size is checked before the cast, and the height is taken without its sign,
        // which is negative for top-down pictures. With no usable format the 480 above stands.
        if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER))
            frameHeight = std::abs(reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biHeight);
        else if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2))
            frameHeight = std::abs(reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader.biHeight);
        DeleteMediaType(type);
    }
    // A temporary renderer lets the decoder settle its output before it is
    // sized; the graph keeps only the configured decoder.
    com::ComPtr<IBaseFilter> grab;
    if (decoded)
        DShowUtils::AddFilterAndConnect(m_pGraph.Get(), decoded.Get(), CLSID_QuickGrab, "QuickGrab", grab.Receive());
    com::ComPtr<IIPDVDec> sizing;
    if (SUCCEEDED(sizing.QueryFrom(decoder.Get(), IID_IIPDVDec))) {
        const SIZE size = {dest.right - dest.left, dest.bottom - dest.top};
        // The ids grow as the decoded picture shrinks, so taking the smaller id means full or half
        // size: a choice of a quarter is raised to a half.
        sizing->put_IPDisplay(std::min(FindDvFrameSizeId(&size, frameHeight, FALSE), DVRESOLUTION_HALF));
    }
    if (grab) {
        DShowUtils::DisconnectFilterPins(m_pGraph.Get(), grab.Get());
        m_pGraph->RemoveFilter(grab.Get());
    }
    if (decoded)
        m_pGraph->Disconnect(decoded.Get());
    // Disconnect on the graph breaks one side only, so both pins are named. The peer has to be
    // fetched first, as a disconnected pin no longer knows it.
    com::ComPtr<IPin> peer;
    if (SUCCEEDED(dvPin->ConnectedTo(peer.Receive()))) {
        m_pGraph->Disconnect(peer.Get());
        m_pGraph->Disconnect(dvPin);
    }
    return S_OK;
}

// Makes one entry for each line drawn, holding the source line and the horizontal step. Without
// stretch, a picture wider in proportion than the destination is centred vertically: 640x480 into
// 320x480 gives 320 * 480 / 640 = 240 lines, moves y down by 120 and steps 2 source lines at a
// time. A picture taller in proportion keeps the full height. The sizes passed in must be above
// zero, which ScaleClip checks.
void RDXVideoViewer::BuildMorphTable(INT& y, INT width, INT& height, INT videoWidth, INT videoHeight,
                                     INT stretch, std::vector<SMORPH_ENTRY>& table)
{
    // A tall frame such as 352x576 is taken as two fields: the proportions use 288 lines, while t
    // advances by 2 per entry so that the table still spans all 576.
    const bool interlaced = videoWidth > 288 && videoHeight > videoWidth;
    if (interlaced)
        videoHeight /= 2;
    const double source = static_cast<double>(videoHeight) / videoWidth;
    const double target = static_cast<double>(height) / width;
    INT lines = height;
    double verticalStep = static_cast<double>(videoHeight) / height;
    const double horizontalStep = static_cast<double>(videoWidth) / width;
    if (!(stretch || source == target || source > target)) {
        lines = width * videoHeight / videoWidth;
        y += (height - lines) / 2;
        verticalStep = static_cast<double>(videoHeight) / lines;
        height = lines;
    }
    table.assign(static_cast<size_t>(std::max(lines, 0)), SMORPH_ENTRY{0, 0, 0, 0});
    double t = 0;
    for (SMORPH_ENTRY& entry : table) {
        // Both values are 16.16 fixed point: a horizontal step of 2 is stored as 131072. An INT
        // has room for source lines below 32768.
        entry.srcLine = static_cast<INT>(t * verticalStep * 65536.0);
        entry.hStep = static_cast<INT>(horizontalStep * 65536.0);
        t += interlaced ? 2 : 1;
    }
}

void RDXVideoViewer::ScaleClip(INT x, INT y, INT width, INT height, INT videoWidth, INT videoHeight, INT stretch)
{
    if (width <= 0 || height <= 0 || videoWidth <= 0 || videoHeight <= 0)
        return;
    DbgLog((LOG_TRACE, 4, "RDXVideoViewer (%x) ScaleClip Stretch(%d) Interlaced(%d)", static_cast<unsigned>(m_hPlayer),
            stretch, videoWidth > 288 && videoHeight > videoWidth ? 1 : 0));
    BuildMorphTable(y, width, height, videoWidth, videoHeight, stretch, m_Morph);
    // The parameters point into the table's storage, so they are set after it has been filled.
    m_MorphParams = {0, m_Morph.data()};
    if (objApplyEffect(m_hPlayer, FX_SMORPH, &m_MorphParams, &m_hMorphEffect) != 0)
        m_hMorphEffect = 0;
    objSetDestRect(m_hPlayer, x, y, width, static_cast<INT>(m_Morph.size()));
}

// Centres a picture that fits, at its own size: 320x240 on 640x480 lands 160 to the right and 120
// down. If either side is too long, scaling without stretch takes over.
void RDXVideoViewer::Fit(INT x, INT y, INT width, INT height, INT videoWidth, INT videoHeight)
{
    DbgLog((LOG_TRACE, 4, "RDXVideoViewer (%x)", static_cast<unsigned>(m_hPlayer)));
    if (width < videoWidth || height < videoHeight)
        ScaleClip(x, y, width, height, videoWidth, videoHeight, 0);
    else
        objSetDestRect(m_hPlayer, x + (width - videoWidth) / 2, y + (height - videoHeight) / 2, videoWidth,
                       videoHeight);
}

// Plays and pauses at once, so the player is left paused at the start of the range. The volume is
// down meanwhile so that no sound slips out, and goes back to full afterwards. Does nothing
// without a player or when the clip is already started.
void RDXVideoViewer::Start()
{
    if (m_hPlayer == 0 || m_bStarted)
        return;
    com::ComPtr<IGraphBuilder> graph;
    if (fgGetFiltergraphManager(m_hPlayer, graph.Receive()) == 0) {
        LogGraph(graph.Get(), 10);
        com::ComPtr<IBasicAudio> volume;
        volume.QueryFrom(graph.Get(), IID_IBasicAudio);
        if (volume)
            volume->put_Volume(kMute);
        fgPlay(m_hPlayer, 0, static_cast<INT>(m_nStart), static_cast<INT>(m_nStop));
        fgPause(m_hPlayer);
        if (volume)
            volume->put_Volume(0);
    }
    m_bStarted = 1;
}

void RDXVideoViewer::Pause()
{
    if (m_hPlayer != 0)
        fgPause(m_hPlayer);
}

// Runs a paused clip only if the owner is playing. A stopped clip is cued again and left paused;
// state begins as 1 so that an unreadable state takes the same path.
void RDXVideoViewer::Resume()
{
    INT state = 1;
    fgGetState(m_hPlayer, &state);
    if (m_bStarted && state != 1) {
        if (CRenderOwner::Get().IsPlaying(m_pOwner))
            fgResume(m_hPlayer);
    } else {
        m_bStarted = 0;
        Start();
    }
}

void RDXVideoViewer::Seek(DWORD ms)
{
    INT state = 0;
    if (fgGetState(m_hPlayer, &state) == 0) {
        if (state == 3) {
            fgPause(m_hPlayer);
        } else if (state == 1) {
            m_bStarted = 0;
            Start();
        }
    }
    // The range ends at its stop, where no picture of it begins: a seek
    // there brings the range's last picture, the one that begins before
    // the stop (a seek to the stop itself brings none, and the picture
    // held from before, the range's first, stayed).
    if (m_nStop > m_nStart && ms >= m_nStop)
        ms = m_nStop - 1;
    // Milliseconds count from the start of the clip, not of the range. With a range of 1000 to
    // 5000, a seek to 5200 arrives here as 4999; when the stop is not above the start, the value
    // passes unchanged.
    fgSeek(m_hPlayer, static_cast<INT>(ms));
}

BOOL RDXVideoViewer::IsRunningAt(DWORD ms)
{
    // Two frames at the slowest rate the preview plays: the frame last
    // drawn trails the clock by up to one.
    constexpr INT kNearMs = 80;
    INT state = 1, frame = -1, sound = -1;
    if (m_hPlayer == 0 || fgGetState(m_hPlayer, &state) != 0 || state != 3 ||
        fgGetSyncTimes(m_hPlayer, &frame, &sound) != 0)
        return FALSE;
    return std::abs(frame - static_cast<INT>(ms)) <= kNearMs ? TRUE : FALSE;
}

void RDXVideoViewer::Stop()
{
    if (m_hPlayer != 0 && m_bStarted)
        fgStop(m_hPlayer);
    m_bStarted = 0;
}

// The position counts from the start of the range, so m_nStart is added for the seek. While the
// owner plays and no seek is forced, a clip that has not stopped is left to run by itself.
void RDXVideoViewer::Update(DWORD position, INT forceSeek)
{
    if (m_pOwner == nullptr || m_hPlayer == 0)
        return;
    INT state = 1;
    fgGetState(m_hPlayer, &state);
    const BOOL playing = CRenderOwner::Get().IsPlaying(m_pOwner);
    if (!playing || forceSeek) {
        if (state == 1) {
            m_bStarted = 0;
            Start();
        }
        Seek(position + m_nStart);
    } else if (state == 1) {
        // The clip stopped by itself: keep its last frame.
        m_bStarted = 0;
        Start();
        Seek(m_nStop);
    }
}

void RDXVideoViewer::SetStart(DWORD ms)
{
    // The range reaches the player only through fgPlay in Start, so a new limit takes a stop and a
    // fresh cue. Stop also clears m_bStarted, without which Start would return at once.
    Stop();
    m_nStart = ms;
    Start();
}

void RDXVideoViewer::SetStop(DWORD ms)
{
    Stop();
    m_nStop = ms;
    Start();
}

// The handles tested here are cleared once released, so a second call does not release them again.
// The effect is removed before its table is emptied and before the player is deleted, and the
// graph reference goes last.
void RDXVideoViewer::Teardown()
{
    if (m_dwRotRegister != 0) {
        DShowUtils::RemoveGraphFromRot(m_dwRotRegister);
        m_dwRotRegister = 0;
    }
    if (m_hPlayer != 0) {
        INT state = 0;
        if (m_bStarted && fgGetState(m_hPlayer, &state) == 0 && (state == 3 || state == 2))
            fgStop(m_hPlayer);
        if (m_hMorphEffect != 0) {
            objRemoveEffect(m_hPlayer, m_hMorphEffect);
            m_hMorphEffect = 0;
            m_Morph.clear();
            m_MorphParams = {0, nullptr};
        }
        fgDelete(m_hPlayer);
        m_hPlayer = 0;
    }
    m_bStarted = 0;
    m_pAudioPin.Reset();
    m_pGraph.Reset();
}

void RDXVideoViewer::Rebuild()
{
    // The destination is asked of the player, so it must be read before Teardown deletes it. The
    // rebuilt clip has no sound, as Build gets 0 for withAudio.
    DWORD destination = 0;
    if (m_hPlayer != 0)
        objGetDestination(m_hPlayer, &destination);
    Teardown();
    m_bValid = 0;
    m_bValid = Build(destination, 0);
}
