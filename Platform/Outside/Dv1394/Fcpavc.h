#pragma once
// The AV/C command library over the Function Control Protocol. An FCP
// handle addresses one node. The transport calls (PLAY, WIND, RECORD)
// return at once (0, or 0x8003 when the deck is slow to answer) and fill
// the response word and signal the event when the deck has answered: 8 not
// implemented, 9 accepted, 10 rejected, 12 stable, 0x800A send again. The
// status calls answer at once with the response code or 0x8004 (busy).

#include "Platform/Win/Base/WinTypes.h"

inline constexpr DWORD kAvcNotImplemented = 8;
inline constexpr DWORD kAvcAccepted = 9;
inline constexpr DWORD kAvcRejected = 10;
inline constexpr DWORD kAvcStable = 12;
inline constexpr DWORD kAvcSlow = 0x8003;
inline constexpr DWORD kAvcBusy = 0x8004;
inline constexpr DWORD kAvcResend = 0x800A;

DWORD AVC_OpenFCP(BYTE adapter, DWORD node, DWORD* error);
void AVC_CloseFCP(DWORD fcp);

DWORD AVC_Play(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, DWORD subunit, BYTE* operand);
DWORD AVC_Wind(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, DWORD subunit, BYTE* operand);
DWORD AVC_Record(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, DWORD subunit,
                 BYTE* operand);

// Two bytes: opcode and operand of the deck's transport state.
DWORD AVC_TransportState_Status(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype,
                                DWORD subunit, BYTE* state);
// Four bytes: frames, seconds, minutes, hours (BCD; frames 0xFF none).
DWORD AVC_Timecode(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, DWORD subunit,
                   BYTE* timecode);
DWORD AVC_InputSignalMode(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, DWORD subunit,
                          BYTE* mode);
DWORD AVC_OpenMIC(DWORD fcp, HANDLE event, DWORD* response, DWORD tries, DWORD ctype, DWORD subunit, BYTE* state);
DWORD AVC_LoadMedium(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, DWORD subunit,
                     BYTE* operand);
DWORD AVC_MediumInfo_Status(DWORD fcp, HANDLE event, DWORD* response, DWORD ctype, DWORD subunit, BYTE* info);
DWORD AVC_VendorDependent(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, DWORD subunit,
                          BYTE* data, DWORD length, DWORD answerLength);
DWORD AVC_ConnectAV(DWORD fcp, HANDLE event, DWORD* response, DWORD timeout, DWORD ctype, BYTE* data);
