#include <thread>

#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "common/settings/settings_file.hpp"
#include "common/settings/settings_lock.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::settings {
namespace {

using test::outcome;

// Windows refuses this for a folder, which it would not take as a lock file in any case.
void age(const Path& path, std::chrono::seconds by) {
  std::error_code refused;
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - by),
                                   refused);
}

std::string text_of_file(const Path& path) { return read_text_file(path).value_or("(unreadable)"); }

std::vector<std::string> names_in(const Path& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>{})) {
    names.push_back(path_text(entry.name));
  }
  std::ranges::sort(names);
  return names;
}

const Change kSetHdr = [](Settings& settings) { settings.hdr = true; };

class SettingsFile : public testing::Test {
 protected:
  test::TempFolder roaming;
  test::ScopedVariable appdata{"APPDATA", path_text(roaming.path())};
  Path folder = roaming / "tavrel";
  Path file = folder / "client.json";
  Path legacy = roaming / "vesk" / "client.json";
  test::CapturedLog log;
};

TEST_F(SettingsFile, TheFirstChangeCreatesTheFolderAndTheFile) {
  EXPECT_EQ(settings_path(), file);
  EXPECT_EQ(load(), Settings{});
  EXPECT_EQ(outcome(update(kSetHdr)), "ok");
  EXPECT_EQ(text_of_file(file), Settings{.hdr = true}.to_json());
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"client.json"});  // no lock, no temporary file
  EXPECT_EQ(log.text(), "");
}

TEST_F(SettingsFile, TheOlderFileIsCarriedForwardOnceAndLeftInPlace) {
  ASSERT_EQ(outcome(write_settings(legacy, Settings{.max_fps = 30})), "ok");
  EXPECT_EQ(load(), Settings{.max_fps = 30});
  EXPECT_EQ(outcome(update(kSetHdr)), "ok");
  EXPECT_EQ(outcome(update([](Settings& settings) { settings.codec = "av1"; })), "ok");
  EXPECT_EQ(load(), (Settings{.max_fps = 30, .hdr = true, .codec = "av1"}));
  EXPECT_EQ(log.count("carrying client settings forward to the Tavrel directory"), 1u);
  EXPECT_EQ(read_settings(legacy), Settings{.max_fps = 30});
}

TEST_F(SettingsFile, AnOlderFileThatCannotBeReadIsTakenAsNone) {
  ASSERT_EQ(outcome(create_folders(legacy / "inside")), "ok");  // a folder in its place fails to read
  EXPECT_EQ(load(), Settings{});
  EXPECT_EQ(outcome(update(kSetHdr)), "ok");
  EXPECT_EQ(outcome(update([](Settings& settings) { settings.max_fps = 30; })), "ok");
  EXPECT_EQ(load(), (Settings{.max_fps = 30, .hdr = true}));
  EXPECT_EQ(log.count("WARN tavrel_client_settings: the older client settings file cannot be read, so nothing is "
                      "carried forward from it path=" +
                      path_text(legacy) + " error="),
            1u);
  EXPECT_EQ(log.count("carrying client settings forward"), 0u);
  EXPECT_EQ(names_in(legacy), std::vector<std::string>{"inside"});
}

TEST_F(SettingsFile, ADamagedFileIsKeptBesideTheDefaultsThatReplaceIt) {
  ASSERT_EQ(outcome(create_folders(folder)), "ok");
  ASSERT_EQ(outcome(write_file(file, bytes_of("{"))), "ok");
  EXPECT_EQ(load(), Settings{});
  EXPECT_EQ(log.count("WARN tavrel_client_settings: client settings could not be read; using defaults. Delete the "
                      "file to reset it. path="),
            1u);
  EXPECT_EQ(outcome(update(kSetHdr)), "ok");
  EXPECT_EQ(load(), Settings{.hdr = true});
  const std::vector<std::string> names = names_in(folder);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_THAT(names[1], testing::StartsWith("client.json.damaged-20"));  // and a time stamp such as 20261208T051710Z
  EXPECT_EQ(names[1].size(), std::string_view("client.json.damaged-20261208T051710Z").size());
  EXPECT_EQ(text_of_file(folder / names[1]), "{");
}

TEST_F(SettingsFile, AFileThatIsThereButCannotBeReadIsNeverOverwritten) {
  // A folder in its place fails to read, as a file another program holds open without sharing does.
  ASSERT_EQ(outcome(create_folders(file / "inside")), "ok");
  EXPECT_EQ(load(), Settings{});
  EXPECT_THAT(outcome(update(kSetHdr)), testing::StartsWith("reading "));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"client.json"});
  EXPECT_EQ(names_in(file), std::vector<std::string>{"inside"});
}

