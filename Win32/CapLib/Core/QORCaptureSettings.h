#pragma once
// The user's capture settings, one record in every capture manager, kept
// under a registry key below HKEY_CURRENT_USER; and the dropped-frame
// counter the capture dialog reads during a video capture.

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"
#include "Platform/Mfc/String.h"

class QORCaptureSettings {
public:
    // The defaults, with the base name from the language module.
    QORCaptureSettings();
    virtual ~QORCaptureSettings() = default;

    // Reads the values under HKCU\key; a missing value keeps its field.
    // E_FAIL when the key cannot be opened or "CD Auto Start" is missing.
    HRESULT Load(const char* key);
    // Writes every value under the key Load was given.
    HRESULT Save();

    int m_nAddFiles;          // "Add Files": 0x1 to the library, 0x2 also to the storyboard
    int m_nLimitSeconds;      // "Limit Capture To"
    BOOL m_bTimeLimit;        // "Capture Time Limit"
    BOOL m_bPromptBefore;     // "Prompt Before"
    BOOL m_bAutoNaming;       // "Auto Naming"
    BOOL m_bCapturePreview;   // "Capture Preview"
    int m_nMasterStream;      // "MasterStream": -1 none, 0 video, 1 audio
    BOOL m_bCDControl;        // "CD Control"
    BOOL m_bCDAutoStart;      // "CD Auto Start"
    CString m_strFileName;    // "FileName": base name of captured files
    CString m_strPath;        // "Path": folder of captured files
    CString m_strImageType;   // "ImageCaptureType": ".BMP", ".JPG" or ".TIF"
    CString m_strKey;         // the key loaded from and saved to
};

class QORDroppedFrames {
public:
    explicit QORDroppedFrames(IAMDroppedFrames* frames);
    virtual ~QORDroppedFrames() = default;

    HRESULT GetNumDropped(long* dropped);
    HRESULT GetNumNotDropped(long* notDropped);

private:
    com::ComPtr<IAMDroppedFrames> m_frames;
};
