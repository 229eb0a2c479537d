#include "playback/audio/output_device.hpp"

// WASAPI is a Windows interface: natively there is no default output device, which the audio output handles as on
// a Windows machine without one.
namespace tavrel::audio {

std::expected<std::unique_ptr<OutputStream>, OpenFailure> open_default_output(uint32_t, uint8_t, DeviceFeed) {
  return std::unexpected(OpenFailure{OpenFailure::Step::NoDevice, Error("no audio devices on this platform")});
}

}  // namespace tavrel::audio
