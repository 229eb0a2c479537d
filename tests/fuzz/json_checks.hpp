#pragma once

#include <string>
#include <string_view>

#include "common/base/json.hpp"
#include "fuzz/fuzz_target.hpp"

// The checks of the targets whose readers take or give JSON.
namespace tavrel::fuzz {

// What was read, written again, reads as the same.
template <class T>
void check_json_round_trip(const T& value) {
  const std::string text = json::to_text(value);
  auto again = json::parse<T>(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(json::to_text(*again) == text);
}

// Whether the text is one whole JSON value, however deep.
inline bool is_json(std::string_view text) {
  try {
    json::Reader reader(text, json::Skipping::AnyDepth);
    reader.skip_value();
    reader.finish();
    return true;
  } catch (const json::Refusal&) {
    return false;
  }
}

}  // namespace tavrel::fuzz
