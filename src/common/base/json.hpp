#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/json_reader.hpp"
#include "common/base/json_writer.hpp"

// JSON to and from plain values. Booleans, integers, texts, optionals, vectors and maps work as they are.
//
// A record states its layout once, and reading and writing both follow from it:
//   static json::Record<InUse> json_record() {
//     return {"struct InUse", {json::required("yours", &InUse::yours), json::defaulted("how", &InUse::how)}};
//   }
// Members come in any order, unknown ones are skipped, a repeated one is refused, and an array of the values in
// order stands for the object.
//
// An enum has, beside it, `json::Names<Verdict> json_names(Verdict)`; the first name of a value is the one written.
// A std::variant is tagged from outside, {"Ready":{...}}: each alternative has a static `json_variant` name, and
// an empty struct is that name alone, and a record that stands for the variant's one value rather than for its fields
// says `static constexpr bool json_newtype = true`. Any other type brings read_json and write_json overloads of its
// own.
namespace tavrel::json {

template <class T>
void read(Reader& reader, T& value) {
  read_json(reader, value);
}

template <class T>
void write(Writer& writer, const T& value) {
  write_json(writer, value);
}

template <class T>
Result<T> parse(std::string_view text, Skipping skipping = Skipping::AnyDepth) {
  try {
    Reader reader(text, skipping);
    T value{};
    json::read(reader, value);
    reader.finish();
    return value;
  } catch (Refusal& refusal) {
    return fail(Error(std::move(refusal.text)));
  }
}

template <class T>
std::string to_text(const T& value, Layout layout = Layout::Compact) {
  Writer writer(layout);
  json::write(writer, value);
  return std::move(writer).take();
}

// The next value if it reads as a T. Any other well-formed value is skipped.
template <class T>
std::optional<T> read_leniently(Reader& reader) {
  try {
    Reader attempt = reader;
    T value{};
    json::read(attempt, value);
    reader = attempt;
    return value;
  } catch (const Refusal&) {
    reader.skip_value();
    return std::nullopt;
  }
}

// Records

struct Member {
  std::string_view name;
  bool required_in_object;
  bool required_in_array;
  bool omit_when_empty = false;
  std::function<void(Reader&, void* record)> read = {};
  std::function<void(Writer&, const void* record)> write = {};
  std::function<bool(const void* record)> is_empty = {};
};

template <class R>
struct Field : Member {
  // Leaves an unset optional or an empty list out when writing.
  Field only_when_set() && {
    omit_when_empty = true;
    return std::move(*this);
  }
};

template <class R>
struct Record {
  Record(std::string_view description, std::initializer_list<Field<R>> fields)
      : expecting(description), members(fields.begin(), fields.end()) {}

