#pragma once
// The effect-template stores of the four effect kinds. The constructor
// with a program folder and a library file name points the store at that
// library's file of the kind; the default constructor sets only the
// registry key, for a caller that sets the file itself (the template
// browser). Nothing is read until Reload.
//
// | kind     | class            | folder   | registry key string | block |
// | colour   | CColorFXTemplate | "Color"  | 1601                | 248   |
// | text     | CTextFXTemplate  | "Text"   | 1604                | 8520  |
// | motion   | CMotionFXTemplate| "Motion" | 1602                | 480   |
// | spectrum | CVideoFXTemplate | "Video"  | 1603                | 248   |

#include "Win32/Library/EffectTemplate.h"

class CColorFXTemplate : public CEffectTemplate {
public:
    CColorFXTemplate();
    CColorFXTemplate(const CString& programFolder, const CString& libraryName);
};

// A text template without a name is named after the first 62 characters
// of its text (the default name for an empty text); its description is
// the first 128 characters of the text.
class CTextFXTemplate : public CEffectTemplate {
public:
    CTextFXTemplate();
    CTextFXTemplate(const CString& programFolder, const CString& libraryName);

protected:
    void DefaultTexts(const Effect& effect, WCHAR* name, WCHAR* description) const override;
};

class CMotionFXTemplate : public CEffectTemplate {
public:
    CMotionFXTemplate();
    CMotionFXTemplate(const CString& programFolder, const CString& libraryName);
};

class CVideoFXTemplate : public CEffectTemplate {
public:
    CVideoFXTemplate();
    CVideoFXTemplate(const CString& programFolder, const CString& libraryName);
};
