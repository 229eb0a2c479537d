#include "redirect/webauthn/cbor.hpp"

#include <algorithm>

#include "common/base/error.hpp"
#include "common/base/text.hpp"

namespace tavrel::webauthn::cbor {
namespace {

constexpr unsigned kDeepest = 16;
constexpr size_t kMostItems = 10'000;

std::unexpected<CborError> refuse(CborError error) { return std::unexpected(error); }

struct Head {
  uint8_t major;
  uint8_t info;
  uint64_t argument;
};

}  // namespace

std::expected<CborValue, CborError> read_value(CborReader& reader, unsigned depth) {
  if (depth > kDeepest || ++reader.items_ > kMostItems) return refuse(CborError::TooDeep);
  const size_t start = reader.at_;
  const ByteView input = reader.input_;
  if (reader.remaining() < 1) return refuse(CborError::Truncated);
  const uint8_t initial = input[reader.at_++];
  Head head{static_cast<uint8_t>(initial >> 5), static_cast<uint8_t>(initial & 0x1F), 0};
  if (head.info < 24) {
    head.argument = head.info;
  } else if (head.info <= 27) {
    const size_t width = size_t{1} << (head.info - 24);
    if (reader.remaining() < width) return refuse(CborError::Truncated);
    for (size_t i = 0; i < width; ++i) head.argument = head.argument << 8 | input[reader.at_++];
  } else {
    return refuse(CborError::Unsupported);
  }

  CborValue value;
  switch (head.major) {
    case 0:
      value.content = head.argument;
      break;
    case 1:
      value.content = Negative{head.argument};
      break;
    case 2:
    case 3: {
      if (head.argument > reader.remaining()) return refuse(CborError::Truncated);
      const auto body = input.subspan(reader.at_, static_cast<size_t>(head.argument));
      reader.at_ += body.size();
      if (head.major == 2) {
        value.content = to_bytes(body);
      } else {
        if (!is_utf8(text_of(body))) return refuse(CborError::BadText);
        value.content = std::string(text_of(body));
      }
      break;
    }
    case 4: {
      if (head.argument > reader.remaining()) return refuse(CborError::Truncated);
      Array items;
      items.reserve(static_cast<size_t>(head.argument));
      for (uint64_t i = 0; i < head.argument; ++i) items.push_back(TRY(read_value(reader, depth + 1)));
      value.content = std::move(items);
      break;
    }
    case 5: {
      if (head.argument > reader.remaining() / 2) return refuse(CborError::Truncated);
      Map pairs;
      pairs.reserve(static_cast<size_t>(head.argument));
      for (uint64_t i = 0; i < head.argument; ++i) {
        auto key = TRY(read_value(reader, depth + 1));
        pairs.emplace_back(std::move(key), TRY(read_value(reader, depth + 1)));
      }
      value.content = std::move(pairs);
      break;
    }
    case 6:
      return refuse(CborError::Unsupported);
    default:
      if (head.info == 20 || head.info == 21) {
        value.content = head.info == 21;
      } else if (head.info == 22) {
        value.content = Null{};
      } else if (head.info == 23) {
        value.content = Undefined{};
      } else if (head.info >= 25 && head.info <= 27) {
        value.content = Float{head.argument};
      } else {
        return refuse(CborError::Unsupported);
      }
  }
  value.encoding = input.subspan(start, reader.at_ - start);
  return value;
}

std::expected<CborValue, CborError> read_all(ByteView bytes) {
  CborReader reader(bytes);
  auto value = TRY(read_value(reader, 0));
  if (reader.remaining() != 0) return refuse(CborError::Trailing);
  return value;
}

bool CborValue::operator==(const CborValue& other) const {
  if (content.index() != other.content.index()) return false;
  auto same_items = [](const CborValue& a, const CborValue& b) {
    return a == b && std::ranges::equal(a.encoding, b.encoding);
  };
  if (const auto* items = std::get_if<Array>(&content)) {
    return std::ranges::equal(*items, std::get<Array>(other.content), same_items);
  }
  if (const auto* pairs = std::get_if<Map>(&content)) {
    return std::ranges::equal(*pairs, std::get<Map>(other.content), [&](const auto& a, const auto& b) {
      return same_items(a.first, b.first) && same_items(a.second, b.second);
    });
  }
  return content == other.content;
}

std::optional<int64_t> CborValue::integer() const {
  constexpr auto kMost = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (const auto* value = std::get_if<uint64_t>(&content); value && *value <= kMost)
    return static_cast<int64_t>(*value);
  if (const auto* value = std::get_if<Negative>(&content); value && value->n <= kMost) {
    return -1 - static_cast<int64_t>(value->n);
  }
  return std::nullopt;
}

Bytes encode_head(uint8_t major_type, uint64_t argument) {
  const auto major = static_cast<uint8_t>(major_type << 5);
  if (argument < 24) return {static_cast<uint8_t>(major | argument)};
  unsigned width_log = 0;
  while (width_log < 3 && argument >> (8u << width_log) != 0) ++width_log;
  const size_t width = size_t{1} << width_log;
  Bytes head{static_cast<uint8_t>(major | (24 + width_log))};
  for (size_t i = width; i-- > 0;) head.push_back(static_cast<uint8_t>(argument >> (8 * i)));
  return head;
}

Bytes encode_text(std::string_view text) {
  Bytes out = encode_head(3, text.size());
  append(out, bytes_of(text));
  return out;
}

Bytes encode_bytes(ByteView bytes) {
  Bytes out = encode_head(2, bytes.size());
  append(out, bytes);
  return out;
}

Bytes encode_map(const std::vector<std::pair<Bytes, Bytes>>& pairs) {
  Bytes out = encode_head(5, pairs.size());
  for (const auto& [key, value] : pairs) {
    append(out, key);
    append(out, value);
  }
  return out;
}

const CborValue* map_get_int(const Map& map, int64_t key) {
  const auto found = std::ranges::find_if(map, [&](const auto& pair) { return pair.first.integer() == key; });
  return found == map.end() ? nullptr : &found->second;
}

const CborValue* map_get_text(const Map& map, std::string_view key) {
  const auto found = std::ranges::find_if(map, [&](const auto& pair) {
    const auto* text = pair.first.text();
    return text && *text == key;
  });
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace tavrel::webauthn::cbor
