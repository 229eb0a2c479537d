#include <gmock/gmock.h>

#include <filesystem>

#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "desktop/shell/handover.hpp"
#include "desktop/shell/instance.hpp"
#include "desktop/shell/instance_files.hpp"
#include "desktop/shell/instance_key.hpp"
#include "desktop/shell/instance_lock.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::shell {
namespace {

TEST(InstanceKey, IsSipHashOfTheLowerCasedPath) {
  EXPECT_EQ(instance_key_of_text("abc"), "ef09e0f4895a251d");
  EXPECT_EQ(instance_key_of_text("ABC"), "ef09e0f4895a251d");
  EXPECT_EQ(instance_key_of_text(R"(C:\Program Files\Tavrel\tavrel.exe)"),
            instance_key_of_text(R"(c:\program files\TAVREL\Tavrel.EXE)"));
  EXPECT_NE(instance_key_of_text(R"(C:\a\tavrel.exe)"), instance_key_of_text(R"(C:\b\tavrel.exe)"));
  // Past one 8-byte block, and non-ASCII letters lower-cased too.
  EXPECT_EQ(instance_key_of_text("C:\\Ünïcode\\Tavrel.exe"), instance_key_of_text("c:\\ünïcode\\tavrel.exe"));
}

TEST(Advert, ReadsOnlyAWholeAdvert) {
  const test::TempFolder folder;
  const InstanceFiles files{folder.path(), "0123456789abcdef"};
  ASSERT_EQ(test::outcome(write_advert(files, {4242, std::string(64, 'a'), 77}, 77)), "ok");
  EXPECT_EQ(read_file(files.advert()).transform([](const Bytes& b) { return std::string(text_of(b)); }),
            R"({"port":4242,"token":")" + std::string(64, 'a') + R"(","pid":77})");
  EXPECT_FALSE(path_exists(files.temporary(77)));

  const struct {
    std::string_view text;
    bool reads;
  } cases[] = {
      {R"( {"pid":1,"token":"t","port":2,"extra":[1]} )", true},
      {R"([2,"t",1])", true},
      {R"({"port":2,"token":"t"})", false},
      {R"({"port":2,"port":3,"token":"t","pid":1})", false},
      {R"({"port":70000,"token":"t","pid":1})", false},
      {R"({"port":2,"token":"t","pid":1} x)", false},
  };
  for (const auto& row : cases) {
    ASSERT_EQ(test::outcome(write_file(files.advert(), bytes_of(row.text))), "ok");
    EXPECT_EQ(read_advert(files.advert()).has_value(), row.reads) << row.text;
  }
  EXPECT_FALSE(read_advert(folder / "missing.json"));
}

TEST(Handover, AcceptsOnlyTheToken) {
  const std::string token(64, 'c');
  std::string one_off = token;
  one_off[40] = 'd';
  const struct {
    std::string line;
    bool complete;
    std::optional<std::optional<std::string>> taken;
  } cases[] = {
      {R"({"token":")" + token +
           R"(","open":"C:\\t\"q\u00e9.tavrel"})"
           "\n",
       true, "C:\\t\"q\u00e9.tavrel"},
      {R"({"open":"x","token":")" + token +
           R"(","more":1})"
           "\n",
       true, "x"},
      {R"({"token":")" + token +
           R"(","open":null})"
           "\n",
       true, std::optional<std::string>()},
      {R"({"token":")" + token + R"("})", true, std::optional<std::string>()},
      {R"({"open":"x"})"
       "\n",
       true, std::nullopt},
      {R"({"token":")" + one_off +
           R"("})"
           "\n",
       true, std::nullopt},
      {R"({"token":")" + token +
           R"(a"})"
           "\n",
       true, std::nullopt},
      {R"({"token":")" + token + R"("})", false, std::nullopt},
      {"{\"token\":\"\xff\"}\n", true, std::nullopt},
  };
  for (const auto& row : cases) {
    const HandoverAnswer answer = answer_handover(row.line, row.complete, token);
    EXPECT_EQ(answer.taken, row.taken) << row.line;
    EXPECT_EQ(answer.reply, row.taken ? "ok\n" : "denied\n") << row.line;
  }
}

TEST(Handover, WireLineReadsBackAsSent) {
  const Wire wire{"t", "C:\\a b\\\"x\".tavrel"};
  const std::string line = wire_line(wire);
  EXPECT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(parse_wire(line)->open, wire.open);
  EXPECT_EQ(wire_line({"t", std::nullopt}), "{\"token\":\"t\",\"open\":null}\n");
}

