#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <variant>

#include "common/base/enum_table.hpp"

namespace tavrel {
namespace {

enum class Shade : uint8_t { Light, Dark, Last = Dark };

struct Swatch {
  std::string_view name;
  uint32_t rgb = 0;
};

TEST(EnumTable, NamesEachValueAndAValueOutsideTheEnumGetsTheFixedText) {
  constexpr EnumTable<Shade> names({"Light", "Dark"});
  static_assert(names[Shade::Dark] == "Dark");
  EXPECT_EQ(names[Shade::Light], "Light");
  EXPECT_EQ(names[Shade::Dark], "Dark");
  // A byte read from elsewhere and cast: one past the last value, and the largest the enum's type holds.
  for (const uint8_t outside : {2, 255}) {
    EXPECT_EQ(names[static_cast<Shade>(outside)], kUnnamed) << int{outside};
  }
}

TEST(EnumTable, RowsOfSeveralFieldsGiveAnEmptyRowOutsideTheEnum) {
  constexpr EnumTable<Shade, Swatch> swatches({{"light", 0xffffff}, {"dark", 0x202020}});
  EXPECT_EQ(swatches[Shade::Dark].rgb, 0x202020u);
  EXPECT_EQ(swatches[static_cast<Shade>(7)].name, "");
  EXPECT_EQ(swatches[static_cast<Shade>(7)].rgb, 0u);
}

TEST(VariantNames, NamesTheAlternativeHeld) {
  using Held = std::variant<int, std::string_view, double>;
  constexpr VariantNames<Held> names({"Int", "Text", "Double"});
  EXPECT_EQ(names[Held(1.5)], "Double");
  EXPECT_EQ(names[Held(std::string_view("x"))], "Text");
}

}  // namespace
}  // namespace tavrel
