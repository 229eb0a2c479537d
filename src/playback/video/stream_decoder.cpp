#include "playback/video/stream_decoder.hpp"

#include <format>

#include "common/base/log.hpp"
#include "common/env/settings.hpp"
#include "playback/video/hevc_444_support.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::string ready_text(const MfDecoder& decoder) {
  if (!decoder.hardware()) return "CPU - software decode";
  const auto vendor = decoder.vendor();
  return vendor ? "GPU / DXVA, " + *vendor : "GPU / DXVA, unknown vendor";
}

void log_hdr10(VideoCodec codec, const Hdr10Metadata& metadata) {
  constexpr std::string_view kChanged = "video: the stream's HDR10 static metadata changed";
  // Each half is named only when the stream gave it; luminances are in units of 0.0001 cd/m2.
  const std::string_view name = debug_name(codec);
  const auto& mastering = metadata.mastering;
  const auto& light = metadata.content_light;
  const double max_nits = mastering ? mastering->max_luminance / 10000.0 : 0;
  const double min_nits = mastering ? mastering->min_luminance / 10000.0 : 0;
  const uint16_t max_content = light ? light->max_content_light_level : 0;
  const uint16_t max_frame_average = light ? light->max_frame_average_light_level : 0;
  if (mastering && light) {
    kLog.info(kChanged, {{"codec", name},
                         {"max_nits", max_nits},
                         {"min_nits", min_nits},
                         {"max_content_nits", max_content},
                         {"max_frame_average_nits", max_frame_average}});
  } else if (mastering) {
    kLog.info(kChanged, {{"codec", name}, {"max_nits", max_nits}, {"min_nits", min_nits}});
  } else {
    kLog.info(kChanged,
              {{"codec", name}, {"max_content_nits", max_content}, {"max_frame_average_nits", max_frame_average}});
  }
}

}  // namespace

DecodeResult StreamDecoder::decode(const wire::EncodedPacket& packet) {
  owner_.check();
  // The sizes and bytes are the host's: a picture this machine cannot find memory for is a lost picture, for which
  // the session asks a keyframe, and never the end of the viewer.
  try {
    track_colour(packet);
    switch (packet.codec) {
      case VideoCodec::H264:
        return decode_h264(packet);
      case VideoCodec::Hevc:
        return decode_hevc(packet);
      default:
        return software_.decode(packet);
    }
  } catch (const std::bad_alloc&) {
    kLog.warn("video: no memory for a picture; it is dropped",
              {{"codec", debug_name(packet.codec)}, {"width", packet.width}, {"height", packet.height}});
    return no_picture();
  }
}

void StreamDecoder::track_colour(const wire::EncodedPacket& packet) {
  std::optional<StreamColour> described;
  if (packet.codec == VideoCodec::H264) described = annexb::h264_stream_colour(packet.data.view());
  if (packet.codec == VideoCodec::Hevc) described = annexb::hevc_stream_colour(packet.data.view());
  // AV1 carries its colour in the sequence header, which the decoder reads; this is the last picture's.
  if (packet.codec == VideoCodec::Av1) described = software_.av1_colour();
  // HEVC restates its metadata with its parameter sets, AV1 at its keyframes.
  track_hdr10(packet, packet.codec == VideoCodec::Av1 ? packet.keyframe : described.has_value());
  if (!described || described == colour_) return;
  kLog.info("video: the stream's colour description changed", {{"codec", debug_name(packet.codec)},
                                                               {"primaries", described->primaries},
                                                               {"transfer", described->transfer},
                                                               {"matrix", described->matrix},
                                                               {"full_range", described->full_range},
                                                               {"hdr10", described->hdr10()}});
  colour_ = described;
}

