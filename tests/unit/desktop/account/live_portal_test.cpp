#include "desktop/account/live_portal.hpp"
#include "desktop/account/vault.hpp"
#include "desktop/portal/device_key.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::account::test {
namespace {

class NoHttps final : public portal::HttpsClient {
 public:
  Result<portal::HttpsAnswer> exchange(const portal::HttpsRequest&) const override { return fail("offline"); }
};

bool signs(const portal::device_key::MemoryKeys& keys, const std::string& key) {
  return portal::device_key::sign_with(keys, key, bytes_of("x")).has_value();
}

TEST(LivePortal, KeepingStoresOrRemovesOnlyTheStoredSignIn) {
  vault::forget_all();
  const auto keys = std::make_shared<portal::device_key::MemoryKeys>();
  LivePortal live(std::make_shared<NoHttps>(), {}, keys);
  const auto key = keys->create();
  ASSERT_TRUE(key);
  const Session session = session_of("ann", "refresh-1", key->reference);
  live.keep(session);
  EXPECT_EQ(vault::list_kept().size(), 1u);

  // Not kept any more: the stored sign-in goes, but the key still proves the session's requests.
  live.keep(session.without_refresh_token());
  EXPECT_EQ(vault::list_kept().size(), 0u);
  EXPECT_TRUE(signs(*keys, key->reference));

  live.keep(session);
  live.remove_kept(key->reference);
  EXPECT_EQ(vault::list_kept().size(), 0u);
  EXPECT_TRUE(signs(*keys, key->reference));

  live.keep(session);
  live.forget_device_key(key->reference);
  EXPECT_EQ(vault::list_kept().size(), 0u);
  EXPECT_FALSE(signs(*keys, key->reference));
}

}  // namespace
}  // namespace tavrel::account::test
