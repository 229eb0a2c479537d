#pragma once

#include <optional>

#include "stream/lanes/clipboard_limit.hpp"
#include "stream/media/session_options.hpp"
#include "stream/media/video_path.hpp"
#include "stream/sinks/session_command.hpp"
#include "stream/wire/client_message.hpp"

// The window's commands: most become one message to the host; an audio format becomes the audio-quality lane's
// request.
namespace tavrel::media {

struct CommandOutcome {
  std::optional<wire::MediaClientToHost> send;
  std::optional<AudioFormat> audio_quality;
  std::optional<std::string> type_text;  // for the typing lane
};

// `clipboard` is the combined limit of the ticket and the person, which decides whether text may be typed.
CommandOutcome handle_command(const sinks::SessionCommand& command, VideoPath& video, lanes::ClipboardLimit clipboard,
                              bool has_connection);

}  // namespace tavrel::media
