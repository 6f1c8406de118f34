#pragma once
// A failure of the outside encoders' writer thread, for tests of how a
// production ends on it.

#include <cstdint>

namespace media_fixtures {

// While it lives, every file of the MPEG, Windows Media and RealVideo
// encoder layers fails at picture `failing` (from 0) on its writer thread,
// as an encoder failure would; LastPicture is the last picture that reached
// the encoder. One at a time, made while no such file is open.
class EncoderFault {
public:
    explicit EncoderFault(int64_t failing);
    ~EncoderFault();
    EncoderFault(const EncoderFault&) = delete;
    EncoderFault& operator=(const EncoderFault&) = delete;

    static int64_t LastPicture();
};

} // namespace media_fixtures
