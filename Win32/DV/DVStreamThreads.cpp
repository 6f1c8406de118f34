// The DV stream threads: transmit (an AVI file to the deck), capture (the
// deck's stream into an AVI file) and live feed (the deck's stream into the
// preview), with their bus requests, buffers and preview drawing.

#include <cstring>
#include <memory>

#include "Platform/Outside/Dv1394/DvCodec.h"
#include "Platform/Outside/Dv1394/Dvavi.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Win32/DV/DVStreamSupport.h"
#include "Win32/DV/DvThreadData.h"
#include "Win32/Imaging/Dib.h"
#include "Win32/Imaging/DibPal.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Utils/FileUtils.h"

namespace {

constexpr int kTransmitSlots = 15;
constexpr int kCaptureSlots = 15;
constexpr int kLiveFeedSlots = 5;
constexpr DWORD kReceiveBufferSize = 0x20000;
constexpr size_t kRequestSize = 112;
constexpr BYTE kChannel = 127;
constexpr BYTE kDmaChannel = 63;
constexpr BYTE kReceiveMode = 73;

void Put32(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD HandleValue(HANDLE handle) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle)); }

void Post(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window != nullptr && window->GetSafeHwnd() != nullptr)
        ::PostMessageA(window->GetSafeHwnd(), message, wParam, lParam);
}

// One queued isochronous buffer with its request block and event.
struct Slot {
    BYTE request[kRequestSize] = {};
    BYTE* dma = nullptr;
    DWORD dmaSize = 0;
    HANDLE event = nullptr;
    BOOL queued = FALSE;
};

class Slots {
public:
    explicit Slots(int count) : m_slots(count) {}
    ~Slots()
    {
        for (Slot& slot : m_slots) {
            if (slot.dma != nullptr)
                VirtualFree(slot.dma, 0, MEM_RELEASE);
            if (slot.event != nullptr)
                CloseHandle(slot.event);
        }
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    BOOL Allocate(DWORD dmaSize)
    {
        for (Slot& slot : m_slots) {
            slot.dma = static_cast<BYTE*>(VirtualAlloc(nullptr, dmaSize, MEM_COMMIT, PAGE_READWRITE));
            slot.dmaSize = dmaSize;
            slot.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            if (slot.dma == nullptr || slot.event == nullptr)
                return FALSE;
        }
        return TRUE;
    }

    // Queues buffer i; FALSE when the request is refused or fails.
    BOOL Queue(int i, const DVDeviceInfo& device, BYTE mode)
    {
        Slot& slot = m_slots[i];
        std::memset(slot.request, 0, sizeof slot.request);
        slot.request[0] = 6;
        slot.request[2] = static_cast<BYTE>(device.dwAdapter);
        Put32(slot.request + 4, device.dwNodeHandle);
        Put32(slot.request + 32, HandleValue(slot.event));
        slot.request[45] = mode;
        slot.request[48] = kChannel;
        slot.request[64] = static_cast<BYTE>(kDvPacketSize);
        slot.request[65] = static_cast<BYTE>(kDvPacketSize >> 8);
        std::memcpy(slot.request + 80, &slot.dma, sizeof slot.dma);
        Put32(slot.request + 88, slot.dmaSize);
        ResetEvent(slot.event);
        const DWORD result = SendPAPICommand(slot.request);
        if (result != 1 || slot.request[1] == kPapiFailed) {
            TRACE("Papi Error - Index: %d, dwStatus: %u, Status: %d\n", i, result, slot.request[1]);
            return FALSE;
        }
        slot.queued = TRUE;
        return TRUE;
    }

    // Aborts every queued buffer that does not finish within 500 ms (scaled
    // with the other pauses).
    void AbortPending(int count)
    {
        for (int i = 0; i < count && i < static_cast<int>(m_slots.size()); ++i) {
            Slot& slot = m_slots[i];
            if (!slot.queued || slot.event == nullptr)
                continue;
            if (WaitForSingleObject(slot.event, DVStreamBufferWait(500)) == WAIT_OBJECT_0)
                continue;
            BYTE abort[52] = {};
            abort[0] = 3;
            abort[2] = slot.request[2];
            BYTE* target = slot.request;
            std::memcpy(abort + 44, &target, sizeof target);
            const DWORD result = SendPAPICommand(abort);
            if (result == 1 && abort[1] == kPapiDone)
                TRACE("Abort Successful!!\n");
            else
                TRACE("Error aborting PAPI request - dwStatus: %u, Status: %d\n", result, abort[1]);
            slot.queued = FALSE;
        }
    }

    Slot& operator[](int i) { return m_slots[i]; }
    int Count() const { return static_cast<int>(m_slots.size()); }

private:
    std::vector<Slot> m_slots;
};

BOOL ReserveDma(const DVDeviceInfo& device, BYTE direction, BYTE command = 11)
{
    BYTE block[60] = {};
    block[0] = command;
    block[2] = static_cast<BYTE>(device.dwAdapter);
    block[48] = kDmaChannel;
    block[49] = direction;
    return BusConfig(block) == 1 && block[1] == kPapiDone;
}

void ReleaseDma(const DVDeviceInfo& device, BYTE direction)
{
    for (int i = 0; i < 5; ++i) {
        if (ReserveDma(device, direction, 12))
            return;
        DVStreamSleep(250);
    }
    TRACE("Unable to unreserve DMA\n");
}

BOOL Isoc(const DVDeviceInfo& device, BYTE command)
{
    BYTE block[48] = {};
    block[0] = command;
    block[2] = static_cast<BYTE>(device.dwAdapter);
    block[44] = kChannel;
    return SendPAPICommand(block) == 1 && block[1] == kPapiDone;
}

// Waits for a buffer in 50 ms slices: 1 finished, 0 stopped; with a stall
// limit, -1 when that many slices in a row passed without it.
int WaitForBuffer(const Slot& slot, const CDvTrheadData& data, int stallSlices)
{
    int slices = 0;
    for (;;) {
        if (WaitForSingleObject(slot.event, 50) == WAIT_OBJECT_0)
            return 1;
        if (data.m_bStopRequest)
            return 0;
        if (stallSlices > 0 && ++slices >= stallSlices)
            return -1;
    }
}

// The preview bitmap, its palette and the decoder of a receiving thread.
struct Preview {
    std::unique_ptr<CDIB> dib;
    std::unique_ptr<CDIBPAL> palette;
    DWORD decoder = 0;
    int width = 0;
    int height = 0;

