#include <gmock/gmock.h>

#include "common/base/system_program.hpp"

namespace tavrel {
namespace {

using Arguments = std::vector<std::string>;

TEST(SystemProgram, GivesWhatTheProgramWrote) {
  const auto output = run_system_program("cmd.exe", Arguments{"/c", "echo", "a b"}, 20s);
  ASSERT_TRUE(output) << output.error().chain();
  EXPECT_THAT(std::string(text_of(*output)), testing::StartsWith("\"a b\""));
}

TEST(SystemProgram, OnlyTheSystemFolderIsSearched) {
  // A program of ours, named bare, is not looked for beside us or on the search path.
  const auto output = run_system_program("base_test.exe", Arguments{}, 20s);
  ASSERT_FALSE(output);
  EXPECT_THAT(output.error().chain(), testing::StartsWith("starting base_test.exe: "));
}

TEST(SystemProgram, OneThatRunsPastTheLimitIsEnded) {
  const auto started = Clock::now();
  const auto output = run_system_program("cmd.exe", Arguments{"/c", "for /l %i in (0,0,1) do @rem"}, 300ms);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().chain(), "cmd.exe did not finish within 300 ms");
  EXPECT_LT(Clock::now() - started, 10s);
}

}  // namespace
}  // namespace tavrel
