#include "desktop/portal/saved_entries.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "common/base/text.hpp"

namespace tavrel::portal {
namespace {

utf8proc_category_t category_of(char32_t character) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(character));
}

bool is_cased(char32_t character) {
  const auto category = category_of(character);
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL || category == UTF8PROC_CATEGORY_LT;
}

// Marks, format characters, modifiers and the apostrophes and stops inside words: what the final-sigma rule
// looks past.
bool is_case_ignorable(char32_t character) {
  switch (category_of(character)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      return character == U'\'' || character == U'.' || character == U':' || character == U'\u00B7' ||
             character == U'\u2019';
  }
}

// Whether a cased letter lies in this direction, past anything case-ignorable.
template <class Iterator>
bool cased_beyond(Iterator from, Iterator end) {
  const auto found = std::find_if_not(from, end, is_case_ignorable);
  return found != end && is_cased(*found);
}

std::vector<char32_t> characters_of(std::string_view text) {
  std::vector<char32_t> characters;
  while (!text.empty()) characters.push_back(take_character(text).value_or(U'\uFFFD'));
  return characters;
}

std::vector<char32_t>::const_reverse_iterator before(const std::vector<char32_t>& characters, size_t at) {
  return std::make_reverse_iterator(characters.begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace

std::string lower_text(std::string_view text) {
  if (std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
    return ascii_lower(text);
  }
  const std::vector<char32_t> characters = characters_of(text);
  std::string lowered;
  lowered.reserve(text.size());
  for (size_t at = 0; at < characters.size(); ++at) {
    const char32_t character = characters[at];
    if (character == U'\u0130') {  // the one capital whose lower case is two characters: i and a dot above
      append_character(lowered, U'i');
      append_character(lowered, U'\u0307');
    } else if (character == U'\u03A3') {
      const bool ends_word = cased_beyond(before(characters, at), characters.crend()) &&
                             !cased_beyond(characters.begin() + static_cast<ptrdiff_t>(at) + 1, characters.end());
      append_character(lowered, ends_word ? U'\u03C2' : U'\u03C3');
    } else {
      append_character(lowered, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(character))));
    }
  }
  return lowered;
}

bool text_matches(std::string_view query, std::string_view candidate) {
  return query.empty() || lower_text(candidate).find(query) != std::string::npos;
}

std::string filter_key(std::string_view filter) {
  std::vector<char32_t> characters = characters_of(filter);
  const auto first = std::ranges::find_if_not(characters, is_white_space);
  const auto last = std::find_if_not(characters.rbegin(), characters.rend(), is_white_space).base();
  std::string trimmed;
  for (auto at = first; at < last; ++at) append_character(trimmed, *at);
  return lower_text(trimmed);
}

std::vector<settings::Connection> sort_entries(const std::optional<settings::Connection>& connection,
                                               std::string_view filter) {
  if (!connection) return {};
  const std::string key = filter_key(filter);
  const settings::Connection& entry = *connection;
  const bool matches = key.empty() || text_matches(key, entry.name) || text_matches(key, entry.desktop) ||
                       text_matches(key, entry.broker) || (entry.portal && text_matches(key, *entry.portal)) ||
                       text_matches(key, entry.tenant);
  if (!matches) return {};
  std::vector<settings::Connection> entries{entry};
  // Most recently used first, then by name and id.
  std::ranges::sort(entries, [](const settings::Connection& a, const settings::Connection& b) {
    if (a.last_used_unix_ms != b.last_used_unix_ms) return a.last_used_unix_ms > b.last_used_unix_ms;
    const std::string name_a = lower_text(a.name);
    const std::string name_b = lower_text(b.name);
    if (name_a != name_b) return name_a < name_b;
    return a.id < b.id;
  });
  return entries;
}

std::vector<HostReport> keep_new_host_ids(std::vector<HostReport> reports,
                                          const std::map<std::string, settings::Connection, std::less<>>& saved) {
  std::erase_if(reports, [&](const HostReport& report) {
    const auto found = saved.find(report.first);
    if (found == saved.end()) return true;  // an entry removed while its session still runs
    return found->second.host_id == report.second;
  });
  return reports;
}

}  // namespace tavrel::portal
