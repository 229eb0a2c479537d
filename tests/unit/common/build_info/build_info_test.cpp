#include "common/build_info/build_info.hpp"
#include "common/build_info/peer_build.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::build_info {
namespace {

constexpr BuildInfo kDated{.version = "1.0.75", .commit = "3e88c99d81ca", .commit_date = 1796707030, .release = true};
constexpr BuildInfo kUndated{.version = "1.0.75", .commit = "3e88c99d81ca", .commit_date = 0, .release = true};

TEST(BuildInfo, ShowsItselfWithAndWithoutADate) {
  EXPECT_EQ(kDated.to_text(), "v1.0.75 3e88c99d81ca (2026-12-08T05:17:10Z) release");
  EXPECT_EQ(kDated.build_id(), "vesk/3e88c99d81ca/1796707030");
  EXPECT_EQ(kUndated.to_text(), "v1.0.75 3e88c99d81ca release");
  EXPECT_EQ(kUndated.build_id(), "vesk/3e88c99d81ca/0");
  EXPECT_EQ((BuildInfo{.version = "2.0.0", .commit = "ab"}).to_text(), "v2.0.0 ab debug");
}

TEST(BuildInfo, BannerCarriesTheStamp) {
  const test::CapturedLog log;
  log_banner("tavrel-client", kDated);
  log_banner("tavrel", kUndated);
  EXPECT_THAT(log.text(), testing::HasSubstr(" INFO vesk_build_info: build program=tavrel-client version=1.0.75 "
                                             "commit=3e88c99d81ca commit_date=2026-12-08T05:17:10Z profile=release\n"));
  EXPECT_THAT(log.text(), testing::HasSubstr("build program=tavrel version=1.0.75 commit=3e88c99d81ca "
                                             "commit_date=unknown profile=release\n"));
}

TEST(BuildInfo, TimeTextKeepsToFourDigitYears) {
  const std::pair<int64_t, std::optional<std::string>> cases[] = {
      {0, std::nullopt},
      {1796707030, "2026-12-08T05:17:10Z"},
      {-5, "1969-12-31T23:59:55Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, std::nullopt},
      {-62167219200, "0000-01-01T00:00:00Z"},
      {-62167219201, std::nullopt},
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(time_text(seconds), text) << seconds;
}

TEST(BuildInfo, ThisBuildKnowsItself) {
  const BuildInfo& build = BuildInfo::current();
  EXPECT_FALSE(build.version.empty());
  EXPECT_EQ(compare_peer_build(build.build_id(), build).kind, BuildMatch::Kind::Same);
  EXPECT_TRUE(build.commit == "unknown" || build.commit.find_first_not_of("0123456789abcdef") == std::string::npos)
      << build.commit;
}

TEST(PeerBuild, ReadsIdentifiers) {
  const std::pair<std::string_view, std::optional<PeerBuild>> cases[] = {
      {"vesk/3e88c99d81ca/1796707030", PeerBuild{"3e88c99d81ca", 1796707030}},
      {"vesk/abc/-5", PeerBuild{"abc", -5}},
      {"vesk/abc/+5", PeerBuild{"abc", 5}},
      {"vesk/abc/", PeerBuild{"abc", 0}},
      {"vesk/abc/x1", PeerBuild{"abc", 0}},
      {"vesk/abc/1/2", PeerBuild{"abc", 0}},
      {"vesk/abc/99999999999999999999", PeerBuild{"abc", 0}},
      {"vesk/abc", std::nullopt},
      {"vesk//5", std::nullopt},
      {"Vesk/abc/1", std::nullopt},
      {"tavrel/3e88c99d81ca/1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, peer] : cases) EXPECT_EQ(parse_build_id(text), peer) << text;
}

TEST(PeerBuild, MatchesOnTheCommitAlone) {
  const std::pair<std::string_view, BuildMatch::Kind> cases[] = {
      {"vesk/3e88c99d81ca/1", BuildMatch::Kind::Same},
      {"vesk/3e88c99d81ca/", BuildMatch::Kind::Same},
      {"vesk/3E88C99D81CA/1", BuildMatch::Kind::Different},
      {"vesk/3e88c99d81c/1796707030", BuildMatch::Kind::Different},
      {"vesk/3e88c99d81ca0/1796707030", BuildMatch::Kind::Different},
      {"tavrel/3e88c99d81ca/1", BuildMatch::Kind::Unknown},
      {"", BuildMatch::Kind::Unknown},
  };
  for (const auto& [text, kind] : cases) {
    const BuildMatch match = compare_peer_build(text, kDated);
    EXPECT_EQ(match.kind, kind) << text;
    EXPECT_EQ(match.peer, parse_build_id(text)) << text;
  }
}

TEST(PeerBuild, DescribesItself) {
  EXPECT_EQ(describe_peer_build({"abc", 0}), "abc");
  EXPECT_EQ(describe_peer_build({"abc", 1796707030}), "abc (2026-12-08T05:17:10Z)");
}

}  // namespace
}  // namespace tavrel::build_info
