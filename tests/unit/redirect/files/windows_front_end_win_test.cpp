#include <windows.h>

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"
#include "common/settings/settings_file.hpp"
#include "redirect/files/windows_front_end.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::files {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kTitle[] = L"From the desktop";
constexpr wchar_t kChooserTitle[] = L"Save it to";

using Answer = std::pair<bool, std::optional<Path>>;

// A question's answer, once it comes.
struct Answered {
  std::promise<Answer> promise;
  std::future<Answer> future = promise.get_future();

  FileFrontEnd::SaveAnswer take() {
    return [this](bool accept, std::optional<Path> chosen) { promise.set_value({accept, std::move(chosen)}); };
  }
  bool within(std::chrono::milliseconds wait) const { return future.wait_for(wait) == std::future_status::ready; }
};

std::vector<HWND> boxes(std::wstring_view wanted = kTitle) {
  struct Search {
    std::wstring_view title;
    std::vector<HWND> found;
  } search{wanted, {}};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* search = reinterpret_cast<Search*>(param);
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        if (IsWindowVisible(window) && std::wstring_view(title) == search->title) search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool wait_for_boxes(size_t count, std::wstring_view title = kTitle) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (boxes(title).size() == count) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// What the box asks: the text of its static control that is not its icon.
std::string question_of(HWND box) {
  std::string question;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, 16);
        std::wstring text(512, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        if (std::wstring_view(kind) == L"Static" && !text.empty())
          *reinterpret_cast<std::string*>(param) = narrow(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&question));
  return question;
}

