#include "common/base/log.hpp"
#include "common/base/time.hpp"
#include "playback/present/surface_choice.hpp"
#include "redirect/clipboard/windows_clipboard.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/window/viewer_app_win.hpp"

// The session window's side of the menus: they hook in once the window and its presenter exist.
namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::string ms_text(uint32_t us) { return std::format("{:.1f}", us / 1000.0); }

}  // namespace

void ViewerApp::make_menus() {
  menus::SessionPorts ports{
      .command = [this](sinks::SessionCommand command) { return send_command_now(std::move(command)); },
      .input = [this](const wire::InputEvent& event) { input_.send(event); },
      .volume = [this]() -> sound::VolumeHandle { return setup_.link ? setup_.link->slots.volume->get() : nullptr; },
      .now_unix_ms = [] { return now_unix_ms(); },
      .clipboard_text = [] { return clipboard::system_clipboard()->read_text(); },
      .transfer_bar =
          [this] {
            if (setup_.link && setup_.link->files) setup_.link->files->show_transfer_bar();
          },
      .upload =
          [this] {
            if (setup_.link && setup_.link->files) setup_.link->files->pick_and_upload();
          },
      .show_download =
          [this] {
            if (setup_.link && setup_.link->files) setup_.link->files->show_last_download();
          },
  };
  menus::MenuWindow host{
      .quit = [this] { loop_.quit(0); },
      .fullscreen = [this] { return session_fullscreen(); },
      .set_fullscreen = [this](bool on) { set_session_fullscreen(on); },
      // Read once, at the start: the menu asks at every redraw.
      .hdr_env = [hdr = setup_.hdr_switch] { return hdr; },
  };
  menus_ = std::make_unique<menus::SessionMenus>(window_->hwnd(), *setup_.prefs, prefs_store_, std::move(ports),
                                                 std::move(host), *setup_.usb);
  // The bar takes its height from the client area; the window grows by it, so that the picture keeps its size.
  window_->resize_client(static_cast<int>(setup_.width), static_cast<int>(setup_.height));
  menu_hooks_ = MenuHooks{
      .show_menu_bar = [this](bool shown) { return menus_->show_menu_bar(shown); },
      .session_fullscreen_changed =
          [this](bool fullscreen) {
            const auto& gpu = presenter_->context();
            menus_->fullscreen_changed(fullscreen, gpu->device.Get(), gpu->context.Get(), window_->scale());
            loop_.frames().request_now();
          },
      .flyout_has_pointer = [this] { return menus_->flyout_has_pointer(); },
  };
}

// Each file or folder dropped on any of the viewer's windows is sent to the desktop, in the order the drop lists them.
void ViewerApp::take_drop(HDROP drop) {
  owner_.check();
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT at = 0; at < count; ++at) {
    std::wstring path(DragQueryFileW(drop, at, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, at, path.data(), static_cast<UINT>(path.size())));
    if (!path.empty() && setup_.link && setup_.link->files) setup_.link->files->send_path(Path(path));
  }
  DragFinish(drop);
}

std::optional<LRESULT> ViewerApp::on_message(win::Window& window, UINT message, WPARAM wparam, LPARAM lparam) {
  owner_.check();
  if (message == WM_DROPFILES && (&window == window_.get() || extras_.find(window))) {
    take_drop(reinterpret_cast<HDROP>(wparam));
    return 0;
  }
  if (!menus_ || &window != window_.get()) return std::nullopt;
  return menus_->on_message(message, wparam, lparam);
}

bool ViewerApp::send_command_now(sinks::SessionCommand command) const {
  if (!setup_.link) return false;
  auto sender = setup_.link->slots.commands->lock();
  return *sender && (*sender)->try_send(std::move(command));
}

// Once a second, whether the overlay shows or not: the statistics lines and the per-stage latency in the log.
void ViewerApp::look_at_stats(Instant now) {
  if (!menus_ || !setup_.link || now - stats_looked_at_ < std::chrono::seconds(1)) return;
  stats_looked_at_ = now;
  const SessionLink& link = *setup_.link;
  std::vector<menus::PictureTimes> pictures;
  for (const video::FrameStages& stages : link.stats->stages.take()) {
    pictures.push_back({.host = stages.host, .decode_us = stages.decode_us});
  }
  const uint64_t rtt_us = link.link_record->rtt_us.load();
  menus_->stats().add_pictures(pictures, rtt_us);
  menus::StatsReading reading{
      .counters = {.frames_decoded = link.stats->frames_decoded.load(),
                   .bytes_received = link.stats->bytes_received.load(),
                   .rtt_us = rtt_us},
      .link = std::nullopt,
      .stream = std::nullopt,
  };
  if (const auto shared = link.link_record->link.get()) reading.link = link::latest_link_stats(*shared);
  if (const auto format = link.stats->stream_format.get()) {
    reading.stream = menus::StreamShape{.codec = format->codec, .width = format->width, .height = format->height};
  }
  const auto report = menus_->stats().look(now, reading);
  if (!report) return;
  using menus::Stage;
  kLog.info("client latency: capture-to-present per stage (p50; ~ = includes the RTT/2 estimate)",
            {{"cap_ms", ms_text(report->median(Stage::Capture))},
             {"enc_ms", ms_text(report->median(Stage::Encode))},
             {"sendq_ms", ms_text(report->median(Stage::SendQueue))},
             {"net_ms", "~" + ms_text(report->median(Stage::Network))},
             {"recvq_ms", ms_text(report->median(Stage::ReceiveQueue))},
             {"dec_ms", ms_text(report->median(Stage::Decode))},
             {"pre_ms", ms_text(report->median(Stage::Present))},
             {"total_ms", "~" + ms_text(report->median(Stage::Total))},
             {"p95_ms", "~" + ms_text(report->total_p95_us)}});
}

}  // namespace tavrel::window
