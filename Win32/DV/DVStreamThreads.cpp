// The DV stream threads: transmit (an AVI file to the deck), capture (the
// deck's stream into an AVI file) and live feed (the deck's stream into the
// preview), with their bus requests, buffers and preview drawing.

#include <cstring>
#include <memory>

#include "Platform/Outside/Dv1394/DvCodec.h"
#include "Platform/Outside/Dv1394/Dvavi.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Win32/DV/DVControlPanel.h"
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

// What the threads use of a DV system, one row a system.
struct DvSystem {
    // The stream library's format code.
    DWORD format;
    // The bytes of one frame, and of one transmitted buffer of it.
    DWORD frameSize;
    DWORD dmaSize;
    // The mode of a transmit request.
    BYTE queueMode;
    // What DvcOpenDecoder takes.
    DWORD decoderSystem;
    // The preview's quarter, half and full heights.
    int previewHeights[3];
    // What one frame takes in a capture file, and the most frames a capture
    // file holds.
    ULONGLONG fileFrameBytes;
    DWORD fileFrameLimit;
};

constexpr DvSystem kDvSystems[] = {
    // 525 lines, 60 fields (NTSC).
    {2, 120000, 122000, 72, 0, {120, 240, 480}, 126800, 16151},
    // 625 lines, 50 fields (PAL).
    {3, 144000, 146400, 74, 1, {144, 288, 576}, 152000, 13473},
};
constexpr const DvSystem& kSystem525 = kDvSystems[0];
constexpr const DvSystem& kSystem625 = kDvSystems[1];

