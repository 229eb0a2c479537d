// The names a peer gives what it sends: a file's or folder's name, and the parts of a place inside a folder (each
// behind a two-byte length). Names reach these checks as UTF-8, which the lane's reader has made sure of. What is
// kept must be a name that the checks would keep as it is, and so must every name tried for it on disk.
#include "redirect/files/received_name.hpp"

#include <algorithm>

#include "common/base/text.hpp"
#include "fuzz/fuzz_target.hpp"
#include "redirect/files/file_message.hpp"
#include "redirect/files/partial_file.hpp"

namespace tavrel::files {
namespace {

size_t units(std::string_view text) {
  size_t count = 0;
  while (!text.empty()) count += take_character(text).value_or(0) < 0x10000 ? 1 : 2;
  return count;
}

bool refused_character(char32_t c) {
  constexpr char32_t kNever[] = {'/',    '\\',   '"',    '*',    ':',    '<',    '>',    '?',    '|',
                                 0x2024, 0x2044, 0x2215, 0x29F8, 0xFE52, 0xFF0E, 0xFF0F, 0xFF3C, 0xFEFF};
  return std::ranges::contains(kNever, c) || is_control(c) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069);
}

// What every name put on disk must be.
void check_on_disk(const std::string& name) {
  FUZZ_CHECK(is_utf8(name) && !name.empty() && units(name) <= kNameBudget);
  FUZZ_CHECK(!name.ends_with('.') && !name.ends_with(' ') && !name.starts_with(' '));
  FUZZ_CHECK(name.find_first_not_of('.') != std::string::npos && !name.ends_with(kPartialSuffix));
  FUZZ_CHECK(!is_reserved_device_name(name));
  for (std::string_view rest = name; !rest.empty();) FUZZ_CHECK(!refused_character(*take_character(rest)));
}

void check_name(std::string_view given) {
  for (size_t budget : {size_t{1}, size_t{7}, kNameBudget}) {
    const std::string fitted = fit_name(given, budget);
    FUZZ_CHECK(is_utf8(fitted) && units(fitted) <= budget);
  }
  const auto kept = sanitize_peer_name(given);
  if (!kept) return;
  check_on_disk(*kept);
  FUZZ_CHECK(sanitize_peer_name(*kept) == kept);
  for (uint32_t attempt : {2u, 10u, kNameAttempts}) {
    const std::string candidate = candidate_name(*kept, attempt);
    check_on_disk(candidate);
    FUZZ_CHECK(sanitize_peer_name(candidate) == candidate);
  }
}

}  // namespace
}  // namespace tavrel::files

TAVREL_FUZZ_TARGET(received_name) {
  using namespace tavrel::files;
  const std::string_view text = tavrel::text_of(input);
  if (tavrel::is_utf8(text)) check_name(text);

  std::vector<std::string> parts;
  for (tavrel::ByteView piece : tavrel::fuzz::split_pieces(input)) {
    if (!tavrel::is_utf8(tavrel::text_of(piece))) return;
    parts.emplace_back(tavrel::text_of(piece));
  }
  if (const auto place = check_place_path(parts)) {
    FUZZ_CHECK(place->size() == parts.size() && place->size() <= kPlaceDepthMax);
    for (const std::string& part : *place) check_on_disk(part);
  }
}
