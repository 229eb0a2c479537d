#include "common/base/encoding.hpp"
#include "redirect/files/file_message.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::files {
namespace {

using namespace message;

TEST(FileMessage, BodiesHaveTheirStatedSizesAndReadBack) {
  const std::string name = "report.pdf";
  struct Row {
    FileMessage message;
    size_t size;
  };
  const Row rows[] = {
      {Offer{.transfer_id = 1, .name = name, .size = 5}, 29 + name.size()},
      {Offer{.transfer_id = 3, .name = name, .size = 5, .place = Place{7, {"a", "bc"}}},
       45 + name.size() + 8 + 1 + 8 + 2},
      {FolderOffer{.folder_id = 7, .name = name, .files = 2, .size = 9}, 36 + name.size()},
      {FolderAccept{7, name}, 20 + name.size()},
      {FolderDir{7, {"empty"}}, 20 + 8 + 5},
      {FolderDone{7}, 12},
      {Accept{1, name, 0}, 28 + name.size()},
      {Refuse{1, refuse::Declined{}}, 16},
      {Refuse{1, refuse::TooLarge{1000}}, 24},
      {Refuse{1, refuse::Failed{"disk"}}, 24 + 4},
      {Chunk{1, 0, wire::PayloadForm::Zstd, Bytes(10, 1)}, 28 + 10},
      {Finish{1}, 12},
      {Complete{1, name, 5}, 28 + name.size()},
      {Cancel{1}, 12},
      {TransferBar{}, 5},
      {TransferBar{true}, 6},
  };
  for (const Row& row : rows) {
    const Bytes body = encode_file_message(row.message);
    EXPECT_EQ(body.size(), row.size) << row.message.index();
    const auto back = decode_file_message(body);
    ASSERT_TRUE(back) << back.error().chain();
    EXPECT_EQ(encode_file_message(*back), body);
  }
  EXPECT_EQ(to_hex(encode_file_message(TransferBar{})), "0b00000000");
  EXPECT_EQ(to_hex(encode_file_message(Refuse{1, refuse::TooLarge{2}})).substr(24), "010000000200000000000000");
}

TEST(FileMessage, RefusesWhatIsNotAMessage) {
  for (const char* hex :
       {"0c000000", "0600000001000000000000000700000000", "0700000001000000000000000000000002000000", "0900000001"}) {
    EXPECT_FALSE(decode_file_message(*from_hex(hex))) << hex;
  }
}

TEST(TransferIds, EachSideHasItsOwnBit) {
  TransferIds viewer(kViewerSide);
  EXPECT_EQ(viewer.next(), 1u);
  EXPECT_EQ(viewer.next(), 3u);
  EXPECT_TRUE(viewer.is_peers(2));
  EXPECT_FALSE(viewer.is_peers(5));  // an offer with the viewer's own bit is refused
  EXPECT_EQ(TransferIds(0).next(), 2u);
}

TEST(TransferFailure, ThePersonsTexts) {
  EXPECT_EQ(outcome_text(RefuseReason{refuse::NoRoom{}}), "There isn't enough free space for that file.");
  EXPECT_EQ(outcome_text(RefuseReason{refuse::Failed{"the disk is full"}}), "the disk is full");
  EXPECT_EQ(outcome_text(Lost{}), "The connection went before the file finished.");
  EXPECT_EQ(check_place_path(std::vector<std::string>(33, "a")), std::nullopt);
  EXPECT_EQ(check_place_path({"a", "b"}), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tavrel::files
