/*
 * Binds the general template store to the four effect kinds by giving each class its kind, folder,
 * registry key and default file. The constructors with a folder and library prepare a complete
 * store through SetUp; the default ones set just the registry key and leave the file to
 * SetFilePath. Neither reads anything, so Reload has to follow. Text templates also derive their
 * default name and description from the effect.
 */
#include "Win32/Library/EffectTemplateKinds.h"

#include <algorithm>

#include "Win32/Sb/Document/Effect.h"
#include "Win32/Sb/Document/TextEffect.h"

namespace {

// Kind folder strings, registry key strings and default file names of the
// untranslated module.
struct KindStrings {
    UINT folder;
    UINT key;
    const char* defaultFile;
};
// The key ids do not run parallel to the folder ids: text has folder 1612 but key 1604.
constexpr KindStrings kColor{1611, 1601, "DefaultColorFXTemplate.tpl"};
constexpr KindStrings kText{1612, 1604, "DefaultTextFXTemplate.tpl"};
constexpr KindStrings kMotion{1613, 1602, "DefaultMotionFXTemplate.tpl"};
// The spectrum kind is the one behind CVideoFXTemplate.
constexpr KindStrings kSpectrum{1614, 1603, "DefaultVideoFXTemplate.tpl"};

} // namespace

CColorFXTemplate::CColorFXTemplate() : CEffectTemplate(Effect::kColor) { SetRegistryKey(kColor.key); }

CColorFXTemplate::CColorFXTemplate(const CString& programFolder, const CString& libraryName)
    : CEffectTemplate(Effect::kColor)
{
    SetUp(programFolder, libraryName, kColor.folder, kColor.defaultFile, kColor.key);
}

CTextFXTemplate::CTextFXTemplate() : CEffectTemplate(Effect::kText) { SetRegistryKey(kText.key); }

CTextFXTemplate::CTextFXTemplate(const CString& programFolder, const CString& libraryName)
    : CEffectTemplate(Effect::kText)
{
    SetUp(programFolder, libraryName, kText.folder, kText.defaultFile, kText.key);
}

void CTextFXTemplate::DefaultTexts(const Effect& effect, WCHAR* name, WCHAR* description) const
{
    // The cast relies on AddTemplate, which rejects effects of another kind before asking for
    // default texts.
    const auto& text = static_cast<const TextEffect&>(effect);
    const WCHAR* source = text.m_szText;
    int length = 0;
    // The bound ends the scan even when the text fills its array without a terminator.
    while (length < TextEffect::kMaxText && source[length] != 0)
        ++length;
    if (length == 0)
        source = GetDefaultName();
    int i = 0;
    for (; i < CEffectTemplateEntry::kMaxName && source[i] != 0; ++i)
        name[i] = source[i];
    name[i] = 0;
    // Uses the effect's text, not `source`, so an empty text gives the default name but an empty
    // description. Longer texts are cut at 62 units for the name and 128 for the description.
    const int described = std::min(length, CEffectTemplateEntry::kDescriptionLength);
    std::copy(text.m_szText, text.m_szText + described, description);
    description[described] = 0;
}

CMotionFXTemplate::CMotionFXTemplate() : CEffectTemplate(Effect::kMotion) { SetRegistryKey(kMotion.key); }

CMotionFXTemplate::CMotionFXTemplate(const CString& programFolder, const CString& libraryName)
    : CEffectTemplate(Effect::kMotion)
{
    SetUp(programFolder, libraryName, kMotion.folder, kMotion.defaultFile, kMotion.key);
}

CVideoFXTemplate::CVideoFXTemplate() : CEffectTemplate(Effect::kSpectrum) { SetRegistryKey(kSpectrum.key); }

CVideoFXTemplate::CVideoFXTemplate(const CString& programFolder, const CString& libraryName)
    : CEffectTemplate(Effect::kSpectrum)
{
    SetUp(programFolder, libraryName, kSpectrum.folder, kSpectrum.defaultFile, kSpectrum.key);
}
