#pragma once

#include <cstdint>
#include <string>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/compact.hpp"
#include "transport/quic/connection.hpp"

// Messages on streams, each in a frame: a 4-byte big-endian length, then the body. Control frames carry one JSON
// value (the broker and the relay); binary frames one message in the compact layout (the media session's lanes).
namespace tavrel::quic {

// The largest control frame's body; exactly this much is allowed.
inline constexpr uint32_t MAX_FRAME_LEN = 1'048'576;

// Why a control frame could not be made.
struct FrameError {
  enum class Kind { TooLarge, Json };
  Kind kind;
  size_t length = 0;
};

// The whole control frame of a JSON text, or TooLarge: "frame length {} exceeds MAX_FRAME_LEN".
Result<Bytes> control_frame(std::string_view json);

// A binary frame's body. A length above `max` is refused before anything is allocated or read.
Task<Result<Bytes>> read_frame(RecvStream& stream, uint32_t max);
Task<Result<Bytes>> read_control_frame(RecvStream& stream);

// The length and the body, as two writes.
Task<Result<>> send_frame(SendStream& stream, ByteView body);

// A message of the compact layout, whose type reads itself: `static Result<T> read(CompactReader&)`. Bytes after
// the message are ignored.
template <class T>
Task<Result<T>> recv_message(RecvStream& stream, uint32_t max) {
  CO_TRY_ASSIGN(const Bytes body, co_await read_frame(stream, max));
  CompactReader reader(body);
  co_return T::read(reader);
}

}  // namespace tavrel::quic
