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

TEST(WindowsClipboard, AnUnchangedClipboardIsReadWithoutOpeningItAndAChangeIsReadAgain) {
  const auto board = system_clipboard();
  board->write_text("first line\r\nsecond");
  EXPECT_EQ(board->read_text(), "first line\r\nsecond");
  {
    const HeldOpen held;
    ASSERT_TRUE(held.open());
    EXPECT_EQ(board->read_text(), "first line\r\nsecond");  // not opened, so the other program is not in its way
  }
  system_clipboard()->write_text("from another program");
  EXPECT_EQ(board->read_text(), "from another program");
  board->write_text("");
  EXPECT_EQ(board->read_text(), std::nullopt);
}

}  // namespace
}  // namespace tavrel::clipboard
