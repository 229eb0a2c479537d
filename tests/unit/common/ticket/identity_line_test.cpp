#include "common/crypto/digest.hpp"
#include "common/ticket/identity_line.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::ticket {
namespace {

const Bytes kCertificate = {0x30, 0x82, 0xAB, 0xCD};
const std::string kCertificateSha256 = crypto::sha256(kCertificate);

TEST(IdentityLine, ReadsThreeWordsApartByAnyWhiteSpace) {
  for (std::string_view line : {"tavrel-identity/1 3082abcd 0102", "  tavrel-identity/1\t3082ABCD  0102\r\n",
                                "tavrel-identity/1\u00a03082AbCd\u20030102"}) {
    const auto identity = parse_identity_line(line);
    ASSERT_TRUE(identity) << line;
    EXPECT_EQ(identity->certificate, kCertificate);
    EXPECT_EQ(identity->private_key, (Bytes{1, 2}));
    EXPECT_EQ(identity->certificate_sha256, kCertificateSha256);
  }
}

TEST(IdentityLine, GivesNothingForAnythingElse) {
  for (std::string_view line :
       {"tavrel-identity/1 3082abc 0102", "tavrel-identity/1 3082abcg 0102", "tavrel-identity/1 3082abcd 0102 00",
        "tavrel-identity/1 3082abcd", "tavrel-identity/2 3082abcd 0102", "Tavrel-Identity/1 3082abcd 0102",
        "tavrel-identity/1 0x30 0102", ""}) {
    EXPECT_FALSE(parse_identity_line(line)) << line;
  }
}

TEST(HandedOver, SeparatesTheTicketFromTheLastIdentityLine) {
  const HandedOver link = split_handed_over("\n  tavrel://connect/abc\r\n tavrel-identity/1 3082abcd 0102\n\n");
  EXPECT_EQ(link.ticket, "tavrel://connect/abc");
  ASSERT_TRUE(link.identity);
  EXPECT_EQ(link.identity->certificate, kCertificate);

  const HandedOver spoilt =
      split_handed_over("tavrel://connect/abc\ntavrel-identity/1 3082abcd 0102\ntavrel-identity/1 odd\n");
  EXPECT_EQ(spoilt.ticket, "tavrel://connect/abc");
  EXPECT_FALSE(spoilt.identity);

  const HandedOver envelope = split_handed_over("\n{\n  \"v\": 1\r\n}\n\n");
  EXPECT_EQ(envelope.ticket, "{\n  \"v\": 1\n}");
  EXPECT_FALSE(envelope.identity);
}

}  // namespace
}  // namespace tavrel::ticket
