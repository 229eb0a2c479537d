// For the native build, what Windows' IdnToAscii does: each label is mapped (compatibility forms folded, case
// folded, composed) and, when it is not ASCII then, encoded as punycode (RFC 3492) behind "xn--"; a label may be
// 63 bytes long and the name 255. The mapping is utf8proc's, which follows the same Unicode tables.
#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/base/text.hpp"
#include "desktop/portal/idna.hpp"

namespace tavrel::portal {
namespace {

constexpr size_t kLongestLabel = 63;
constexpr size_t kLongestName = 255;

Result<std::u32string> mapped(std::string_view label) {
  utf8proc_uint8_t* out = nullptr;
  const auto flags = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE |
                                                    UTF8PROC_CASEFOLD | UTF8PROC_IGNORE | UTF8PROC_REJECTNA);
  const auto size = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(label.data()),
                                 static_cast<utf8proc_ssize_t>(label.size()), &out, flags);
  if (size < 0) return fail("{}", utf8proc_errmsg(size));
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
  std::u32string points;
  for (utf8proc_ssize_t at = 0; at < size;) {
    utf8proc_int32_t point = 0;
    at += utf8proc_iterate(out + at, size - at, &point);
    points.push_back(static_cast<char32_t>(point));
  }
  return points;
}

// RFC 3492, section 6.1.
uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
  delta = first ? delta / 700 : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  for (; delta > 455; k += 36) delta /= 35;
  return k + 36 * delta / (delta + 38);
}

char digit(uint32_t value) { return static_cast<char>(value < 26 ? 'a' + value : '0' + value - 26); }

// RFC 3492, section 6.3.
std::string punycode(const std::u32string& input) {
  std::string out;
  for (const char32_t point : input) {
    if (point < 0x80) out += static_cast<char>(point);
  }
  const size_t basic = out.size();
  if (basic > 0) out += '-';
  uint32_t n = 0x80, delta = 0, bias = 72;
  for (size_t handled = basic; handled < input.size();) {
    uint32_t next = UINT32_MAX;
    for (const char32_t point : input) {
      if (point >= n && point < next) next = point;
    }
    delta += (next - n) * static_cast<uint32_t>(handled + 1);
    n = next;
    for (const char32_t point : input) {
      if (point < n) ++delta;
      if (point != n) continue;
      uint32_t q = delta;
      for (uint32_t k = 36;; k += 36) {
        const uint32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
        if (q < t) break;
        out += digit(t + (q - t) % (36 - t));
        q = (q - t) / (36 - t);
      }
      out += digit(q);
      bias = adapt(delta, static_cast<uint32_t>(handled + 1), handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view name) {
  std::vector<std::string> labels;
  for (const std::string_view label : split(name, '.')) {
    const std::u32string points = TRY(mapped(label));
    std::string encoded;
    if (std::ranges::all_of(points, [](char32_t point) { return point < 0x80; })) {
      for (const char32_t point : points) encoded += static_cast<char>(point);
    } else {
      encoded = "xn--" + punycode(points);
    }
    if (encoded.size() > kLongestLabel) return fail("a label is longer than {} bytes", kLongestLabel);
    labels.push_back(std::move(encoded));
  }
  std::string ascii = join(labels, ".");
  if (ascii.size() > kLongestName) return fail("the name is longer than {} bytes", kLongestName);
  return ascii;
}

}  // namespace tavrel::portal
