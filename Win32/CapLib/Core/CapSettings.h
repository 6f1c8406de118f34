#pragma once
// The settings objects of the capture templates: how to capture video
// (an AVI through an optional compressor, kind 1, or MPEG through the MPEG
// capture encoder, kind 2) and audio (a PCM wave format). The capture
// manager reads them when it builds a capture graph; the template store
// keeps them as records.
//
// Records (little-endian; a [u32 4][u32] pair is a "field"):
// - audio: [cbFormat + 88][4][kind 1][72][the media type's 72-byte
//   32-bit layout][cbFormat][WAVEFORMATEX];
// - AVI video: [length - 4], six fields (kind 1, version, sub-kind,
//   option word, 0, 0), the media type record, the compressor record;
// - MPEG video: [length - 4], five fields (kind 2, version, sub-kind, 0,
//   0), the media type record, the audio record, [96][the 96-byte block].
// A video record is read as the store reads it: without its first word,
// so the kind lies at offset 4. Reading is checked before anything is
// taken: a record whose kind is neither 1 nor 2, whose embedded lengths
// reach past its bytes, whose format block does not fit its media type or
// whose parameter block is not 96 bytes gives no object at all.

#include <memory>

#include "Platform/DShow/DShow.h"
#include "Platform/Mm/MmTypes.h"
#include "Win32/Produce/Templates/MediaTypeRecord.h"
#include "Win32/Produce/Templates/VideoCompressorSettings.h"
#include "Win32/Utils/RecordBuffer.h"

// The MPEG capture encoder's 96-byte parameter block: 24 signed words.
class CMpegEncoderParams {
public:
    static constexpr int kWords = 24;
    static constexpr DWORD kBytes = kWords * 4;

    CMpegEncoderParams();
    virtual ~CMpegEncoderParams() = default;

    INT* GetBlock() { return m_words; }
    const INT* GetBlock() const { return m_words; }
    INT GetWord(int index) const { return m_words[index]; }
    // The word takes the value when it lies within the word's bound (words
    // without a bound take any value); FALSE leaves it unchanged.
    BOOL SetWord(int index, INT value);

private:
    INT m_words[kWords];
};

class CCapAudioSettings {
public:
    // PCM, 2 channels, 44100 Hz, 16 bits.
    CCapAudioSettings();
    CCapAudioSettings(const CCapAudioSettings& other);
    CCapAudioSettings& operator=(const CCapAudioSettings&) = delete;
    virtual ~CCapAudioSettings();

    // An object from an audio record (with its first word); null when the
    // record is damaged or its format is not PCM.
    static CCapAudioSettings* CreateFromRecord(const BYTE* bytes, DWORD size);
    DWORD GetRecordSize() const { return m_pMediaType->cbFormat + 92; }
    CRecordBuffer* ToRecord() const;

    AM_MEDIA_TYPE* GetMediaType() const { return m_pMediaType; }
    void SetMediaType(const AM_MEDIA_TYPE& type);
    WAVEFORMATEX* GetWaveFormat() const;

    DWORD m_nKind;
    DWORD m_nReserved[2];

private:
    AM_MEDIA_TYPE* m_pMediaType;
};

class CCapVideoSettings {
public:
    virtual ~CCapVideoSettings() = default;
    virtual DWORD GetRecordSize() const { return 0; }
    virtual CRecordBuffer* ToRecord() const { return nullptr; }
    virtual void Reserved(int) {}
    virtual AM_MEDIA_TYPE* GetAudioType() const { return nullptr; }

    // The object a read-back record holds; null for a damaged record.
    static CCapVideoSettings* CreateFromRecord(const CRecordBuffer& record);
    static CCapVideoSettings* CreateCopy(const CCapVideoSettings& settings);

    AM_MEDIA_TYPE* GetMediaType() const { return m_MediaType.m_pMediaType; }
    void SetMediaType(const AM_MEDIA_TYPE& type) { m_MediaType.SetMediaType(type); }
    int SetFrameRate(double fps) { return m_MediaType.SetFrameRate(fps); }
    double GetFrameRate() const { return m_MediaType.GetFrameRate(); }
    void GetFrameSize(INT* width, INT* height) const { m_MediaType.GetFrameSize(width, height); }
    bool IsAviKind() const { return m_nKind == 1; }

