#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/base/text.hpp"
#include "redirect/files/download_marks.hpp"
#include "unit/redirect/files/scratch_folder.hpp"

namespace tavrel::files {
namespace {

class DownloadMarks : public ScratchFolder {
 protected:
  DownloadMarks() : ScratchFolder("tavrel-marks-") {}

  void file(const Path& at) {
    ASSERT_TRUE(create_folders((folder_ / at).parent_path()));
    ASSERT_TRUE(write_file(folder_ / at, bytes_of("x")));
  }

  // The marked paths below the scratch folder, sorted.
  std::vector<std::string> marked(const Path& item) const {
    std::vector<std::string> found;
    for (const Path& path : paths_to_mark(folder_ / item)) {
      std::string text = path_text(path.lexically_relative(folder_));
      std::ranges::replace(text, '\\', '/');
      found.push_back(std::move(text));
    }
    std::ranges::sort(found);
    return found;
  }
};

TEST_F(DownloadMarks, AFileIsMarkedAlone) {
  file("report.pdf");
  EXPECT_EQ(marked("report.pdf"), std::vector<std::string>{"report.pdf"});
}

TEST_F(DownloadMarks, AFolderIsMarkedWithEveryFileAtAnyDepthButNotItsInnerFolders) {
  file("got/a.txt");
  file("got/inner/b.txt");
  file("got/inner/deeper/c.txt");
  ASSERT_TRUE(create_folders(folder_ / "got" / "empty"));
  EXPECT_EQ(marked("got"), (std::vector<std::string>{"got", "got/a.txt", "got/inner/b.txt", "got/inner/deeper/c.txt"}));
}

TEST_F(DownloadMarks, ALinkInsideIsNeitherMarkedNorEntered) {
  file("elsewhere/not-received.txt");
  file("got/a.txt");
  std::error_code error;
  std::filesystem::create_directory_symlink(folder_ / "elsewhere", folder_ / "got" / "link", error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(marked("got"), (std::vector<std::string>{"got", "got/a.txt"}));
}

}  // namespace
}  // namespace tavrel::files
