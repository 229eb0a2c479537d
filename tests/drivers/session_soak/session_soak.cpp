// The session window's session, without the window, for as long as it is told: the viewer's own session thread
// against the test deployment, with a person's worth of input, a clipboard that changes, every offered file
// accepted and a file uploaded now and then, through whatever the deployment does to the link and the stream. Built
// natively, so that the thread sanitizer watches the threads of the viewer's session code across reconnects.
//
// Arguments: broker-address tenant credential desktop seconds downloads-folder uploads-folder. Each file in the
// uploads folder is sent in turn, one every few seconds. The log goes to standard output; a summary line and any
// failure go to standard error.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <format>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/env/settings.hpp"
#include "redirect/files/files_service.hpp"
#include "stream/lanes/clipboard_watcher.hpp"
#include "transport/quic/socket_address.hpp"
#include "viewer/window/session_thread.hpp"

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

void complain(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

// This computer's clipboard, in memory: the session's watcher reads it and the host's texts are written to it.
class MemoryClipboard final : public lanes::ClipboardBackend {
 public:
  std::optional<std::string> read_text() override {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void write_text(std::string_view text) override {
    std::lock_guard lock(mutex_);
    text_ = std::string(text);
    ++written_;
  }
  void put(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  size_t written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
  size_t written_ = 0;
};

// A person who saves every file the host offers, to the usual folder, and picks nothing.
class AcceptingFrontEnd final : public files::FileFrontEnd {
 public:
  void ask_to_save(const files::event::AskToSave&, SaveAnswer answer) override { answer(true, std::nullopt); }
  void withdraw(uint64_t) override {}
  void saved(const files::event::Finished&) override { saved_.fetch_add(1); }
  void failed(uint64_t, const std::string&) override { failed_.fetch_add(1); }
  void pick_files(std::function<void(Path)>) override {}
  void show(const Path&) override {}

  size_t saved() const { return saved_.load(); }
  size_t failed() const { return failed_.load(); }

 private:
  std::atomic<size_t> saved_{0};
  std::atomic<size_t> failed_{0};
};

struct Arguments {
  session::BrokerSource source;
  std::chrono::seconds length{};
  Path downloads;
  Path uploads;
};

std::optional<Arguments> read_arguments(int argc, char** argv) {
  if (argc != 8) return std::nullopt;
  const auto broker = quic::SocketAddress::parse(argv[1]);
  const auto seconds = parse_number<uint32_t>(argv[5]);
  if (!broker || !seconds) return std::nullopt;
  return Arguments{.source = {.broker = *broker, .tenant = argv[2], .credential = argv[3], .desktop = argv[4]},
                   .length = std::chrono::seconds(*seconds),
                   .downloads = to_path(argv[6]),
                   .uploads = to_path(argv[7])};
}

// What the window would send while a person works in it: a key now and then, the pointer moving between.
wire::InputEvent person_input(uint64_t step) {
  if (step % 10 == 0) return wire::Key{.code = 0x1E, .down = true};
  if (step % 10 == 1) return wire::Key{.code = 0x1E, .down = false};
  const auto at = static_cast<uint16_t>(step * 977 % 65536);
  return wire::PointerMoved{.x = at, .y = static_cast<uint16_t>(65535 - at), .monitor = 0};
}

// The window's side of the frames: each published picture is taken and its memory given back, as drawing does.
size_t take_pictures(video::FrameSink& frames) {
  auto taken = frames.latest_frames.take();
  for (auto& [monitor, published] : taken) frames.buffers.give_back(std::move(published.frame));
  return taken.size();
}

std::vector<Path> files_in(const Path& folder) {
  std::vector<Path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) found.push_back(entry.path());
  }
  std::ranges::sort(found);
  return found;
}

struct Tally {
  uint64_t input_sent = 0;
  size_t pictures = 0;
  size_t clipboard_puts = 0;
  size_t uploads_asked = 0;
};

// The person's loop on this thread until the length is over: input every 50 ms, a picture taken every 10 ms, a new
// clipboard text every 3 s and an upload every 7 s.
Tally work(window::SessionLink& link, MemoryClipboard& clipboard, const Arguments& arguments) {
  const std::vector<Path> uploads = files_in(arguments.uploads);
  Tally tally;
  const Instant end = Clock::now() + arguments.length;
  for (uint64_t tick = 0; Clock::now() < end; ++tick) {
    std::this_thread::sleep_for(10ms);
    tally.pictures += take_pictures(*link.frames);
    if (tick % 5 == 0) {
      if (auto input = link.slots.input->get(); input && input->try_send(person_input(tick / 5))) ++tally.input_sent;
    }
    if (tick % 300 == 0) clipboard.put(std::format("native soak text {}", ++tally.clipboard_puts));
    if (tick % 700 == 350 && !uploads.empty()) {
      link.files->send_path(uploads[tally.uploads_asked++ % uploads.size()]);
    }
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = read_arguments(argc, argv);
  if (!arguments) {
    complain("usage: session_soak BROKER TENANT CREDENTIAL DESKTOP SECONDS DOWNLOADS UPLOADS");
    return 2;
  }
  log::install(log::Filter::from_environment(), {log::console()});
  auto clipboard = std::make_shared<MemoryClipboard>();
  auto front_end = std::make_shared<AcceptingFrontEnd>();
  window::SessionLink link;
  link.slots.clipboard = clipboard;
  auto save_target = std::make_shared<files::SaveTarget>(arguments->downloads);
  link.files =
      std::make_shared<files::FilesService>(front_end, [save_target] { return save_target; }, link.slots.host_folder);
  link.features.files = link.files;
  link.slots.focus->set(true, Clock::now());  // the clipboard is read only while a window has the keyboard

  const env::Settings& settings = env::process_settings();
  static const auto session_settings = session::SessionSettings::of(settings);  // outlives the detached thread
  static const auto pieces = window::PieceSettings::of(settings);
  window::start_session_thread({.source = arguments->source,
                                .roots = std::make_shared<crypto::TrustRoots>(settings.tls_roots),
                                .settings = pieces,
                                .session_settings = session_settings,
                                .link = link},
                               1280, 720);
  const Tally tally = work(link, *clipboard, *arguments);
  const bool ended = window::let_session_go(link, window::kGoodbyeWait, window::kCancelWait);

  complain(
      std::format("session soak: input_sent={} pictures={} clipboard_puts={} clipboard_taken={} uploads_asked={} "
                  "files_saved={} files_failed={} ended={}",
                  tally.input_sent, tally.pictures, tally.clipboard_puts, clipboard->written(), tally.uploads_asked,
                  front_end->saved(), front_end->failed(), ended));
  if (!ended) {
    complain("the session thread did not end when the window let it go");
    return 1;
  }
  return 0;
}