    ~Preview() { Close(); }

    void DeletePictures()
    {
        palette.reset();
        dib.reset();
    }

    void Close()
    {
        DeletePictures();
        if (decoder != 0)
            DvcCloseDecoder(decoder);
        decoder = 0;
    }

    BOOL MakePictures(CWnd* window, int w, int h)
    {
        width = w;
        height = h;
        dib = std::make_unique<CDIB>();
        dib->Create(w, h);
        dib->SetFormat(w, h, 32);
        dib->CreateSection(window != nullptr ? window->GetSafeHwnd() : nullptr);
        palette = std::make_unique<CDIBPAL>();
        palette->Create(dib.get());
        return dib->GetBits() != nullptr;
    }

    BOOL Open(CWnd* window, int w, int h, BOOL is525)
    {
        MakePictures(window, w, h);
        decoder = DvcOpenDecoder(is525 ? 0 : 1);
        if (decoder == 0)
            DeletePictures();
        return Active();
    }

    BOOL Active() const { return dib && dib->GetBits() != nullptr && palette && decoder != 0; }

    // Decodes the frame and draws it; FALSE when the decoder refused it.
    BOOL Show(const BYTE* frame, CWnd* window, CDvTrheadData& data)
    {
        if (!Active())
            return FALSE;
        const DWORD parameters[8] = {static_cast<DWORD>(width), static_cast<DWORD>(height), 1, 32, 1, 1, 256, 0};
        if (DvcDecode(decoder, frame, dib->GetBits(), parameters) != 1) {
            if (DvcGetLastErrorDecoder(decoder) == kDvcInvalidOptions)
                TRACE("Error from DvcDecode(): err == dvcERR_InvalidOptions\n");
            return FALSE;
        }
        DrawPreviewDIB(window, dib.get(), palette.get(), data.GetPreviewLeft(), data.GetPreviewTop(),
                       data.GetPreviewWidth(), data.GetPreviewHeight());
        const long shown = data.m_nFramesShown;
        if (shown < CDvTrheadData::kShownKept)
            data.m_nShownFrames[shown] = data.m_nFramesComplete;
        data.m_nDecodeWidth = width;
        data.m_nDecodeHeight = height;
        data.m_nFramesShown = shown + 1;
        return TRUE;
    }
};

// Frame pacing: one frame shown, then `skip` passed over.
class Pacer {
public:
    explicit Pacer(int skip) : m_skip(skip), m_counter(skip) {}
    void Reset(int skip)
    {
        m_skip = skip;
        m_counter = skip;
    }
    BOOL Turn()
    {
        if (m_counter == m_skip) {
            m_counter = 0;
            return TRUE;
        }
        ++m_counter;
        return FALSE;
    }

private:
    int m_skip;
    int m_counter;
};

int Pick(int value, std::initializer_list<int> allowed, int fallback)
{
    for (int a : allowed)
        if (value == a)
            return value;
    return fallback;
}

// The live feed's decode size for a preview size.
void LiveFeedSize(int previewWidth, int previewHeight, BOOL is525, int* width, int* height)
{
    *width = previewWidth;
    if (*width >= 720)
        *width = 720;
    else if (*width != 360)
        *width = 360;
    const int middle = is525 ? 240 : 288;
    const int full = is525 ? 480 : 576;
    *height = previewHeight;
    if (*height >= full)
        *height = full;
    else if (*height != middle)
        *height = middle;
}

// Marks the thread running and answers its host window; without one the
// thread fails at once (the player still waits for the done event).
CWnd* BeginStreamThread(CDvTrheadData* data)
{
    CWnd* host = data->GetHostWnd();
    if (host == nullptr) {
        data->m_bFailed = 1;
        data->SignalDone();
        return nullptr;
    }
    data->m_bRunning = 1;
    return host;
}

// The end sequence of a receiving thread, after its file is flushed.
void EndReceiving(const DVDeviceInfo& device, Slots& slots, DWORD receiver, Preview& preview, int slotCount)
{
    slots.AbortPending(slotCount);
    ReleaseDma(device, 0);
    if (receiver != 0) {
        CloseReceiver(receiver);
        TRACE("Closed Receiver\n");
    }
    preview.Close();
}

ULONGLONG FreeBytesOf(const CString& file)
{
    CString folder = file;
    StripToDirectory(folder);
    return DVStreamFreeBytes(folder);
}

} // namespace

