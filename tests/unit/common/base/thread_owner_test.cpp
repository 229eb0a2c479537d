#include <gtest/gtest.h>

#include <thread>

#include "common/base/thread_owner.hpp"

namespace tavrel {
namespace {

// What the check guards: a class that says which thread owns it.
class Owned {
 public:
  void touch() { owner_.check(); }

 private:
  ThreadOwner owner_{"Owned"};
};

TEST(ThreadOwner, ACallFromAnotherThreadEndsTheProcessNamingTheClass) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Owned owned;
        owned.touch();
        std::thread([&] { owned.touch(); }).join();
      },
      "Owned is owned by another thread and was called from this one, in .*touch");
}

TEST(ThreadOwner, BelongsToTheThreadOfItsFirstCheckAndACopyToNone) {
  Owned made_here;
  std::thread([&] { made_here.touch(); }).join();  // made on one thread, used only on another: that one owns it
  Owned copy = made_here;
  copy.touch();
  copy.touch();
  ThreadOwner handed("Handed");
  handed.check();
  handed.let_go();
  std::thread([&] { handed.check(); }).join();
}

}  // namespace
}  // namespace tavrel