TEST_F(SettingsFile, AFailedRenameLeavesNoTemporaryFile) {
  ASSERT_EQ(outcome(create_folders(file / "inside")), "ok");
  EXPECT_THAT(outcome(write_settings(file, Settings{})), testing::StartsWith("replacing "));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"client.json"});
}

TEST(SettingsFileWithoutAppData, ReadsDefaultsAndRefusesChanges) {
  const test::ScopedVariable appdata("APPDATA", std::nullopt);
  EXPECT_EQ(settings_path(), std::nullopt);
  EXPECT_EQ(load(), Settings{});
  EXPECT_EQ(outcome(update(kSetHdr)), "no per-user configuration directory");
}

TEST_F(SettingsFile, OnlyOldTemporaryFilesOfTheTargetAreCleanedUp) {
  ASSERT_EQ(outcome(create_folders(folder)), "ok");
  for (const char* name : {"client.json.1.2.tmp", "client.json.3.4.tmp", "other.tmp", "client.json.bak"}) {
    ASSERT_EQ(outcome(write_file(folder / name, {})), "ok");
    age(folder / name, name == std::string_view("client.json.3.4.tmp") ? 59min : 2h);
  }
  remove_stale_temporaries(file, now_unix_ms());
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"client.json.3.4.tmp", "client.json.bak", "other.tmp"}));
}

TEST_F(SettingsFile, ChangesFromManyThreadsAtOnceAreAllKept) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::jthread> threads;
  threads.reserve(kThreads);
  std::atomic<int> failed = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        failed += !update([&](Settings& settings) { ++settings.connections[std::to_string(t)].last_used_unix_ms; });
      }
    });
  }
  threads.clear();
  EXPECT_EQ(failed, 0);
  const Settings settings = load();
  ASSERT_EQ(settings.connections.size(), size_t{kThreads});
  for (const auto& [name, connection] : settings.connections) EXPECT_EQ(connection.last_used_unix_ms, kEach) << name;
}

class Lock : public testing::Test {
 protected:
  test::TempFolder folder;
  Path lock_path = folder / "client.json.lock";
  test::CapturedLog log;
};

TEST_F(Lock, IsOneFileThatExistsWhileHeld) {
  {
    auto lock = SettingsLock::acquire(folder / "client.json");
    ASSERT_TRUE(lock) << lock.error().chain();
    EXPECT_EQ(lock->path(), lock_path);
    EXPECT_TRUE(path_exists(lock_path));
  }
  EXPECT_FALSE(path_exists(lock_path));
}

TEST_F(Lock, ALiveLockIsWaitedForOnlyAsLongAsPatienceAllows) {
  ASSERT_EQ(outcome(write_file(lock_path, {})), "ok");
  age(lock_path, 2s);
  const Instant start = Clock::now();
  EXPECT_EQ(outcome(lock_settings(lock_path, 300ms)), "another client holds the settings lock");
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_TRUE(path_exists(lock_path));
  EXPECT_EQ(log.text(), "");
}

TEST_F(Lock, AnAbandonedLockIsTakenOverAtOnce) {
  ASSERT_EQ(outcome(write_file(lock_path, {})), "ok");
  age(lock_path, 11s);
  const Instant start = Clock::now();
  EXPECT_TRUE(lock_settings(lock_path, 0s));
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(log.count("WARN tavrel_client_settings: stealing an abandoned settings lock; a client was probably "
                      "killed path="),
            1u);
}

TEST_F(Lock, OnlyOneOfManyWaitersTakesAnAbandonedLockOver) {
  ASSERT_EQ(outcome(write_file(lock_path, {})), "ok");
  age(lock_path, 60s);
  std::atomic<int> holding = 0;
  std::atomic<int> most = 0;
  std::atomic<int> failed = 0;
  std::vector<std::jthread> waiters;
  waiters.reserve(8);
  for (int i = 0; i < 8; ++i) {
    waiters.emplace_back([&] {
      auto lock = lock_settings(lock_path);
      if (!lock) return void(++failed);
      const int now = ++holding;
      for (int seen = most; seen < now && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(2ms);
      --holding;
    });
  }
  waiters.clear();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(most, 1);
  EXPECT_EQ(log.count("stealing an abandoned settings lock"), 1u);
}

TEST_F(Lock, ALockThatCannotBeRemovedStillEndsTheWait) {
  ASSERT_EQ(outcome(create_folders(lock_path / "inside")), "ok");
  age(lock_path, 60s);
  const Instant start = Clock::now();
  EXPECT_FALSE(lock_settings(lock_path, 200ms));
  EXPECT_LT(Clock::now() - start, 5s);
}

}  // namespace
}  // namespace tavrel::settings
