#pragma once
// The DV stream library: DV AVI files to and from isochronous DV streams.
// Results: 0x8000 success unless said otherwise.
//
// Transmit: OpenTransmitter; SelectTransmitterInputMethod (handle, 18,
// 276-byte block: file name from 0; back: video format at 256 (2 = 525/60,
// 3 = 625/50), audio parameter at 260, frame count at 272; 0x8000 or
// 0x8204 accepted); ConfigAudioEncoder; then per frame ReadDVStreamData
// (1-based frame number; 0x8209 bad audio, 0x820A or 0x8208 end of data,
// 0x8106 stream not readable), PCMtoDV, HandleTransmitterExtensions (the
// frame as 250 or 300 packets of 488 bytes: an 8-byte CIP header and 480
// data bytes; code 21 with parameter 20 marks a repeated (paused) frame).
//
// Receive: OpenReceiver; ConfigSplitter; SelectReceiverOutputMethod (handle,
// 12, 276-byte block: file name from 0, format at 256); then per buffer
// SplitDV (257 a frame is complete and the buffer holds more, 261 complete
// and used up, 264 a frame was lost and the buffer holds more, 268 lost and
// used up, 260 used up without a frame), DVtoPCM, WriteDVStreamData (17
// append the frame, 14 append the previous frame again, 16 finish the
// file). A receiver closed without the finish finishes the file too.

#include "Platform/Win/Base/WinTypes.h"

inline constexpr DWORD kDvOk = 0x8000;
inline constexpr DWORD kDvAcceptedWithWarning = 0x8204;
inline constexpr DWORD kDvEndOfVideo = 0x8208;
inline constexpr DWORD kDvBadAudio = 0x8209;
inline constexpr DWORD kDvEndOfVideoAudio = 0x820A;
inline constexpr DWORD kDvStreamNotReadable = 0x8106;
inline constexpr DWORD kDvMuteAudio = 0x8301;
inline constexpr DWORD kDvFailed = 0x8100;
inline constexpr DWORD kSplitFrameMore = 257;
inline constexpr DWORD kSplitFrameDone = 261;
inline constexpr DWORD kSplitLostMore = 264;
inline constexpr DWORD kSplitLostDone = 268;
inline constexpr DWORD kSplitUsedUp = 260;
inline constexpr size_t kDvMethodBlockSize = 276;
inline constexpr size_t kDvPacketSize = 488;
inline constexpr size_t kDvPacketData = 480;

DWORD OpenTransmitter();
DWORD OpenReceiver();
void CloseTransmitter(DWORD handle);
void CloseReceiver(DWORD handle);
DWORD SelectTransmitterInputMethod(DWORD handle, DWORD method, BYTE* block);
DWORD SelectReceiverOutputMethod(DWORD handle, DWORD method, BYTE* block);
DWORD ConfigAudioEncoder(DWORD handle, DWORD format, DWORD audio, DWORD bits, DWORD reserved);
DWORD ConfigSplitter(DWORD handle, DWORD method, DWORD format);
DWORD ConfigAudioDecoder(DWORD handle, DWORD format, DWORD* work1, DWORD* work2, BYTE* frame, DWORD reserved);
DWORD ReadDVStreamData(DWORD handle, BYTE* frame, DWORD* frameNumber, DWORD reserved);
DWORD PCMtoDV(DWORD handle, BYTE* frame, DWORD reserved);
DWORD HandleTransmitterExtensions(DWORD handle, BYTE* frame, BYTE* dmaBuffer, DWORD code, DWORD parameter,
                                  DWORD reserved);
DWORD MuteLatestAudioFrame(DWORD handle);
DWORD SplitDV(DWORD handle, DWORD* frameCounter, DWORD* work, BYTE* dmaBuffer, DWORD bufferSize, BYTE* frame);
DWORD DVtoPCM(DWORD handle, BYTE* frame, DWORD reserved);
DWORD WriteDVStreamData(DWORD handle, DWORD code, BYTE* frame, DWORD reserved);
