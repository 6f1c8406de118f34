/*
 * Finds DV tape devices on the 1394 bus and controls them with AV/C commands. DVBuildDeviceList
 * walks the adapters and their nodes, reads the configuration ROMs and lists what it can describe;
 * DVOpenDevice walks the bus again, finds the listed unique id and obtains a node handle.
 * DVOpenFCP needs that open device and returns the connection which the transport and status
 * functions take, and DVCloseFCP ends it. Status calls go through WhileBusy, while transport
 * commands wait on the caller's event. The sleep scale and the wait function are shared by the
 * whole process.
 */
#include "Win32/DV/DVAvc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/AfxDefs.h"
#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Platform/Outside/Dv1394/Papi.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/Kernel/Time.h"
#include "Platform/Win/User/MessageBox.h"
#include "Win32/Utils/ResourceSwitch.h"

// Indexed by row. The group decides which library call is made, since one operand can stand in
// several: 0x75 is listed under play, wind and record. The timeout is in seconds, and DVGroupNone
// rows are refused by DVTransportCommand.
const DVTransportFunction DVTransportFunctionTable[kDVTransportRows] = {
    {0x75, 3, DVGroupPlay, 1},    {0x32, 3, DVGroupNone, 2},    {0x33, 3, DVGroupNone, 3},
    {0x34, 3, DVGroupNone, 4},    {0x35, 3, DVGroupNone, 5},    {0x36, 3, DVGroupPlay, 6},
    {0x3A, 3, DVGroupPlay, 7},    {0x3B, 3, DVGroupNone, 8},    {0x3C, 3, DVGroupPlay, 9},
    {0x3D, 3, DVGroupNone, 10},   {0x3E, 3, DVGroupNone, 11},   {0x65, 3, DVGroupPlay, 12},
    {0x42, 3, DVGroupNone, 13},   {0x43, 3, DVGroupNone, 14},   {0x44, 3, DVGroupNone, 15},
    {0x45, 3, DVGroupNone, 16},   {0x46, 3, DVGroupPlay, 17},   {0x4A, 3, DVGroupPlay, 18},
    {0x4B, 3, DVGroupNone, 19},   {0x4C, 3, DVGroupPlay, 20},   {0x4D, 3, DVGroupNone, 21},
    {0x4E, 3, DVGroupNone, 22},   {0x75, 10, DVGroupWind, 23},  {0x65, 10, DVGroupWind, 24},
    {0x60, 5, DVGroupWind, 25},   {0x30, 3, DVGroupPlay, 26},   {0x40, 3, DVGroupPlay, 27},
    {0x7D, 5, DVGroupPlay, 28},   {0x3F, 3, DVGroupPlay, 29},   {0x4F, 3, DVGroupPlay, 30},
    {0x75, 10, DVGroupRecord, 31}, {0x7D, 10, DVGroupRecord, 32},
};

namespace {

constexpr DWORD kSubunitTape = 0x20;
constexpr DWORD kCtypeStatus = 1;
constexpr size_t kRomOffset = 48;
constexpr size_t kAdapterBlockSize = 100;
constexpr size_t kNodeBlockSize = 1084;

std::atomic<int> g_sleepPercent{100};

DWORD KernelWait(HANDLE event, DWORD milliseconds) { return WaitForSingleObject(event, milliseconds); }

std::atomic<DVCommandWaitFn> g_commandWait{KernelWait};

BOOL Answered(DWORD result) { return result == kAvcStable || result == kAvcAccepted; }

DWORD Get32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<DWORD>(at[3]) << 24; }

