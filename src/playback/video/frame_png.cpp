#include "playback/video/frame_png.hpp"

#include <spng.h>

#include <cstring>
#include <format>
#include <optional>

#include "common/base/scope.hpp"
#include "common/base/text.hpp"
#include "playback/video/rgba_conversion.hpp"

namespace tavrel::video {
namespace {

constexpr size_t kWriteBuffer = 8 * 1024;

// Takes the encoder's output through a buffer of its own and keeps the first failure, which the encoder only
// learns as an I/O error.
class BufferedFile {
 public:
  explicit BufferedFile(File file) : file_(std::move(file)) { pending_.reserve(kWriteBuffer); }

  static int write(spng_ctx*, void* self, void* bytes, size_t length) {
    return static_cast<BufferedFile*>(self)->take({static_cast<const uint8_t*>(bytes), length}) ? 0 : SPNG_IO_ERROR;
  }

  Result<> finish() {
    if (failure_) return fail(*failure_);
    if (!flush()) return fail(*failure_);
    return {};
  }

 private:
  bool take(ByteView bytes) {
    while (!bytes.empty()) {
      const size_t room = kWriteBuffer - pending_.size();
      const size_t count = std::min(room, bytes.size());
      pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
      bytes = bytes.subspan(count);
      if (pending_.size() == kWriteBuffer && !flush()) return false;
    }
    return true;
  }

  bool flush() {
    if (pending_.empty()) return true;
    if (auto written = file_.write(pending_); !written) {
      failure_ = std::move(written).error();
      return false;
    }
    pending_.clear();
    return true;
  }

  File file_;
  Bytes pending_;
  std::optional<Error> failure_;
};

}  // namespace

Result<> save_frame_png(const Path& path, const CpuFrame& frame) {
  const Bytes rgba = TRY(frame_to_rgba(frame));
  BufferedFile out(TRY(File::open(path, File::Mode::Overwrite), std::format("creating {}", path_text(path))));

  const Owned<spng_ctx, spng_ctx_free> encoder(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!encoder) return fail("the PNG encoder could not be made");
  spng_ihdr header{};
  header.width = frame.width;
  header.height = frame.height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int result = spng_set_png_stream(encoder.get(), &BufferedFile::write, &out);
  if (result == 0) result = spng_set_ihdr(encoder.get(), &header);
  if (result == 0) {
    result = spng_encode_image(encoder.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  if (result != 0) {
    TRY(out.finish(), std::format("writing {}", path_text(path)));
    return fail("encoding {} as PNG: {}", path_text(path), spng_strerror(result));
  }
  TRY(out.finish(), std::format("writing {}", path_text(path)));
  return {};
}

}  // namespace tavrel::video
