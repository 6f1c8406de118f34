/*
 * Connects the storyboard document's production interface to CProducer and the free function
 * EstimateProduction. CreateProducer wraps a CProducer in an adapter that forwards Prepare and
 * Produce. One static production serves the program: Install hands it to the document, and
 * SetProgramDisplay changes the display it gives to producers created later.
 */
#include "Win32/Produce/Document/StoryboardProduction.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Win32/Produce/Producer.h"
#include "Win32/Produce/ProductionCheck.h"

namespace {

// One production run: the document's Prepare and Produce on a CProducer.
class CStoryboardProducer : public CDocProducer {
public:
    CStoryboardProducer(Storyboard& storyboard, CProductionSettings& settings, CProductionDisplay* display)
        : m_producer(&storyboard, &settings, display)
    {
    }
    // The document has already chosen the range: the selection when the
    // settings ask for it, else the whole storyboard.
    INT Prepare(INT, INT, INT first, INT last) override { return m_producer.Prepare(first, last); }
    INT Produce(CString& outputName) override { return m_producer.Produce(outputName); }

private:
    CProducer m_producer;
};

} // namespace

CDocProducer* CStoryboardProduction::CreateProducer(Storyboard& storyboard, CProductionSettings& settings)
{
    // Null when memory runs out. Nothing here keeps the pointer, so the producer is the caller's
    // to delete.
    return new (std::nothrow) CStoryboardProducer(storyboard, settings, m_pDisplay);
}

INT CStoryboardProduction::EstimateProduction(Storyboard& storyboard, CProductionSettings& settings, INT first,
                                              INT last, double* seconds, INT* frames, DWORD* audioBytesPerSecond,
                                              WAVEFORMATEX* audioFormat)
{
    CMediaTime duration;
    WAVEFORMATEX format{};
    DWORD bytesPerSecond = 0;
    LONGLONG count = 0;
    ::EstimateProduction(storyboard, settings, first, last, &duration, &format, &bytesPerSecond, &count);
    // The 64-bit count is brought into INT range: -1 becomes 0, and 3,000,000,000 becomes
    // 2,147,483,647.
    const INT frameCount = static_cast<INT>(std::clamp<LONGLONG>(count, 0, INT_MAX));
    // Each output is optional; a caller may pass null for all four and use only the returned frame
    // count.
    if (seconds != nullptr)
        *seconds = duration.GetSeconds();
    if (frames != nullptr)
        *frames = frameCount;
    if (audioBytesPerSecond != nullptr)
        *audioBytesPerSecond = bytesPerSecond;
    if (audioFormat != nullptr)
        *audioFormat = format;
    return frameCount;
}

CStoryboardProduction& CStoryboardProduction::Program()
{
    // Built on the first call, so Install and SetProgramDisplay may come in either order and still
    // reach the same object.
    static CStoryboardProduction production;
    return production;
}

void CStoryboardProduction::Install() { CDocProduction::Set(&Program()); }

void CStoryboardProduction::SetProgramDisplay(CProductionDisplay* display) { Program().m_pDisplay = display; }

CProductionDisplay* CStoryboardProduction::GetProgramDisplay() { return Program().m_pDisplay; }
