#include "common/settings/trust_list.hpp"

#include <algorithm>
#include <variant>

#include "common/base/encoding.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"
#include "common/env/folders.hpp"

namespace tavrel::settings::trust {
namespace {

constexpr log::Target kLog{"tavrel_client_settings::trust"};
constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

struct Comment {
  std::string key;  // lower-case
  std::string value;
};

struct Outside {};
struct InCertificate {
  std::string base64;
};
struct InOtherBlock {
  std::string end_line;
};

// "# Key: value" lines, which the entry after them may draw on.
class PendingComments {
 public:
  void add(std::string_view line) {
    line.remove_prefix(1);
    const size_t colon = line.find(':');
    comments_.push_back({ascii_lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }

  std::string last(std::string_view key) const {
    const auto found = std::ranges::find(comments_ | std::views::reverse, key, &Comment::key);
    return found == comments_.rend() ? std::string() : found->value;
  }

  std::vector<std::string> portals() const {
    std::vector<std::string> origins;
    for (const Comment& comment : comments_) {
      if (comment.key != "portal") continue;
      if (auto origin = normalise_portal(comment.value)) origins.push_back(std::move(*origin));
    }
    std::ranges::sort(origins);
    const auto repeats = std::ranges::unique(origins);
    origins.erase(repeats.begin(), repeats.end());
    return origins;
  }

  void clear() { comments_.clear(); }

 private:
  std::vector<Comment> comments_;
};

std::optional<TrustEntry> make_entry(std::string_view base64, const PendingComments& comments) {
  const auto der = from_base64(base64);
  if (!der || der->empty()) {
    kLog.warn("a certificate in Tavrel's trust list could not be decoded; skipping it");
    return std::nullopt;
  }
  TrustEntry entry =
      TrustEntry::create(*der, comments.last("source"), comments.last("added"), comments.last("subject"));
  if (auto portals = comments.portals(); !portals.empty()) entry.portals = std::move(portals);
  return entry;
}

// Another kind of block, a private key say, from "-----BEGIN LABEL-----" to its own end line.
std::optional<InOtherBlock> other_block(std::string_view line) {
  if (line.size() < 16 || !strip_prefix(line, "-----BEGIN ") || !strip_suffix(line, "-----")) return std::nullopt;
  return InOtherBlock{std::format("-----END {}-----", line)};
}

std::string pem_of(ByteView der) {
  const std::string base64 = to_base64(der);
  std::string pem;
  pem.append(kBegin).append("\n");
  for (size_t at = 0; at < base64.size(); at += 64) pem.append(base64, at, 64).append("\n");
  return pem.append(kEnd).append("\n");
}

}  // namespace

TrustEntry TrustEntry::create(ByteView der, std::string_view source, std::string_view added, std::string_view subject) {
  TrustEntry entry{.source = clean_text(source), .added = clean_text(added), .subject = clean_text(subject)};
  // Judged after cleaning: a source of control characters alone is as unknown as none.
  if (entry.source.empty()) entry.source = "unknown";
  // The portal comes from the source as it is kept and written back, so that a rewritten list trusts the same.
  std::string_view address = entry.source;
  if (strip_suffix(address, "/ca.pem")) {
    if (auto origin = normalise_portal(address)) entry.portals.push_back(std::move(*origin));
  }
  entry.sha256 = fingerprint(der);
  entry.pem = pem_of(der);
  return entry;
}

std::optional<Path> trust_list_path() {
  const auto roaming = env::roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / "tavrel" / "trusted-roots.pem";
}

std::vector<TrustEntry> load_trust_list() {
  const auto path = trust_list_path();
  return path ? read_trust_list(*path) : std::vector<TrustEntry>{};
}

std::vector<TrustEntry> read_trust_list(const Path& path) {
  auto entries = read_trust_list_or_fail(path);
  if (entries) return *std::move(entries);
  kLog.warn("Tavrel's trust list could not be read, so nothing in it is trusted this time",
            {{"path", path}, {"error", entries.error().chain()}});
  return {};
}

Result<std::vector<TrustEntry>> read_trust_list_or_fail(const Path& path) {
  Result<std::string> text = read_text_file(path);
  if (text) return parse_trust_list(*text);
  if (is_os_error(text.error(), OsError::NotFound)) return std::vector<TrustEntry>{};
  return fail(std::move(text).error());
}

std::vector<TrustEntry> parse_trust_list(std::string_view text) {
  std::vector<TrustEntry> entries;
  PendingComments comments;
  std::variant<Outside, InCertificate, InOtherBlock> state;
  for (std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    if (auto* certificate = std::get_if<InCertificate>(&state)) {
      if (line != kEnd) {
        certificate->base64 += line;
        continue;
      }
      if (auto entry = make_entry(certificate->base64, comments)) entries.push_back(std::move(*entry));
      comments.clear();
      state = Outside{};
    } else if (auto* other = std::get_if<InOtherBlock>(&state)) {
      if (line == other->end_line) state = Outside{};
    } else if (line == kBegin) {
      state = InCertificate{};
    } else if (auto block = other_block(line)) {
      comments.clear();
      state = std::move(*block);
    } else if (line.starts_with('#') && line.contains(':')) {
      comments.add(line);
    } else if (line.empty()) {
      comments.clear();  // a header above an empty line belongs to no entry
    }
  }
  return entries;
}

std::optional<std::string> normalise_portal(std::string_view text) {
  text = trim(text);
  strip_suffix(text, "/");
  if (text.size() < 8 || !equals_ignoring_case(text.substr(0, 8), "https://")) return std::nullopt;
  std::string_view rest = text.substr(8);
  for (std::string_view scan = rest; !scan.empty();) {
    const auto character = take_character(scan);
    // U+FFFD is what damaged text becomes once cleaned: no host has it, and refusing it keeps a rewritten list
    // from trusting more than the one it was read from.
    if (!character || is_white_space(*character) || is_control(*character) ||
        std::u32string_view(U"#/?@\\\uFFFD").contains(*character)) {
      return std::nullopt;
    }
  }
  std::string host = ascii_lower(rest);
  // One port at most, after the host or a bracketed address: "t:443:443" is no origin, and would become another,
  // "t:443", once its last ":443" went.
  const size_t bracket = host.rfind(']');
  if (std::ranges::count(std::string_view(host).substr(bracket == std::string::npos ? 0 : bracket), ':') > 1) {
    return std::nullopt;
  }
  if (host.ends_with(":443")) host.resize(host.size() - 4);
  if (host.empty() || host.starts_with(':')) return std::nullopt;
  return "https://" + host;
}

std::string clean_text(std::string_view text) {
  std::string cleaned;
  const std::string valid = to_valid_utf8(text);
  for (std::string_view rest = valid; !rest.empty();) {
    const char32_t character = *take_character(rest);
    append_character(cleaned, is_control(character) ? U' ' : character);
  }
  return std::string(trim(cleaned));
}

std::string fingerprint(ByteView der) { return crypto::sha256(der); }

std::string colon_fingerprint(std::string_view sha256) {
  std::vector<std::string_view> pairs;
  for (size_t at = 0; at < sha256.size(); at += 2) pairs.push_back(sha256.substr(at, 2));
  return join(pairs, ":");
}

std::string trust_list_pem(const std::vector<TrustEntry>& entries) {
  return join(entries | std::views::transform(&TrustEntry::pem), "");
}

}  // namespace tavrel::settings::trust
