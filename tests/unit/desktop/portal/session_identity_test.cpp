#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"
#include "common/ticket/identity_line.hpp"
#include "desktop/portal/session_identity.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal::session_identity {
namespace {

TEST(SessionIdentity, TheLineReadsBackAsTheSameIdentity) {
  const auto made = crypto::make_client_certificate();
  const auto other = crypto::make_client_certificate();
  ASSERT_TRUE(made && other);
  EXPECT_NE(made->certificate_sha256, other->certificate_sha256);
  const std::string line = identity_line(*made);
  const auto words = split(line, ' ');
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "tavrel-identity/1");
  EXPECT_EQ(words[1], to_hex(made->certificate));
  EXPECT_EQ(words[2], to_hex(made->private_key));
  const auto read = ticket::parse_identity_line(line);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->certificate, made->certificate);
  EXPECT_EQ(read->private_key, made->private_key);
  EXPECT_EQ(read->certificate_sha256, crypto::sha256(made->certificate));
  EXPECT_EQ(made->certificate_sha256.size(), 64u);
}

}  // namespace
}  // namespace tavrel::portal::session_identity