void Put32(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD BigEndian32(const BYTE* at)
{
    return static_cast<DWORD>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

// The node count of an adapter, or -1 when the request fails.
int AdapterNodeCount(BYTE adapter)
{
    std::vector<BYTE> block(kAdapterBlockSize, 0);
    block[0] = 0;
    block[2] = adapter;
    if (SendPAPICommand(block.data()) != 1 || block[1] != kPapiDone)
        return -1;
    return block[48] | block[49] << 8;
}

// Fills the node information block of a node; FALSE when the request fails.
BOOL ReadNodeInfo(BYTE adapter, int node, std::vector<BYTE>& block)
{
    block.assign(kNodeBlockSize, 0);
    block[0] = 1;
    block[2] = adapter;
    block[46] = static_cast<BYTE>(node);
    block[47] = static_cast<BYTE>(node >> 8);
    return SendPAPICommand(block.data()) == 1 && block[1] == kPapiDone;
}

// The first sends of a status call while the library is busy.
template <typename Call> DWORD WhileBusy(int tries, Call call, DWORD sleepBefore = 0)
{
    // Starting as busy gets the loop going, and any other result ends it at once, errors included.
    // The pause comes before each send, the first one too, and the last result is returned, still
    // busy if the tries run out.
    DWORD result = kAvcBusy;
    for (int i = 0; i < tries && result == kAvcBusy; ++i) {
        if (sleepBefore != 0)
            DVSleep(sleepBefore);
        result = call(i);
    }
    return result;
}

} // namespace

void DVSleep(DWORD milliseconds)
{
    // Multiplied in 64 bits before the division, so a long wait does not overflow: 500 ms at 10
    // percent gives 50. A scale of 0 or less skips the Sleep call altogether.
    const int percent = g_sleepPercent.load();
    if (percent > 0)
        Sleep(static_cast<DWORD>(static_cast<ULONGLONG>(milliseconds) * percent / 100));
}

void DVSetSleepScale(int percent) { g_sleepPercent.store(percent); }

void DVSetCommandWait(DVCommandWaitFn wait) { g_commandWait.store(wait != nullptr ? wait : KernelWait); }

DWORD DVScaledMilliseconds(DWORD milliseconds)
{
    const int percent = std::max(g_sleepPercent.load(), 0);
    return static_cast<DWORD>(static_cast<ULONGLONG>(milliseconds) * static_cast<ULONGLONG>(percent) / 100);
}

DWORD DVOpenFCP(const DVDeviceInfo* device, DWORD* error)
{
    if (device == nullptr || !device->bOpen || error == nullptr)
        return 0;
    return AVC_OpenFCP(static_cast<BYTE>(device->dwAdapter), device->dwNodeHandle, error);
}

void DVCloseFCP(DWORD fcp)
{
    if (fcp != 0)
        AVC_CloseFCP(fcp);
}

// Sends one row's command and waits on the caller's event for the answer. Returns 0 for accepted,
// 1 for not implemented, 2 when no answer came in time, 3 for a rejected record row, 4 for any
// other rejection and -1 for a zero connection, an unusable row or an unknown response.
int DVTransportCommand(DWORD fcp, int row, HANDLE event, DWORD)
{
    if (fcp == 0)
        return -1;
    if (row < 0 || row >= kDVTransportRows || DVTransportFunctionTable[row].group == DVGroupNone)
        return -1;
    const DVTransportFunction& function = DVTransportFunctionTable[row];
    BYTE operand = function.operand;
    DWORD response = 0;
    DWORD wait = WAIT_TIMEOUT;
    // Only a resend response repeats the command, up to six sends in all; any other response, or
    // none, leaves the loop.
    for (int send = 0; send < 6; ++send) {
        if (send > 0 && response != kAvcResend)
            break;
        response = 0;
        operand = function.operand;
        DWORD result = 0;
        switch (function.group) {
        case DVGroupPlay:
            result = AVC_Play(fcp, event, &response, function.timeout, 0, kSubunitTape, &operand);
            break;
        case DVGroupWind:
            result = AVC_Wind(fcp, event, &response, function.timeout, 0, kSubunitTape, &operand);
            break;
        default:
            result = AVC_Record(fcp, event, &response, function.timeout, 0, kSubunitTape, &operand);
            break;
        }
        // The slow result stretches the wait fivefold: a 3 second row waits 3000 ms normally and
        // 15000 ms then, a 10 second row 10000 or 50000.
        const DWORD perSecond = result == kAvcSlow ? 5000 : 1000;
        wait = g_commandWait.load()(event, perSecond * function.timeout);
        // A signal left over from this answer would end the next wait before the new answer is
        // there.
        if (wait == WAIT_OBJECT_0 && response == kAvcResend)
            ResetEvent(event);
    }
    ResetEvent(event);
    if (wait != WAIT_OBJECT_0)
        return 2;
    switch (response) {
    case kAvcNotImplemented: return 1;
    case kAvcAccepted: return 0;
    case kAvcRejected: return row == DVRowRecord ? 3 : 4;
    default: return -1;
    }
}

DWORD DVGetTransportState(DWORD fcp, BYTE* state, DWORD)
{
    DWORD response = 0;
    return WhileBusy(4, [&](int) {
        return AVC_TransportState_Status(fcp, nullptr, &response, 3, kCtypeStatus, kSubunitTape, state);
    });
}

DWORD DVGetTimecode(DWORD fcp, BYTE* timecode, DWORD)
{
    if (fcp == 0 || timecode == nullptr)
        return 0x8002;
    DWORD response = 0;
    const DWORD result = WhileBusy(3, [&](int) {
        return AVC_Timecode(fcp, nullptr, &response, 5, kCtypeStatus, kSubunitTape, timecode);
    });
    return Answered(result) ? 0 : result;
}

int DVGetInputSignalMode(DWORD fcp)
{
    BYTE mode = 0;
    DWORD response = 0;
    const DWORD result = WhileBusy(
        5, [&](int) { return AVC_InputSignalMode(fcp, nullptr, &response, 10, kCtypeStatus, kSubunitTape, &mode); },
        125);
    if (!Answered(result))
        return -1;
    switch (mode) {
    case 0x00: case 0x04: case 0x08: return 2;
    case 0x80: case 0x84: case 0x88: return 3;
    default: return -1;
    }
}

int DVGetMICState(DWORD fcp)
{
    BYTE state = 0;
    DWORD response = 0;
    const DWORD result = WhileBusy(5, [&](int i) {
        return AVC_OpenMIC(fcp, nullptr, &response, static_cast<DWORD>(5 - i), kCtypeStatus, kSubunitTape, &state);
    });
    if (!Answered(result))
        return -1;
    switch (state) {
    case 0x00: case 0x11: return 13;
    case 0x01: case 0x33: return 14;
    case 0x04: case 0x08: return 15;
    default: return -1;
    }
}

int DVLoadMediumInquiry(DWORD fcp, BYTE* operand, DWORD ctype, DWORD)
{
    DWORD response = 0;
    const DWORD result = WhileBusy(
        3, [&](int) { return AVC_LoadMedium(fcp, nullptr, &response, 3, ctype, kSubunitTape, operand); });
    return Answered(result) ? 0 : -1;
}

// Tells a recorder from a camera by up to three questions. The second is asked only when the first
// is not implemented, the third when the second brings neither known reply. Returns 8 or 7 for a
// recorder with or without a medium, 6 or 5 for a camera, and -1 when undecided. With every try
// used, the pauses alone add up to 500 + 16 x 500 = 8500 ms at full scale, so the calling thread
// can be held for seconds.
int DVGetDeviceMode(DWORD fcp)
{
    enum { Undetermined, Vcr, Camera } kind = Undetermined;
    DWORD response = 0;
    DVSleep(500);
    BYTE info[2] = {};
    WhileBusy(
        4, [&](int) { return AVC_MediumInfo_Status(fcp, nullptr, &response, kCtypeStatus, kSubunitTape, info); },
        500);
    const BOOL medium = info[1] != 0x60;

    BYTE first[6] = {};
    DWORD result = WhileBusy(
        4,
        [&](int) {
            // Question and reply share the buffer, so it is filled anew for each try.
            const BYTE form[6] = {0x00, 0x80, 0x45, 0x00, 0xA0, 0x7F};
            std::memcpy(first, form, sizeof first);
            return AVC_VendorDependent(fcp, nullptr, &response, 3, kCtypeStatus, kSubunitTape, first, 6, 6);
        },
        500);
    if (result == kAvcStable) {
        if (first[5] == 1)
            kind = Vcr;
        else if (first[5] == 2)
            kind = Camera;
        else
            return -1;
    } else if (result != kAvcNotImplemented) {
        // The raw library code goes back here, so a caller can receive numbers other than 5 to 8
        // and -1.
        return static_cast<int>(result);
    } else {
        BYTE second[7] = {};
        result = WhileBusy(
            4,
            [&](int) {
                const BYTE form[7] = {0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0xFF};
                std::memcpy(second, form, sizeof second);
                return AVC_VendorDependent(fcp, nullptr, &response, 3, kCtypeStatus, kSubunitTape, second, 7, 7);
            },
            500);
        // All seven bytes are compared: the first six must come back as sent, and the 0xFF sent
        // last must have become 0x20 for a recorder or 0x38 for a camera.
        const BYTE vcr[7] = {0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0x20};
        const BYTE camera[7] = {0x00, 0x00, 0x85, 0x00, 0x10, 0x08, 0x38};
        if (result == kAvcStable && std::memcmp(second, vcr, 7) == 0) {
            kind = Vcr;
        } else if (result == kAvcStable && std::memcmp(second, camera, 7) == 0) {
            kind = Camera;
        } else {
            BYTE connect[6] = {};
            const DWORD connected = WhileBusy(
                4,
                [&](int) {
                    const BYTE form[6] = {0x00, 0x00, 0x00, 0x20, 0x20, 0x00};
                    std::memcpy(connect, form, sizeof connect);
                    return AVC_ConnectAV(fcp, nullptr, &response, 3, kCtypeStatus, connect);
                },
                500);
            // Only an answer counts: the bytes as sent would read as a VCR.
            if (!Answered(connected))
                return -1;
            if (connect[1] == 0x00 && connect[2] == 0x00)
                kind = Vcr;
            else if (connect[1] == 0x38 && connect[2] == 0x38)
                kind = Camera;
            else
                return -1;
        }
    }
    if (kind == Vcr)
        return medium ? 8 : 7;
    return medium ? 6 : 5;
}

// Looks for an AV/C unit in the ROM image, one 4-byte quadlet at a time. An entry with key 0xD1
// points to a unit directory, counted in quadlets from the entry itself: D1 00 00 02 at byte 20
// leads to byte 28, whose first two bytes give the number of entries starting at byte 32. The
// first entry with key 0x13 decides, by whether the byte after the key is nonzero.
int DVIsAvcUnit(const BYTE* rom)
{
    if (rom == nullptr)
        return 0;
    // Every quadlet read lies wholly inside the image: a malformed ROM that
    // points past its end ends the walk rather than reading beyond it.
    constexpr size_t kWalkEnd = 1024;
    auto inside = [](size_t offset) { return offset + 4 <= kDVRomSize; };
    size_t offset = 0;
    while (offset < kWalkEnd && inside(offset)) {
        if (rom[offset] == 0xD1) {
            const DWORD distance = BigEndian32(rom + offset) & 0xFFFFFF;
            // A distance of 0 would point back at the entry itself, and 256 quadlets is 1024
            // bytes, the whole range of the walk.
            if (distance == 0 || distance > 256)
                return 0;
            offset += static_cast<size_t>(distance) * 4;
            if (!inside(offset))
                return 0;
            const DWORD count = static_cast<DWORD>(rom[offset]) << 8 | rom[offset + 1];
            if (count == 0 || count > 256)
                return 0;
            for (DWORD entry = 0; entry < count; ++entry) {
                offset += 4;
                if (!inside(offset))
                    return 0;
                if (rom[offset] == 0x13)
                    return rom[offset + 1] != 0 ? 1 : 0;
            }
        }
        offset += 4;
    }
    return 0;
}

CString DVGetDeviceDescription(const BYTE* rom)
{
    CString text;
    if (rom == nullptr)
        return text;
    const DWORD vendor = static_cast<DWORD>(rom[12]) << 16 | rom[13] << 8 | rom[14];
    UINT id = 0;
    // Vendors listed here are accepted by number alone; the ROM is walked only for the others. An
    // id of 0 gives an empty text, which both device searches take as a node to skip.
    switch (vendor) {
    case 0x080046: id = 8192; break;
    case 0x080146: id = 8193; break;
    case 0x008045: id = 8194; break;
    case 0x008088: id = 8197; break;
    case 0x000085: id = 8195; break;
    default: id = DVIsAvcUnit(rom) ? 8207 : 0; break;
    }
    if (id == 0)
        return text;
    // The descriptions are texts of the language module, whichever module
    // the caller has current.
    CString format;
    {
        CResourceSwitch language(kResourceLanguage);
        format.LoadString(id);
    }
    // The fallback keeps a missing text from looking like that empty answer and hiding the device.
    if (format.IsEmpty())
        format = "DV device";
    // The texts may name the vendor number.
    if (format.Find('%') >= 0)
        text.Format(static_cast<LPCSTR>(format), static_cast<unsigned>(vendor));
    else
        text = format;
    if (text.IsEmpty())
        text = "DV device";
    return text;
}

// The list owns its devices. An open one is released first, because the node handle is lost with
// the record.
void DVClearDeviceList(KLPtrList<DVDeviceInfo*>& list)
{
    while (!list.IsEmpty()) {
        DVDeviceInfo** entry = list.GetAt(0);
        if (entry != nullptr && *entry != nullptr) {
            if ((*entry)->bOpen)
                DVReleaseNode(*entry);
            delete *entry;
        }
        list.RemoveAt(0);
    }
}

namespace {

bool NameListed(KLPtrList<DVDeviceInfo*>& list, const CString& name)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (name == (*list.GetAt(i))->szDescription)
            return true;
    return false;
}

} // namespace

