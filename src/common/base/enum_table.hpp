#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

// Tables of one row per value of an enum, or per alternative of a variant, in declaration order. The table is built
// from exactly as many rows as there are values, or the build fails; a value outside them (a number cast from
// elsewhere) gives a fixed row instead of whatever lies past the table's end.
namespace tavrel {

// An enum whose values run from 0 up to its enumerator `Last`, which names the final value again:
//   enum class LinkClass : uint8_t { Unknown, Clean, Congested, Lossy, Last = Lossy };
// A switch that handles every value thus handles Last too.
template <class E>
concept CountedEnum = std::is_enum_v<E> && requires { E::Last; };

template <CountedEnum E>
inline constexpr size_t kEnumCount = static_cast<size_t>(E::Last) + 1;

// The text given for a value that has no row.
inline constexpr std::string_view kUnnamed = "(unnamed)";

// `count` rows, looked up by position. A text table answers kUnnamed beyond its end; a table of other rows answers a
// value-initialised row.
template <size_t count, class Row = std::string_view>
class CheckedTable {
 public:
  template <size_t given>
  consteval CheckedTable(const Row (&rows)[given]) {
    static_assert(given == count, "the table needs exactly one row for each value");
    for (size_t i = 0; i < count; ++i) rows_[i] = rows[i];
  }

  constexpr const Row& at(size_t index) const { return index < count ? rows_[index] : kOutside; }

 private:
  static constexpr Row kOutside = [] {
    if constexpr (std::is_same_v<Row, std::string_view>) {
      return kUnnamed;
    } else {
      return Row{};
    }
  }();
  std::array<Row, count> rows_{};
};

// A row for each value of a CountedEnum.
template <CountedEnum E, class Row = std::string_view>
class EnumTable : public CheckedTable<kEnumCount<E>, Row> {
 public:
  using CheckedTable<kEnumCount<E>, Row>::CheckedTable;
  constexpr const Row& operator[](E value) const { return this->at(static_cast<size_t>(value)); }
};

// A name for each alternative of a std::variant.
template <class Variant>
class VariantNames : public CheckedTable<std::variant_size_v<Variant>> {
 public:
  using CheckedTable<std::variant_size_v<Variant>>::CheckedTable;
  constexpr std::string_view operator[](const Variant& value) const { return this->at(value.index()); }
};

}  // namespace tavrel
