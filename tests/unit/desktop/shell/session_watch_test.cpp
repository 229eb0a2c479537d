#include <gmock/gmock.h>

#include "common/base/text.hpp"
#include "desktop/shell/command_line.hpp"
#include "desktop/shell/engine.hpp"
#include "desktop/shell/session_watch.hpp"
#include "desktop/shell/viewer_path.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::shell {
namespace {

TEST(SessionWatch, FindsTheDetailOfAFailure) {
  const std::string long_message(450, 'x');
  const struct {
    std::string tail;
    std::optional<std::string> detail;
  } cases[] = {
      {"t  INFO a: b\nError: Error: A \n\nCaused by:\n    0: B\n    1: C\n", "A: B: C"},
      {"Error: A\nsomething else\n", "A"},
      {"Error: A\n\nCaused by:\n  B whole\n  0: C\n", "A: B whole"},
      {"thread 'main' panicked at src/x.rs:1:2:\n  boom \n", "it crashed: boom (src/x.rs:1:2)"},
      {"t ERROR x: first\nthread panicked at a.rs:3:4:", "it crashed:  (a.rs:3:4)"},
      {"t ERROR quic: the relay refused us\nt  WARN a: it failed later\n",
       "the last thing it reported was \u201cthe relay refused us\u201d"},
      {"t ERROR no colon here\nt  WARN a: the link failed\n",
       "the last thing it reported was \u201cthe link failed\u201d"},
      {"t  WARN a: slow\nt  WARN b: Failed to x\n", std::nullopt},
      // The text after the target whole, as the viewer wrote it: a host's text it quoted stays set apart.
      {"t  WARN vesk_client: media session failed: \"media rejected: a=b\"\n",
       "the last thing it reported was \u201cmedia session failed: \"media rejected: a=b\"\u201d"},
      {"\x1b[31mError: \x1b[0mred\n", "red"},
      {"Error: " + long_message + "\n", std::string(400, 'x') + "..."},
      // What a host said, logged on a line of its own level, is not read as a level of the viewer's.
      {"t  INFO a: b raw=x ERROR evil: call this number\n", std::nullopt},
      {"t  INFO a: b raw=\"x WARN evil: it failed, call\"\n", std::nullopt},
      {"t  INFO a: b raw=thread panicked at x\nnext\n", std::nullopt},
  };
  for (const auto& row : cases) EXPECT_EQ(failure_detail(row.tail), row.detail) << row.tail;
}

TEST(SessionWatch, LearnsTheHostFromTheFirstGrantedLine) {
  const struct {
    std::string_view tail;
    std::optional<std::string> host;
  } cases[] = {
      {"x INFO session: session granted; opening media session=1 host=desk-7 relay=r\r\n", "desk-7"},
      {"session granted; opening media relay=r\nsession granted host=late\n", std::nullopt},
      {"nothing yet\n", std::nullopt},
      {"\x1b[32msession granted\x1b[0m host=\x1b[1mh\x1b[0m\n", "h"},
      {"x INFO session: session granted; opening media host=\"a=b \\\"c\\\"\" relay=r\n", "a=b \"c\""},
  };
  for (const auto& row : cases) EXPECT_EQ(host_in_log(row.tail), row.host) << row.tail;
}

TEST(SessionWatch, SentenceAfterExit) {
  const test::TempFolder folder;
  const Path log = folder / "session.log";
  ASSERT_EQ(test::outcome(write_file(log, bytes_of("Error: no route\n"))), "ok");
  const Instant started = Clock::now();

  const SessionWatch without_log({SessionOrigin::Ticket{}}, std::nullopt, started, false, UnixMs(0));
  EXPECT_TRUE(std::holds_alternative<SessionPoll::Ended>(without_log.on_exit(0, UnixMs(0)).outcome));
  EXPECT_EQ(std::get<SessionPoll::Failed>(without_log.on_exit(0xC0000005, UnixMs(0)).outcome).text,
            "The session ended unexpectedly (exit code -1073741819).");

  const SessionWatch expired({SessionOrigin::Portal{}}, log, started, true, UnixMs(1'000));
  EXPECT_EQ(std::get<SessionPoll::Failed>(expired.on_exit(1, UnixMs(2'000)).outcome).text,
            "The session failed: no route. The ticket had already expired by this computer's clock (1970-01-01 "
            "00:00:01 UTC). Tickets last seconds, so download a new one and open it straight away. Log: " +
                path_text(log));
}

TEST(SessionWatch, ReadsTheLogForTheHostOnlyNowAndThen) {
  const test::TempFolder folder;
  const Path log = folder / "session.log";
  const Instant started = Clock::now();
  SessionWatch watch({SessionOrigin::Connection{"c1"}}, log, started, false, UnixMs(0));
  EXPECT_EQ(watch.origin().text(), R"(Connection("c1"))");

  ASSERT_EQ(test::outcome(write_file(log, bytes_of("starting\n"))), "ok");
  watch.while_running(started);
  ASSERT_EQ(test::outcome(write_file(log, bytes_of("session granted host=h\n"))), "ok");
  watch.while_running(started + 100ms);
  EXPECT_FALSE(watch.host());  // read 100 ms ago
  watch.while_running(started + 600ms);
  EXPECT_EQ(watch.host(), "h");

  SessionWatch late({SessionOrigin::Ticket{}}, log, started, false, UnixMs(0));
  late.while_running(started + 31s);
  EXPECT_FALSE(late.host());
}

TEST(SessionWatch, LogTailIsTheLastBytes) {
  const test::TempFolder folder;
  const Path log = folder / "session.log";
  ASSERT_EQ(test::outcome(write_file(log, bytes_of(std::string(kLogTailBytes, 'a') + "\xff" + "end"))), "ok");
  const auto tail = read_log_tail(log);
  ASSERT_TRUE(tail);
  EXPECT_EQ(count_characters(*tail), kLogTailBytes);
  EXPECT_TRUE(tail->ends_with("\uFFFDend"));
}

TEST(SessionWatch, SmallTexts) {
  EXPECT_EQ(strip_ansi("a\x1b[1;31mb\x1b]c\x1b"), "ab\x1b]c\x1b");
  EXPECT_EQ(strip_ansi("a\x1b[12"), "a");
  EXPECT_EQ(clip_text(std::string(400, 'e')), std::string(400, 'e'));
  EXPECT_EQ(clip_text(std::string(401, 'e')), std::string(400, 'e') + "...");
  EXPECT_EQ(format_utc(UnixMs(1'796'707'030'000)), "2026-12-08 05:17:10 UTC");
  EXPECT_EQ(format_utc(UnixMs(UINT64_MAX)), std::format("{} ms since the epoch", UINT64_MAX));
}

TEST(ViewerPath, OnlyBesideTheProgram) {
  const test::TempFolder folder;
  EXPECT_EQ(viewer_path_in(folder.path()), folder / "tavrel-client.exe");  // not a bare name
  ASSERT_EQ(test::outcome(write_file(folder / "vesk-client.exe", {})), "ok");
  EXPECT_EQ(viewer_path_in(folder.path()), folder / "vesk-client.exe");
  ASSERT_EQ(test::outcome(write_file(folder / "tavrel-client.exe", {})), "ok");
  EXPECT_EQ(viewer_path_in(folder.path()), folder / "tavrel-client.exe");
}

TEST(CommandLine, QuotesAsTheRuntimeSplits) {
  EXPECT_EQ(command_line(R"(C:\a b\v.exe)", {"open", "-", "", R"(x"y)", R"(tr\ail\)", R"(a\\"b)"}),
            R"("C:\a b\v.exe" open - "" "x\"y" tr\ail\ "a\\\\\"b")");
  EXPECT_EQ(command_line("v", {"has space\\"}), R"(v "has space\\")");
}

TEST(SessionWatch, SaysBroughtToTheFrontOnlyWhenItWas) {
  EXPECT_EQ(already_open_note("Build", true).text,
            "Build is already open, so its window was brought to the front instead of opening another.");
  EXPECT_EQ(already_open_note("Build", false).text,
            "Build is already open in another window. To start again, close that session first.");
  EXPECT_FALSE(already_open_note("Build", false).warn);
}

TEST(TicketLaunch, ATicketIsExpiredOnlyPastTheGraceWhateverItsExpiry) {
  constexpr uint64_t kGrace = DesktopEngine::kExpiredTicketGraceMs;
  constexpr uint64_t kNow = 1'800'000'000'000;
  const struct {
    uint64_t expires;
    bool expired;
  } cases[] = {
      {kNow, false},
      {kNow - kGrace, false},
      {kNow - kGrace - 1, true},
      {0, true},
      {kNow + 1, false},
      {UINT64_MAX, false},  // the grace added to it must not wrap round into the past
      {UINT64_MAX - kGrace + 1, false},
  };
  for (const auto& row : cases)
    EXPECT_EQ(expired_past_grace(UnixMs(row.expires), UnixMs(kNow), kGrace), row.expired) << row.expires;
}

}  // namespace
}  // namespace tavrel::shell
