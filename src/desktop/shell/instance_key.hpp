#pragma once

#include <cstdint>
#include <string>

#include "common/base/bytes.hpp"
#include "common/base/file.hpp"

// Which copy of the program this is. Copies at different paths run apart; spellings of one path that differ only in
// letter case are one copy.
namespace tavrel::shell {

// SipHash-1-3 with both keys zero.
uint64_t siphash13(ByteView bytes);

// The executable's path lower-cased, hashed with a closing 0xFF byte, as 16 lower-case hexadecimal digits.
std::string instance_key(const Path& executable);
std::string instance_key_of_text(std::string_view path_text);

}  // namespace tavrel::shell
