#include "playback/video/vp8_decoder.hpp"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <format>

#include "common/base/log.hpp"
#include "playback/video/i420.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_media::vp8"};

}  // namespace

struct Vp8Decoder::Context {
  vpx_codec_ctx_t codec{};
  ~Context() { vpx_codec_destroy(&codec); }
};

std::string vpx_error_text(int code) {
  const char* text = vpx_codec_err_to_string(static_cast<vpx_codec_err_t>(code));
  if (text == nullptr || *text == '\0') return std::format("vpx error {}", code);
  return text;
}

Vp8Decoder::Vp8Decoder(std::unique_ptr<Context> context, std::shared_ptr<FrameBuffers> buffers)
    : context_(std::move(context)), buffers_(std::move(buffers)) {}
Vp8Decoder::Vp8Decoder(Vp8Decoder&&) noexcept = default;
Vp8Decoder& Vp8Decoder::operator=(Vp8Decoder&&) noexcept = default;
Vp8Decoder::~Vp8Decoder() = default;

Result<Vp8Decoder> Vp8Decoder::open(std::shared_ptr<FrameBuffers> buffers) {
  auto context = std::make_unique<Context>();
  const vpx_codec_err_t result = vpx_codec_dec_init(&context->codec, vpx_codec_vp8_dx(), nullptr, 0);
  if (result != VPX_CODEC_OK) {  // destroying a context that never came up does nothing
    return fail("vpx_codec_dec_init: {}", vpx_error_text(result));
  }
  return Vp8Decoder(std::move(context), std::move(buffers));
}

DecodeResult Vp8Decoder::decode(const wire::EncodedPacket& packet) {
  if (packet.data.empty()) return no_picture(kNothingYet);
  vpx_codec_ctx_t* codec = &context_->codec;
  // A keyframe's header sizes the buffers libvpx allocates for it and every picture after it: one beyond the
  // largest picture is refused before the library sees it.
  vpx_codec_stream_info_t info{.sz = sizeof(vpx_codec_stream_info_t)};
  if (vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), packet.data.data(), static_cast<unsigned>(packet.data.size()),
                                 &info) == VPX_CODEC_OK &&
      info.is_kf && !within_largest_picture(info.w, info.h)) {
    kLog.warn("vp8: refusing a keyframe larger than this client decodes", {{"width", info.w}, {"height", info.h}});
    return no_picture();
  }
  const vpx_codec_err_t result =
      vpx_codec_decode(codec, packet.data.data(), static_cast<unsigned>(packet.data.size()), nullptr, 0);
  if (result != VPX_CODEC_OK) {
    const std::string text = vpx_error_text(result);
    if (!first_frame_seen_) {
      kLog.debug("vp8: no keyframe yet -- discarding frames until one arrives", {{"libvpx", text}});
    } else {
      kLog.warn("vp8: decode failed: " + text);
    }
    return no_picture();
  }
  vpx_codec_iter_t iterator = nullptr;
  const vpx_image_t* image = vpx_codec_get_frame(codec, &iterator);
  if (image == nullptr) return no_picture(kNothingYet);
  if (image->d_w == 0 || image->d_h == 0) return no_picture();
  if (!first_frame_seen_) {
    first_frame_seen_ = true;
    kLog.info("vp8: first frame decoded (libvpx)", {{"width", image->d_w}, {"height", image->d_h}});
  }
  const uint64_t chroma_rows = (uint64_t{image->d_h} + 1) / 2;
  const auto plane = [&](int index, uint64_t rows) {
    const auto stride = static_cast<size_t>(std::max(image->stride[index], 0));
    return PlaneView{{image->planes[index], image->planes[index] ? stride * rows : 0}, stride};
  };
  Bytes into = buffers_ ? buffers_->take(*frame_bytes(FrameFormat::Nv12, image->d_w, image->d_h)) : Bytes{};
  Bytes bytes = i420_to_nv12(plane(VPX_PLANE_Y, image->d_h), plane(VPX_PLANE_U, chroma_rows),
                             plane(VPX_PLANE_V, chroma_rows), image->d_w, image->d_h, std::move(into));
  return CpuFrame{std::move(bytes), packet.pts_ms, image->d_w, image->d_h, FrameFormat::Nv12};
}

}  // namespace tavrel::video