// Rebuilds the list from nothing, so pointers taken from it before are dead afterwards. A failing
// node or adapter is left out and the rest go on; 0 is returned both for no driver support and for
// no devices, with a message only for the former.
int DVBuildDeviceList(KLPtrList<DVDeviceInfo*>& list)
{
    DVClearDeviceList(list);
    BYTE adapters = 0;
    if (GetPAPISupportInfo(&adapters) != 1) {
        AfxMessageBox("IDS_ERROR_INIT_DRIVER", MB_ICONSTOP);
        return 0;
    }
    std::vector<BYTE> block;
    for (int adapter = 0; adapter < adapters; ++adapter) {
        DVSleep(100);
        const int nodes = AdapterNodeCount(static_cast<BYTE>(adapter));
        for (int node = 0; node < nodes; ++node) {
            DVSleep(100);
            if (!ReadNodeInfo(static_cast<BYTE>(adapter), node, block))
                continue;
            const BYTE* rom = block.data() + kRomOffset;
            const CString description = DVGetDeviceDescription(rom);
            if (description.IsEmpty())
                continue;
            auto* device = new DVDeviceInfo{};
            device->dwAdapter = static_cast<DWORD>(adapter);
            device->dwUniqueIdHi = BigEndian32(rom + 12);
            device->dwUniqueIdLo = BigEndian32(rom + 16);
            std::memcpy(device->vendor, rom + 11, 4);
            // A second device of one name gets a number, so that the list
            // tells them apart.
            CString name = description;
            // Numbers start at 2 and are tried until one is free: three devices described as DV
            // device become DV device, DV device 2 and DV device 3.
            for (int number = 2; NameListed(list, name); ++number)
                name.Format("%s %d", static_cast<LPCSTR>(description), number);
            std::strncpy(device->szDescription, static_cast<LPCSTR>(name), sizeof device->szDescription - 1);
            list.AddTail(device);
        }
    }
    return list.GetCount();
}

