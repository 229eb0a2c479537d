#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The clipboard's Unicode text block as UTF-8: up to its first zero unit, and never past the block's own size or
// the read limit, since another program may have put a block there without a terminator.
namespace tavrel::clipboard {

inline constexpr size_t kReadUnitsMax = 1'048'576;

// `block` is every whole unit the block holds. Unpaired surrogates become U+FFFD.
std::string text_from_block(std::u16string_view block);

}  // namespace tavrel::clipboard
