#include <gmock/gmock.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "redirect/files/dialog_apartment_win.hpp"

namespace tavrel::files {
namespace {

using namespace std::chrono_literals;

TEST(DialogApartment, RunsEveryWorkInOrderOnOneLastingApartmentThread) {
  DialogApartment apartment;
  std::vector<int> order;
  std::vector<DWORD> threads;
  APTTYPE kind = APTTYPE_MTA;
  APTTYPEQUALIFIER qualifier{};
  for (int at = 0; at < 3; ++at) {
    apartment.post([&order, &threads, at] {
      order.push_back(at);
      threads.push_back(GetCurrentThreadId());
    });
  }
  ASSERT_TRUE(apartment.run([&] { ASSERT_EQ(CoGetApartmentType(&kind, &qualifier), S_OK); }));
  EXPECT_THAT(order, testing::ElementsAre(0, 1, 2));
  EXPECT_THAT(threads, testing::Each(threads.front()));
  EXPECT_NE(threads.front(), GetCurrentThreadId());
  EXPECT_THAT(kind, testing::AnyOf(APTTYPE_STA, APTTYPE_MAINSTA));  // the first in the process is the main one
}

TEST(DialogApartment, StoppingCancelsTheOpenDialogAndDropsWhatWaits) {
  DialogApartment apartment;
  std::atomic<int> answer = 0;
  apartment.post([&answer] { answer = MessageBoxW(nullptr, L"Waiting for the person", L"Apartment", MB_OKCANCEL); });
  std::atomic<int> later = -1;
  std::jthread waiting([&] { later = apartment.run([] {}) ? 1 : 0; });
  while (!FindWindowW(nullptr, L"Apartment")) std::this_thread::sleep_for(10ms);

  const auto started = std::chrono::steady_clock::now();
  apartment.stop();
  waiting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(later, 0);
  EXPECT_FALSE(apartment.post([] {}));
}

}  // namespace
}  // namespace tavrel::files