// Takes the whole node block, not just the ROM: the adapter is at byte 2 and the ROM begins at
// byte 48. The handle is written only on success.
int DVOpenNode(const BYTE* nodeInfo, DWORD* handle)
{
    if (nodeInfo == nullptr || handle == nullptr)
        return 0;
    BYTE block[52] = {};
    block[0] = 0;
    block[2] = nodeInfo[2];
    const BYTE* rom = nodeInfo + kRomOffset;
    // Swaps the byte order: high byte first in the ROM, low byte first in the request.
    Put32(block + 44, BigEndian32(rom + 12));
    Put32(block + 48, BigEndian32(rom + 16));
    if (BusConfig(block) == 0 || block[1] == kPapiNoNode || block[1] == kPapiFailed)
        return 0;
    *handle = Get32(block + 4);
    return 1;
}

// A null or closed device counts as released and gives 1. On failure the record stays as it was,
// still open; on success it is blanked, unique id and description included.
int DVReleaseNode(DVDeviceInfo* device)
{
    if (device == nullptr || !device->bOpen)
        return 1;
    BYTE block[44] = {};
    block[0] = 21;
    block[2] = static_cast<BYTE>(device->dwAdapter);
    Put32(block + 4, device->dwNodeHandle);
    if (BusConfig(block) != 1 || block[1] != kPapiDone)
        return 0;
    *device = DVDeviceInfo{};
    return 1;
}

