#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/shared_bytes.hpp"
#include "transport/quic/compact.hpp"
#include "transport/quic/socket_address.hpp"

// Each record's layout is stated once, as the list of its fields in wire order, and both the reader and the writer
// walk that list:
//
//   template <> struct Layout<MonitorInfo> {
//     static constexpr auto fields = std::tuple{&MonitorInfo::monitor_id, &MonitorInfo::width, ...};
//   };
//
// Enumerations name their number of variants in EnumCount; a std::variant is its u32 index and the alternative.
namespace tavrel::wire {

template <class T>
struct Layout;

template <class E>
struct EnumCount;

template <class T>
concept HasLayout = requires { Layout<T>::fields; };

template <class E>
concept WireEnum = std::is_enum_v<E> && requires { EnumCount<E>::value; };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

// Counts what a writer would write, so that a message goes into one buffer of exactly its size.
class Measure {
 public:
  void u8(uint8_t) { size_ += 1; }
  void u16(uint16_t) { size_ += 2; }
  void u32(uint32_t) { size_ += 4; }
  void u64(uint64_t) { size_ += 8; }
  void bytes(ByteView value) { size_ += 8 + value.size(); }
  void text(std::string_view value) { size_ += 8 + value.size(); }

  size_t size() const { return size_; }

 private:
  size_t size_ = 0;
};

// A reader that can also hand out views into the buffer it reads: a picture's bytes stay where the frame put them.
class WireReader {
 public:
  explicit WireReader(ByteView body) : compact_(body), base_(body) {}
  WireReader(const SharedBytes& body) : compact_(body.view()), base_(body.view()), shared_(body) {}

  quic::CompactReader& compact() { return compact_; }

  Result<SharedBytes> shared_bytes() {
    const ByteView view = TRY(compact_.byte_view());
    if (shared_.empty() && !base_.empty()) return SharedBytes(to_bytes(view));
    return shared_.slice(static_cast<size_t>(view.data() - base_.data()), view.size());
  }

 private:
  quic::CompactReader compact_;
  ByteView base_;
  SharedBytes shared_;  // empty when the body is not shared: views are copied out then
};

template <class Out, class T>
void put(Out& out, const T& value);

template <class T>
Result<> get(WireReader& in, T& value);

template <class Out, class T>
void put(Out& out, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    out.u8(value ? 1 : 0);
  } else if constexpr (std::integral<T> && sizeof(T) == 1) {
    out.u8(static_cast<uint8_t>(value));
  } else if constexpr (std::integral<T> && sizeof(T) == 2) {
    out.u16(static_cast<uint16_t>(value));
  } else if constexpr ((std::integral<T> && sizeof(T) == 4) || WireEnum<T>) {
    out.u32(static_cast<uint32_t>(value));
  } else if constexpr (std::integral<T> && sizeof(T) == 8) {
    out.u64(static_cast<uint64_t>(value));
  } else if constexpr (std::same_as<T, float>) {
    out.u32(std::bit_cast<uint32_t>(value));
  } else if constexpr (std::same_as<T, std::string>) {
    out.text(value);
  } else if constexpr (std::same_as<T, Bytes>) {
    out.bytes(value);
  } else if constexpr (std::same_as<T, SharedBytes>) {
    out.bytes(value.view());
  } else if constexpr (IsOptional<T>::value) {
    out.u8(value ? 1 : 0);
    if (value) put(out, *value);
  } else if constexpr (IsVector<T>::value) {
    out.u64(value.size());
    for (const auto& item : value) put(out, item);
  } else if constexpr (IsPair<T>::value) {
    put(out, value.first);
    put(out, value.second);
  } else if constexpr (IsVariant<T>::value) {
    out.u32(static_cast<uint32_t>(value.index()));
    std::visit([&](const auto& alternative) { put(out, alternative); }, value);
  } else if constexpr (std::same_as<T, quic::SocketAddress>) {
    // Only the address and the port cross: flow label and scope stay behind.
    const bool v4 = value.family == quic::SocketAddress::Family::V4;
    out.u32(v4 ? 0 : 1);
    for (size_t i = 0; i < (v4 ? 4u : 16u); ++i) out.u8(value.ip[i]);
    out.u16(value.port);
  } else {
    static_assert(HasLayout<T>, "a type of the wire needs a Layout");
    std::apply([&](auto... field) { (put(out, value.*field), ...); }, Layout<T>::fields);
  }
}

