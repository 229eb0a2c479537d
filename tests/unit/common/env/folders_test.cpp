#include "common/base/text.hpp"
#include "common/env/folders.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::env {
namespace {

using test::ScopedVariable;

constexpr std::string_view kOldFolderWarning = "WARN tavrel::env: state: this machine's credential is in the old";

TEST(Folders, TheMachineDataFolderFollowsProgramFiles) {
  const Path data = Path("Tavrel") / "data";
  const std::tuple<std::optional<std::string>, std::optional<std::string>, Path> cases[] = {
      {"D:\\Apps", "E:\\Other", Path("D:\\Apps") / data},
      {std::nullopt, "E:\\Other", Path("E:\\Other") / data},
      {std::nullopt, std::nullopt, Path("C:\\Program Files") / data},
  };
  for (const auto& [w6432, program_files, folder] : cases) {
    const ScopedVariable first("ProgramW6432", w6432);
    const ScopedVariable second("ProgramFiles", program_files);
    EXPECT_EQ(machine_data_dir(), folder);
  }
}

TEST(Folders, TheLogFolderIsInTheLocalApplicationData) {
  {
    const ScopedVariable local("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(default_log_dir(), std::nullopt);
  }
  const ScopedVariable local("LOCALAPPDATA", "Local");
  EXPECT_EQ(default_log_dir(), Path("Local") / "tavrel" / "logs");
}

class OldDataFolder : public testing::Test {
 protected:
  void put_credential(const Path& folder) {
    ASSERT_EQ(test::outcome(create_folders(folder)), "ok");
    ASSERT_EQ(test::outcome(write_file(folder / "agent-credential.json", bytes_of("{}"))), "ok");
  }

  test::TempFolder root_;
  Path current_ = root_ / "Program Files" / "Tavrel" / "data";
  ScopedVariable program_files_{"ProgramW6432", path_text(root_ / "Program Files")};
  ScopedVariable program_data_{"ProgramData", path_text(root_ / "ProgramData")};
  test::CapturedLog log_;
};

TEST_F(OldDataFolder, IsNamedWhenItHoldsTheCredential) {
  EXPECT_FALSE(warn_old_data_dir(current_));
  put_credential(root_ / "ProgramData" / "vesk");
  EXPECT_TRUE(warn_old_data_dir(current_));
  EXPECT_EQ(log_.count(std::format("{} data folder, which is no longer read (any user can write in ProgramData). "
                                   "Run the Tavrel installer again: it moves the folder here if an administrator owns "
                                   "it old={} current={}\n",
                                   kOldFolderWarning, path_text(root_ / "ProgramData" / "vesk"), path_text(current_))),
            1)
      << log_.text();

  put_credential(root_ / "ProgramData" / "Tavrel");
  EXPECT_TRUE(warn_old_data_dir(current_));
  EXPECT_EQ(log_.count("old=" + path_text(root_ / "ProgramData" / "Tavrel") + " "), 1);
}

TEST_F(OldDataFolder, IsNotLookedForWhileTheCredentialIsInPlace) {
  put_credential(root_ / "ProgramData" / "Tavrel");
  put_credential(current_);
  EXPECT_EQ(machine_data_dir(), current_);
  EXPECT_EQ(log_.count(kOldFolderWarning), 0);
}

}  // namespace
}  // namespace tavrel::env
