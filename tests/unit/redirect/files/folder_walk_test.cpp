#include "common/base/text.hpp"
#include "redirect/files/folder_walk.hpp"
#include "redirect/files/partial_file.hpp"
#include "unit/redirect/files/scratch_folder.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::files {
namespace {

class FolderWalk : public ScratchFolder {
 protected:
  FolderWalk() : ScratchFolder("tavrel-walk-") {}

  void file(const Path& at, std::string_view content = "") {
    ASSERT_TRUE(create_folders((folder_ / at).parent_path()));
    ASSERT_TRUE(write_file(folder_ / at, bytes_of(content)));
  }
  void folder(const Path& at) { ASSERT_TRUE(create_folders(folder_ / at)); }
};

using Place = std::vector<std::string>;

TEST_F(FolderWalk, FilesInNameOrderAndOnlyTheInnermostEmptyFolders) {
  file("b.txt", "bee");
  file("a/z.txt", "zed!");
  file("a/empty.txt");
  folder("c/d/e");  // c and d hold only empty folders: e alone arrives
  folder("c/f");
  folder("ab");
  const auto walked = walk_folder(folder_);
  ASSERT_TRUE(walked) << walked.error().chain();
  std::vector<std::tuple<Place, std::optional<std::string>, uint64_t>> seen;
  for (const FileEntry& entry : *walked) seen.emplace_back(entry.place, entry.name, entry.size);
  const decltype(seen) expected{
      {Place{"a"}, "empty.txt", 0},
      {Place{"a"}, "z.txt", 4},
      {Place{"ab"}, std::nullopt, 0},
      {Place{}, "b.txt", 3},
      {Place{"c", "d", "e"}, std::nullopt, 0},
      {Place{"c", "f"}, std::nullopt, 0},
  };
  EXPECT_EQ(seen, expected);
  auto opened = open_in_folder(folder_, walked->at(1));
  ASSERT_TRUE(opened);
  EXPECT_EQ(text_of(opened->read_to_end().value()), "zed!");
  EXPECT_FALSE(open_in_folder(folder_, walked->at(2))) << "an empty folder is no file";
}

TEST_F(FolderWalk, AnEmptyRootYieldsNothing) {
  const auto walked = walk_folder(folder_);
  ASSERT_TRUE(walked);
  EXPECT_TRUE(walked->empty());
}

TEST_F(FolderWalk, ThirtyTwoLevelsAreWalkedAndThirtyThreeAreRefused) {
  Path deep;
  for (int level = 0; level < 32; ++level) deep /= "d";
  file(deep / "x");
  ASSERT_TRUE(walk_folder(folder_)) << "32 levels";
  file(deep / "d" / "y");
  const auto walked = walk_folder(folder_);
  ASSERT_FALSE(walked);
  EXPECT_NE(walked.error().chain().find("that folder goes too deep"), std::string::npos);
}

TEST_F(FolderWalk, LinksAreLeftOutWithWhatTheyPointTo) {
  file("inside/kept.txt", "k");
  std::error_code error;
  std::filesystem::create_directory_symlink(folder_ / "inside", folder_ / "link", error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  const auto walked = walk_folder(folder_);
  ASSERT_TRUE(walked);
  ASSERT_EQ(walked->size(), 1u);
  EXPECT_EQ(walked->front().place, Place{"inside"});
}

}  // namespace
}  // namespace tavrel::files
