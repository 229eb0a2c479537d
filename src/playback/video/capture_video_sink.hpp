#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common/base/file.hpp"
#include "playback/video/capture_sink.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/stream_decoder.hpp"
#include "stream/sinks/video_sink.hpp"

// The capture command's side of the decode thread: each monitor's first picture in memory goes to that monitor's
// file, and with TAVREL_CAPTURE_FRAMES the leading pictures also to numbered files beside it. Problems are printed
// to standard error and never stop the decoding.
namespace tavrel::video {

// Monitor 0 keeps the path; monitor n becomes "<stem>.m<n>" with the same extension, in the same folder.
Path capture_path_for_monitor(const Path& output, uint16_t monitor);

// "<stem>.f<nn>.png" beside the output, numbered from 1 with at least two digits.
Path burst_path(const Path& output, uint64_t number);

// TAVREL_CAPTURE_FRAMES's value: a decimal number with an optional leading "+", else 0.
uint64_t parse_burst_count(std::optional<std::string_view> value);

// One monitor's capture state, made by the capture sink when the monitor's first packet arrives.
struct CaptureSlot {
  Path output;
  StreamDecoder decoder;
  std::shared_ptr<CaptureSink> sink;
  uint64_t target = 1;  // the picture that becomes the output file
  uint64_t burst = 0;
  uint64_t seen = 0;  // pictures in memory so far
  uint16_t monitor_id = 0;
};

// Decodes one packet and saves what the slot asks for; answers the decoder's result.
DecodeResult decode_and_capture(CaptureSlot& slot, const wire::EncodedPacket& packet);

// The saving half: counts a picture in memory and writes the files it is due for; a picture that lives on the GPU
// is refused (said once for every monitor).
void capture_picture(CaptureSlot& slot, const DecodedFrame& picture);

class CaptureVideoSink final : public sinks::VideoSink {
 public:
  // `burst`: how many leading pictures go to numbered files too (TAVREL_CAPTURE_FRAMES, parse_burst_count).
  CaptureVideoSink(std::shared_ptr<CaptureSink> sink, Path output, DecodeSettings settings, uint64_t burst)
      : sink_(std::move(sink)), output_(std::move(output)), settings_(std::move(settings)), burst_(burst) {}

  std::unique_ptr<sinks::MonitorDecoder> open_monitor(uint16_t monitor) override;

 private:
  std::shared_ptr<CaptureSink> sink_;
  Path output_;
  DecodeSettings settings_;
  uint64_t burst_;
};

}  // namespace tavrel::video
