#include <gtest/gtest.h>

#include "common/base/text.hpp"
#include "unit/common/base/utf8_cases.hpp"

namespace tavrel {
namespace {

// Every decoder of UTF-8 reads bytes as Python's does: one U+FFFD for each stretch that could have begun a
// character and did not, whether the text is cleaned, turned into UTF-16, or checked.
TEST(Text, Utf8IsDecodedAsPythonDecodesIt) {
  for (const test::Utf8Case& row : test::kUtf8Cases) {
    EXPECT_EQ(to_valid_utf8(row.bytes), row.replaced) << row.what;
    EXPECT_EQ(to_utf16(row.bytes), row.utf16) << row.what;
    EXPECT_EQ(valid_utf8_prefix(row.bytes), row.valid_prefix) << row.what;
    EXPECT_EQ(is_utf8(row.bytes), row.valid_prefix == row.bytes.size()) << row.what;
  }
}

// What cleans a line for the log takes the same stretches.
TEST(Text, EscapingForALogLineReplacesAsCleaningDoes) {
  EXPECT_EQ(escape_controls("\xE2\x82\x41\xED\xA0\x80\n"), "\uFFFDA\uFFFD\uFFFD\uFFFD\\n");
}

}  // namespace
}  // namespace tavrel
