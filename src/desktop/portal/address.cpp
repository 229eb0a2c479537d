#include "desktop/portal/address.hpp"

#include <algorithm>
#include <format>
#include <vector>

#include "common/base/text.hpp"
#include "desktop/portal/idna.hpp"

namespace tavrel::portal {
namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes of the given set, and every byte that is not printable ASCII, become %XX.
std::string percent_encode(std::string_view text, std::string_view set) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || set.contains(c)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

constexpr std::string_view kPathSet = "\"#<>?`{}";
constexpr std::string_view kQuerySet = "\"#<>";
constexpr std::string_view kSpecialQuerySet = "\"#<>'";
constexpr std::string_view kFragmentSet = "\"<>`";
constexpr std::string_view kUserinfoSet = "\"#<>?`{}/:;=@[\\]^|";

// Browsers drop leading and trailing controls and blanks, and every tab and line break inside.
std::string cleaned(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

bool is_dot(std::string_view segment) { return segment == "." || equals_ignoring_case(segment, "%2e"); }

bool is_dot_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") || equals_ignoring_case(segment, "%2e.") ||
         equals_ignoring_case(segment, "%2e%2e");
}

std::string resolve_path(std::string_view raw, bool special) {
  std::string text(raw);
  if (special) std::ranges::replace(text, '\\', '/');
  if (text.starts_with('/')) text.erase(0, 1);
  std::vector<std::string> segments;
  const auto pieces = split(text, '/');
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    const bool last = i + 1 == pieces.size();
    if (is_dot_dot(piece)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_dot(piece)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(piece, kPathSet));
    }
  }
  return "/" + join(segments, "/");
}

Result<std::string> ipv6_host(std::string_view inside) {
  if (inside.empty() ||
      !std::ranges::all_of(inside,
                           [](char c) {
                             return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                                    c == '.';
                           }) ||
      !inside.contains(':')) {
    return fail("invalid IPv6 address");
  }
  return "[" + ascii_lower(inside) + "]";
}

std::optional<int> hex_value(char c) {
  const size_t at = kHex.find(static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c));
  return at == std::string_view::npos ? std::nullopt : std::optional<int>(static_cast<int>(at));
}

// A host is percent-decoded before it is judged, as browsers do.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto high = i + 2 < text.size() && text[i] == '%' ? hex_value(text[i + 1]) : std::nullopt;
    const auto low = high ? hex_value(text[i + 2]) : std::nullopt;
    if (high && low) {
      out += static_cast<char>(*high * 16 + *low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Result<std::string> special_host(std::string_view text) {
  if (text.empty()) return fail("empty host");
  if (text.starts_with('[')) {
    if (!text.ends_with(']')) return fail("invalid IPv6 address");
    return ipv6_host(text.substr(1, text.size() - 2));
  }
  std::string host = percent_decode(text);
  // A name beyond ASCII is the punycode form of its labels, which the system's IDNA conversion gives.
  if (std::ranges::any_of(host, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    auto ascii = is_utf8(host) ? domain_to_ascii(host) : fail("not UTF-8");
    if (!ascii) return fail("invalid international domain name");
    host = *std::move(ascii);
  }
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return fail("invalid international domain name");
    if (byte < 0x21 || byte == 0x7F || std::string_view("#%/:<>?@[\\]^|").contains(c)) {
      return fail("invalid domain character");
    }
  }
  if (host.empty()) return fail("empty host");
  return ascii_lower(host);
}

Result<std::optional<uint16_t>> read_port(std::string_view text, std::string_view scheme) {
  if (text.empty()) return std::optional<uint16_t>{};
  if (!std::ranges::all_of(text, is_ascii_digit)) return fail("invalid port number");
  const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  const auto port = parse_number<uint32_t>(text.substr(first));
  if (!port || *port > 65535) return fail("invalid port number");
  if (default_port(scheme) == *port) return std::optional<uint16_t>{};
  return std::optional<uint16_t>(static_cast<uint16_t>(*port));
}

// The authority, "user:password@host:port", of either kind of scheme.
Result<> read_authority(std::string_view authority, bool special, WebAddress& address) {
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const size_t colon = userinfo.find(':');
    address.username = percent_encode(userinfo.substr(0, colon), kUserinfoSet);
    if (colon != std::string_view::npos) address.password = percent_encode(userinfo.substr(colon + 1), kUserinfoSet);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return fail("invalid credentials");
  }
  size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) != std::string_view::npos) colon = authority.npos;
  if (colon != std::string_view::npos && authority.starts_with('[') && authority.find(']') > colon)
    colon = authority.npos;
  const std::string_view host = authority.substr(0, colon);
  if (special) {
    address.host = TRY(special_host(host));
  } else {
    if (host.find_first_of(" #/<>?@\\^|") != std::string_view::npos) return fail("invalid domain character");
    address.host = percent_encode(host, "");
  }
  if (colon != std::string_view::npos) address.port = TRY(read_port(authority.substr(colon + 1), address.scheme));
  return {};
}

}  // namespace

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

Result<WebAddress> parse_address(std::string_view given) {
  const std::string text = cleaned(given);
  std::string_view rest = text;
  const size_t colon = rest.find(':');
  if (colon == 0 || colon == std::string_view::npos || !is_ascii_alpha(rest.front()) ||
      !std::ranges::all_of(rest.substr(0, colon), [](char c) {
        return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
      })) {
    return fail("relative URL without a base");
  }
  WebAddress address;
  address.scheme = ascii_lower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  const bool special = is_special(address.scheme);

  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    address.fragment = percent_encode(rest.substr(hash + 1), kFragmentSet);
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    address.query = percent_encode(rest.substr(question + 1), special ? kSpecialQuerySet : kQuerySet);
    rest = rest.substr(0, question);
  }

  const auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  const bool has_authority = special || (rest.size() >= 2 && rest.starts_with("//"));
  if (has_authority) {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    TRY(read_authority(rest.substr(0, end), special, address));
    rest.remove_prefix(end);
  }
  if (special || rest.starts_with('/')) {
    address.path = resolve_path(rest, special);
  } else {
    address.path = percent_encode(rest, "");
  }
  return address;
}

}  // namespace tavrel::portal
