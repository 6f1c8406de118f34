/*
 * Asks an installed video compressor for its abilities and defaults, and builds the profile name
 * from its answers. Everything happens in the constructor, which stops early if the codec is not
 * found or does not open, leaving the remaining members at zero.
 */
#include "Win32/Produce/Templates/CodecInfo.h"

#include <algorithm>
#include <cstring>

#include "Platform/Win/Kernel/Crt.h"
#include "Win32/Sb/Document/ProductionSettings.h"

namespace {

bool IsOneOf(DWORD fcc, std::initializer_list<DWORD> codes)
{
    return std::find(codes.begin(), codes.end(), fcc) != codes.end();
}

} // namespace

CCodecInfo::CCodecInfo(const ICINFO& info) : m_info{}, m_szProfileName{}
{
    // Copies no more than the caller's structure claims to hold; the rest stays zero.
    std::memcpy(&m_info, &info, std::min<DWORD>(info.dwSize, sizeof m_info));
    m_info.dwSize = sizeof m_info;
    const DWORD handler = info.fccHandler;
    // Keeps the handler asked for, since the codec's own answer may replace the one in m_info. The
    // family flags below test that answer.
    m_fccHandler = handler;
    const CodecRegistry& icm = CodecRegistry::Current();
    if (!icm.Info(ICTYPE_VIDEO, handler, &m_info))
        return;
    m_bFound = 1;
    HIC hic = icm.Open(m_info.fccType, handler, ICMODE_QUERY);
    if (!hic)
        return;
    icm.GetInfo(hic, &m_info, sizeof m_info);
    m_bTemporal = m_info.dwFlags & VIDCF_TEMPORAL;
    DWORD answer = 0;
    icm.SendMessage(hic, ICM_GETDEFAULTKEYFRAMERATE, reinterpret_cast<DWORD_PTR>(&answer), sizeof answer);
    m_nDefaultKeyFrameRate = static_cast<INT>(answer);
    answer = 0;
    icm.SendMessage(hic, ICM_GETDEFAULTQUALITY, reinterpret_cast<DWORD_PTR>(&answer), sizeof answer);
    m_nDefaultQuality = static_cast<INT>(answer);
    // A parameter of -1 asks whether a configuration dialog exists without showing it.
    m_bConfigurable = icm.SendMessage(hic, ICM_CONFIGURE, static_cast<DWORD_PTR>(-1), 0) != -1;
    m_bQuality = m_info.dwFlags & VIDCF_QUALITY;
    // With no buffer given, the codec returns the size its state needs.
    m_nStateSize = static_cast<INT>(icm.SendMessage(hic, ICM_GETSTATE, 0, 0));

    const DWORD fcc = m_info.fccHandler;
    m_bIndeoCinepak = IsOneOf(fcc, {mmioFOURCC('I', 'V', '3', '2'), mmioFOURCC('i', 'v', '3', '2'),
                                    mmioFOURCC('C', 'V', 'I', 'D'), mmioFOURCC('c', 'v', 'i', 'd')});
    m_bDV = IsOneOf(fcc, {mmioFOURCC('D', 'V', 'S', 'D'), mmioFOURCC('d', 'v', 's', 'd')});
    m_bIndeo41 = fcc == mmioFOURCC('i', 'v', '4', '1');
    m_bMJPEG = IsOneOf(fcc, {mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('m', 'j', 'p', 'g')});

    char code[5] = {};
    std::memcpy(code, &fcc, 4);
    ::MultiByteToWideChar(CP_ACP, 0, code, 4, m_szProfileName, 4);
    int length = 4;
    // The description follows the four code characters, so the name ends by index 30: 4 + 26.
    for (int i = 0; i < kDescriptionCharacters && m_info.szDescription[i]; ++i)
        m_szProfileName[length++] = m_info.szDescription[i];
    m_szProfileName[length] = 0;
    // The name names a storage of the template file, where / \ : and ! may
    // not stand.
    for (int i = 0; i < length; ++i)
        if (m_szProfileName[i] == u'/' || m_szProfileName[i] == u'\\' || m_szProfileName[i] == u':' ||
            m_szProfileName[i] == u'!')
            m_szProfileName[i] = u'_';
    icm.Close(hic);
}
