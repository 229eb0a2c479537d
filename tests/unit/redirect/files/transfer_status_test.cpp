#include "redirect/files/transfer_status.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::files {
namespace {

TEST(TransferStatus, StartsAtZeroShowsEachTenthOnceAndNeverAHundred) {
  TransferStatus status;
  EXPECT_EQ(status.text_for(event::Started{"photo.jpg", 3, 1000, true}), "Receiving photo.jpg 0%");
  const std::vector<std::pair<uint64_t, std::optional<std::string>>> rows{
      {50, std::nullopt},  // below a tenth
      {100, "Receiving photo.jpg 10%"},
      {150, std::nullopt},  // the same tenth again
      {390, "Receiving photo.jpg 30%"},
      {200, std::nullopt},  // backwards
      {999, "Receiving photo.jpg 90%"},
      {1000, std::nullopt},  // whole: the end says so
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(status.text_for(event::Progress{7, bytes}), text) << bytes;
  EXPECT_EQ(status.text_for(event::Finished{"photo (2).jpg", 3, 1000, true}), "Saved photo (2).jpg");
}

TEST(TransferStatus, SendingLabelsAnEmptyFileAndAFailure) {
  TransferStatus status;
  EXPECT_EQ(status.text_for(event::Started{"notes", 1, 0, false}), "Sending notes 0%");
  EXPECT_EQ(status.text_for(event::Progress{1, 0}), std::nullopt) << "no size, no steps";
  EXPECT_EQ(status.text_for(event::Finished{"notes", 1, 0, false}), "Sent notes");
  EXPECT_EQ(status.text_for(event::Failed{Cancelled{}, 1, false}), "The transfer was cancelled.");
  EXPECT_EQ(status.text_for(event::AskToSave{"x", 2, 1, 1, false}), std::nullopt);
}

TEST(TransferStatus, AHugeCountDoesNotOverflow) {
  TransferStatus status;
  status.text_for(event::Started{"big", 1, UINT64_MAX / 2, false});
  EXPECT_EQ(status.text_for(event::Progress{1, UINT64_MAX / 4}), "Sending big 20%");  // 10x is clamped, then divided
}

TEST(HumanSize, EachUnitRounds) {
  const std::vector<std::pair<uint64_t, std::string>> rows{
      {0, "0 bytes"},      {1023, "1023 bytes"}, {1024, "1 KB"},         {1536, "2 KB"},
      {1048576, "1.0 MB"}, {1572864, "1.5 MB"},  {1073741824, "1.0 GB"}, {5368709120, "5.0 GB"},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(human_size(bytes), text) << bytes;
}

}  // namespace
}  // namespace tavrel::files
