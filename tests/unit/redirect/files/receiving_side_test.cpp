#include <format>

#include "common/base/text.hpp"
#include "redirect/files/receiving_side.hpp"
#include "stream/wire/payload_codec.hpp"
#include "unit/redirect/files/scratch_folder.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::files {
namespace {

using namespace message;

class Receiving : public ScratchFolder {
 protected:
  Receiving() : ScratchFolder("tavrel-receiving-") {}

  ReceivingSide side(std::optional<uint64_t> free = std::nullopt,
                     TransferPolicy policy = TransferPolicy::from_level(2)) {
    auto target = std::make_shared<SaveTarget>(folder_, [free](const Path&) { return free; });
    return ReceivingSide(std::move(policy), std::move(target), cancelled_);
  }

  static Chunk chunk(uint64_t id, uint32_t seq, std::string_view data) {
    const auto coded = wire::encode_payload(bytes_of(data));
    return {id, seq, coded.form, coded.bytes};
  }

  template <class T>
  static const T& only(const Reaction& reaction) {
    EXPECT_EQ(reaction.send.size(), 1u);
    return std::get<T>(reaction.send.at(0));
  }

  static std::string refusal(const Reaction& reaction) { return outcome_text(only<Refuse>(reaction).reason); }

  std::shared_ptr<CancelledIds> cancelled_ = std::make_shared<CancelledIds>();
};

TEST_F(Receiving, ATakenNameArrivesUnderTheNextAfterThePersonSaysYes) {
  ASSERT_TRUE(write_file(folder_ / "report.pdf", bytes_of("mine")));
  ReceivingSide receiving = side();
  const Reaction asked = receiving.receive(Offer{.transfer_id = 2, .name = "report.pdf", .size = 6});
  ASSERT_EQ(asked.events.size(), 1u);
  EXPECT_EQ(std::get<event::AskToSave>(asked.events[0]).name, "report.pdf");
  EXPECT_TRUE(asked.send.empty());

  // Another offer cannot open another prompt, nor take this one's answer.
  EXPECT_EQ(refusal(receiving.receive(Offer{.transfer_id = 4, .name = "other.pdf", .size = 1})),
            "Another file is still transferring.");
  EXPECT_TRUE(receiving.decide(4, 1, true, std::nullopt).send.empty());
  EXPECT_TRUE(receiving.decide(2, 999, true, std::nullopt).send.empty());

  EXPECT_EQ(only<Accept>(receiving.decide(2, 6, true, std::nullopt)).final_name, "report (2).pdf");
  EXPECT_TRUE(receiving.receive(chunk(2, 0, "the")).send.empty());
  EXPECT_TRUE(receiving.receive(chunk(2, 1, "irs")).send.empty());
  const Reaction done = receiving.receive(Finish{2});
  EXPECT_EQ(only<Complete>(done).final_name, "report (2).pdf");
  const auto& finished = std::get<event::Finished>(done.events.at(0));
  EXPECT_EQ(finished.path, folder_ / "report (2).pdf");  // the mark goes on the file really written
  EXPECT_EQ(read_text_file(folder_ / "report (2).pdf"), "theirs");
  EXPECT_EQ(read_text_file(folder_ / "report.pdf"), "mine");
  EXPECT_EQ(names(folder_), (std::vector<std::string>{"report (2).pdf", "report.pdf"}));
}

TEST_F(Receiving, HostileNamesAndChunkOrdersLeaveNothingBehind) {
  for (const char* name : {"..", "a/b", "..\\..\\x", "notes.tavrel-part",
                           "a\xE2\x80\xAE"
                           "b"}) {
    ReceivingSide receiving = side();
    EXPECT_EQ(refusal(receiving.receive(Offer{.transfer_id = 2, .name = name, .size = 1})),
              "That file's name can't be used.")
        << name;
  }
  struct Row {
    std::vector<FileMessage> messages;
    std::string text;
  };
  const Row rows[] = {
      {{chunk(2, 1, "b")}, "The file arrived damaged."},
      {{chunk(2, 0, "abcdefg")}, "The file was larger than it said."},
      {{chunk(2, 0, "ab"), Finish{2}}, "The file arrived shorter than it said."},
      {{Chunk{2, 0, wire::PayloadForm::Zstd, Bytes{1, 2, 3}}}, "The file arrived damaged."},
  };
  for (const Row& row : rows) {
    ReceivingSide receiving = side();
    receiving.receive(Offer{.transfer_id = 2, .name = "f.bin", .size = 3});
    receiving.decide(2, 3, true, std::nullopt);
    Reaction last;
    for (const FileMessage& message : row.messages) last = receiving.receive(message);
    EXPECT_EQ(refusal(last), row.text);
    EXPECT_EQ(names(folder_), std::vector<std::string>{}) << row.text;
  }
  ReceivingSide receiving = side();
  EXPECT_TRUE(receiving.receive(Offer{.transfer_id = 3, .name = "x", .size = 1}).stop);  // the viewer's own bit
}

TEST_F(Receiving, DeclinedCancelledAndFullDiskOffers) {
  ReceivingSide declined = side();
  declined.receive(Offer{.transfer_id = 2, .name = "a.txt", .size = 1});
  EXPECT_EQ(refusal(declined.decide(2, 1, false, std::nullopt)), "It wasn't accepted.");

  ReceivingSide cancelled = side();
  cancelled.receive(Offer{.transfer_id = 2, .name = "a.txt", .size = 1});
  const Reaction gone = cancelled.receive(Cancel{2});
  EXPECT_TRUE(std::holds_alternative<Cancelled>(std::get<event::Failed>(gone.events.at(0)).failure));
  EXPECT_FALSE(cancelled.pending());  // its prompt closes
  EXPECT_TRUE(cancelled.decide(2, 1, true, std::nullopt).send.empty());

  ReceivingSide full = side(kFreeSpaceReserve + 99);
  full.receive(Offer{.transfer_id = 2, .name = "big.bin", .size = 100});
  EXPECT_EQ(refusal(full.decide(2, 100, true, std::nullopt)), "There isn't enough free space for that file.");
  EXPECT_EQ(names(folder_), std::vector<std::string>{});
}

TEST_F(Receiving, TheByteLimitRefusesOffersAndStopsAFileThatGoesPastIt) {
  TransferPolicy policy = TransferPolicy::from_level(2);
  policy.byte_limit = 10;
  ReceivingSide receiving = side(std::nullopt, policy);
  EXPECT_EQ(refusal(receiving.receive(Offer{.transfer_id = 2, .name = "big.bin", .size = 11})),
            "That file is larger than this desktop allows.");
  receiving.receive(Offer{.transfer_id = 4, .name = "fits.bin", .size = 8});
  ASSERT_EQ(only<Accept>(receiving.decide(4, 8, true, std::nullopt)).transfer_id, 4u);
  EXPECT_TRUE(receiving.receive(chunk(4, 0, "four")).send.empty());
  policy.carried->fetch_add(3);  // the lane's upload counts under the same limit
  const Reaction stopped = receiving.receive(chunk(4, 1, "more"));
  EXPECT_TRUE(std::holds_alternative<refuse::TooLarge>(only<Refuse>(stopped).reason));
  EXPECT_TRUE(std::holds_alternative<event::Failed>(stopped.events.at(0)));
  EXPECT_TRUE(names(folder_).empty()) << "the partial file is gone";
}

TEST_F(Receiving, AFolderWithAnEmptyFileAndAnEmptyFolderArrivesWhole) {
  ReceivingSide receiving = side();
  receiving.receive(FolderOffer{.folder_id = 2, .name = "album", .files = 2, .size = 3});
  EXPECT_EQ(only<FolderAccept>(receiving.decide(2, 3, true, std::nullopt)).final_name, "album");
  only<Accept>(receiving.receive(Offer{.transfer_id = 4, .name = "empty.txt", .size = 0, .place = Place{2, {}}}));
  only<Complete>(receiving.receive(Finish{4}));
  only<Accept>(receiving.receive(Offer{.transfer_id = 6, .name = "abc.txt", .size = 3, .place = Place{2, {"in"}}}));
  receiving.receive(chunk(6, 0, "abc"));
  only<Complete>(receiving.receive(Finish{6}));
  EXPECT_TRUE(receiving.receive(FolderDir{2, {"nothing", "here"}}).send.empty());
  const Reaction done = receiving.receive(FolderDone{2});
  EXPECT_EQ(only<Complete>(done).bytes_written, 3u);
  EXPECT_EQ(names(folder_ / "album"), (std::vector<std::string>{"empty.txt", "in", "nothing"}));
  EXPECT_EQ(read_text_file(folder_ / "album" / "in" / "abc.txt"), "abc");
  EXPECT_EQ(names(folder_ / "album" / "nothing"), std::vector<std::string>{"here"});
}

// The desktop ends the folder while one of its files is still arriving: the folder is short, and is answered.
TEST_F(Receiving, AFolderDoneInTheMiddleOfOneOfItsFilesRefusesTheFolderAsShort) {
  ReceivingSide receiving = side();
  receiving.receive(FolderOffer{.folder_id = 2, .name = "album", .files = 1, .size = 6});
  receiving.decide(2, 6, true, std::nullopt);
  only<Accept>(receiving.receive(Offer{.transfer_id = 4, .name = "a.txt", .size = 6, .place = Place{2, {}}}));
  receiving.receive(chunk(4, 0, "abc"));
  const Reaction done = receiving.receive(FolderDone{2});
  EXPECT_EQ(refusal(done), "The folder arrived short.");
  ASSERT_EQ(done.events.size(), 1u);
  EXPECT_EQ(std::get<event::Failed>(done.events[0]).id, 2u);
  EXPECT_TRUE(receiving.receive(chunk(4, 1, "def")).send.empty());  // the file went with its folder
  EXPECT_EQ(names(folder_), std::vector<std::string>{});
}

// Empty folders count against the offer by the folders made, parents included: as many as its files and a fixed
// allowance, and past that the folder fails as one that grew past its offer, with all it made. A path named again
// makes nothing and costs nothing.
TEST_F(Receiving, AFolderOfMoreEmptyFoldersThanItsOfferAllowsFailsAndLeavesNothing) {
  const uint64_t allowed = 2 + kFolderDirsBeyondFiles;
  for (const size_t depth : {1u, 32u}) {
    ReceivingSide receiving = side();
    receiving.receive(FolderOffer{.folder_id = 2, .name = "album", .files = 2, .size = 0});
    receiving.decide(2, 0, true, std::nullopt);
    const auto path = [depth](uint64_t n) {
      std::vector<std::string> parts{std::format("d{}", n)};
      while (parts.size() < depth) parts.push_back(std::format("p{}", parts.size()));
      return parts;
    };
    for (int again = 0; again < (depth == 1 ? 1'100 : 1); ++again) {
      ASSERT_TRUE(receiving.receive(FolderDir{2, path(0)}).send.empty()) << depth << " " << again;
    }
    // Each further path makes `depth` new folders: with the first, (n + 1) * depth after the n-th, which passes the
    // allowance first at n = allowed / depth.
    Reaction past;
    uint64_t sent = 0;
    while (past.send.empty() && sent < allowed) past = receiving.receive(FolderDir{2, path(++sent)});
    EXPECT_EQ(sent, allowed / depth) << depth;
    EXPECT_EQ(refusal(past), "The folder was larger than it said.") << depth;
    ASSERT_EQ(past.events.size(), 1u);
    EXPECT_EQ(std::get<event::Failed>(past.events[0]).id, 2u);
    EXPECT_TRUE(receiving.receive(FolderDir{2, {"after"}}).send.empty());
    EXPECT_TRUE(receiving.receive(FolderDone{2}).send.empty());  // not reported complete
    EXPECT_EQ(names(folder_), std::vector<std::string>{}) << depth;
  }
}

TEST_F(Receiving, AFolderThatCannotBeMadeAsNamedFailsTheWholeFolder) {
  ReceivingSide receiving = side();
  receiving.receive(FolderOffer{.folder_id = 2, .name = "album", .files = 0, .size = 0});
  receiving.decide(2, 0, true, std::nullopt);
  const Reaction refused = receiving.receive(FolderDir{2, {"..", "escape"}});
  EXPECT_EQ(only<Cancel>(refused).id, 2u);
  EXPECT_TRUE(receiving.receive(FolderDone{2}).send.empty());  // not reported complete
  EXPECT_EQ(names(folder_), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavrel::files

namespace tavrel::files {
namespace {

TEST(TransferPolicy, LevelsAndTheSharedByteLimit) {
  const std::vector<std::tuple<uint8_t, bool, bool>> levels{{0, false, false}, {1, false, true}, {2, true, true}};
  for (const auto& [level, may_send, may_receive] : levels) {
    const TransferPolicy policy = TransferPolicy::from_level(level);
    EXPECT_EQ(policy.may_send, may_send) << int(level);
    EXPECT_EQ(policy.may_receive, may_receive) << int(level);
    EXPECT_TRUE(policy.ask_first);
    EXPECT_FALSE(policy.byte_limit);
  }
  TransferPolicy limited = TransferPolicy::from_level(2);
  limited.byte_limit = 10;
  EXPECT_FALSE(limited.check_byte_limit(10));
  EXPECT_TRUE(limited.carry(6));
  EXPECT_TRUE(limited.check_byte_limit(5)) << "6 already carried";
  EXPECT_FALSE(limited.check_byte_limit(4));
  EXPECT_TRUE(limited.check_byte_limit(UINT64_MAX)) << "saturates";
  EXPECT_FALSE(limited.carry(5));
}

}  // namespace
}  // namespace tavrel::files
