#include "common/base/encoding.hpp"
#include "common/crypto/digest.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::crypto {
namespace {

// FIPS 180-2 and RFC 4231 (test case 2).
TEST(Digest, MatchesThePublishedVectors) {
  EXPECT_EQ(sha256(bytes_of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(hmac_sha256(bytes_of("Jefe"), bytes_of("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Digest, ComparesWholeTexts) {
  EXPECT_TRUE(equal_in_constant_time(bytes_of("abc"), bytes_of("abc")));
  for (std::string_view other : {"abd", "Abc", "ab", "abcd", ""}) {
    EXPECT_FALSE(equal_in_constant_time(bytes_of("abc"), bytes_of(other))) << other;
  }
}

}  // namespace
}  // namespace tavrel::crypto
