#pragma once
// CProduceWizSettings: the model behind the produce wizard's pages. It
// holds the choice lists the pages offer (frame rates and sizes read from
// the installed wizard keys for the chosen output type, data rates, audio
// formats, bit depths and ranges from string resources), remembers the
// user's choices, and writes every choice at once into the document's
// production settings and their 768-byte parameter block. It fills the
// compressor combo box and composes the summary texts. It never touches
// the template store. UI thread only.
//
// Wizard keys (HKEY_LOCAL_MACHINE, read only): string 1650 with "\AVI"
// (output types 0 and 1), "\MPEG", "\DV" or "\Quick Time" (type 6), or
// string 1651 in advanced mode; values "FrameRate1", ... (frames per
// second) and "FrameSize1", ... ("W x H"), read up to the first missing.
//
// Frame sizes of 320 x 480 and 384 x 576 make the application's
// half-width output flag 1, any other chosen size 0; only choosing a size
// sets it, showing one never does.

#include <vector>

#include "Platform/Mfc/String.h"
#include "Platform/Vfw/Vfw.h"
#include "Win32/Sb/Document/ProductionSettings.h"

class CComboBox;

class CProduceWizSettings {
public:
    static constexpr int kBitRateCount = 13;
    static constexpr int kAudioFormatCount = 14;

    explicit CProduceWizSettings(CProductionSettings* settings);
    virtual ~CProduceWizSettings() = default;
    CProduceWizSettings(const CProduceWizSettings&) = delete;
    CProduceWizSettings& operator=(const CProduceWizSettings&) = delete;

    // Whether `width` x `height` is a half-width output size.
    static bool IsHalfWidthFrameSize(INT width, INT height);

    // 0, or -1 (string 20012 shown, empty lists) when the wizard key is
    // missing. The lists stay the model's.
    int ReadFrameRates(const INT** flags, const CString** texts, int* count, int* selected);
    int ReadFrameSizes(const INT** flags, const POINT** sizes, int* count);
    void GetBitRateChoices(const CString** texts, int* count, int* selected, int* limit) const;
    void GetBitDepthChoices(const CString** texts, int* count, int* index) const;
    static int FindComboItem(DWORD_PTR data, CComboBox* combo);
    CString GetWizardKey() const;

    void SetProduceRange(int range);
    void GetPageChoices(int* range, int* advanced, int* third) const;
    void SetAdvanced(int advanced) { m_bAdvanced = advanced; }
    void SetOutputType(int type);
    void SetOutputTypeOnly(int type) { m_nOutputType = type; }
    int GetOutputType() const { return m_nOutputType; }
    void SetAudioChoice(int index) { m_nAudioChoice = Clamp(index, m_nAudioChoiceCount); }
    void SetOptionChoice(int value) { m_nOptionChoice = value < 0 ? 0 : value; }
    void SetAudioFormat(int index);
    void SetAudioFormatOnly(int index) { m_nAudioFormat = Clamp(index, m_nAudioFormatCount); }
    int GetAudioFormat() const { return m_nAudioFormat; }
    void SetFrameRate(double fps);
    double GetFrameRate() const { return m_dFrameRate; }
    void SetFrameSizeIndex(int index);
    void SetFrameSizeText(const CString& text);
    int FindFrameSize(const CString& text) const;
    void SetDataRate(int value);
    void SetDataRateOnly(int value) { m_nDataRate = value; }
    int GetDataRate() const { return m_nDataRate; }
    void ApplyDataRate(int bitRateIndex, int limit, int value, int& lower, int& upper);
    void SetBitRateKbps(int kbps) { m_nBitRateKbps = kbps; }
    void SetBitRateFromBytes(DWORD bytesPerSecond);
    int GetBitRateKbps() const { return m_nBitRateKbps; }
    void SetKeyFrames(int every, int enabled);
    void GetKeyFrames(int* every, int* enabled);
    void SetBitDepthIndex(int index, int bytesPerPixel);
    void SetBytesPerPixel(int bytes);
    void SetBitDepthFromBits(WORD bits);
    void SetCompressorItem(DWORD handler) { m_fccCompressorItem = handler; }
    DWORD GetCompressorItem() const { return m_fccCompressorItem; }
    void SetCompressor(DWORD type);
    void SetCompressorName(const CString& name) { m_strCompressorName = name; }
    void SetCompressedList(int compressed) { m_bCompressedList = compressed; }
    void SetBlockWord724(INT value) { Params().m_nReserved[1] = value; }
    INT GetBlockWord724() const { return Params().m_nReserved[1]; }
    int PrepareCompressorCombo(CComboBox* combo);
    void FillCompressorCombo(CComboBox* combo);
    void FillUncompressedCombo(CComboBox* combo);
    bool CanCompress(DWORD handler);

