#pragma once
// CVideoCompressorSettings: the video compressor a capture template uses
// and its settings as the compression interfaces take them (key-frame
// rate, quality, predicted frames per key frame, window size) with the
// compressor's opaque state block. The owner calls Clear before deleting.
//
// Serialised form (GetRecordSize = 288 + state size), every field
// length-prefixed: GUID at 8, enabled flag at 28, key-frame rate at 36,
// quality at 44, predicted frames at 56, window size at 64, the name's
// byte count L at 72 and the name with its terminator at 76, the state
// size at 80 + L and, when a state block exists, its byte count at 84 + L
// and the block at 88 + L. The rest of the block stays zero.

#include "Platform/Win/Base/Guid.h"
#include "Win32/Utils/RecordBuffer.h"

class CVideoCompressorSettings {
public:
    static constexpr int kNameLength = 100;
    static constexpr DWORD kFixedSize = 288;

    CVideoCompressorSettings();
    CVideoCompressorSettings(const CVideoCompressorSettings& other);
    // A record that IsValidRecord refuses gives the default settings.
    explicit CVideoCompressorSettings(const CRecordBuffer& record);
    ~CVideoCompressorSettings() { Clear(); }
    CVideoCompressorSettings& operator=(const CVideoCompressorSettings&) = delete;

    static bool IsValidRecord(const CRecordBuffer& record);

    // Frees the state block.
    void Clear();
    const WCHAR* GetName() const { return m_szName; }
    // Copies at most 99 characters; null clears the field.
    void SetName(const WCHAR* name);
    int GetStateSize();
    void GetState(BYTE** state, int* size);
    void SetStateSize(int size) { m_nStateSize = size < 0 ? 0 : size; }
    void SetState(const BYTE* state, int size);
    void SetEnabled(int enabled);
    void SetKeyFrameRate(int rate) { m_nKeyFrameRate = rate; }
    void SetQuality(double quality) { m_dQuality = quality; }
    void SetPFramesPerKeyFrame(int frames) { m_nPFramesPerKeyFrame = frames; }
    void SetWindowSize(ULONGLONG size) { m_nWindowSize = size; }
    DWORD GetRecordSize() const { return kFixedSize + static_cast<DWORD>(m_nStateSize); }
    CRecordBuffer* ToRecord() const;

    GUID m_guid;
    INT m_bEnabled;
    WCHAR m_szName[kNameLength];
    INT m_nKeyFrameRate;
    double m_dQuality;
    INT m_nPFramesPerKeyFrame;
    ULONGLONG m_nWindowSize;
    INT m_nStateSize;
    BYTE* m_pState;
};