void StreamDecoder::track_hdr10(const wire::EncodedPacket& packet, bool restated) {
  std::optional<Hdr10Metadata> carried;
  if (packet.codec == VideoCodec::Hevc)
    carried = hevc_hdr10_metadata(packet.data.view());
  else if (packet.codec == VideoCodec::Av1)
    carried = av1_hdr10_metadata(packet.data.view());
  else
    return;
  if (!carried) {
    // Most packets repeat nothing: the metadata stands until a point where the stream would have restated it.
    if (!restated || !hdr10_) return;
    kLog.info("video: the stream no longer states HDR10 static metadata", {{"codec", debug_name(packet.codec)}});
    hdr10_.reset();
    return;
  }
  if (carried == hdr10_) return;
  log_hdr10(packet.codec, *carried);
  hdr10_ = carried;
}

bool StreamDecoder::ensure_media_foundation(VideoCodec codec, std::optional<MfDecoder>& slot, bool& failed) {
  if (slot) return true;
  const bool h264 = codec == VideoCodec::H264;
  auto opened = MfDecoder::open(codec, settings_, refusal_, buffers_);
  if (!opened) {
    const std::string_view opening =
        h264 ? "h264: decoder unavailable" : "hevc: decoder unavailable despite being advertised";
    kLog.error(std::format("{}: {}", opening, opened.error()));
    failed = true;
    return false;
  }
  const bool hardware = opened->hardware();
  const std::string vendor = opened->vendor().value_or("none");
  const std::string message = h264 ? std::format("h264: Media Foundation decoder ready ({})", ready_text(*opened))
                                   : "hevc: Media Foundation decoder ready";
  kLog.info(message, {{"hardware", hardware}, {"vendor", vendor}});
  slot.emplace(std::move(*opened));
  return true;
}

DecodeResult StreamDecoder::decode_h264(const wire::EncodedPacket& packet) {
  if (h264_failed_ || !ensure_media_foundation(VideoCodec::H264, h264_, h264_failed_)) return no_picture();
  return h264_->decode(packet);
}

DecodeResult StreamDecoder::decode_hevc(const wire::EncodedPacket& packet) {
  const annexb::HevcChroma announced = annexb::hevc_chroma_444(packet.data.view());
  if (announced != annexb::HevcChroma::Unknown && announced != hevc_chroma_) {
    kLog.info("hevc: the stream's colour resolution, from its SPS",
              {{"chroma", announced == annexb::HevcChroma::Is444 ? "4:4:4" : "4:2:0"}});
    hevc_chroma_ = announced;
  }
  if (hevc_chroma_ == annexb::HevcChroma::Is444) return decode_hevc_444(packet);
  if (hevc_failed_ || !ensure_media_foundation(VideoCodec::Hevc, hevc_, hevc_failed_)) return no_picture();
  return hevc_->decode(packet);
}

// NVIDIA's decoder, unless TAVREL_CLIENT_444_DECODER asks for the adapter's own; the adapter's own when NVIDIA's
// cannot be had. Once one is chosen the other is never tried again for the stream.
DecodeResult StreamDecoder::decode_hevc_444(const wire::EncodedPacket& packet) {
  if (hevc_444_) return hevc_444_->decode(packet);
  if (hevc_444_failed_) return no_picture();
  std::string nvdec_reason = "TAVREL_CLIENT_444_DECODER=dxva";
  if (!settings_.dxva_forced) {
    auto opened = open_nvdec_decoder(settings_, refusal_);
    if (opened) {
      hevc_444_ = std::move(*opened);
      return hevc_444_->decode(packet);
    }
    nvdec_reason = opened.error().chain();
  }
  auto dxva = open_dxva_decoder(settings_);
  if (!dxva) {
    kLog.error("hevc: the host is sending 4:4:4 and this client cannot decode it",
               {{"nvdec", nvdec_reason}, {"dxva", dxva.error().chain()}});
    hevc_444_failed_ = true;
    return no_picture();
  }
  kLog.info("hevc: 4:4:4 is decoded by the GPU's own decoder (D3D11 video), as NVDEC is not available",
            {{"adapter", dxva->adapter}, {"nvdec", nvdec_reason}});
  hevc_444_ = std::move(dxva->decoder);
  return hevc_444_->decode(packet);
}

}  // namespace tavrel::video
