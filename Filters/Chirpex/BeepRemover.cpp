/*
 * Repairs 16-bit PCM sound in place as it passes through a DirectShow filter. Media type
 * negotiation records the sample size and channel count, and Transform reads them for each buffer.
 * It copies the values out, lets RemoveBeeps replace the bad ones and copies them back, with
 * m_lastGood bridging one buffer to the next. The level setting travels separately, through
 * IKLBeepRemover and the persisted stream.
 */
#include "Filters/Chirpex/BeepRemover.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "Filters/Common/PluginClasses.h"
#include "Platform/DShow/BaseClasses/PropertyPages.h"

namespace {

// As a signed value this is -32768, so -32767 still counts as an ordinary sample.
constexpr int16_t kErrorValue = static_cast<int16_t>(0x8000);
// Goes up with each construction and never down, so instance numbers start at 1 and are not reused
// when a filter is destroyed.
std::atomic<int> g_instances{0};

// Assigning lastGood after the replacement leaves it unchanged on an error and moves it on
// otherwise: with lastGood 100, the run 0x8000, 0x8000, 200 becomes 100, 100, 200.
inline void Fix(int16_t& value, int16_t& lastGood)
{
    if (value == kErrorValue)
        value = lastGood;
    lastGood = value;
}

} // namespace

void RemoveBeeps(int16_t* values, LONG count, int channels, int16_t lastGood[2])
{
    if (channels == 1) {
        for (LONG i = 0; i < count; ++i)
            Fix(values[i], lastGood[0]);
    } else if (channels == 2) {
        LONG i = 0;
        // Testing i + 1 keeps the pair inside the buffer: with count 5 the loop handles indexes 0
        // to 3 and leaves i at 4 for the check below.
        for (; i + 1 < count; i += 2) {
            Fix(values[i], lastGood[0]);
            Fix(values[i + 1], lastGood[1]);
        }
        if (i < count)
            Fix(values[i], lastGood[0]);
    }
}

CChirpexFilter::CChirpexFilter(LPUNKNOWN outer, HRESULT* result)
    : CTransInPlaceFilter(NAME("Chirpex"), outer, CLSID_Chirpex, result), CPersistStream(outer, result),
      m_instance(++g_instances)
{
}

CUnknown* CChirpexFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result) { return new CChirpexFilter(outer, result); }

HRESULT STDMETHODCALLTYPE CChirpexFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLBeepRemover)
        return GetInterface(static_cast<IKLBeepRemover*>(this), object);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, object);
}

HRESULT CChirpexFilter::CheckInputType(const CMediaType* type)
{
    // The null and length checks must come before the cast below, which reads a whole
    // WAVEFORMATEX.
    if (*type->Type() != MEDIATYPE_Audio || *type->FormatType() != FORMAT_WaveFormatEx || !type->Format() ||
        type->FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->Format());
    // Tag 1 is WAVE_FORMAT_PCM. 8-bit sound is accepted too, and Transform passes it on unchanged.
    if (format->wFormatTag != 1 || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CChirpexFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    if (type->Format() && type->FormatLength() >= sizeof(WAVEFORMATEX)) {
        const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->Format());
        m_rate = static_cast<int>(format->nSamplesPerSec);
        m_bytesPerSample = format->wBitsPerSample / 8;
        m_channels = format->nChannels;
    }
    CTransInPlaceFilter::SetMediaType(direction, type);
    // An in-place filter hands on the same buffer, so both pins need one format; an output type
    // that differs from the input's makes the input reconnect with it.
    if (direction == PINDIR_OUTPUT && m_pInput && m_pOutput && m_pInput->IsConnected() && m_pOutput->IsConnected() &&
        !OutputPin()->IsConnectingHere() && *type != m_pInput->CurrentMediaType())
        ReconnectPin(m_pInput, type);
    return S_OK;
}

HRESULT CChirpexFilter::Transform(IMediaSample* sample)
{
    if (m_bytesPerSample != 2)
        return S_OK;
    BYTE* data = nullptr;
    // S_OK here still sends the sample downstream, as it came.
    if (FAILED(sample->GetPointer(&data)) || !data)
        return S_OK;
    // Counts valid data, not buffer size, and rounds down: 5 bytes give 2 values, and the odd byte
    // is neither read nor written.
    LONG count = sample->GetActualDataLength() / 2;
    // The values may sit at any byte; they are read and written whole.
    std::vector<int16_t> values(static_cast<size_t>(count));
    std::memcpy(values.data(), data, values.size() * 2);
    RemoveBeeps(values.data(), count, m_channels, m_lastGood);
    std::memcpy(data, values.data(), values.size() * 2);
    return S_OK;
}

HRESULT CChirpexFilter::WriteToStream(IStream* stream) { return WriteInt(stream, m_level); }

HRESULT CChirpexFilter::ReadFromStream(IStream* stream)
{
    if (mPS_dwFileVersion > GetSoftwareVersion())
        return VFW_E_INVALID_FILE_VERSION;
    HRESULT hr = S_OK;
    // Reads into a local, so a failed read returns before either setting changes.
    int level = ReadInt(stream, hr);
    if (FAILED(hr))
        return hr;
    m_level = level;
    m_on = level > 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChirpexFilter::GetLevel(int* level)
{
    CheckPointer(level, E_POINTER);
    *level = m_level;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChirpexFilter::SetLevel(int level)
{
    m_level = level;
    m_on = level > 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChirpexFilter::GetPages(CAUUID* pages)
{
    return PagesOf(pages, {&CLSID_ChirpexPage});
}
