#pragma once

#include <optional>
#include <string>

#include "common/env/settings.hpp"

// What the settings say about decoding, as the program's start-up read them: handed to each stream decoder and to
// every check of what this computer decodes.
namespace tavrel::video {

struct DecodeSettings {
  bool zero_copy_off = false;        // TAVREL_ZEROCOPY is exactly "false", "no" or "0": "off" or " 0" leave it on
  bool keep_in_memory = false;       // pictures are saved (the capture command): none may stay on the GPU
  bool h264_force_software = false;  // TAVREL_H264_FORCE_SOFTWARE is set, to anything
  std::optional<std::string> dxva_adapter;  // TAVREL_DXVA_ADAPTER: part of the adapter's name; none when blank
  bool dxva_forced = false;  // TAVREL_CLIENT_444_DECODER is "dxva", in any letter case, blanks around it ignored

  static DecodeSettings of(const env::Settings& settings);
};

}  // namespace tavrel::video