    DWORD m_nKind;
    DWORD m_nVersion = 1;
    DWORD m_nSubKind;
    DWORD m_nReserved[2] = {0, 0};
    CMediaTypeRecord m_MediaType;

protected:
    CCapVideoSettings(DWORD kind, DWORD subKind) : m_nKind(kind), m_nSubKind(subKind) {}
    CCapVideoSettings(const CCapVideoSettings& other);
    CCapVideoSettings& operator=(const CCapVideoSettings&) = delete;
};

class CCapAviSettings : public CCapVideoSettings {
public:
    CCapAviSettings() : CCapVideoSettings(1, 0) {}
    CCapAviSettings(const CCapAviSettings& other);
    ~CCapAviSettings() override { m_Compressor.Clear(); }

    DWORD GetRecordSize() const override;
    CRecordBuffer* ToRecord() const override;

    BOOL UsesCompressor() const { return m_Compressor.m_bEnabled; }
    // Clearing also drops the compressor's state.
    void SetUsesCompressor(BOOL uses) { m_Compressor.SetEnabled(uses); }
    const WCHAR* GetCompressorName() const { return m_Compressor.GetName(); }
    void SetCompressorName(const WCHAR* name) { m_Compressor.SetName(name); }
    void GetCompressorState(BYTE** state, int* size) { m_Compressor.GetState(state, size); }
    void SetCompressorState(const BYTE* state, int size) { m_Compressor.SetState(state, size); }
    INT GetKeyFrameRate() const { return m_Compressor.m_nKeyFrameRate; }
    void SetKeyFrameRate(INT rate) { m_Compressor.SetKeyFrameRate(rate); }
    double GetQuality() const { return m_Compressor.m_dQuality; }
    void SetQuality(double quality) { m_Compressor.SetQuality(quality); }
    INT GetPFramesPerKeyFrame() const { return m_Compressor.m_nPFramesPerKeyFrame; }
    void SetPFramesPerKeyFrame(INT frames) { m_Compressor.SetPFramesPerKeyFrame(frames); }
    ULONGLONG GetWindowSize() const { return m_Compressor.m_nWindowSize; }
    void SetWindowSize(ULONGLONG size) { m_Compressor.SetWindowSize(size); }

    // 0..2: the master stream of the capture (1 video, 2 audio).
    DWORD m_nOption = 0;
    CVideoCompressorSettings m_Compressor;
};

class CCapMpegSettings : public CCapVideoSettings {
public:
    // 352 x 240 YUY2 with the default audio settings and parameters.
    CCapMpegSettings();
    CCapMpegSettings(const CCapMpegSettings& other);

    DWORD GetRecordSize() const override;
    CRecordBuffer* ToRecord() const override;
    AM_MEDIA_TYPE* GetAudioType() const override { return m_pAudio->GetMediaType(); }

    CMpegEncoderParams* GetParams() { return m_pParams.get(); }
    CCapAudioSettings* GetAudioSettings() { return m_pAudio.get(); }

    INT GetStreamType() const { return m_pParams->GetWord(2); }
    // Word 2, then the GOP words 0 and 1 for the stream type.
    void SetStreamType(INT type);
    INT GetFrameRateCode() const { return m_pParams->GetWord(3); }
    // Word 3, then the media type's frame rate from word 3.
    void SetFrameRateCode(INT code);
    INT GetBitRate() const { return m_pParams->GetWord(4); }
    BOOL SetBitRate(INT rate) { return m_pParams->SetWord(4, rate); }
    BOOL SetWord5(INT value) { return m_pParams->SetWord(5, value); }
    BOOL SetWord8(INT value) { return m_pParams->SetWord(8, value); }
    INT GetWord9() const { return m_pParams->GetWord(9); }
    BOOL SetWord9(INT value) { return m_pParams->SetWord(9, value); }
    INT GetAudioMode() const { return m_pParams->GetWord(11); }
    void SetAudioMode(INT mode);
    INT GetAudioBitRateIndex() const { return m_pParams->GetWord(12); }
    BOOL SetAudioBitRateIndex(INT index) { return m_pParams->SetWord(12, index); }
    INT GetAudioSampleRate() const { return m_pParams->GetWord(13); }
    void SetAudioSampleRate(INT rate);

    void SetFrameSize(INT width, INT height);
    void SetDefaultsForFrameSize(INT width, INT height);
    // Index into the colour formats: YUY2, UYVY, VYUY, YV12, RGB24.
    void SetColourFormat(int index);

private:
    std::unique_ptr<CCapAudioSettings> m_pAudio;
    std::unique_ptr<CMpegEncoderParams> m_pParams;

    friend class CCapVideoSettings;
};