  std::string_view expecting;  // for error texts: "struct InUse"
  std::vector<Member> members;
};

namespace detail {

template <class T>
concept Readable = requires(Reader& reader, T& value) { read_json(reader, value); };

template <class T>
concept Writable = requires(Writer& writer, const T& value) { write_json(writer, value); };

template <class R, class T>
Field<R> field(Member rules, T R::* member) {
  // A type that is only ever read, or only ever written, needs no overload for the other direction.
  if constexpr (Readable<T>) {
    rules.read = [member](Reader& reader, void* record) { json::read(reader, static_cast<R*>(record)->*member); };
  }
  if constexpr (Writable<T>) {
    rules.write = [member](Writer& out, const void* record) {
      json::write(out, static_cast<const R*>(record)->*member);
    };
  }
  if constexpr (requires(const T& value) { value.has_value(); }) {
    rules.is_empty = [member](const void* record) { return !(static_cast<const R*>(record)->*member).has_value(); };
  } else if constexpr (requires(const T& value) { value.empty(); }) {
    rules.is_empty = [member](const void* record) { return (static_cast<const R*>(record)->*member).empty(); };
  }
  return {std::move(rules)};
}

void read_record(Reader& reader, std::string_view expecting, std::span<const Member> members, void* record);
void write_record(Writer& writer, std::span<const Member> members, const void* record);

// Reads "Name" or {"Name": ...}, calling `content` with the name's index and whether a value follows.
void read_tagged(Reader& reader, std::span<const std::string_view> names,
                 const std::function<void(size_t, bool)>& content);
void read_unit(Reader& reader);

template <class R>
const Record<R>& record_of() {
  static const Record<R> record = R::json_record();
  return record;
}

template <std::integral T>
std::string_view integer_name() {
  constexpr std::string_view kNames[][4] = {{"u8", "u16", "u32", "u64"}, {"i8", "i16", "i32", "i64"}};
  return kNames[std::signed_integral<T>][std::countr_zero(sizeof(T))];
}

}  // namespace detail

// Must be there.
template <class R, class T>
Field<R> required(std::string_view name, T R::* member) {
  return detail::field({name, true, true}, member);
}

// May be missing from an object, but the array form must give its place.
template <class R, class T>
Field<R> optional(std::string_view name, std::optional<T> R::* member) {
  return detail::field({name, false, true}, member);
}

// Keeps the struct's own initial value when it is missing from either form.
template <class R, class T>
Field<R> defaulted(std::string_view name, T R::* member) {
  return detail::field({name, false, false}, member);
}

template <class R>
  requires requires { R::json_record(); }
void read_json(Reader& reader, R& value) {
  const Record<R>& record = detail::record_of<R>();
  detail::read_record(reader, record.expecting, record.members, &value);
}

template <class R>
  requires requires { R::json_record(); }
void write_json(Writer& writer, const R& value) {
  detail::write_record(writer, detail::record_of<R>().members, &value);
}

// Scalars and containers

template <std::integral T>
void read_json(Reader& reader, T& value) {
  using Limits = std::numeric_limits<T>;
  if constexpr (std::same_as<T, bool>) {
    value = reader.read_bool();
  } else if constexpr (std::signed_integral<T>) {
    value = static_cast<T>(reader.read_signed(Limits::min(), Limits::max(), detail::integer_name<T>()));
  } else {
    value = static_cast<T>(reader.read_unsigned(Limits::max(), detail::integer_name<T>()));
  }
}

template <std::integral T>
void write_json(Writer& writer, T value) {
  writer.literal(std::format("{}", value));
}

inline void read_json(Reader& reader, std::string& text) { text = reader.read_string(); }
inline void write_json(Writer& writer, std::string_view text) { writer.string(text); }

template <detail::Readable T>
void read_json(Reader& reader, std::optional<T>& value) {
  value.reset();
  if (!reader.take_null()) json::read(reader, value.emplace());
}

template <detail::Writable T>
void write_json(Writer& writer, const std::optional<T>& value) {
  value ? json::write(writer, *value) : writer.literal("null");
}

template <detail::Readable T>
void read_json(Reader& reader, std::vector<T>& list) {
  list.clear();
  for (reader.begin_array("a sequence"); reader.next_element();) json::read(reader, list.emplace_back());
}

template <detail::Writable T>
void write_json(Writer& writer, const std::vector<T>& list) {
  writer.begin_array();
  for (const T& item : list) json::write(writer, item);
  writer.end_array();
}

// Of two equal keys the later one counts.
template <detail::Readable T, class Order>
void read_json(Reader& reader, std::map<std::string, T, Order>& map) {
  map.clear();
  for (reader.begin_object("a map"); auto key = reader.next_key();) json::read(reader, map[*key] = T{});
}

template <detail::Writable T, class Order>
void write_json(Writer& writer, const std::map<std::string, T, Order>& map) {
  writer.begin_object();
  for (const auto& [key, item] : map) {
    writer.key(key);
    json::write(writer, item);
  }
  writer.end_object();
}

// Enums and variants

template <class E>
using Names = std::vector<std::pair<std::string_view, E>>;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E value) { json_names(value); };

template <NamedEnum E>
std::string_view name_of(E value) {
  const Names<E> names = json_names(value);
  return std::ranges::find(names, value, &Names<E>::value_type::second)->first;
}

template <NamedEnum E>
void read_json(Reader& reader, E& value) {
  const Names<E> named = json_names(value);
  std::vector<std::string_view> names;
  for (const auto& entry : named) names.push_back(entry.first);
  detail::read_tagged(reader, names, [&](size_t index, bool has_content) {
    if (has_content) detail::read_unit(reader);
    value = named[index].second;
  });
}

template <NamedEnum E>
void write_json(Writer& writer, E value) {
  writer.string(name_of(value));
}

template <class... Alternatives>
void read_json(Reader& reader, std::variant<Alternatives...>& value) {
  static constexpr std::string_view kNames[] = {Alternatives::json_variant...};
  const auto read_content = [&]<class A>(A& alternative, bool has_content) {
    if constexpr (std::is_empty_v<A>) {
      if (has_content) detail::read_unit(reader);
    } else if (has_content) {
      json::read(reader, alternative);
    } else {
      const bool is_record = requires { A::json_record(); } && !requires { A::json_newtype; };
      reader.refuse(std::format("invalid type: unit variant, expected {} variant", is_record ? "struct" : "newtype"));
    }
  };
  detail::read_tagged(reader, kNames, [&](size_t index, bool has_content) {
    ((kNames[index] == Alternatives::json_variant ? read_content(value.template emplace<Alternatives>(), has_content)
                                                  : void()),
     ...);
  });
}

template <class... Alternatives>
  requires((std::is_empty_v<Alternatives> || detail::Writable<Alternatives>) && ...)
void write_json(Writer& writer, const std::variant<Alternatives...>& value) {
  std::visit(
      [&]<class A>(const A& alternative) {
        if constexpr (std::is_empty_v<A>) {
          writer.string(A::json_variant);
        } else {
          writer.begin_object();
          writer.key(A::json_variant);
          json::write(writer, alternative);
          writer.end_object();
        }
      },
      value);
}

}  // namespace tavrel::json