BOOL FlushAVIFile(DWORD receiver)
{
    if (receiver == 0)
        return FALSE;
    return WriteDVStreamData(receiver, 16, nullptr, 0) == kDvOk;
}

void DrawPreviewDIB(CWnd* window, CDIB* dib, CDIBPAL* palette, int left, int top, int width, int height)
{
    (void)palette;
    if (window == nullptr || window->GetSafeHwnd() == nullptr || dib == nullptr)
        return;
    HDC dc = ::GetDC(window->GetSafeHwnd());
    if (dc == nullptr)
        return;
    dib->Draw(dc, left, top, width, height);
    ::ReleaseDC(window->GetSafeHwnd(), dc);
}

void PumpThreadMessage(CWnd* window)
{
    MSG message{};
    if (!::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        return;
    if (window != nullptr && window->GetSafeHwnd() != nullptr && ::IsDialogMessageA(window->GetSafeHwnd(), &message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

BOOL CanTransmitFile(LPCSTR path)
{
    if (path == nullptr || *path == '\0')
        return FALSE;
    const DWORD transmitter = OpenTransmitter();
    if (transmitter == 0)
        return FALSE;
    BYTE block[kDvMethodBlockSize] = {};
    std::strncpy(reinterpret_cast<char*>(block), path, 255);
    const DWORD result = SelectTransmitterInputMethod(transmitter, 18, block);
    CloseTransmitter(transmitter);
    return result == kDvOk || result == kDvAcceptedWithWarning;
}

UINT DVTransmitThreadProc(LPVOID param)
{
    auto* data = static_cast<CDvTransmitData*>(param);
    if (data == nullptr)
        return 0;
    CWnd* host = BeginStreamThread(data);
    if (host == nullptr)
        return 0;
    const DVDeviceInfo& device = data->GetDevice();
    DWORD frameSize = data->Is525() ? 120000 : 144000;
    DWORD dmaSize = data->Is525() ? 122000 : 146400;
    BYTE queueMode = data->Is525() ? 72 : 74;
    DWORD nextFrame = 1;
    DWORD frameCount = 0;
    DWORD extension = 18;
    BOOL endedNormally = FALSE;
    int primed = 0;

    if (!ReserveDma(device, 1)) {
        TRACE("Unable to reserve DMA\n");
        data->m_bFailed = 1;
        Post(host, 0x468, 0, 0);
        data->SignalDone();
        return 0;
    }
    Slots slots(kTransmitSlots);
    std::vector<BYTE> frame;
    DWORD transmitter = 0;
    auto fail = [&] { data->m_bFailed = 1; };
    auto codeOf = [&] { return data->m_nTransportRequest == 2 ? 21u : 23u; };

    do {
        BYTE block[kDvMethodBlockSize] = {};
        const CString& name = data->GetFileName();
        if (name.IsEmpty()) {
            fail();
            break;
        }
        transmitter = OpenTransmitter();
        if (transmitter == 0) {
            fail();
            break;
        }
        std::strncpy(reinterpret_cast<char*>(block), name, 255);
        const DWORD selected = SelectTransmitterInputMethod(transmitter, 18, block);
        if (selected != kDvOk && selected != kDvAcceptedWithWarning) {
            fail();
            break;
        }
        DWORD format = 0, audio = 0;
        std::memcpy(&format, block + 256, 4);
        std::memcpy(&audio, block + 260, 4);
        std::memcpy(&frameCount, block + 272, 4);
        if (ConfigAudioEncoder(transmitter, format, audio, 8, 0) != kDvOk) {
            fail();
            break;
        }
        frameSize = format == 3 ? 144000 : 120000;
        dmaSize = format == 3 ? 146400 : 122000;
        queueMode = format == 3 ? 74 : 72;
        frame.assign(frameSize, 0);
        if (!slots.Allocate(dmaSize)) {
            fail();
            break;
        }
        // A file without frames ends at once; a file of one frame primes it.
        if (frameCount == 0) {
            endedNormally = TRUE;
            break;
        }
        const int toPrime = frameCount > 15    ? 15
                            : frameCount == 15 ? 14
                            : frameCount > 1   ? static_cast<int>(frameCount) - 1
                                               : 1;
        BOOL stop = FALSE;
        for (int i = 0; i < toPrime && !stop; ++i) {
            DWORD number = nextFrame;
            const DWORD read = ReadDVStreamData(transmitter, frame.data(), &number, 0);
            if (read == kDvBadAudio) {
                if (MuteLatestAudioFrame(transmitter) != kDvOk) {
                    fail();
                    stop = TRUE;
                    break;
                }
            } else if (read == kDvEndOfVideoAudio || read == kDvEndOfVideo) {
                endedNormally = TRUE;
                if (nextFrame == 1 || frameCount < nextFrame) {
                    stop = nextFrame == 1;
                    break;
                }
            } else if (read != kDvOk) {
                fail();
                stop = TRUE;
                break;
            }
            ++nextFrame;
            if (PCMtoDV(transmitter, frame.data(), 0) != kDvOk ||
                HandleTransmitterExtensions(transmitter, frame.data(), slots[i].dma, codeOf(), 18, 1) == 0) {
                fail();
                stop = TRUE;
                break;
            }
            PumpThreadMessage(host);
            if (data->m_bStopRequest) {
                stop = TRUE;
                break;
            }
            if (!slots.Queue(i, device, queueMode)) {
                stop = TRUE;
                break;
            }
            ++primed;
        }
        if (stop || primed == 0)
            break;
        if (!Isoc(device, 7)) {
            fail();
            Post(host, 0x466, 0, 0);
            break;
        }
        int i = 0;
        while (!data->m_bStopRequest) {
            const int waited = WaitForBuffer(slots[i], *data, 5);
            if (waited == 0)
                break;
            if (waited < 0) {
                // Five slices without a finished buffer: the transfer stalled.
                data->m_bStopRequest = 1;
                break;
            }
            slots[i].queued = FALSE;
            if (slots[i].request[1] == kPapiFailed) {
                fail();
                data->m_bStopRequest = 1;
                break;
            }
            extension = 18;
            switch (data->m_nTransportRequest) {
            case 1: endedNormally = TRUE; break;
            case 2:
                if (nextFrame > 2)
                    nextFrame -= 1;
                extension = 20;
                break;
            case 3: nextFrame += 1; break;
            case 4:
                if (nextFrame > 2)
                    nextFrame -= 2;
                break;
            case 5:
                if (nextFrame > 3)
                    nextFrame -= 2;
                data->m_nTransportRequest = 2;
                break;
            case 6:
                nextFrame += 1;
                data->m_nTransportRequest = 2;
                break;
            case 7:
                nextFrame = frameCount;
                data->m_nTransportRequest = 0;
                break;
            case 8:
                nextFrame = 1;
                data->m_nTransportRequest = 0;
                break;
            default: break;
            }
            if (endedNormally)
                break;
            PumpThreadMessage(host);
            if (data->m_bStopRequest)
                break;
            DWORD number = nextFrame;
            const DWORD read = ReadDVStreamData(transmitter, frame.data(), &number, 0);
            if (read == kDvBadAudio) {
                if (MuteLatestAudioFrame(transmitter) != kDvOk) {
                    fail();
                    break;
                }
            } else if (read == kDvStreamNotReadable || read == kDvEndOfVideoAudio || read == kDvEndOfVideo) {
                endedNormally = TRUE;
                break;
            } else if (read != kDvOk) {
                fail();
                break;
            }
            ++nextFrame;
            if (PCMtoDV(transmitter, frame.data(), 0) != kDvOk ||
                HandleTransmitterExtensions(transmitter, frame.data(), slots[i].dma, codeOf(), extension, 1) == 0) {
                fail();
                break;
            }
            PumpThreadMessage(host);
            if (data->m_bStopRequest)
                break;
            if (!slots.Queue(i, device, queueMode))
                break;
            Post(host, 0x46B, nextFrame, frameCount);
            i = (i + 1) % primed;
        }
    } while (false);

    // The end sequence.
    DVStreamSleep(1500);
    Isoc(device, 8);
    slots.AbortPending(primed);
    ReleaseDma(device, 1);
    if (transmitter != 0)
        CloseTransmitter(transmitter);
    Post(host, endedNormally ? 0x465 : 0x468, 0, 0);
    data->SignalDone();
    return 0;
}

UINT DVCaptureThreadProc(LPVOID param)
{
    auto* data = static_cast<CDvCaptureData*>(param);
    if (data == nullptr)
        return 0;
    CWnd* host = BeginStreamThread(data);
    if (host == nullptr)
        return 0;
    const DVDeviceInfo& device = data->GetDevice();
    const BOOL is525 = data->Is525();
    const DWORD format = is525 ? 2 : 3;
    const DWORD frameSize = is525 ? 120000 : 144000;
    Pacer pacer(data->GetFrameSkip());
    const CString name = data->GetFileName();
    auto endEarly = [&](WPARAM code) {
        data->m_bFailed = 1;
        Post(host, 0x467, code, 0);
        data->SignalDone();
        return 0u;
    };
    if (name.IsEmpty())
        return endEarly(0);
    if (GetFileSizeByName(name) > 0)
        ::DeleteFileA(name);
    ULONGLONG freeMB = FreeBytesOf(name) / 1048576;
    if (freeMB < 1) {
        TRACE("Disk partition full!\n");
        return endEarly(112);
    }
    DWORD frameLimit = 0;
    if (is525)
        frameLimit = static_cast<DWORD>(std::min<ULONGLONG>(freeMB * 1024000 / 126800, 16151)) - 1;
    else if (data->Is625())
        frameLimit = static_cast<DWORD>(std::min<ULONGLONG>(freeMB * 1024000 / 152000, 13473)) - 1;
    else
        return endEarly(0);
    Post(host, 0x469, 0, static_cast<LPARAM>(freeMB * 1024));
    if (!ReserveDma(device, 0))
        return endEarly(0);

    Slots slots(kCaptureSlots);
    Preview preview;
    std::vector<BYTE> frame;
    DWORD receiver = 0;
    DWORD written = 0;
    BOOL audioConfigured = FALSE;
    BOOL failed = FALSE;
    BOOL queuedAll = FALSE;
    do {
        receiver = OpenReceiver();
        if (receiver == 0 || ConfigSplitter(receiver, 10, format) != kDvOk) {
            failed = TRUE;
            break;
        }
        BYTE block[kDvMethodBlockSize] = {};
        std::strncpy(reinterpret_cast<char*>(block), name, 255);
        Put32(block + 256, format);
        Put32(block + 260, 4);
        Put32(block + 264, 9);
        Put32(block + 268, static_cast<DWORD>(data->m_nOutputOption));
        if (SelectReceiverOutputMethod(receiver, 12, block) != kDvOk) {
            failed = TRUE;
            break;
        }
        frame.assign(frameSize, 0);
        if (data->m_nPreviewOption) {
            const int width = Pick(data->GetPreviewWidth(), {180, 360, 720}, 180);
            const int height = is525 ? Pick(data->GetPreviewHeight(), {120, 240, 480}, 120)
                                     : Pick(data->GetPreviewHeight(), {144, 288, 576}, 144);
            const int decodeWidth = width == 180 ? width / 2 : width;
            const int decodeHeight = height == (is525 ? 120 : 144) ? height / 2 : height;
            preview.Open(data->GetPreviewWnd(), decodeWidth, decodeHeight, is525);
        }
        if (!slots.Allocate(kReceiveBufferSize)) {
            failed = TRUE;
            break;
        }
        BOOL queued = TRUE;
        for (int i = 0; i < kCaptureSlots && queued; ++i)
            queued = slots.Queue(i, device, kReceiveMode);
        if (!queued)
            break;
        queuedAll = TRUE;
        if (!Isoc(device, 7)) {
            failed = TRUE;
            break;
        }
        DWORD counter = 0;
        DWORD work = 0;
        DWORD audio1 = 0, audio2 = 0;
        int i = 0;
        BOOL end = FALSE;
        while (!data->m_bStopRequest && !end) {
            if (WaitForBuffer(slots[i], *data, 0) == 0)
                break;
            slots[i].queued = FALSE;
            if (slots[i].request[1] == kPapiFailed) {
                // The bus failed the buffer: end as every other failure does,
                // so that the player and the panel learn of it.
                failed = TRUE;
                break;
            }
            for (BOOL more = TRUE; more && !end;) {
                PumpThreadMessage(host);
                if (data->m_bStopRequest) {
                    end = TRUE;
                    break;
                }
                const DWORD split = SplitDV(receiver, &counter, &work, slots[i].dma, kReceiveBufferSize, frame.data());
                if (split == kSplitUsedUp) {
                    more = FALSE;
                } else if (split == kSplitLostMore || split == kSplitLostDone) {
                    if (MuteLatestAudioFrame(receiver) != kDvOk ||
                        WriteDVStreamData(receiver, 14, nullptr, 0) != kDvOk) {
                        TRACE("Error writing dropped frame to AVI file\n");
                        failed = TRUE;
                        end = TRUE;
                        break;
                    }
                    if (++written >= frameLimit) {
                        data->m_bFailed = 1;
                        Post(host, 0x467, 112, 0);
                        end = TRUE;
                        break;
                    }
                    more = split == kSplitLostMore;
                } else if (split == kSplitFrameMore || split == kSplitFrameDone) {
                    BOOL mute = FALSE;
                    if (!audioConfigured) {
                        if (ConfigAudioDecoder(receiver, format, &audio1, &audio2, frame.data(), 0) == kDvOk) {
                            audioConfigured = TRUE;
                            mute = DVtoPCM(receiver, frame.data(), 0) == kDvMuteAudio;
                        } else {
                            mute = TRUE;
                        }
                    } else {
                        mute = DVtoPCM(receiver, frame.data(), 0) == kDvMuteAudio;
                    }
                    if ((mute && MuteLatestAudioFrame(receiver) != kDvOk) ||
                        WriteDVStreamData(receiver, 17, frame.data(), 0) != kDvOk) {
                        failed = TRUE;
                        end = TRUE;
                        break;
                    }
                    if (++written >= frameLimit) {
                        data->m_bFailed = 1;
                        Post(host, 0x467, 112, 0);
                        end = TRUE;
                        break;
                    }
                    data->m_nFramesComplete = data->m_nFramesComplete + 1;
                    if (pacer.Turn())
                        preview.Show(frame.data(), data->GetPreviewWnd(), *data);
                    more = split == kSplitFrameMore;
                }
            }
            if (end)
                break;
            PumpThreadMessage(host);
            if (data->m_bStopRequest)
                break;
            if (!slots.Queue(i, device, kReceiveMode))
                break;
            i = (i + 1) % kCaptureSlots;
            freeMB = FreeBytesOf(name) / 1048576;
            Post(host, 0x469, written & 0xFFFF, static_cast<LPARAM>(freeMB * 1024));
            if (freeMB < 1) {
                // The disk fills: end while every frame written can still be
                // kept in a finished file.
                TRACE("Disk partition full!\n");
                data->m_bFailed = 1;
                Post(host, 0x467, 112, 0);
                break;
            }
        }
    } while (false);
    (void)queuedAll;
    if (failed) {
        data->m_bFailed = 1;
        Post(host, 0x467, 0, 0);
    }
    DVStreamSleep(1000);
    Isoc(device, 8);
    if (FlushAVIFile(receiver))
        TRACE("Flushed buffers to AVI file\n");
    else
        TRACE("FlushAVIFile() returned FALSE\n");
    EndReceiving(device, slots, receiver, preview, kCaptureSlots);
    data->SignalDone();
    return 0;
}

UINT DVLiveFeedThreadProc(LPVOID param)
{
    auto* data = static_cast<CDvLiveFeedData*>(param);
    if (data == nullptr)
        return 0;
    CWnd* host = BeginStreamThread(data);
    if (host == nullptr)
        return 0;
    const DVDeviceInfo& device = data->GetDevice();
    const BOOL is525 = data->Is525();
    const DWORD format = is525 ? 2 : 3;
    const DWORD frameSize = is525 ? 120000 : 144000;
    Pacer pacer(data->GetFrameSkip());
    if (!ReserveDma(device, 0)) {
        data->m_bFailed = 1;
        Post(host, 0x466, 0, 0);
        data->SignalDone();
        return 0;
    }
    Slots slots(kLiveFeedSlots);
    Preview preview;
    std::vector<BYTE> frame;
    DWORD receiver = 0;
    auto failure = [&] {
        data->m_bFailed = 1;
        Post(host, 0x466, 0, 0);
    };
    do {
        receiver = OpenReceiver();
        if (receiver == 0 || ConfigSplitter(receiver, 10, format) != kDvOk) {
            failure();
            break;
        }
        frame.assign(frameSize, 0);
        int width = 0, height = 0;
        LiveFeedSize(data->GetPreviewWidth(), data->GetPreviewHeight(), is525, &width, &height);
        if (!preview.Open(data->GetPreviewWnd(), width, height, is525) || !slots.Allocate(kReceiveBufferSize)) {
            failure();
            break;
        }
        BOOL queued = TRUE;
        for (int i = 0; i < kLiveFeedSlots && queued; ++i)
            queued = slots.Queue(i, device, kReceiveMode);
        if (!queued)
            break;
        if (!Isoc(device, 7)) {
            failure();
            break;
        }
        DWORD counter = 0;
        DWORD work = 0;
        int i = 0;
        BOOL end = FALSE;
        while (!data->m_bStopRequest && !end) {
            if (WaitForBuffer(slots[i], *data, 0) == 0)
                break;
            slots[i].queued = FALSE;
            if (slots[i].request[1] == kPapiFailed) {
                failure();
                break;
            }
            for (BOOL more = TRUE; more && !end;) {
                PumpThreadMessage(host);
                if (data->m_bStopRequest) {
                    end = TRUE;
                    break;
                }
                const DWORD split = SplitDV(receiver, &counter, &work, slots[i].dma, kReceiveBufferSize, frame.data());
                if (split == kSplitUsedUp || split == kSplitLostDone) {
                    more = FALSE;
                } else if (split == kSplitLostMore) {
                    continue;
                } else if (split == kSplitFrameMore || split == kSplitFrameDone) {
                    data->m_nFramesComplete = data->m_nFramesComplete + 1;
                    if (pacer.Turn()) {
                        if (data->GetPreviewChanged()) {
                            data->SetPreviewChanged(0);
                            pacer.Reset(data->GetFrameSkip());
                            if (data->GetPreviewWidth() != preview.width &&
                                data->GetPreviewHeight() != preview.height) {
                                LiveFeedSize(data->GetPreviewWidth(), data->GetPreviewHeight(), is525, &width,
                                             &height);
                                preview.DeletePictures();
                                preview.MakePictures(data->GetPreviewWnd(), width, height);
                            }
                        }
                        preview.Show(frame.data(), data->GetPreviewWnd(), *data);
                    }
                    more = split == kSplitFrameMore;
                } else {
                    failure();
                    end = TRUE;
                }
            }
            if (end)
                break;
            PumpThreadMessage(host);
            if (data->m_bStopRequest)
                break;
            if (!slots.Queue(i, device, kReceiveMode))
                break;
            i = (i + 1) % kLiveFeedSlots;
        }
    } while (false);
    DVStreamSleep(1000);
    Isoc(device, 8);
    EndReceiving(device, slots, receiver, preview, kLiveFeedSlots);
    data->SignalDone();
    return 0;
}
