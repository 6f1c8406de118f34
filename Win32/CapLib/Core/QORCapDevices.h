#pragma once
// The devices of one DirectShow device category as friendly name and
// moniker, with a selection; the saved list remembers the selection under
// a registry key, the compressor list keeps only the compressors the
// current capture pin can feed.

#include <vector>

#include "Platform/DShow/DShow.h"
#include "Platform/Mfc/String.h"

// One device: its name (a fixed field of 100 wide characters) and moniker.
class QORCapDevice {
public:
    QORCapDevice(const WCHAR* name, IMoniker* moniker);
    virtual ~QORCapDevice();

    WCHAR m_szName[100];
    IMoniker* m_pMoniker;
};

class QORCapDevices {
public:
    QORCapDevices() = default;
    virtual ~QORCapDevices();

    // 0 takes the device; anything else skips it with that code.
    virtual HRESULT AcceptDevice(IMoniker* moniker);

    // Appends the devices of the category.
    HRESULT Enumerate(REFGUID category);
    HRESULT AddDevice(IMoniker* moniker);
    HRESULT GetCount(int* count);
    // The entry itself, without a reference.
    HRESULT GetDevice(int index, QORCapDevice** device);
    HRESULT GetSelected(int* index);
    HRESULT SetSelected(int index);
    HRESULT FindByName(const WCHAR* name, int* index);
    // Renews the moniker of an entry whose device went stale, by its name.
    HRESULT Rebind(int index);
    void Clear();

protected:
    std::vector<QORCapDevice*> m_devices; // owned, in enumeration order
    int m_nSelected = -1;
    GUID m_category = GUID_NULL;
};

class QORSavedCapDevices : public QORCapDevices {
public:
    // With a key, the remembered selection (or the default rule) applies.
    HRESULT Init(REFGUID category, const char* key);
    HRESULT LoadSelection();
    HRESULT SaveSelection();

protected:
    CString m_strKey;
};

class QORCompressorDevices : public QORCapDevices {
public:
    // The video compressors that take the capture pin's current format.
    HRESULT Init(ICaptureGraphBuilder* builder, IBaseFilter* captureFilter);
    HRESULT AcceptDevice(IMoniker* moniker) override;

private:
    IGraphBuilder* m_pGraph = nullptr;
    IPin* m_pCapturePin = nullptr;
};
