#pragma once

#include <cstddef>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "stream/wire/clipboard_wire.hpp"

// The payload form that clipboard updates and file chunks share: short payloads go as they are, longer ones
// compressed when that is smaller.
namespace tavrel::wire {

inline constexpr size_t kRawPayloadMax = 255;

ClipboardWire encode_payload(ByteView payload);

// Refuses a payload that would come out longer than `limit` bytes, before producing more than that.
Result<Bytes> decode_payload(const ClipboardWire& wire, size_t limit);

}  // namespace tavrel::wire
