#include "common/base/text.hpp"
#include "desktop/account/credentials.hpp"
#include "desktop/account/vault.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::account::vault {
namespace {

using portal::KeptSignIn;

// Each test starts from a store that holds no kept sign-in; what else the store holds is left alone.
class Vault : public ::testing::Test {
 protected:
  void SetUp() override { forget_all(); }
  void TearDown() override { forget_all(); }
};

KeptSignIn kept(std::string subject, std::string key = "mem:1", std::string tenant = "acme") {
  return {std::nullopt, "https://portal.test", std::move(tenant), std::move(subject), "refresh-" + key, std::move(key)};
}

void plant(std::string_view target, const KeptSignIn& sign_in) {
  ASSERT_TRUE(write_credential(target, bytes_of(portal::write_kept(sign_in))));
}

std::vector<std::string> targets() {
  std::vector<std::string> names;
  for (const auto& entry : list_kept()) names.push_back(entry.target);
  return names;
}

// The store's own order is its business beyond the bare prefix's place.
std::vector<std::string> sorted_targets() {
  auto names = targets();
  std::ranges::sort(names);
  return names;
}

TEST(VaultNames, EncodeTheSubjectAndDropTheScheme) {
  const struct {
    std::string_view portal, tenant, subject, target;
  } rows[] = {
      {"https://portal.test", "acme", "ann@acme.test", "Tavrel/portal-sign-in:portal.test/acme/ann@acme.test"},
      {"https://portal.test:8443", "acme", "a+b-c.d_e", "Tavrel/portal-sign-in:portal.test:8443/acme/a+b-c.d_e"},
      {"https://https://portal.test", "a b/c", "x/y:z w~", "Tavrel/portal-sign-in:portal.test/a b/c/x%2Fy%3Az%20w%7E"},
      {"https://portal.test", "acme", "Zoë", "Tavrel/portal-sign-in:portal.test/acme/Zo%C3%AB"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(target_name(row.portal, row.tenant, row.subject), row.target) << row.subject;
  }
}

TEST_F(Vault, StoresUpToTheSizeTheStoreHolds) {
  KeptSignIn sign_in = kept("ann");
  const size_t bare = portal::write_kept(sign_in).size();
  sign_in.refresh_token += std::string(kMostKeptBytes - bare, 'r');
  ASSERT_EQ(portal::write_kept(sign_in).size(), kMostKeptBytes);
  EXPECT_EQ(test::outcome(store_kept(sign_in)), "ok");

  KeptSignIn larger = sign_in;
  larger.refresh_token += 'r';
  EXPECT_EQ(test::outcome(store_kept(larger)), "the kept sign-in is 2561 bytes, over the 2560 the store holds");
  EXPECT_EQ(load_kept_sign_ins(), std::vector{sign_in});  // the earlier one stays
}

TEST_F(Vault, AStoreThatRefusesSaysSo) {
  const auto refused = write_credential(std::string(40000, 'x'), bytes_of("blob"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain().starts_with("Credential Manager would not keep it: ")) << refused.error().chain();
}

TEST_F(Vault, ListsOnlyNamesThatContinueThePrefixWithAColon) {
  plant("Tavrel/portal-sign-in:portal.test/acme/ann", kept("ann"));
  plant("Tavrel/portal-sign-in2", kept("bob"));
  plant("Tavrel/portal-sign-in/other", kept("cy"));
  plant("Tavrel/portal-sign-in", kept("dee"));
  EXPECT_EQ(targets(),
            (std::vector<std::string>{"Tavrel/portal-sign-in", "Tavrel/portal-sign-in:portal.test/acme/ann"}));

  forget_all();
  EXPECT_EQ(targets(), std::vector<std::string>{});
  // Not ours, so never touched.
  auto left = credentials::list("Tavrel/portal-sign-in");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), 2u);
  (void)credentials::remove("Tavrel/portal-sign-in2");
  (void)credentials::remove("Tavrel/portal-sign-in/other");
}

TEST_F(Vault, RemovesByDeviceKeyOnly) {
  ASSERT_TRUE(store_kept(kept("ann", "soft:shared")));
  ASSERT_TRUE(store_kept(kept("bob", "soft:shared", "globex")));
  ASSERT_TRUE(store_kept(kept("cy", "soft:own")));
  ASSERT_TRUE(write_credential("Tavrel/portal-sign-in:portal.test/acme/junk", bytes_of("not json")));

  remove_kept("soft:unused");
  EXPECT_EQ(targets().size(), 4u);
  remove_kept("soft:shared");
  EXPECT_EQ(sorted_targets(), (std::vector<std::string>{"Tavrel/portal-sign-in:portal.test/acme/cy",
                                                        "Tavrel/portal-sign-in:portal.test/acme/junk"}));
}

TEST_F(Vault, StartUpMovesKeptSignInsUnderTheirLoginsNames) {
  const test::CapturedLog log;
  const KeptSignIn ann_bare = kept("ann", "mem:bare");
  const KeptSignIn ann_elsewhere = kept("ann", "mem:elsewhere");
  const KeptSignIn bob_own = kept("bob", "mem:bob");
  const KeptSignIn bob_bare = kept("bob", "mem:bob-bare");
  plant("Tavrel/portal-sign-in:old-name-of-ann", ann_elsewhere);
  plant(target_name(bob_own.portal, bob_own.tenant, bob_own.subject), bob_own);
  plant("Tavrel/portal-sign-in:portal.test/acme/junk", kept("x"));
  ASSERT_TRUE(write_credential("Tavrel/portal-sign-in:portal.test/acme/junk", bytes_of(R"({"v":1})")));
  plant("Tavrel/portal-sign-in", ann_bare);

  // Bob is under his own name, so it wins over nothing; Ann's bare entry comes first and takes her name.
  EXPECT_EQ(load_kept_sign_ins(), (std::vector{bob_own, ann_bare}));
  EXPECT_EQ(log.count("sign-in: a kept sign-in could not be used; removing it"), 1u);
  EXPECT_EQ(log.count("sign-in: a kept sign-in moved under its login's name"), 2u);
  EXPECT_EQ(sorted_targets(), (std::vector<std::string>{"Tavrel/portal-sign-in:portal.test/acme/ann",
                                                        "Tavrel/portal-sign-in:portal.test/acme/bob"}));

  // A bare entry of a login already under its own name is only deleted; the named one wins.
  plant("Tavrel/portal-sign-in", bob_bare);
  EXPECT_THAT(load_kept_sign_ins(), ::testing::UnorderedElementsAre(bob_own, ann_bare));
  EXPECT_EQ(targets().size(), 2u);
}

TEST_F(Vault, AMoveThatOnlyChangesLetterCaseKeepsTheSignIn) {
  const KeptSignIn ann = kept("ann");
  plant("Tavrel/portal-sign-in:PORTAL.test/acme/ann", ann);
  EXPECT_EQ(load_kept_sign_ins(), std::vector{ann});
  EXPECT_EQ(load_kept_sign_ins(), std::vector{ann});
}

TEST_F(Vault, StartUpRemovesWhatCannotBeUsed) {
  for (std::string_view blob : {R"({"v":1,"portal":"https://portal.test","tenant":"t","subject":"s",)"
                                R"("refresh_token":"r","device_key":"k"})",
                                R"({"v":2,"portal":"https://PORTAL.test/","tenant":"t","subject":"s",)"
                                R"("refresh_token":"r","device_key":"k"})",
                                R"({"v":2,"portal":"https://portal.test","tenant":"t","subject":"s",)"
                                R"("refresh_token":"","device_key":"k"})",
                                "", "{}"}) {
    ASSERT_TRUE(write_credential("Tavrel/portal-sign-in:portal.test/t/s", bytes_of(blob)));
    EXPECT_EQ(load_kept_sign_ins(), std::vector<KeptSignIn>{}) << blob;
    EXPECT_EQ(targets(), std::vector<std::string>{}) << blob;
  }
}

}  // namespace
}  // namespace tavrel::account::vault
