#include "common/env/file_writers.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::env {
namespace {

constexpr std::string_view kUsers = "S-1-5-32-545";
constexpr std::string_view kSomeone = "S-1-5-21-1-2-3-1001";
constexpr uint32_t kReadAndExecute = 0x1200A9;
constexpr uint32_t kFullControl = 0x1F01FF;

AccessEntry allow(std::string_view account, uint32_t mask, uint8_t flags = 0) {
  return {std::string(account), mask, kAccessAllowed, flags};
}

FileSecurity owned_by(std::string_view owner, std::vector<AccessEntry> entries,
                      std::optional<std::string> account = std::nullopt) {
  return {std::string(owner), std::move(account), std::move(entries)};
}

TEST(FileWriters, DecidesByOwnerAndEntries) {
  const std::string me(kSomeone);
  const std::pair<FileSecurity, std::optional<std::string>> cases[] = {
      // Read for Users, full control that only the folder's children inherit, and a deny entry: nobody else writes.
      {owned_by(sid::kAdministrators, {allow(kUsers, kReadAndExecute),
                                       allow(kUsers, kFullControl, kInheritOnly | 0x3),
                                       {"S-1-1-0", kFullControl, kAccessDenied, 0}}),
       std::nullopt},
      {owned_by(sid::kTrustedInstaller, {allow(sid::kSystem, kFullControl), allow(sid::kAdministrators, kFullControl),
                                         allow(sid::kOwnerRights, kFullControl)}),
       std::nullopt},
      {owned_by(sid::kSystem, {}), std::nullopt},
      {owned_by(kSomeone, {allow(kSomeone, kFullControl)}, me), std::nullopt},
      {owned_by(sid::kAdministrators, {allow(kSomeone, 0x116)}, me), std::nullopt},
      // Auditing and alarm entries give nobody a right.
      {owned_by(sid::kAdministrators, {{"", kFullControl, 2, 0}, {"", kFullControl, 3, 0}}), std::nullopt},

      {owned_by(kSomeone, {}), "it is owned by S-1-5-21-1-2-3-1001, not SYSTEM, Administrators or this account"},
      {owned_by(kSomeone, {}, "S-1-5-21-1-2-3-1002"),
       "it is owned by S-1-5-21-1-2-3-1001, not SYSTEM, Administrators or this account"},
      {owned_by("an owner that could not be named", {}),
       "it is owned by an owner that could not be named, not SYSTEM, Administrators or this account"},
      {{std::string(sid::kAdministrators), std::nullopt, std::nullopt},
       "it has no access list, so everybody may write it"},
      {owned_by(sid::kAdministrators, {allow(kUsers, 0x116)}), "S-1-5-32-545 may change it (rights 0x116)"},
      {owned_by(sid::kAdministrators, {allow(kUsers, 0x40000000)}), "S-1-5-32-545 may change it (rights 0x40000000)"},
      {owned_by(sid::kAdministrators,
                {allow(kSomeone, kReadAndExecute), allow(kUsers, 0x10000), allow(kSomeone, kFullControl)}),
       "S-1-5-32-545 may change it (rights 0x10000)"},
      // This account's entry counts only when it is admitted.
      {owned_by(sid::kAdministrators, {allow(kSomeone, kFullControl)}),
       "S-1-5-21-1-2-3-1001 may change it (rights 0x1f01ff)"},
      {owned_by(sid::kAdministrators, {{"", kReadAndExecute, 5, 0}}),
       "an access entry of a kind this does not read grants  something"},
      {owned_by(sid::kAdministrators, {{"", 0, 11, 0}}),
       "an access entry of a kind this does not read grants  something"},
      {owned_by(sid::kAdministrators, {{"", kFullControl, 5, kInheritOnly}}), std::nullopt},
      {owned_by(sid::kAdministrators, {{"an unreadable entry", kWriteRights, kAccessAllowed, 0}}),
       "an unreadable entry may change it (rights 0x520d0156)"},
  };
  for (const auto& [security, reason] : cases) {
    EXPECT_EQ(check_file_writers(security), reason) << security.owner << " " << security.entries->size();
  }
}

// The file that this process just made is this account's own, so it passes once this account is admitted.
TEST(FileWriters, ReadsThisAccountsOwnFile) {
  const test::TempFolder folder;
  ASSERT_EQ(test::outcome(write_file(folder / "own.txt", bytes_of("text\n"))), "ok");
  const TrustedRead read = read_admin_or_own_file(folder / "own.txt");
  const auto* text = std::get_if<TrustedRead::Read>(&read.outcome);
  ASSERT_TRUE(text) << (std::holds_alternative<TrustedRead::Untrusted>(read.outcome)
                            ? std::get<TrustedRead::Untrusted>(read.outcome).why
                            : std::get<TrustedRead::Failed>(read.outcome).error.chain());
  EXPECT_EQ(text->text, "text\n");

  ASSERT_EQ(test::outcome(write_file(folder / "binary.txt", bytes_of("\xff\xfe"))), "ok");
  EXPECT_TRUE(std::holds_alternative<TrustedRead::Failed>(read_admin_or_own_file(folder / "binary.txt").outcome));
  EXPECT_TRUE(std::holds_alternative<TrustedRead::Failed>(read_admin_or_own_file(folder / "missing.txt").outcome));
}

}  // namespace
}  // namespace tavrel::env
