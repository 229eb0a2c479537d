#include "common/base/text.hpp"
#include "redirect/files/download_marks.hpp"
#include "redirect/files/partial_file.hpp"
#include "unit/redirect/files/scratch_folder.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::files {
namespace {

class PartialFiles : public ScratchFolder {
 protected:
  PartialFiles() : ScratchFolder("tavrel-partial-") {}
};

TEST_F(PartialFiles, AFinishedFileTakesTheNextFreeNameAndOverwritesNothing) {
  ASSERT_TRUE(write_file(folder_ / "report.pdf", bytes_of("older")));
  auto file = PartialFile::create(folder_, "report.pdf");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->chosen_name(), "report (2).pdf");
  // Marked as from another computer before its first byte: on NTFS the mark is a stream, which the rename takes
  // along; here it stands beside the file under a name of its own, which goes once the partial name does.
  const Path partial = folder_ / "report (2).pdf.tavrel-part";
  EXPECT_EQ(read_text_file(mark_of(partial)), kZoneMark);
  EXPECT_EQ(names(folder_), (std::vector<std::string>{"report (2).pdf.tavrel-part",
                                                      path_text(mark_of(partial).filename()), "report.pdf"}));
  ASSERT_TRUE(file->write_all(bytes_of("newer")));
  ASSERT_TRUE(write_file(folder_ / "report (2).pdf", bytes_of("taken meanwhile")));
  const auto placed = std::move(*file).finish();
  ASSERT_TRUE(placed) << placed.error().chain();
  EXPECT_EQ(path_text(placed->filename()), "report (2) (2).pdf");  // the suffix goes on the chosen name
  EXPECT_EQ(read_text_file(*placed), "newer");
  EXPECT_EQ(read_text_file(folder_ / "report.pdf"), "older");
  EXPECT_EQ(names(folder_), (std::vector<std::string>{"report (2) (2).pdf", "report (2).pdf", "report.pdf"}));
}

TEST_F(PartialFiles, WhatDoesNotFinishLeavesNothing) {
  {
    auto file = PartialFile::create(folder_, "half.bin");
    ASSERT_TRUE(file->write_all(Bytes(1000, 7)));
  }
  {
    auto tree = PartialFolder::create(folder_, "album");
    ASSERT_TRUE(tree);
    auto inner = tree->start_file({"a", "b"}, "photo.jpg");
    ASSERT_TRUE(std::holds_alternative<PartialFile>(inner));
    ASSERT_TRUE(std::move(std::get<PartialFile>(inner)).finish());
    ASSERT_TRUE(tree->make_dir({"empty"}));
  }
  EXPECT_EQ(names(folder_), std::vector<std::string>{});
}

TEST_F(PartialFiles, AFolderIsPlacedWholeWithItsEmptyParts) {
  ASSERT_TRUE(create_folder(folder_ / "album"));
  auto tree = PartialFolder::create(folder_, "album");
  ASSERT_TRUE(tree);
  auto inner = tree->start_file({"a"}, "empty.txt");
  ASSERT_TRUE(std::move(std::get<PartialFile>(inner)).finish());
  ASSERT_TRUE(tree->make_dir({"b", "c"}));
  const auto placed = std::move(*tree).put_in_place();
  ASSERT_TRUE(placed) << placed.error().chain();
  EXPECT_EQ(names(folder_), (std::vector<std::string>{"album", "album (2)"}));
  EXPECT_EQ(names(*placed), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(*placed / "a"), std::vector<std::string>{"empty.txt"});
  EXPECT_EQ(names(*placed / "b"), std::vector<std::string>{"c"});
}

TEST_F(PartialFiles, RoomIsCountedBeyondTheReserve) {
  const auto free = [](std::optional<uint64_t> bytes) { return [bytes](const Path&) { return bytes; }; };
  const auto fits = [&](uint64_t size, std::optional<uint64_t> bytes) {
    return std::holds_alternative<Path>(prepare_destination(folder_, size, std::nullopt, free(bytes)));
  };
  EXPECT_FALSE(fits(100, kFreeSpaceReserve + 99));
  EXPECT_TRUE(fits(99, kFreeSpaceReserve + 99));
  EXPECT_TRUE(fits(0, 5));
  EXPECT_FALSE(fits(1, 5));
  EXPECT_TRUE(fits(1'000'000, std::nullopt));  // the disk would not say
  const Path chosen = folder_ / "chosen" / "deeper";
  EXPECT_EQ(std::get<Path>(prepare_destination(folder_, 1, chosen, free(std::nullopt))), chosen);
  EXPECT_TRUE(path_exists(chosen));
}

}  // namespace
}  // namespace tavrel::files
