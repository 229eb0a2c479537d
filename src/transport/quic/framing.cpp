#include "transport/quic/framing.hpp"

namespace tavrel::quic {

Result<Bytes> control_frame(std::string_view json) {
  if (json.size() > MAX_FRAME_LEN) {
    return fail(Error(FrameError{.kind = FrameError::Kind::TooLarge, .length = json.size()},
                      std::format("frame length {} exceeds MAX_FRAME_LEN", json.size())));
  }
  Bytes frame;
  frame.reserve(4 + json.size());
  append_be(frame, static_cast<uint32_t>(json.size()));
  append(frame, bytes_of(json));
  return frame;
}

namespace {

Task<Result<uint32_t>> read_length(RecvStream& stream) {
  std::array<uint8_t, 4> header{};
  CO_TRY(co_await stream.read_exact(header));
  co_return load_be<uint32_t>(header.data());
}

// The body grows with what arrives, so a peer that announces a large frame and sends little of it costs about what
// it sent, not what it announced.
constexpr size_t kBodyChunk = 16 * 1024;

Task<Result<Bytes>> read_body(RecvStream& stream, uint32_t length) {
  Bytes body;
  while (body.size() < length) {
    const size_t had = body.size();
    body.resize(had + std::min<size_t>(kBodyChunk, length - had));
    CO_TRY_ASSIGN(const size_t count, co_await stream.read_some(std::span(body).subspan(had)));
    if (count == 0) co_return fail("the stream ended {} bytes short", length - had);
    body.resize(had + count);
  }
  co_return body;
}

}  // namespace

Task<Result<Bytes>> read_frame(RecvStream& stream, uint32_t max) {
  CO_TRY_ASSIGN(const uint32_t length, co_await read_length(stream));
  if (length > max) co_return fail("media frame too large: {} bytes (max {})", length, max);
  co_return co_await read_body(stream, length);
}

Task<Result<Bytes>> read_control_frame(RecvStream& stream) {
  CO_TRY_ASSIGN(const uint32_t length, co_await read_length(stream));
  if (length > MAX_FRAME_LEN) co_return fail("frame too large: {} bytes", length);
  co_return co_await read_body(stream, length);
}

Task<Result<>> send_frame(SendStream& stream, ByteView body) {
  std::array<uint8_t, 4> header{};
  store_be(header.data(), static_cast<uint32_t>(body.size()));
  CO_TRY(co_await stream.write_all(header));
  co_return co_await stream.write_all(body);
}

}  // namespace tavrel::quic
