#include <windows.h>

#include <future>
#include <thread>

#include "redirect/clipboard/windows_clipboard.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::clipboard {
namespace {

// Another program holding the clipboard open, here another thread with a window of its own, for as long as the
// object lives.
class HeldOpen {
 public:
  HeldOpen() {
    std::promise<bool> opened;
    auto answer = opened.get_future();
    holder_ = std::thread([this, opened = std::move(opened)]() mutable {
      HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      const bool open = window != nullptr && OpenClipboard(window) != 0;
      opened.set_value(open);
      if (open) {
        release_.get_future().wait();
        CloseClipboard();
      }
      if (window) DestroyWindow(window);
    });
    open_ = answer.get();
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    if (open_) release_.set_value();
    holder_.join();
  }
  bool open() const { return open_; }

 private:
  std::promise<void> release_;
  std::thread holder_;
  bool open_ = false;
};

// Each read below that another program's open would have stopped is one that did not open the clipboard.
TEST(WindowsClipboard, OpensTheClipboardToReadOnlyWhatItHasNotReadOrWrittenItself) {
  const auto board = system_clipboard();
  const auto other = system_clipboard();  // another program's
  board->write_text("first line\r\nsecond");
  {
    const HeldOpen held;
    ASSERT_TRUE(held.open());
    EXPECT_EQ(board->read_text(), "first line\r\nsecond");  // its own write
  }
  other->write_text(std::string("cut\0after", 9));
  EXPECT_EQ(board->read_text(), "cut");
  {
    const HeldOpen held;
    ASSERT_TRUE(held.open());
    EXPECT_EQ(board->read_text(), "cut");                      // read before, and unchanged since
    EXPECT_EQ(system_clipboard()->read_text(), std::nullopt);  // one that has not read it must open it
  }
  board->write_text(std::string("mine\0too", 9));
  EXPECT_EQ(board->read_text(), "mine");  // as a read would give it
  other->write_text("");
  EXPECT_EQ(board->read_text(), std::nullopt);  // an empty text is no text, and it was read
  {
    const test::CapturedLog log;
    const HeldOpen held;
    ASSERT_TRUE(held.open());
    EXPECT_EQ(board->read_text(), std::nullopt);
    EXPECT_EQ(log.count("another process is holding the lock"), 0u);
  }
}

}  // namespace
}  // namespace tavrel::clipboard
