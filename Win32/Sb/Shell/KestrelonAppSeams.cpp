/*
 * Keeps the one set of seams that start-up reads, built on first use with just the two classes
 * filled in.
 */
#include "Win32/Sb/Shell/KestrelonAppSeams.h"

#include "Win32/Sb/Shell/StandInWindows.h"

namespace {

KestrelonAppSeams StandIns()
{
    KestrelonAppSeams seams;
    seams.frameClass = RUNTIME_CLASS(CStandInFrame);
    seams.viewClass = RUNTIME_CLASS(CStandInView);
    return seams;
}

} // namespace

KestrelonAppSeams& GetKestrelonAppSeams()
{
    static KestrelonAppSeams seams = StandIns();
    return seams;
}

void ResetKestrelonAppSeams() { GetKestrelonAppSeams() = StandIns(); }
