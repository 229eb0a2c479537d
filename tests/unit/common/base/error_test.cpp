#include <gmock/gmock.h>

#include "common/base/error.hpp"

namespace tavrel {
namespace {

TEST(ErrorReport, ShowsTheChainOutermostFirst) {
  const Error alone("the ticket is damaged");
  EXPECT_EQ(alone.report(), "Error: the ticket is damaged");

  const Error once = Error("connection refused").context("reaching the relay");
  EXPECT_EQ(once.report(), "Error: reaching the relay\n\nCaused by:\n    connection refused");
  EXPECT_EQ(once.chain(), "reaching the relay: connection refused");

  const Error twice = once.context("starting the session");
  EXPECT_EQ(twice.report(),
            "Error: starting the session\n\nCaused by:\n    0: reaching the relay\n    1: connection refused");
}

TEST(ErrorReport, KeepsOutsideTextOnItsLine) {
  const Error forged = Error("bad\nERROR forged line").context("the host said");
  EXPECT_EQ(forged.report(), "Error: the host said\n\nCaused by:\n    bad\\nERROR forged line");
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

struct Refused {
  int code;
};

TEST(ErrorKind, SurvivesContext) {
  const Error error = Error(Refused{7}, "refused").context("asking");
  ASSERT_NE(error.find<Refused>(), nullptr);
  EXPECT_EQ(error.find<Refused>()->code, 7);
  EXPECT_EQ(Error("plain").find<Refused>(), nullptr);
}

}  // namespace
}  // namespace tavrel