// Closes whatever prompt a failing test left, so that the front end's threads can end.
void close_boxes(std::wstring_view title = kTitle) {
  for (HWND box : boxes(title)) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

// The person's settings file in a folder of the test's own.
struct SettingsFile {
  test::TempFolder roaming;
  test::ScopedVariable appdata{"APPDATA", path_text(roaming.path())};

  void download_folder(const Path& folder) const {
    const auto path = settings::settings_path();
    ASSERT_TRUE(path);
    settings::Settings values;
    values.download_folder = path_text(folder);
    ASSERT_EQ(test::outcome(settings::write_settings(*path, values)), "ok");
  }
};

TEST(WindowsFrontEnd, AYesSavesInTheFolderTheQuestionNamedThoughTheSettingsChangeWhileItShows) {
  const SettingsFile settings;
  const test::TempFolder first, second;
  settings.download_folder(first.path());
  Answered answered;
  {
    auto front_end = windows_file_front_end();
    front_end->ask_to_save({.name = "report.pdf", .id = 2, .size = 2048}, answered.take());
    ASSERT_TRUE(wait_for_boxes(1));
    const HWND box = boxes().front();
    EXPECT_EQ(question_of(box),
              std::format("The desktop wants to send you report.pdf (2 KB). Save it in {}?", path_text(first.path())));
    settings.download_folder(second.path());
    PostMessageW(box, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(answered.within(10s));
  }
  EXPECT_EQ(answered.future.get(), Answer(true, first.path()));
}

// A withdraw that comes before the box is made, while the question is still being put together, means no box.
TEST(WindowsFrontEnd, AnOfferWithdrawnBeforeItsBoxShowsIsAnsweredNoAndShowsNothing) {
  const SettingsFile settings;
  settings.download_folder(Path(L"C:\\Received"));
  for (int round = 0; round < 5; ++round) {
    Answered answered;
    auto front_end = windows_file_front_end();
    front_end->ask_to_save({.name = "gone.txt", .id = 2, .size = 1}, answered.take());
    front_end->withdraw(2);
    const bool in_time = answered.within(10s);
    close_boxes();
    ASSERT_TRUE(in_time) << "round " << round;
    EXPECT_EQ(answered.future.get(), Answer(false, std::nullopt));
  }
  EXPECT_TRUE(boxes().empty());
}

// No stands for Save As..., which opens the folder chooser; an offer withdrawn while the chooser shows closes it too,
// and is answered no, so that nothing is saved for it.
TEST(WindowsFrontEnd, AnOfferWithdrawnWhileItsFolderChooserShowsClosesTheChooserAndIsAnsweredNo) {
  const SettingsFile settings;
  settings.download_folder(Path(L"C:\\Received"));
  Answered answered;
  {
    auto front_end = windows_file_front_end();
    front_end->ask_to_save({.name = "gone.txt", .id = 2, .size = 1}, answered.take());
    ASSERT_TRUE(wait_for_boxes(1));
    PostMessageW(boxes().front(), WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(wait_for_boxes(1, kChooserTitle));
    EXPECT_FALSE(answered.within(200ms));
    front_end->withdraw(2);
    const bool in_time = answered.within(10s);
    if (!in_time) close_boxes(kChooserTitle);
    ASSERT_TRUE(in_time) << "the chooser stayed open for an offer that went away";
    EXPECT_TRUE(wait_for_boxes(0, kChooserTitle));
  }
  EXPECT_EQ(answered.future.get(), Answer(false, std::nullopt));
}

// Prompts are told apart by more than their offer's id: a withdraw closes every prompt of its offer and no other,
// and the front end's end closes the rest.
TEST(WindowsFrontEnd, AWithdrawClosesEveryPromptOfItsOfferAndTheEndClosesTheRest) {
  const SettingsFile settings;
  settings.download_folder(Path(L"C:\\Received"));
  Answered twice[2], other;
  {
    auto front_end = windows_file_front_end();
    front_end->ask_to_save({.name = "a.txt", .id = 2, .size = 1}, twice[0].take());
    front_end->ask_to_save({.name = "b.txt", .id = 2, .size = 1}, twice[1].take());
    front_end->ask_to_save({.name = "c.txt", .id = 4, .size = 1}, other.take());
    ASSERT_TRUE(wait_for_boxes(3));
    front_end->withdraw(2);
    const bool both = twice[0].within(10s) && twice[1].within(10s);
    EXPECT_FALSE(other.within(500ms));
    if (!both) close_boxes();
    ASSERT_TRUE(both);
    EXPECT_TRUE(wait_for_boxes(1));
  }
  ASSERT_TRUE(other.within(0ms));
  for (auto& answered : twice) EXPECT_EQ(answered.future.get(), Answer(false, std::nullopt));
  EXPECT_EQ(other.future.get(), Answer(false, std::nullopt));
  EXPECT_TRUE(boxes().empty());
}

// Two viewers' prompts share their title and, as ids start afresh on each lane, their offer's id: a withdraw in one
// reaches its own box alone.
TEST(WindowsFrontEnd, AWithdrawInOneViewerLeavesAnotherViewersPromptOfTheSameIdAndTitle) {
  const SettingsFile settings;
  settings.download_folder(Path(L"C:\\Received"));
  Answered mine, theirs;
  auto other_viewer = windows_file_front_end();
  {
    auto front_end = windows_file_front_end();
    other_viewer->ask_to_save({.name = "theirs.txt", .id = 2, .size = 1}, theirs.take());
    front_end->ask_to_save({.name = "mine.txt", .id = 2, .size = 1}, mine.take());
    ASSERT_TRUE(wait_for_boxes(2));
    front_end->withdraw(2);
    const bool withdrawn = mine.within(10s);
    if (!withdrawn) close_boxes();
    ASSERT_TRUE(withdrawn);
    EXPECT_TRUE(wait_for_boxes(1));
    EXPECT_FALSE(theirs.within(500ms));
    const std::vector<HWND> left = boxes();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(question_of(left[0]), testing::HasSubstr("theirs.txt"));
  }
  other_viewer.reset();
  ASSERT_TRUE(theirs.within(0ms));
  EXPECT_EQ(theirs.future.get(), Answer(false, std::nullopt));
}

}  // namespace
}  // namespace tavrel::files
