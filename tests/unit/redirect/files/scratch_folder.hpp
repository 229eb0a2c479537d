#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base/file.hpp"
#include "redirect/files/partial_file.hpp"

// A fixture whose tests each get an empty folder of their own under the temporary folder, named for the test and
// gone afterwards.
namespace tavrel::files {

class ScratchFolder : public testing::Test {
 protected:
  explicit ScratchFolder(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              (prefix_ + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    remove_tree(folder_);
    ASSERT_TRUE(create_folders(folder_));
  }
  void TearDown() override { remove_tree(folder_); }

  // The names in a folder, sorted.
  static std::vector<std::string> names(const Path& in) {
    std::vector<std::string> found;
    const auto entries = list_folder(in);
    for (const auto& entry : entries.value()) found.push_back(path_text(entry.name));
    std::ranges::sort(found);
    return found;
  }

  Path folder_;

 private:
  std::string prefix_;
};

}  // namespace tavrel::files
