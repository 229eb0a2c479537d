#include "viewer/cli/capability_probe.hpp"

#include <cmath>
#include <format>

#include "common/base/text.hpp"
#include "common/settings/settings_file.hpp"
#include "playback/video/decodable_codecs.hpp"
#include "playback/video/mf_output_types.hpp"
#include "stream/prefs/codec_choice.hpp"

namespace tavrel::cli {
namespace {

using settings::capabilities::Report;
using settings::capabilities::Row;
using settings::capabilities::Section;
using settings::capabilities::Verdict;

std::string bit_depths(bool ten_bit) { return ten_bit ? "8 and 10 bits (SDR and HDR10)" : "8 bits only (SDR)"; }

Section graphics(const ProbeFacts& facts) {
  Section section{"Graphics", {}};
  for (size_t n = 0; n < facts.adapters.size(); ++n) {
    const GpuAdapter& adapter = facts.adapters[n];
    std::string value = adapter.description;
    if (adapter.memory_mib != 0) value += std::format(", {} MB of its own memory", adapter.memory_mib);
    section.rows.push_back({std::format("GPU {}", n + 1), std::move(value), Verdict::Info});
  }
  section.rows.push_back(facts.drawing ? Row{"Draws the picture with", *facts.drawing, Verdict::Info}
                                       : Row{"Draws the picture with", "no GPU could be opened", Verdict::No});
  section.rows.push_back(facts.ten_bit_surface
                             ? Row{"Can show a 10-bit picture", "yes", Verdict::Yes}
                             : Row{"Can show a 10-bit picture", "no: 10-bit and HDR10 are not requested", Verdict::No});
  return section;
}

Section video_decoding(const ProbeFacts& facts) {
  Section section{"Video decoding (offered to the host, best first)", {}};
  for (const CodecSupport& codec : facts.codecs) {
    section.rows.push_back({std::string(prefs::codec_display_name(codec.codec)),
                            codec.tier == CodecTier::Hardware ? "decodes on the GPU" : "decodes on the CPU",
                            Verdict::Yes});
  }
  const auto& p010 = facts.hevc_p010;
  section.rows.push_back(!p010    ? Row{"HEVC 10-bit", std::format("no: {}", p010.error().chain()), Verdict::No}
                         : !*p010 ? Row{"HEVC 10-bit", "no: the HEVC decoder offers no 10-bit output", Verdict::No}
                                  : Row{"HEVC 10-bit", "yes (Main10)", Verdict::Yes});
  for (const DecoderOutputs& outputs : facts.decoder_outputs) {
    std::string name = outputs.stream + " pictures from Media Foundation";
    if (!outputs.names) {
      section.rows.push_back({std::move(name), "no: " + outputs.names.error().chain(), Verdict::No});
    } else if (outputs.names->empty()) {
      section.rows.push_back({std::move(name), "no: the decoder offers none", Verdict::No});
    } else {
      section.rows.push_back({std::move(name), join(*outputs.names, ", "), Verdict::Info});
    }
  }
  return section;
}

Row check_row(std::string name, const video::Hevc444Check& check) {
  if (!check) return {std::move(name), "no: " + check.error(), Verdict::No};
  return {std::move(name), std::format("{}, {}", check->device, bit_depths(check->ten_bit)), Verdict::Yes};
}

Section chroma_444(const ProbeFacts& facts) {
  Section section{"4:4:4 colour", {}};
  section.rows.push_back(check_row("NVIDIA decoder (NVDEC)", facts.nvdec));
  for (const AdapterHevc444& adapter : facts.d3d11_video) {
    Row row = check_row(std::format("{}, own decoder (D3D11 video)", adapter.description), adapter.check);
    if (adapter.check) row.value = bit_depths(adapter.check->ten_bit);
    section.rows.push_back(std::move(row));
  }
  const auto& session = facts.session_444;
  if (!session) {
    section.rows.push_back({"A session asks for 4:4:4", "never: the host sends 4:2:0", Verdict::No});
  } else {
    section.rows.push_back({"A session asks for 4:4:4",
                            std::format("when 4:4:4 Colour is on: decoded on {}{}", session->device,
                                        session->ten_bit ? "" : " (not with HDR10, which needs 10 bits)"),
                            Verdict::Yes});
  }
  return section;
}

Row display_row(const DisplayState& display) {
  if (display.hdr_on) {
    return {display.name, std::format("HDR is on, peak {:.0f} nits", std::round(display.max_luminance_nits)),
            Verdict::Yes};
  }
  if (display.can_hdr == false) return {display.name, "SDR; this display cannot do HDR", Verdict::No};
  if (display.can_hdr == true) {
    return {display.name, "SDR now; this display can do HDR (Windows Settings > Display > Use HDR)", Verdict::No};
  }
  return {display.name, "SDR; Windows does not say whether it could do HDR", Verdict::No};
}

Section hdr(const ProbeFacts& facts) {
  Section section{"HDR (Windows' HDR setting, per display)", {}};
  for (const DisplayState& display : facts.displays) section.rows.push_back(display_row(display));
  if (section.rows.empty()) section.rows.push_back({"Displays", "none could be read", Verdict::Info});
  return section;
}

Section person(const ProbeFacts& facts) {
  return {"Your settings (for every host; a host can have its own)",
          {
              {"4:4:4 Colour", on_off_text(facts.chroma_444, "off"), Verdict::Info},
              {"HDR10 Colour", on_off_text(facts.hdr, "asked only for an HDR display"), Verdict::Info},
              {"10-bit Colour", on_off_text(facts.ten_bit, "off"), Verdict::Info},
          }};
}

std::string_view verdict_mark(Verdict verdict) {
  switch (verdict) {
    case Verdict::Yes:
      return "[yes] ";
    case Verdict::No:
      return "[no]  ";
    case Verdict::Info:
      break;
  }
  return "      ";
}

}  // namespace

Report capability_report(const ProbeFacts& facts, std::string client) {
  return {Report::kVersion,
          std::move(client),
          {graphics(facts), video_decoding(facts), chroma_444(facts), hdr(facts), person(facts)}};
}

std::string report_text(const Report& report) {
  std::string text = std::format("Tavrel session client: {}\n", report.client);
  for (const Section& section : report.sections) {
    text += std::format("\n{}\n", section.title);
    for (const Row& row : section.rows)
      text += std::format("  {}{}: {}\n", verdict_mark(row.verdict), row.name, row.value);
  }
  return text;
}

std::string on_off_text(std::optional<bool> value, std::string_view default_text) {
  if (!value) return std::format("not set ({})", default_text);
  return *value ? "on" : "off";
}

ProbeFacts gather_probe_facts(const env::Settings& settings) {
  const video::DecodeSettings decode = video::DecodeSettings::of(settings);
  ProbeFacts facts;
  gather_graphics_facts(facts);
  facts.codecs = prefs::codec_offer(prefs::CodecChoice(), prefs::CodecOverride::of(settings.client_codec),
                                    [&] { return video::decodable_codecs(decode); });
  const auto names = [](const Result<video::OutputTypeListing>& listing) -> Result<std::vector<std::string>> {
    if (!listing) return fail(listing.error());
    return listing->names;
  };
  const auto h264 = video::list_output_types(VideoCodec::H264, false, decode);
  const auto hevc = video::list_output_types(VideoCodec::Hevc, false, decode);
  const auto main10 = video::list_output_types(VideoCodec::Hevc, true, decode);
  facts.hevc_p010 = main10 ? Result<bool>(main10->p010_accepted) : fail(main10.error());
  facts.decoder_outputs = {{"H.264", names(h264)}, {"HEVC", names(hevc)}, {"HEVC Main 10", names(main10)}};
  facts.nvdec = video::nvdec_hevc_444();
  facts.session_444 = video::hevc_444_decoder_support(decode);
  const settings::Settings saved = settings::load();
  facts.chroma_444 = saved.chroma_444;
  facts.hdr = saved.hdr;
  facts.ten_bit = saved.ten_bit;
  return facts;
}

}  // namespace tavrel::cli
