#include <gmock/gmock.h>

#include "desktop/shell/probe.hpp"

namespace tavrel::shell {
namespace {

constexpr std::string_view kReport =
    R"({"version":1,"client":"v1","sections":[{"title":"Video","rows":[{"name":"HEVC","value":"hardware","verdict":"yes"},{"name":"GPU","value":"WARP","verdict":"info"}]}],"extra":0})";

std::string outcome_of(std::string_view output) {
  const ProbeOutcome outcome = read_report(bytes_of(output));
  return outcome ? "report " + outcome->client : outcome.error();
}

TEST(Probe, ReadsTheFirstReportLine) {
  EXPECT_EQ(outcome_of(std::format("banner\r\n  {}  \r\n", kReport)), "report v1");
  EXPECT_EQ(outcome_of("nothing\n"), "the session client printed no report");
  EXPECT_THAT(outcome_of(std::format("{{broken\n{}\n", kReport)),
              testing::StartsWith("the session client's report could not be read: "));
  EXPECT_THAT(outcome_of(R"({"version":1,"client":"c","sections":[{"title":"t","rows":[{"name":"n","value":"v"}]}]})"),
              testing::StartsWith("the session client's report could not be read: "));
  EXPECT_EQ(outcome_of(R"({"version":2,"client":"c","sections":[]})"),
            "the session client wrote report version 2, and this copy of Tavrel reads up to 1; update Tavrel");
}

TEST(Probe, TextForm) {
  const ProbeOutcome report = read_report(bytes_of(kReport));
  ASSERT_TRUE(report);
  EXPECT_EQ(render_report(*report), "Tavrel session client: v1\n\nVideo\n  [yes] HEVC: hardware\n        GPU: WARP\n");
}

}  // namespace
}  // namespace tavrel::shell