// The system of a signal: 525 lines or else 625.
const DvSystem& SystemOfSignal(BOOL is525) { return is525 ? kSystem525 : kSystem625; }
// The system of a file's format code: 625 lines for its code, else 525.
const DvSystem& SystemOfFormat(DWORD format) { return format == kSystem625.format ? kSystem625 : kSystem525; }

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
        if (result != 1 || PapiStatus(slot.request) == kPapiFailed) {
            TRACE("Papi Error - Index: %d, dwStatus: %u, Status: %d\n", i, result, PapiStatus(slot.request));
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

    BOOL Open(CWnd* window, int w, int h, const DvSystem& system)
    {
        MakePictures(window, w, h);
        decoder = DvcOpenDecoder(system.decoderSystem);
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
            data.m_nShownFrames[shown] = data.m_nFramesComplete.load();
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
void LiveFeedSize(int previewWidth, int previewHeight, const DvSystem& system, int* width, int* height)
{
    *width = previewWidth;
    if (*width >= 720)
        *width = 720;
    else if (*width != 360)
        *width = 360;
    const int middle = system.previewHeights[1];
    const int full = system.previewHeights[2];
    *height = previewHeight;
    if (*height >= full)
        *height = full;
    else if (*height != middle)
        *height = middle;
}

ULONGLONG FreeBytesOf(const CString& file)
{
    CString folder = file;
    StripToDirectory(folder);
    return DVStreamFreeBytes(folder);
}

// What every stream thread works with: its data, its host window (where its
// messages go) and the device.
template <class Data> struct StreamThread {
    StreamThread(Data* threadData, CWnd* hostWindow)
        : data(threadData), host(hostWindow), device(threadData->GetDevice())
    {
    }

    // Fails the thread before it started the bus transfer: tells the host
    // and signals done.
    UINT EndAtOnce(UINT message, WPARAM code)
    {
        data->m_bFailed = 1;
        Post(host, message, code, 0);
        data->SignalDone();
        return 0;
    }

    Data* data;
    CWnd* host;
    const DVDeviceInfo& device;
};

// Marks the thread running and runs it; without data it ends at once, and
// without a host window it fails at once (the player still waits for the
// done event).
template <class Thread, class Data> UINT RunStreamThread(LPVOID param)
{
    auto* data = static_cast<Data*>(param);
    if (data == nullptr)
        return 0;
    CWnd* host = data->GetHostWnd();
    if (host == nullptr) {
        data->m_bFailed = 1;
        data->SignalDone();
        return 0;
    }
    data->m_bRunning = 1;
    Thread thread(data, host);
    return thread.Run();
}

// Sends an AVI file to the deck: primes the queue with the first frames,
// sends a frame for each buffer the bus finishes, as the transport asks, and
// ends with the end sequence.
class TransmitThread : public StreamThread<CDvTransmitData> {
public:
    using StreamThread::StreamThread;

    UINT Run()
    {
        if (!ReserveDma(device, 1)) {
            TRACE("Unable to reserve DMA\n");
            return EndAtOnce(DVControlPanel::kTransmitFailed, 0);
        }
        if (OpenFile() && Prime())
            Send();
        End();
        return 0;
    }

private:
    BOOL Failed()
    {
        data->m_bFailed = 1;
        return FALSE;
    }

    BOOL Paused() const { return data->m_nTransportRequest == 2; }
    DWORD ExtensionCode() const { return Paused() ? 21u : 23u; }

    // Opens the file as the transmitter's input, reads its format and
    // length, and makes the frame and the buffers of its DV system; FALSE
    // (failed) when any of it fails.
    BOOL OpenFile()
    {
        BYTE block[kDvMethodBlockSize] = {};
        const CString& name = data->GetFileName();
        if (name.IsEmpty())
            return Failed();
        transmitter = OpenTransmitter();
        if (transmitter == 0)
            return Failed();
        std::strncpy(reinterpret_cast<char*>(block), name, 255);
        const DWORD selected = SelectTransmitterInputMethod(transmitter, 18, block);
        if (selected != kDvOk && selected != kDvAcceptedWithWarning)
            return Failed();
        DWORD format = 0, audio = 0;
        std::memcpy(&format, block + 256, 4);
        std::memcpy(&audio, block + 260, 4);
        std::memcpy(&frameCount, block + 272, 4);
        if (ConfigAudioEncoder(transmitter, format, audio, 8, 0) != kDvOk)
            return Failed();
        system = &SystemOfFormat(format);
        frame.assign(system->frameSize, 0);
        if (!slots.Allocate(system->dmaSize))
            return Failed();
        return TRUE;
    }

    // Reads frame `nextFrame`; a frame whose audio is bad is muted and
    // counts as read (kDvBadAudio when muting it failed).
    DWORD ReadFrame()
    {
        DWORD number = nextFrame;
        const DWORD read = ReadDVStreamData(transmitter, frame.data(), &number, 0);
        if (read != kDvBadAudio)
            return read;
        return MuteLatestAudioFrame(transmitter) == kDvOk ? kDvOk : kDvBadAudio;
    }

    // Encodes the frame read into buffer i, with `extension` as its
    // extension code, and queues it; the next frame follows it. FALSE when
    // the thread stops (failed when the encoding failed).
    BOOL QueueFrame(int i, DWORD extension)
    {
        ++nextFrame;
        if (PCMtoDV(transmitter, frame.data(), 0) != kDvOk ||
            HandleTransmitterExtensions(transmitter, frame.data(), slots[i].dma, ExtensionCode(), extension, 1) == 0)
            return Failed();
        PumpThreadMessage(host);
        if (data->m_bStopRequest)
            return FALSE;
        return slots.Queue(i, device, system->queueMode);
    }

    // Queues the first frames: fifteen, or one fewer than a shorter file
    // holds (at least one). A file without frames ends at once, normally.
    // FALSE when the thread ends instead of sending.
    BOOL Prime()
    {
        if (frameCount == 0) {
            endedNormally = TRUE;
            return FALSE;
        }
        const int toPrime = frameCount > 15    ? 15
                            : frameCount == 15 ? 14
                            : frameCount > 1   ? static_cast<int>(frameCount) - 1
                                               : 1;
        for (int i = 0; i < toPrime; ++i) {
            // A paused stream primes the frame it read last again (a stream
            // paused from its start, its first frame).
            const BOOL held = Paused() && nextFrame > 1;
            if (held)
                nextFrame -= 1;
            const DWORD read = ReadFrame();
            if (read == kDvEndOfVideoAudio || read == kDvEndOfVideo) {
                endedNormally = TRUE;
                if (nextFrame == 1)
                    return FALSE;
                if (frameCount < nextFrame)
                    break;
            } else if (read != kDvOk) {
                return Failed();
            }
            if (!QueueFrame(i, held ? 20 : 18))
                return FALSE;
            ++primed;
        }
        return primed != 0;
    }

    // Moves `nextFrame` as the transport asks and answers the extension
    // code of the frame to send (20 while paused, else 18); a stop ends the
    // file normally.
    DWORD FollowTransport()
    {
        DWORD extension = 18;
        switch (data->m_nTransportRequest) {
        case 1: endedNormally = TRUE; break;
        case 2:
            // The frame sent last goes again (the first one too).
            if (nextFrame > 1)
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
        return extension;
    }

    // Starts the bus transfer, then fills each buffer again as the bus
    // finishes it, until the file ends, the transfer stalls or fails, or a
    // stop is asked.
    void Send()
    {
        if (!Isoc(device, 7)) {
            Failed();
            Post(host, DVControlPanel::kStreamFailed, 0, 0);
            return;
        }
        int i = 0;
        while (!data->m_bStopRequest) {
            const int waited = WaitForBuffer(slots[i], *data, 5);
            if (waited == 0)
                return;
            if (waited < 0) {
                // Five slices without a finished buffer: the transfer stalled.
                data->m_bStopRequest = 1;
                return;
            }
            slots[i].queued = FALSE;
            if (PapiStatus(slots[i].request) == kPapiFailed) {
                Failed();
                data->m_bStopRequest = 1;
                return;
            }
            const DWORD extension = FollowTransport();
            if (endedNormally)
                return;
            PumpThreadMessage(host);
            if (data->m_bStopRequest)
                return;
            const DWORD read = ReadFrame();
            if (read == kDvStreamNotReadable || read == kDvEndOfVideoAudio || read == kDvEndOfVideo) {
                endedNormally = TRUE;
                return;
            }
            if (read != kDvOk) {
                Failed();
                return;
            }
            if (!QueueFrame(i, extension))
                return;
            Post(host, DVControlPanel::kTransmitProgress, nextFrame, frameCount);
            i = (i + 1) % primed;
        }
    }

    // The end sequence: lets the queued frames go out, stops the transfer,
    // aborts what is still queued, gives back the bus and the file, and
    // tells the host how the file ended.
    void End()
    {
        DVStreamSleep(1500);
        Isoc(device, 8);
        slots.AbortPending(primed);
        ReleaseDma(device, 1);
        if (transmitter != 0)
            CloseTransmitter(transmitter);
        Post(host, endedNormally ? DVControlPanel::kTransmitEnded : DVControlPanel::kTransmitFailed, 0, 0);
        data->SignalDone();
    }

    Slots slots{kTransmitSlots};
    std::vector<BYTE> frame;
    DWORD transmitter = 0;
    // The file's DV system, once the file is open.
    const DvSystem* system = nullptr;
    DWORD nextFrame = 1;
    DWORD frameCount = 0;
    BOOL endedNormally = FALSE;
    int primed = 0;
};

// What capture and live feed share: the signal's DV system, the preview's
// pacing, the receive buffers, the frame, the preview and the receiver; the
// loop that splits each finished buffer into frames and queues it again; and
// the end sequence.
template <class Data> class ReceivingThread : public StreamThread<Data> {
public:
    using StreamThread<Data>::data;
    using StreamThread<Data>::host;
    using StreamThread<Data>::device;

    ReceivingThread(Data* threadData, CWnd* hostWindow, int slotCount)
        : StreamThread<Data>(threadData, hostWindow), is525(threadData->Is525()), system(SystemOfSignal(is525)),
          pacer(threadData->GetFrameSkip()), slots(slotCount)
    {
    }
    virtual ~ReceivingThread() = default;

protected:
    // What follows a piece split from a buffer: the next piece of the same
    // buffer, the next buffer, or the end of receiving.
    enum class Next { Piece, Buffer, End };

    // Handles one answer of SplitDV, the frame holding what it made.
    virtual Next Take(DWORD split) = 0;
    // Marks the thread failed (how the host learns of it is the thread's).
    virtual void Fail() = 0;
    // After a buffer is queued again; FALSE ends receiving.
    virtual BOOL AfterQueued() { return TRUE; }
    // Before the buffers and the receiver are given back.
    virtual void FinishFile() {}

    BOOL Failed()
    {
        Fail();
        return FALSE;
    }

    // Opens the receiver with its splitter set to the system's format.
    BOOL OpenSplitter()
    {
        receiver = OpenReceiver();
        return receiver != 0 && ConfigSplitter(receiver, 10, system.format) == kDvOk;
    }

    // Queues every buffer and starts the bus transfer, then receives until
    // a stop, an end or a failure.
    void Receive()
    {
        for (int i = 0; i < slots.Count(); ++i)
            if (!slots.Queue(i, device, kReceiveMode))
                return;
        if (!Isoc(device, 7)) {
            Fail();
            return;
        }
        DWORD counter = 0;
        DWORD work = 0;
        int i = 0;
        BOOL end = FALSE;
        while (!data->m_bStopRequest && !end) {
            if (WaitForBuffer(slots[i], *data, 0) == 0)
                break;
            slots[i].queued = FALSE;
            if (PapiStatus(slots[i].request) == kPapiFailed) {
                // The bus failed the buffer: end as every other failure does,
                // so that the player and the panel learn of it.
                Fail();
                break;
            }
            for (BOOL more = TRUE; more && !end;) {
                PumpThreadMessage(host);
                if (data->m_bStopRequest) {
                    end = TRUE;
                    break;
                }
                const Next next =
                    Take(SplitDV(receiver, &counter, &work, slots[i].dma, kReceiveBufferSize, frame.data()));
                more = next == Next::Piece;
                end = next == Next::End;
            }
            if (end)
                break;
            PumpThreadMessage(host);
            if (data->m_bStopRequest)
                break;
            if (!slots.Queue(i, device, kReceiveMode))
                break;
            i = (i + 1) % slots.Count();
            if (!AfterQueued())
                break;
        }
    }

    // The end sequence: stops the transfer, aborts what is still queued,
    // gives back the bus, the receiver and the decoder, and signals done.
    void End()
    {
        DVStreamSleep(1000);
        Isoc(device, 8);
        FinishFile();
        slots.AbortPending(slots.Count());
        ReleaseDma(device, 0);
        if (receiver != 0) {
            CloseReceiver(receiver);
            TRACE("Closed Receiver\n");
        }
        preview.Close();
        data->SignalDone();
    }

    const BOOL is525;
    const DvSystem& system;
    Pacer pacer;
    Slots slots;
    Preview preview;
    std::vector<BYTE> frame;
    DWORD receiver = 0;
};

// Writes the deck's stream into an AVI file, with a preview when asked,
// until a stop, a failure or a full disk.
class CaptureThread : public ReceivingThread<CDvCaptureData> {
public:
    CaptureThread(CDvCaptureData* threadData, CWnd* hostWindow)
        : ReceivingThread(threadData, hostWindow, kCaptureSlots), name(threadData->GetFileName())
    {
    }

    UINT Run()
    {
        if (name.IsEmpty())
            return EndAtOnce(DVControlPanel::kCaptureFailed, 0);
        if (GetFileSizeByName(name) > 0)
            ::DeleteFileA(name);
        const ULONGLONG freeMB = FreeBytesOf(name) / 1048576;
        if (freeMB < 1) {
            TRACE("Disk partition full!\n");
            return EndAtOnce(DVControlPanel::kCaptureFailed, ERROR_DISK_FULL);
        }
        if (!is525 && !data->Is625())
            return EndAtOnce(DVControlPanel::kCaptureFailed, 0);
        frameLimit =
            static_cast<DWORD>(std::min<ULONGLONG>(freeMB * 1024000 / system.fileFrameBytes, system.fileFrameLimit)) -
            1;
        Post(host, DVControlPanel::kCaptureProgress, 0, static_cast<LPARAM>(freeMB * 1024));
        if (!ReserveDma(device, 0))
            return EndAtOnce(DVControlPanel::kCaptureFailed, 0);
        if (OpenFile())
            Receive();
        if (failed) {
            data->m_bFailed = 1;
            Post(host, DVControlPanel::kCaptureFailed, 0, 0);
        }
        End();
        return 0;
    }

private:
    void Fail() override { failed = TRUE; }

    // Opens the receiver with the file as its output, makes the frame, the
    // preview when one is asked for and the buffers; FALSE (failed) when any
    // of it fails.
    BOOL OpenFile()
    {
        if (!OpenSplitter())
            return Failed();
        BYTE block[kDvMethodBlockSize] = {};
        std::strncpy(reinterpret_cast<char*>(block), name, 255);
        Put32(block + 256, system.format);
        Put32(block + 260, 4);
        Put32(block + 264, 9);
        Put32(block + 268, static_cast<DWORD>(data->m_nOutputOption));
        if (SelectReceiverOutputMethod(receiver, 12, block) != kDvOk)
            return Failed();
        frame.assign(system.frameSize, 0);
        if (data->m_nPreviewOption)
            OpenPreview();
        if (!slots.Allocate(kReceiveBufferSize))
            return Failed();
        return TRUE;
    }

    // The preview at the quarter, half or full size asked for (a quarter
    // size decodes at half the size of a half one).
    void OpenPreview()
    {
        const int* heights = system.previewHeights;
        const int width = Pick(data->GetPreviewWidth(), {180, 360, 720}, 180);
        const int height = Pick(data->GetPreviewHeight(), {heights[0], heights[1], heights[2]}, heights[0]);
        const int decodeWidth = width == 180 ? width / 2 : width;
        const int decodeHeight = height == heights[0] ? height / 2 : height;
        preview.Open(data->GetPreviewWnd(), decodeWidth, decodeHeight, system);
    }

    // Counts a frame written; FALSE, with the host told the disk is full,
    // once the file holds as many as it may.
    BOOL CountWritten()
    {
        if (++written < frameLimit)
            return TRUE;
        data->m_bFailed = 1;
        Post(host, DVControlPanel::kCaptureFailed, ERROR_DISK_FULL, 0);
        return FALSE;
    }

    // Decodes the frame's audio (the first frame configures the decoder; a
    // frame whose audio cannot be decoded is muted) and writes the frame.
    BOOL WriteFrame()
    {
        BOOL mute = FALSE;
        if (!audioConfigured) {
            if (ConfigAudioDecoder(receiver, system.format, &audio1, &audio2, frame.data(), 0) == kDvOk) {
                audioConfigured = TRUE;
                mute = DVtoPCM(receiver, frame.data(), 0) == kDvMuteAudio;
            } else {
                mute = TRUE;
            }
        } else {
            mute = DVtoPCM(receiver, frame.data(), 0) == kDvMuteAudio;
        }
        if (mute && MuteLatestAudioFrame(receiver) != kDvOk)
            return FALSE;
        return WriteDVStreamData(receiver, 17, frame.data(), 0) == kDvOk;
    }

    // A lost frame is written as a dropped one; a whole frame is written
    // and, in its turn, shown.
    Next Take(DWORD split) override
    {
        if (split == kSplitUsedUp)
            return Next::Buffer;
        if (split == kSplitLostMore || split == kSplitLostDone) {
            if (MuteLatestAudioFrame(receiver) != kDvOk || WriteDVStreamData(receiver, 14, nullptr, 0) != kDvOk) {
                TRACE("Error writing dropped frame to AVI file\n");
                Fail();
                return Next::End;
            }
            if (!CountWritten())
                return Next::End;
            return split == kSplitLostMore ? Next::Piece : Next::Buffer;
        }
        if (split == kSplitFrameMore || split == kSplitFrameDone) {
            if (!WriteFrame()) {
                Fail();
                return Next::End;
            }
            if (!CountWritten())
                return Next::End;
            data->m_nFramesComplete = data->m_nFramesComplete + 1;
            if (pacer.Turn())
                preview.Show(frame.data(), data->GetPreviewWnd(), *data);
            return split == kSplitFrameMore ? Next::Piece : Next::Buffer;
        }
        return Next::Piece;
    }

    // Reports the frames written and the free space; a full disk ends the
    // capture while every frame written can still be kept in a finished
    // file.
    BOOL AfterQueued() override
    {
        const ULONGLONG freeMB = FreeBytesOf(name) / 1048576;
        Post(host, DVControlPanel::kCaptureProgress, written & 0xFFFF, static_cast<LPARAM>(freeMB * 1024));
        if (freeMB >= 1)
            return TRUE;
        TRACE("Disk partition full!\n");
        data->m_bFailed = 1;
        Post(host, DVControlPanel::kCaptureFailed, ERROR_DISK_FULL, 0);
        return FALSE;
    }

    void FinishFile() override
    {
        if (FlushAVIFile(receiver))
            TRACE("Flushed buffers to AVI file\n");
        else
            TRACE("FlushAVIFile() returned FALSE\n");
    }

    const CString name;
    DWORD frameLimit = 0;
    DWORD written = 0;
    BOOL audioConfigured = FALSE;
    // What the audio decoder's configuration answers.
    DWORD audio1 = 0, audio2 = 0;
    BOOL failed = FALSE;
};

// Shows the deck's stream in the preview until a stop or a failure,
// following the preview's changes of size and rate.
class LiveFeedThread : public ReceivingThread<CDvLiveFeedData> {
public:
    LiveFeedThread(CDvLiveFeedData* threadData, CWnd* hostWindow)
        : ReceivingThread(threadData, hostWindow, kLiveFeedSlots)
    {
    }

    UINT Run()
    {
        if (!ReserveDma(device, 0))
            return EndAtOnce(DVControlPanel::kStreamFailed, 0);
        if (OpenPreview())
            Receive();
        End();
        return 0;
    }

private:
    void Fail() override
    {
        data->m_bFailed = 1;
        Post(host, DVControlPanel::kStreamFailed, 0, 0);
    }

    // Opens the receiver, makes the frame, the preview with its decoder and
    // the buffers; FALSE (failed) when any of it fails.
    BOOL OpenPreview()
    {
        if (!OpenSplitter())
            return Failed();
        frame.assign(system.frameSize, 0);
        int width = 0, height = 0;
        LiveFeedSize(data->GetPreviewWidth(), data->GetPreviewHeight(), system, &width, &height);
        if (!preview.Open(data->GetPreviewWnd(), width, height, system) || !slots.Allocate(kReceiveBufferSize))
            return Failed();
        return TRUE;
    }

    // A changed preview takes the new rate and, when both its width and its
    // height changed, new pictures.
    void FollowPreviewChange()
    {
        if (!data->GetPreviewChanged())
            return;
        data->SetPreviewChanged(0);
        pacer.Reset(data->GetFrameSkip());
        if (data->GetPreviewWidth() != preview.width && data->GetPreviewHeight() != preview.height) {
            int width = 0, height = 0;
            LiveFeedSize(data->GetPreviewWidth(), data->GetPreviewHeight(), system, &width, &height);
            preview.DeletePictures();
            preview.MakePictures(data->GetPreviewWnd(), width, height);
        }
    }

    // Lost frames are passed over; a whole frame is shown in its turn; any
    // other answer fails the feed.
    Next Take(DWORD split) override
    {
        if (split == kSplitUsedUp || split == kSplitLostDone)
            return Next::Buffer;
        if (split == kSplitLostMore)
            return Next::Piece;
        if (split == kSplitFrameMore || split == kSplitFrameDone) {
            data->m_nFramesComplete = data->m_nFramesComplete + 1;
            if (pacer.Turn()) {
                FollowPreviewChange();
                preview.Show(frame.data(), data->GetPreviewWnd(), *data);
            }
            return split == kSplitFrameMore ? Next::Piece : Next::Buffer;
        }
        Fail();
        return Next::End;
    }
};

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

UINT DVTransmitThreadProc(LPVOID param) { return RunStreamThread<TransmitThread, CDvTransmitData>(param); }

UINT DVCaptureThreadProc(LPVOID param) { return RunStreamThread<CaptureThread, CDvCaptureData>(param); }

UINT DVLiveFeedThreadProc(LPVOID param) { return RunStreamThread<LiveFeedThread, CDvLiveFeedData>(param); }
