#include "common/env/file_writers.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::env {
namespace {

FileSecurity describe(const Path& path, bool admit_account) {
  auto file = File::open(path, File::Mode::Read);
  EXPECT_TRUE(file);
  auto security = describe_file_security(*file, admit_account);
  EXPECT_TRUE(security) << security.error();
  return security.value_or(FileSecurity{});
}

// The real calls. Wine answers from the file's POSIX owner and mode (it keeps no access list that is set), so the
// entries of other kinds are exercised by the table in file_writers_test.cpp alone.
TEST(FileSecurity, ThisAccountOwnsWhatItMakes) {
  const test::TempFolder folder;
  ASSERT_EQ(test::outcome(write_file(folder / "own.txt", bytes_of("x"))), "ok");

  const FileSecurity admitted = describe(folder / "own.txt", true);
  ASSERT_TRUE(admitted.account);
  EXPECT_THAT(*admitted.account, testing::StartsWith("S-1-5-"));
  EXPECT_EQ(admitted.owner, *admitted.account);
  ASSERT_TRUE(admitted.entries);
  EXPECT_FALSE(admitted.entries->empty());
  EXPECT_EQ(check_file_writers(admitted), std::nullopt);

  const FileSecurity not_admitted = describe(folder / "own.txt", false);
  EXPECT_EQ(not_admitted.account, std::nullopt);
  EXPECT_EQ(check_file_writers(not_admitted),
            std::format("it is owned by {}, not SYSTEM, Administrators or this account", admitted.owner));
}

}  // namespace
}  // namespace tavrel::env