namespace detail {

template <class V, size_t... I>
Result<> get_alternative(WireReader& in, V& value, uint32_t index, std::index_sequence<I...>) {
  Result<> outcome;
  ((index == I ? (void)(outcome = get(in, value.template emplace<I>())) : void()), ...);
  return outcome;
}

}  // namespace detail

template <class T>
Result<> get(WireReader& in, T& value) {
  auto& compact = in.compact();
  if constexpr (std::same_as<T, bool>) {
    value = TRY(compact.boolean());
  } else if constexpr (std::integral<T> && sizeof(T) == 1) {
    value = static_cast<T>(TRY(compact.u8()));
  } else if constexpr (std::integral<T> && sizeof(T) == 2) {
    value = static_cast<T>(TRY(compact.u16()));
  } else if constexpr (std::integral<T> && sizeof(T) == 4) {
    value = static_cast<T>(TRY(compact.u32()));
  } else if constexpr (std::integral<T> && sizeof(T) == 8) {
    value = static_cast<T>(TRY(compact.u64()));
  } else if constexpr (std::same_as<T, float>) {
    value = std::bit_cast<float>(TRY(compact.u32()));
  } else if constexpr (std::same_as<T, std::string>) {
    value = TRY(compact.text());
  } else if constexpr (std::same_as<T, Bytes>) {
    value = TRY(compact.bytes());
  } else if constexpr (std::same_as<T, SharedBytes>) {
    value = TRY(in.shared_bytes());
  } else if constexpr (WireEnum<T>) {
    value = static_cast<T>(TRY(compact.variant(EnumCount<T>::value)));
  } else if constexpr (IsOptional<T>::value) {
    if (TRY(compact.option_tag())) {
      TRY(get(in, value.emplace()));
    } else {
      value.reset();
    }
  } else if constexpr (IsVector<T>::value) {
    const uint64_t count = TRY(compact.u64());
    value.clear();
    // Every item takes at least a byte, so a count beyond what is left cannot be true; and however large the frame,
    // a count reserves no more than a mebibyte: the items that really come grow the rest.
    constexpr uint64_t kMostReserved = (1u << 20) / sizeof(typename T::value_type);
    value.reserve(static_cast<size_t>(std::min({count, compact.remaining(), kMostReserved})));
    for (uint64_t i = 0; i < count; ++i) TRY(get(in, value.emplace_back()));
  } else if constexpr (IsPair<T>::value) {
    TRY(get(in, value.first));
    TRY(get(in, value.second));
  } else if constexpr (IsVariant<T>::value) {
    const uint32_t index = TRY(compact.variant(std::variant_size_v<T>));
    TRY(detail::get_alternative(in, value, index, std::make_index_sequence<std::variant_size_v<T>>{}));
  } else if constexpr (std::same_as<T, quic::SocketAddress>) {
    const bool v4 = TRY(compact.variant(2)) == 0;
    std::array<uint8_t, 16> ip{};
    for (size_t i = 0; i < (v4 ? 4u : 16u); ++i) ip[i] = TRY(compact.u8());
    const uint16_t port = TRY(compact.u16());
    value = v4 ? quic::SocketAddress::v4({ip[0], ip[1], ip[2], ip[3]}, port) : quic::SocketAddress::v6(ip, port);
  } else {
    static_assert(HasLayout<T>, "a type of the wire needs a Layout");
    Result<> outcome;
    std::apply([&](auto... field) { (void)((outcome = get(in, value.*field)) && ...); }, Layout<T>::fields);
    return outcome;
  }
  return {};
}

// The number of bytes a value's encoding takes.
template <class T>
size_t encoded_len(const T& value) {
  Measure measure;
  put(measure, value);
  return measure.size();
}

// The exact encoding of a value, in one buffer of its size.
template <class T>
Bytes encode(const T& value) {
  Bytes out;
  out.reserve(encoded_len(value));
  quic::CompactWriter writer(out);
  put(writer, value);
  return out;
}

// One value from the front of a body; what follows it is ignored.
template <class T>
Result<T> decode(WireReader in) {
  T value{};
  TRY(get(in, value));
  return value;
}

}  // namespace tavrel::wire
