#include "playback/video/capture_video_sink.hpp"

#include <cstdio>
#include <format>

#include "common/base/text.hpp"
#include "playback/video/frame_png.hpp"

namespace tavrel::video {
namespace {

void print_line(const std::string& line) {
  std::fputs((line + '\n').c_str(), stderr);
  std::fflush(stderr);
}

class CaptureMonitorDecoder final : public sinks::MonitorDecoder {
 public:
  explicit CaptureMonitorDecoder(CaptureSlot slot) : slot_(std::move(slot)) {}

  bool decode(const wire::EncodedPacket& packet) override { return decode_and_capture(slot_, packet).has_value(); }

 private:
  CaptureSlot slot_;
};

// A picture that lives only on the GPU has nothing to save; the command is told once, for every monitor.
void refuse_zero_copy(CaptureSink& sink) {
  if (sink.zero_copy.exchange(true)) return;
  print_line("cannot capture a frame on the zero-copy path; re-run without TAVREL_ZEROCOPY");
  sink.signal_captured();
}

void save_burst_frame(const CaptureSlot& slot, const CpuFrame& frame, uint64_t number) {
  const Path path = burst_path(slot.output, number);
  if (auto saved = save_frame_png(path, frame); !saved) {
    print_line(std::format("burst: monitor {} frame #{} failed: {}", slot.monitor_id, number, saved.error()));
    return;
  }
  print_line(std::format("burst: monitor {} frame #{} ({}x{}) -> {}", slot.monitor_id, number, frame.width,
                         frame.height, path_text(path)));
}

void save_output(CaptureSlot& slot, const CpuFrame& frame, uint64_t number) {
  if (auto saved = save_frame_png(slot.output, frame); !saved) {
    print_line(std::format("png save failed: {}", saved.error()));
    return;
  }
  slot.sink->saved = true;
  slot.sink->saved_list.lock()->push_back({slot.monitor_id, slot.output});
  slot.sink->signal_captured();
  print_line(std::format("captured monitor {} frame #{} ({}x{}, {} bytes) -> {}", slot.monitor_id, number, frame.width,
                         frame.height, frame.bytes.size(), path_text(slot.output)));
}

}  // namespace

Path capture_path_for_monitor(const Path& output, uint16_t monitor) {
  if (monitor == 0) return output;
  Path name = output.stem();
  name += std::format(".m{}", monitor);
  name += output.extension();
  return output.parent_path() / name;
}

Path burst_path(const Path& output, uint64_t number) {
  Path path = output;
  return path.replace_extension(std::format("f{:02}.png", number));
}

uint64_t parse_burst_count(std::optional<std::string_view> value) {
  if (!value) return 0;
  return parse_number<uint64_t>(*value).value_or(0);
}

DecodeResult decode_and_capture(CaptureSlot& slot, const wire::EncodedPacket& packet) {
  DecodeResult decoded = slot.decoder.decode(packet);
  if (decoded) capture_picture(slot, *decoded);
  return decoded;
}

void capture_picture(CaptureSlot& slot, const DecodedFrame& picture) {
  const auto* frame = std::get_if<CpuFrame>(&picture);
  if (frame == nullptr) {
    refuse_zero_copy(*slot.sink);
    return;
  }
  const uint64_t number = ++slot.seen;
  if (slot.burst != 0 && number <= slot.burst) save_burst_frame(slot, *frame, number);
  if (number == slot.target) save_output(slot, *frame, number);
}

std::unique_ptr<sinks::MonitorDecoder> CaptureVideoSink::open_monitor(uint16_t monitor) {
  return std::make_unique<CaptureMonitorDecoder>(
      // No presenter opens a capture's pictures, so none refuses them: a picture on the GPU is the sink's to refuse.
      CaptureSlot{capture_path_for_monitor(output_, monitor), StreamDecoder(settings_, nullptr), sink_, 1, burst_, 0,
                  monitor});
}

}  // namespace tavrel::video
