#include "viewer/window/session_window.hpp"

#include "common/base/log.hpp"
#include "playback/video/decodable_codecs.hpp"
#include "redirect/clipboard/windows_clipboard.hpp"
#include "redirect/files/windows_front_end.hpp"
#include "viewer/window/session_thread.hpp"
#include "viewer/window/viewer_app_win.hpp"
#include "viewer/window/window_title.hpp"

namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::optional<std::string> desktop_asked(const session::SessionSource& source) {
  if (const auto* broker = std::get_if<session::BrokerSource>(&source)) return broker->desktop;
  return std::nullopt;
}

Result<> run_loop(win::EventLoop& loop, ViewerApp& app) {
  loop.on_frame([&app](Instant now) { app.about_to_wait(now); });
  app.resumed();
  loop.frames().request_now();
  const int exit_code = loop.run();
  app.exiting();  // the windows' places are kept however the loop ended
  if (app.failure()) return fail(*app.failure());
  if (exit_code != 0) return fail("the window's loop ended with code {}", exit_code);
  return {};
}

}  // namespace

Result<> run_session_window(const ViewerProcess& process, SessionWindowRequest request) {
  // Beside the window and its device, which the list does not wait for; the first attempt takes it.
  video::EarlyCodecCheck first_codecs([decode = process.pieces.decode] { return video::decodable_codecs(decode); });
  SessionLink link;
  link.slots.clipboard = clipboard::system_clipboard();
  link.slots.prefs = process.prefs;
  link.slots.codecs = process.codecs;
  link.slots.clipboard_limits = {.ticket = request.clipboard_ticket, .person = process.clipboard_setting};
  link.zero_copy_refusal = process.zero_copy_refusal;
  // Without a folder to save in, offers are refused and uploads still go.
  auto save_targets = []() -> std::shared_ptr<const files::SaveTarget> {
    const auto downloads = files::download_folder();
    return downloads ? std::make_shared<files::SaveTarget>(*downloads) : nullptr;
  };
  link.files = std::make_shared<files::FilesService>(files::windows_file_front_end(), std::move(save_targets),
                                                     link.slots.host_folder);
  link.features.files = link.files;
  auto loop = TRY(win::EventLoop::create(), "creating the window's event loop");
  link.frames->on_published = [waker = loop->waker()] { waker.wake(); };
  const std::string title = build_window_title(request.display_name, desktop_asked(request.source));
  SessionStarter starter = [start = std::make_shared<SessionStart>(std::move(request.source), process.roots,
                                                                   process.pieces, process.session_settings, link,
                                                                   std::move(first_codecs), process.session_threads)](
                               uint32_t width, uint32_t height) {
    start_session_thread(std::move(*start), width, height);
  };
  Result<> ran;
  {
    ViewerApp app(*loop, {.title = title,
                          .width = request.width,
                          .height = request.height,
                          .link = link,
                          .frames = std::make_unique<SinkFrames>(link.frames),
                          .starter = std::move(starter),
                          .prefs = process.prefs,
                          .usb = link.usb,
                          .hdr_switch = process.hdr_switch,
                          .surface_10bit = process.surface_10bit,
                          .zero_copy_refusal = process.zero_copy_refusal,
                          .decode = process.pieces.decode});
    ran = run_loop(*loop, app);
  }
  if (!ran) return ran;
  if (!let_session_go(link, kGoodbyeWait, kCancelWait))
    kLog.info("window: the session did not end in time; leaving it behind");
  return {};
}

Result<> run_demo_window(const ViewerProcess& process, uint32_t width, uint32_t height) {
  auto loop = TRY(win::EventLoop::create(), "creating the window's event loop");
  ViewerApp app(*loop, {.title = "Tavrel (demo)",
                        .width = width,
                        .height = height,
                        .link = std::nullopt,
                        .frames = std::make_unique<DemoSource>(width, height),
                        .starter = std::nullopt,
                        .prefs = process.prefs,
                        .hdr_switch = process.hdr_switch,
                        .surface_10bit = process.surface_10bit,
                        .zero_copy_refusal = process.zero_copy_refusal});
  return run_loop(*loop, app);
}

}  // namespace tavrel::window