TEST(Handover, RelativePathsBecomeAbsoluteForTheOtherProcess) {
  const auto handed = argument_to_hand_over("\"ticket.tavrel\"");
  ASSERT_TRUE(handed);
  EXPECT_TRUE(to_path(*handed).is_absolute()) << *handed;
  EXPECT_TRUE(handed->ends_with("ticket.tavrel"));
  for (const auto& same : {std::optional<std::string>(), std::optional<std::string>("tavrel://connect/abc"),
                           std::optional<std::string>("")}) {
    EXPECT_EQ(argument_to_hand_over(same), same);
  }
}

TEST(Handover, AListenerWhoseAcceptsKeepFailingRestsLongerEachTimeUpToASecond) {
  using std::chrono::milliseconds;
  EXPECT_EQ(accept_pause(0), milliseconds(0));
  EXPECT_EQ(accept_pause(1), milliseconds(10));
  EXPECT_EQ(accept_pause(2), milliseconds(20));
  EXPECT_EQ(accept_pause(7), milliseconds(640));
  for (const uint32_t failures : {8u, 9u, 40u, UINT32_MAX}) EXPECT_EQ(accept_pause(failures), milliseconds(1000));
}

TEST(Handover, AnIncomingLineEndsAtItsLineFeedItsLengthItsStreamOrItsTime) {
  const Instant until = Instant() + 2s;
  IncomingLine split(until);
  for (const std::string_view piece : {"{\"tok", "en\":1}", "\nafter the line"}) split.take(piece);
  EXPECT_TRUE(split.whole());
  EXPECT_EQ(split.text(), "{\"token\":1}\n");
  split.take("more");
  EXPECT_EQ(split.text(), "{\"token\":1}\n");

  IncomingLine endless(until);
  while (!endless.whole()) endless.take(std::string(1000, 'x'));
  EXPECT_EQ(endless.text().size(), kLongestHandover);

  IncomingLine ended(until);
  ended.take("no line feed");
  EXPECT_FALSE(ended.whole());
  ended.end();
  EXPECT_TRUE(ended.whole());

  // A byte at a time keeps no connection past its time.
  IncomingLine slow(until);
  slow.take("{");
  EXPECT_FALSE(slow.overdue(until - 1ms));
  EXPECT_TRUE(slow.overdue(until));
  EXPECT_FALSE(slow.whole());
}

TEST(InstanceLock, IsExclusiveAndTakenOverOnlyWhenAbandoned) {
  const test::TempFolder folder;
  const Path lock_path = folder / "instance-k.lock";
  {
    const auto held = InstanceLock::acquire(lock_path, Clock::now());
    ASSERT_TRUE(held);
    const Instant before = Clock::now();
    EXPECT_FALSE(InstanceLock::acquire(lock_path, before + 60ms));
    EXPECT_GE(Clock::now() - before, 60ms);
  }
  EXPECT_FALSE(path_exists(lock_path));

  ASSERT_EQ(test::outcome(write_file(lock_path, {})), "ok");
  std::filesystem::last_write_time(lock_path, std::filesystem::file_time_type::clock::now() - 11s);
  EXPECT_TRUE(InstanceLock::acquire(lock_path, Clock::now()));

  EXPECT_FALSE(lock_abandoned(1'000, UnixMs(11'000)));  // exactly ten seconds is not enough
  EXPECT_TRUE(lock_abandoned(1'000, UnixMs(11'001)));
  EXPECT_FALSE(lock_abandoned(20'000, UnixMs(11'000)));  // from the future
}

TEST(PrimaryInstance, RemovesOnlyItsOwnAdvert) {
  const test::TempFolder folder;
  const InstanceFiles files{folder.path(), "k"};
  for (const bool replaced : {false, true}) {
    ASSERT_EQ(test::outcome(write_advert(files, {1, "mine", 2}, 2)), "ok");
    {
      PrimaryInstance primary({}, "mine", files.advert(), {}, nullptr);
      if (replaced) {
        ASSERT_EQ(test::outcome(write_advert(files, {1, "later", 3}, 3)), "ok");
      }
    }
    EXPECT_EQ(path_exists(files.advert()), replaced);
  }
}

TEST(PrimaryInstance, UnsharedNeverYields) {
  PrimaryInstance primary = PrimaryInstance::unshared();
  EXPECT_FALSE(primary.receiver().try_receive());
  EXPECT_TRUE(primary.receiver().finished());
  EXPECT_TRUE(primary.token().empty());
}

}  // namespace
}  // namespace tavrel::shell