    CString GetOutputTypeText();
    CString GetCompressionText() const;
    CString GetFrameSizeText() const;
    CString GetFrameRateText() const;
    CString GetAudioText();
    // The sound of a movie whose sound is `format` (the one the summary's
    // audio line names): MPEG's channel mode, else mono, stereo or no sound
    // by the format's channels, so that the two lines agree.
    CString GetAudioText(const WAVEFORMATEX& format);
    CString GetDataRateText() const;
    CString GetAudioFormatText(const WAVEFORMATEX& format) const;
    CString GetAudioRateText(const WAVEFORMATEX& format) const;
    CString GetAudioBitRateText(DWORD averageBytesPerSecond) const;
    CString GetTotalDataRateText(DWORD averageBytesPerSecond) const;
    CString GetBitDepthText() const;
    CString GetRangeText() const;

    INT m_nAudioChoice = 0;
    INT m_nAudioFormat = 0;
    INT m_nProduceRange = 0;
    INT m_bAdvanced = 0;
    INT m_nBitDepthChoice = 0;
    INT m_nBytesPerPixel = 3;
    INT m_nOutputType = 0;
    INT m_nOptionChoice = 0;
    INT m_nDataRate = 0;
    INT m_nFrameRateCount = 8;
    INT m_nFrameSizeCount = 0;
    INT m_nAudioChoiceCount = 3;
    INT m_nAudioFormatCount = kAudioFormatCount;
    INT m_nBitDepthCount = 3;
    INT m_nRangeCount = 2;
    INT m_nBitRateCount = kBitRateCount;
    INT m_nFrameWidth = 320;
    INT m_nFrameHeight = 240;
    INT m_nKeyFrameEvery = 0;
    INT m_nPrevKeyFrameEvery = 0;
    INT m_nPrevBytesPerSecond = 0;
    INT m_nPrevQuality = 100;
    INT m_bKeyFrames = 0;
    INT m_bLimitDataRate = 0;
    CString m_strFrameSizeText;
    std::vector<CString> m_aFrameRateTexts;
    std::vector<CString> m_aBitRateTexts;
    std::vector<CString> m_aAudioChoiceTexts;
    std::vector<CString> m_aAudioFormatTexts;
    std::vector<CString> m_aBitDepthTexts;
    std::vector<CString> m_aRangeTexts;
    CString m_strCompressorName;
    std::vector<INT> m_aFrameRateFlags;
    std::vector<INT> m_aFrameSizeFlags;
    std::vector<POINT> m_aFrameSizes;
    double m_dFrameRate = 0.0;
    std::vector<double> m_aFrameRates;
    std::vector<double> m_aBitRates;
    CProductionSettings* m_pSettings;
    INT m_nBitRateKbps = 0;
    DWORD m_fccCompressorItem = 0;
    DWORD m_fccCompressor = 0;
    DWORD m_fccPreferred;
    INT m_bCompressedList = 0;
    DWORD m_fccUncompressed;
    BITMAPINFOHEADER m_bmih{};
    INT m_nUncompressedItem = -1;

private:
    static int Clamp(int index, int count) { return index < 0 ? 0 : (index >= count ? (count > 0 ? count - 1 : 0) : index); }
    ProductionParams& Params() { return m_pSettings->GetParams(); }
    const ProductionParams& Params() const { return m_pSettings->GetParams(); }
    void Init();
    // The texts of "<prefix>1", "<prefix>2", ... under the wizard key; false
    // (string 20012 shown) when the key is missing.
    bool ReadWizardValues(const char* prefix, std::vector<CString>* texts, int* counted);
};
