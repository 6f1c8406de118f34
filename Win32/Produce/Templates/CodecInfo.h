#pragma once
// CCodecInfo: one installed video compressor as the template store knows
// it, asked once in query mode through the codec registry in use. Its
// profile name (the FOURCC and the first 26 characters of the description,
// at most 30 characters) names the storage its templates are filed under;
// a compressor that is not installed or does not open keeps an empty one.

#include "Platform/Vfw/Vfw.h"
#include "Win32/Produce/Templates/ProduceProfileEntry.h"

class CCodecInfo {
public:
    static constexpr int kDescriptionCharacters = 26;

    explicit CCodecInfo(const ICINFO& info);

    DWORD GetFccHandler() const { return m_info.fccHandler; }
    const WCHAR* GetProfileName() const { return m_szProfileName; }

    ICINFO m_info;
    INT m_bTemporal = 0;
    INT m_bConfigurable = 0;
    INT m_bQuality = 0;
    INT m_bFound = 0;
    INT m_nDefaultKeyFrameRate = 0;
    INT m_nDefaultQuality = 0;
    DWORD m_fccHandler = 0;
    WCHAR m_szProfileName[CProduceProfileEntry::kProfileNameLength];
    INT m_nStateSize = 0;
    INT m_bIndeoCinepak = 0;
    INT m_bDV = 0;
    INT m_bIndeo41 = 0;
    INT m_bMJPEG = 0;
};
