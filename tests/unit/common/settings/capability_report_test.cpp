#include "common/settings/capability_report.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::settings::capabilities {
namespace {

TEST(CapabilityReport, IsOneLineOfJsonWithEveryMemberInOrder) {
  EXPECT_EQ((Report{.client = "v1.0.75"}).to_json(), R"({"version":1,"client":"v1.0.75","sections":[]})");

  const Report report{.client = "c",
                      .sections = {{"Video", {{"H.264", "say \"hi\"\\\nthere", Verdict::Yes}}}, {"Audio", {}}}};
  const std::string json = report.to_json();
  EXPECT_EQ(json, R"({"version":1,"client":"c","sections":[{"title":"Video","rows":[{"name":"H.264",)"
                  R"("value":"say \"hi\"\\\nthere","verdict":"yes"}]},{"title":"Audio","rows":[]}]})");
  const auto read = Report::from_json(json);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->to_json(), json);
  EXPECT_THAT(Report::from_json(R"({"version":1,"client":"c","sections":[{"title":"t","rows":[)"
                                R"({"name":"n","value":"v","verdict":"maybe"}]}]})")
                  .error()
                  .message(),
              testing::StartsWith("unknown variant `maybe`"));
}

}  // namespace
}  // namespace tavrel::settings::capabilities
