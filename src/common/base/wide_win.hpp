#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/base/text.hpp"

namespace tavrel {

inline std::wstring widen(std::string_view text) {
  const std::u16string units = to_utf16(text);
  return {units.begin(), units.end()};
}

inline std::string narrow(std::wstring_view text) { return to_utf8(std::u16string(text.begin(), text.end())); }

// The path as the file calls take it, whatever its length: one near MAX_PATH is given in the \\?\ form.
std::wstring long_path(const std::filesystem::path& path);

}  // namespace tavrel
