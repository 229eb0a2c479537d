#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/base/bytes.hpp"

// Bytes as text. The decoders are strict: no white space, padding exactly as the form has it, no stray bits.
namespace tavrel {

std::string to_base64(ByteView bytes);  // "+" and "/", padded
std::optional<Bytes> from_base64(std::string_view text);

std::string to_base64url(ByteView bytes);  // "-" and "_", not padded
std::optional<Bytes> from_base64url(std::string_view text);

std::string to_hex(ByteView bytes);  // lower case
std::optional<Bytes> from_hex(std::string_view text);

}  // namespace tavrel
