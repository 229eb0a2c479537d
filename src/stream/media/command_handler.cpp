#include "stream/media/command_handler.hpp"

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"

namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

bool allows_viewer_to_host(lanes::ClipboardLimit limit) {
  return !limit || *limit == lanes::ClipboardDirection::ClientToHost || *limit == lanes::ClipboardDirection::Both;
}

}  // namespace

CommandOutcome handle_command(const sinks::SessionCommand& command, VideoPath& video, lanes::ClipboardLimit clipboard,
                              bool has_connection) {
  return std::visit(
      Overloaded{
          [](const sinks::ResizeCommand& resize) -> CommandOutcome {
            return {.send = wire::Resize{.width = resize.width, .height = resize.height, .monitor = resize.monitor}};
          },
          [](const sinks::AudioOnCommand& audio) -> CommandOutcome { return {.send = wire::AudioOn{audio.on}}; },
          [&](const sinks::FrameRateCapCommand& cap) -> CommandOutcome {
            return {.send = video.set_window_cap(cap.fps)};
          },
          [](const sinks::FullResolutionCommand& full) -> CommandOutcome {
            return {.send = wire::FullResolution{full.on}};
          },
          [&](const sinks::TypeTextCommand& type) -> CommandOutcome {
            if (!allows_viewer_to_host(clipboard)) {
              kLog.warn(
                  "typing: not typing the clipboard: this session's ticket or this person's setting does not "
                  "let it reach the host");
            } else if (!has_connection) {
              kLog.warn("typing: this session has no connection to open a lane on, so the clipboard cannot be typed");
            } else {
              return {.type_text = type.text};
            }
            return {};
          },
          [](const sinks::AudioFormatCommand& format) -> CommandOutcome {
            return {.audio_quality = AudioFormat{.max_kbps = format.max_kbps, .channels = format.channels}};
          },
      },
      command);
}

}  // namespace tavrel::media
