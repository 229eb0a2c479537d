#include "common/crypto/pem.hpp"

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"

namespace tavrel::crypto {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";

// The body's base64, wherever its lines break.
std::optional<Bytes> decode_body(std::string_view body) {
  std::string digits;
  for (char c : body) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') digits += c;
  }
  return from_base64(digits);
}

}  // namespace

std::vector<PemBlock> pem_blocks(std::string_view text) {
  std::vector<PemBlock> blocks;
  for (size_t at = text.find(kBegin); at != std::string_view::npos; at = text.find(kBegin, at)) {
    const size_t label_at = at + kBegin.size();
    const size_t label_end = text.find(kDashes, label_at);
    if (label_end == std::string_view::npos) break;
    const std::string_view label = text.substr(label_at, label_end - label_at);
    const std::string end_line = std::format("-----END {}-----", label);
    const size_t body_at = label_end + kDashes.size();
    const size_t end_at = text.find(end_line, body_at);
    if (label.find('\n') != std::string_view::npos || end_at == std::string_view::npos) {
      at = body_at;
      continue;
    }
    blocks.push_back({std::string(label), decode_body(text.substr(body_at, end_at - body_at))});
    at = end_at + end_line.size();
  }
  return blocks;
}

std::string to_pem(std::string_view label, ByteView data) {
  const std::string digits = to_base64(data);
  std::string text = std::format("-----BEGIN {}-----\n", label);
  for (size_t at = 0; at < digits.size(); at += 64) text.append(digits, at, 64).push_back('\n');
  return text + std::format("-----END {}-----\n", label);
}

}  // namespace tavrel::crypto
