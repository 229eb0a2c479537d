#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/video_codec.hpp"
#include "common/env/settings.hpp"
#include "common/settings/capability_report.hpp"
#include "playback/video/hevc_444_support.hpp"

// The `probe` command: what this computer can decode and show, each check with a verdict. The facts are gathered
// first, from the real devices and decoders; the report is then a plain function of them.
namespace tavrel::cli {

struct GpuAdapter {
  std::string description;
  uint64_t memory_mib = 0;  // of its own
};

struct AdapterHevc444 {
  std::string description;
  video::Hevc444Check check;
};

struct DisplayState {
  std::string name;  // DISPLAY1, without the leading \\.\ of the device name
  bool hdr_on = false;
  double max_luminance_nits = 0;
  std::optional<bool> can_hdr;  // as Windows says; none when it does not
};

// The picture formats Media Foundation's decoder offers for one kind of stream, by their readable names.
struct DecoderOutputs {
  std::string stream;                           // "H.264", "HEVC", "HEVC Main 10"
  Result<std::vector<std::string>> names = {};  // or why the decoder could not be asked
};

struct ProbeFacts {
  std::vector<GpuAdapter> adapters;    // hardware only, in the system's order
  std::optional<std::string> drawing;  // "{adapter} ({back end})"; none when no GPU opened
  bool ten_bit_surface = false;
  std::vector<CodecSupport> codecs;  // offered to a host, best first
  Result<bool> hevc_p010 = false;    // the HEVC decoder takes P010 output
  std::vector<DecoderOutputs> decoder_outputs;
  video::Hevc444Check nvdec;
  std::vector<AdapterHevc444> d3d11_video;
  video::Hevc444Check session_444;
  std::vector<DisplayState> displays;
  std::optional<bool> chroma_444, hdr, ten_bit;  // the person's own settings
};

// Every section in order: Graphics, video decoding, 4:4:4 colour, HDR, the person's settings.
settings::capabilities::Report capability_report(const ProbeFacts& facts, std::string client);

// The console form: a title line, then each section after an empty line with its rows marked by their verdict.
std::string report_text(const settings::capabilities::Report& report);

// "on", "off", or "not set ({default_text})".
std::string on_off_text(std::optional<bool> value, std::string_view default_text);

// The facts of this computer. Each check that fails becomes a fact that says so; nothing here fails.
ProbeFacts gather_probe_facts(const env::Settings& settings);

// The platform's part of the facts: adapters, drawing, displays and the Direct3D 11 video checks.
void gather_graphics_facts(ProbeFacts& facts);

}  // namespace tavrel::cli
