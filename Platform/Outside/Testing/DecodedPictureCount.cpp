/*
 * Forwards both questions to the av layer's own counters and keeps no state here.
 */
#include "Platform/Outside/Testing/DecodedPictureCount.h"

#include "Platform/Av/DecodedPictures.h"

namespace media_fixtures {

int64_t DecodedPicturesTaken()
{
    return av::DecodedPicturesTaken();
}

bool DecodedPicturesAsked()
{
    return av::DecodedPicturesWanted();
}

} // namespace media_fixtures
