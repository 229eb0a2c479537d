#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/crypto/p256_key.hpp"
#include "desktop/portal/device_key.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal::device_key {
namespace {

bool verifies(std::string_view public_key, std::string_view message, std::string_view signature) {
  const auto point = from_base64url(public_key);
  const auto raw = from_base64url(signature);
  return point && raw && crypto::verify_p256(*point, bytes_of(message), *raw);
}

TEST(DeviceKey, InMemoryKeysSignVerifiablyUntilDiscarded) {
  MemoryKeys keys;
  const auto first = keys.create();
  const auto second = keys.create();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->reference, "mem:1");
  EXPECT_EQ(second->reference, "mem:2");
  EXPECT_EQ(first->public_key.size(), 87u);
  EXPECT_EQ(from_base64url(first->public_key)->at(0), 0x04);

  const auto one = sign_with(keys, first->reference, bytes_of("message"));
  const auto two = sign_with(keys, first->reference, bytes_of("message"));
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->size(), 86u);
  EXPECT_NE(*one, *two);
  EXPECT_TRUE(verifies(first->public_key, "message", *one));
  EXPECT_TRUE(verifies(first->public_key, "message", *two));
  EXPECT_FALSE(verifies(second->public_key, "message", *one));
  EXPECT_FALSE(verifies(first->public_key, "massage", *one));

  discard(keys, first->reference);
  EXPECT_EQ(test::outcome(sign_with(keys, first->reference, bytes_of("m"))), "the in-memory device key is gone");
  EXPECT_TRUE(sign_with(keys, second->reference, bytes_of("m")));
  EXPECT_EQ(test::outcome(keys.sign("mem:999999", bytes_of("m"))), "the in-memory device key is gone");
  // A key made in a number already spent is a new one: discarded numbers are not given out again.
  EXPECT_EQ(keys.create()->reference, "mem:3");
}

// Each store holds only what was made in it: a reference of one names nothing in another, and forgetting it there
// leaves it where it was made.
TEST(DeviceKey, AStoreSignsOnlyWithTheKeysMadeInIt) {
  MemoryKeys made_in, other;
  const auto key = made_in.create();
  ASSERT_TRUE(key);
  EXPECT_EQ(test::outcome(sign_with(other, key->reference, bytes_of("m"))), "the in-memory device key is gone");
  discard(other, key->reference);
  const auto signature = sign_with(made_in, key->reference, bytes_of("m"));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(verifies(key->public_key, "m", *signature));
}

TEST(DeviceKey, ReferencesOfNoStoreOpenNothing) {
  MemoryKeys keys;
  for (std::string_view reference : {"tpm", "mem", "key:x", ""}) {
    EXPECT_EQ(test::outcome(sign_with(keys, reference, bytes_of("m"))), "not a device key's handle") << reference;
  }
  discard(keys, "mem");  // goes to the persisted store, which has no such key
}

// Under Wine, as on a computer without a usable TPM or ECDSA in CNG, making a persisted key fails with both
// providers' reasons; where a store takes it, the key signs and is deleted again.
TEST(DeviceKey, APersistedKeyIsMadeOrBothStoresSayWhyNot) {
  test::CapturedLog log;
  const auto key = create();
  if (!key) {
    EXPECT_THAT(key.error().chain(), testing::StartsWith("no device key could be made: in the TPM ("));
    EXPECT_THAT(key.error().chain(), testing::HasSubstr("), nor in Windows' key store ("));
    return;
  }
  std::string_view name = key->reference;
  EXPECT_TRUE(strip_prefix(name, "tpm:") || strip_prefix(name, "soft:")) << key->reference;
  EXPECT_TRUE(strip_prefix(name, "Tavrel-sign-in-") && from_hex(name) && name.size() == 24) << key->reference;
  MemoryKeys keys;
  const auto signature = sign_with(keys, key->reference, bytes_of("message"));
  ASSERT_TRUE(signature) << signature.error().chain();
  EXPECT_TRUE(verifies(key->public_key, "message", *signature));
  discard(keys, key->reference);
  EXPECT_THAT(test::outcome(sign_with(keys, key->reference, bytes_of("m"))),
              testing::StartsWith("the device key could not be opened: "));
}

}  // namespace
}  // namespace tavrel::portal::device_key
