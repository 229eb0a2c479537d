#pragma once

#include <asio/thread_pool.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "redirect/files/files_lane.hpp"
#include "stream/lanes/feature_lane.hpp"
#include "stream/sinks/window_links.hpp"
#include "transport/async/side_task.hpp"

// The viewer's files service: when a connection's host reads files it runs that connection's lane, and it turns the
// lane's events into what the person sees. Lives as long as the session window; every call is on the session's
// runtime, except the prompt's answer, which may come from any thread.
namespace tavrel::files {

// What the person sees of received files. The Windows one asks in a dialog of its own and marks what arrived as
// coming from another computer.
class FileFrontEnd {
 public:
  virtual ~FileFrontEnd() = default;

  // Asks whether to save the offer, and calls `answer` once with the person's choice and the folder they chose
  // instead of the usual one, if they did; from any thread.
  using SaveAnswer = std::function<void(bool accept, std::optional<Path> chosen)>;
  virtual void ask_to_save(const event::AskToSave& offer, SaveAnswer answer) = 0;
  // The offer that was asked about went away before the person answered.
  virtual void withdraw(uint64_t id) = 0;
  virtual void saved(const event::Finished& finished) = 0;
  virtual void failed(uint64_t id, const std::string& text) = 0;
  // Lets the person choose files or folders to send, and calls `chosen` for each, from any thread.
  virtual void pick_files(std::function<void(Path)> chosen) = 0;
  // Opens the file's folder with the file selected.
  virtual void show(const Path& path) = 0;
};

class FilesService final : public lanes::LaneService {
 public:
  // Where received items go, asked again for each lane: the person may change the folder during a session. None:
  // every offer is refused, and uploads still go.
  using SaveTargets = std::function<std::shared_ptr<const SaveTarget>()>;

  // `host_folder`: what the connected host lets this computer do with files, as the session last heard it.
  FilesService(std::shared_ptr<FileFrontEnd> front_end, SaveTargets targets,
               std::shared_ptr<sinks::HostFolderAccess> host_folder)
      : front_end_(std::move(front_end)),
        targets_(std::move(targets)),
        host_folder_(std::move(host_folder)),
        disk_(std::make_shared<asio::thread_pool>(1)) {}

  // The session's runtime, on which the lanes run; set before the first connection's question.
  void use_runtime(Executor runtime) { runtime_ = std::move(runtime); }
  // The runtime is going, on its own thread: the lane stops, and the disk thread, which answers on the runtime,
  // finishes what it has first. Once: the service serves one session, and starts no lane after this.
  void let_runtime_go();

  void start_lane(quic::Connection connection) override;
  // The Upload entry: from the window's thread; nothing is offered while no lane runs or the host takes no uploads.
  void pick_and_upload();
  // A file or folder dropped on the window, or chosen in the picker; from any thread.
  void send_path(Path path);
  // The Transfer Bar entry: from the window's thread.
  void show_transfer_bar();
  // What the window shows next as its notice, once; from the window's thread.
  std::optional<std::string> take_pending_notice() { return notices_->take(); }
  // Show Last Download: from the window's thread.
  void show_last_download();
  void forget_session_lane() override;

 private:
  Task<void> show_events(Receiver<FileEvent> events, Sender<FileCommand> commands);
  void on_failed(const event::Failed& failed);

  // Why nothing can be sent now; none when it can.
  static std::optional<std::string> cannot_send(const std::optional<Sender<FileCommand>>& lane,
                                                const std::optional<wire::FolderAccess>& host);

  std::shared_ptr<FileFrontEnd> front_end_;
  SaveTargets targets_;
  std::shared_ptr<sinks::HostFolderAccess> host_folder_;
  // A newer notice replaces one the window has not taken yet.
  std::shared_ptr<Shared<std::optional<std::string>>> notices_ = std::make_shared<Shared<std::optional<std::string>>>();
  std::shared_ptr<asio::thread_pool> disk_;
  std::optional<Executor> runtime_;
  // The current lane's commands, for the window's thread too.
  std::shared_ptr<Shared<std::optional<Sender<FileCommand>>>> commands_ =
      std::make_shared<Shared<std::optional<Sender<FileCommand>>>>();
  // Where the last received file or folder really went, for Show Last Download; from any thread.
  std::shared_ptr<Shared<std::optional<Path>>> last_download_ = std::make_shared<Shared<std::optional<Path>>>();
  SharedUnderWay under_way_;        // the current lane's
  std::optional<SideTask> lane_;    // the current connection's
  std::optional<SideTask> events_;  // declared after the lane: it stops first
};

}  // namespace tavrel::files
