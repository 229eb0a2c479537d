#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include "common/base/error.hpp"
#include "playback/audio/device_feed.hpp"

// The default output device, as the audio output needs it: a stream of 32-bit float samples in the given format,
// filled by a feed on the device's own thread.
namespace tavrel::audio {

// A running stream; dropping it stops the device's thread and closes the device.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
};

struct OpenFailure {
  enum class Step {
    NoDevice,  // there is no default output device
    Build,     // the device does not take a stream in this format
    Start,     // the stream would not start
  };
  Step step;
  Error cause;
};

using StreamOpener = std::function<std::expected<std::unique_ptr<OutputStream>, OpenFailure>(
    uint32_t sample_rate, uint8_t channels, DeviceFeed feed)>;

// The system's default output device.
std::expected<std::unique_ptr<OutputStream>, OpenFailure> open_default_output(uint32_t sample_rate, uint8_t channels,
                                                                              DeviceFeed feed);

}  // namespace tavrel::audio
