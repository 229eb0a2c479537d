#include <gtest/gtest.h>

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "unit/common/base/encoding_cases.hpp"

namespace tavrel {
namespace {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Each text is what Python's encoders write for the bytes, and each decodes back to them.
TEST(Encoding, WritesAndReadsWhatPythonsEncodersDo) {
  for (const test::EncodingCase& row : test::kEncodingCases) {
    const Bytes bytes = bytes_of(row.bytes);
    EXPECT_EQ(to_base64(bytes), row.base64) << row.what;
    EXPECT_EQ(to_base64url(bytes), row.base64url) << row.what;
    EXPECT_EQ(to_hex(bytes), row.hex) << row.what;
    EXPECT_EQ(from_base64(row.base64), bytes) << row.what;
    EXPECT_EQ(from_base64url(row.base64url), bytes) << row.what;
    EXPECT_EQ(from_hex(row.hex), bytes) << row.what;
    EXPECT_EQ(from_hex(ascii_upper(row.hex)), bytes) << row.what;  // as Python takes either case
  }
}

// What Python's strict decoders refuse, ours refuse too.
TEST(Encoding, RefusesWhatPythonsStrictDecodersRefuse) {
  for (const test::RefusedText& row : test::kBadBase64) EXPECT_EQ(from_base64(row.text), std::nullopt) << row.what;
  for (const test::RefusedText& row : test::kBadHex) EXPECT_EQ(from_hex(row.text), std::nullopt) << row.what;
}

// Stricter than Python: a last digit whose unused bits are not zero stands for no bytes of its own, so a text that
// Python would read as "f" ("Zh==", "Zh") is refused, and every value has one text.
TEST(Encoding, RefusesALastDigitWithBitsLeftOver) {
  EXPECT_EQ(from_base64("Zh=="), std::nullopt);
  EXPECT_EQ(from_base64url("Zh"), std::nullopt);
  EXPECT_EQ(from_base64url("Zm9vY"), std::nullopt);  // a digit alone holds no whole byte
  EXPECT_EQ(from_base64("Zg=="), bytes_of("f"));
}

}  // namespace
}  // namespace tavrel
