#include "stream/wire/payload_codec.hpp"

#include <zstd.h>

#include <memory>

namespace tavrel::wire {

namespace {

constexpr int kLevel = 1;
constexpr int kWindowLogMax = 23;  // a sender cannot make us hold more than 8 MiB of window

struct FreeDecoder {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

Result<Bytes> decompress(ByteView compressed, size_t limit) {
  const std::unique_ptr<ZSTD_DCtx, FreeDecoder> context(ZSTD_createDCtx());
  if (!context) return fail("zstd could not allocate a decompression context");
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kWindowLogMax);
  Bytes out;
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  // The output grows in steps, and never past one byte more than the limit: one more is how we learn it was over.
  constexpr size_t kStep = 64 * 1024;
  for (;;) {
    const size_t room = std::min(kStep, limit + 1 - out.size());
    if (room == 0) return fail("compressed payload expands past the {}-byte limit", limit);
    const size_t had = out.size();
    out.resize(had + room);
    ZSTD_outBuffer piece{out.data() + had, room, 0};
    const size_t status = ZSTD_decompressStream(context.get(), &piece, &in);
    out.resize(had + piece.pos);
    if (ZSTD_isError(status)) return fail("{}", ZSTD_getErrorName(status));
    if (out.size() > limit) return fail("compressed payload expands past the {}-byte limit", limit);
    if (status == 0) return out;
    if (in.pos == in.size && piece.pos < room) return fail("zstd: the payload ended inside a frame");
  }
}

}  // namespace

ClipboardWire encode_payload(ByteView payload) {
  if (payload.size() <= kRawPayloadMax) return {.form = PayloadForm::Raw, .bytes = to_bytes(payload)};
  Bytes compressed(ZSTD_compressBound(payload.size()));
  const size_t size = ZSTD_compress(compressed.data(), compressed.size(), payload.data(), payload.size(), kLevel);
  if (ZSTD_isError(size) || size >= payload.size()) return {.form = PayloadForm::Raw, .bytes = to_bytes(payload)};
  compressed.resize(size);
  return {.form = PayloadForm::Zstd, .bytes = std::move(compressed)};
}

Result<Bytes> decode_payload(const ClipboardWire& wire, size_t limit) {
  if (wire.form == PayloadForm::Zstd) return decompress(wire.bytes, limit);
  if (wire.bytes.size() > limit) {
    return fail("payload is {} bytes, over the {}-byte limit", wire.bytes.size(), limit);
  }
  return wire.bytes;
}

}  // namespace tavrel::wire