int DVOpenDevice(DVDeviceInfo* device)
{
    if (device == nullptr)
        return 0;
    if (device->bOpen)
        DVReleaseNode(device);
    device->bOpen = 0;
    BYTE adapters = 0;
    if (GetPAPISupportInfo(&adapters) != 1)
        return 0;
    std::vector<BYTE> block;
    for (int adapter = 0; adapter < adapters; ++adapter) {
        const int nodes = AdapterNodeCount(static_cast<BYTE>(adapter));
        for (int node = 0; node < nodes; ++node) {
            if (!ReadNodeInfo(static_cast<BYTE>(adapter), node, block))
                continue;
            const BYTE* rom = block.data() + kRomOffset;
            const CString description = DVGetDeviceDescription(rom);
            // The unique id is compared rather than the adapter or node number, which may differ
            // from those at listing time.
            if (description.IsEmpty() || BigEndian32(rom + 12) != device->dwUniqueIdHi ||
                BigEndian32(rom + 16) != device->dwUniqueIdLo)
                continue;
            device->dwAdapter = static_cast<DWORD>(adapter);
            DWORD handle = 0;
            if (!DVOpenNode(block.data(), &handle))
                continue;
            device->dwNodeHandle = handle;
            // Replaces the listed name with the plain description, so a number added by
            // DVBuildDeviceList is dropped here.
            std::memset(device->szDescription, 0, sizeof device->szDescription);
            std::strncpy(device->szDescription, static_cast<LPCSTR>(description), sizeof device->szDescription - 1);
            device->bOpen = 1;
            return 1;
        }
    }
    return 0;
}
