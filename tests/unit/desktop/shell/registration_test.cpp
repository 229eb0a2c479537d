#include <gmock/gmock.h>

#include "common/base/text.hpp"
#include "desktop/shell/registration.hpp"

namespace tavrel::shell {
namespace {

constexpr std::string_view kExe = R"(C:\Tavrel\tavrel.exe)";

TEST(Registration, WritesTheFourteenValuesInOrder) {
  const auto values = handler_values(kExe);
  ASSERT_EQ(values.size(), 14u);
  const std::string command = R"("C:\Tavrel\tavrel.exe" "%1")";
  EXPECT_EQ(values[0].key, "tavrel");
  EXPECT_EQ(values[1].name, "URL Protocol");
  EXPECT_EQ(values[2].data, R"("C:\Tavrel\tavrel.exe",0)");
  EXPECT_EQ(values[3].key, R"(tavrel\shell\open\command)");
  EXPECT_EQ(values[3].data, command);
  EXPECT_EQ(values[7].key, R"(vesk\shell\open\command)");
  EXPECT_EQ(values[9].data, "application/x-tavrel-ticket");
  EXPECT_EQ(values[10].key, R"(.tavrel\OpenWithProgids)");
  EXPECT_EQ(values[10].name, "Tavrel.Ticket");
  EXPECT_EQ(values[13].key, R"(Tavrel.Ticket\shell\open\command)");
  EXPECT_EQ(values[13].data, command);
}

TEST(Registration, QuotedProgram) {
  const struct {
    std::string_view command;
    std::optional<std::string> program;
  } cases[] = {
      {R"(  "C:\a b\tavrel.exe" "%1")", R"(C:\a b\tavrel.exe)"},
      {R"("C:\unterminated)", R"(C:\unterminated)"},
      {R"(C:\bare\tavrel.exe "%1")", std::nullopt},
  };
  for (const auto& row : cases) EXPECT_EQ(quoted_program(row.command), row.program) << row.command;
}

TEST(Registration, JudgesWhoHoldsIt) {
  const std::string ours = open_command(kExe);
  const std::string other = R"("D:\Other\tavrel.exe" "%1")";
  const auto exists = [](const Path& path) { return path_text(path).starts_with("D:"); };
  const auto gone = [](const Path&) { return false; };
  const struct {
    RegisteredValues values;
    std::string debug;
  } cases[] = {
      {{}, "NotRegistered"},
      {{ours, ours, true}, "ThisCopy"},
      {{R"("c:\tavrel\TAVREL.EXE" "%1")", ours, true}, "ThisCopy"},
      {{ours, ours, false}, "NotRegistered"},  // this copy's, but .tavrel is missing
      {{R"(C:\Tavrel\tavrel.exe "%1")", std::nullopt, false}, "NotRegistered"},
      {{other, other, true}, R"(OtherCopy { path: "D:\\Other\\tavrel.exe", exists: true })"},
      {{std::nullopt, other, true}, R"(OtherCopy { path: "D:\\Other\\tavrel.exe", exists: true })"},
  };
  for (const auto& row : cases) EXPECT_EQ(judge_registration(row.values, kExe, exists).debug(), row.debug);
  const auto vanished = judge_registration({other, other, true}, kExe, gone);
  EXPECT_EQ(vanished.describe(),
            R"(.tavrel files and tavrel:// links are registered to a copy of Tavrel that is no longer there: )"
            R"(D:\Other\tavrel.exe)");
}

TEST(Registration, StartUpTakesOnlyWhatNobodyHolds) {
  using State = RegistrationState;
  EXPECT_FALSE(opts_out_of_registering(std::nullopt));
  EXPECT_FALSE(opts_out_of_registering("0"));
  for (const char* value : {"1", "00", "false", "no", ""}) EXPECT_TRUE(opts_out_of_registering(value)) << value;

  EXPECT_TRUE(takes_registration_at_start({State::NotRegistered{}}, false));
  EXPECT_TRUE(takes_registration_at_start({State::OtherCopy{"x", false}}, false));
  EXPECT_FALSE(takes_registration_at_start({State::OtherCopy{"x", true}}, false));
  EXPECT_FALSE(takes_registration_at_start({State::ThisCopy{}}, false));
  EXPECT_FALSE(takes_registration_at_start({State::NotRegistered{}}, true));
}

TEST(Registration, RemovesOnlySchemesThatRunTavrel) {
  EXPECT_TRUE(command_runs_tavrel(R"("C:\Tavrel\TAVREL.exe" "%1")"));
  EXPECT_TRUE(command_runs_tavrel(R"("C:\Tavrel\tavrel" "%1")"));
  EXPECT_FALSE(command_runs_tavrel(R"("C:\Other\vesk.exe" "%1")"));
  EXPECT_FALSE(command_runs_tavrel(R"(C:\Tavrel\tavrel.exe "%1")"));
}

}  // namespace
}  // namespace tavrel::shell
