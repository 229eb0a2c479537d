#include "viewer/window/session_thread.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <exception>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"
#include "redirect/usb/usb_lane_service.hpp"
#include "redirect/webauthn/security_key_lane.hpp"
#include "transport/async/timer_precision.hpp"
#include "viewer/window/window_pieces.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::string fault_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "an unknown fault";
  }
}

}  // namespace

void show_session_failure(const SessionLink& link, std::string text) {
  kLog.error("session: the session stopped on a fault of its own: " + text);
  link.slots.error->set(text);
  link.slots.input->set(std::nullopt);
  link.slots.commands->set(std::nullopt);
  link.slots.status->set(session::GaveUp{std::move(text)});
}

namespace {

bool was_cancelled(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& caught) {
    return caught.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

// The session's whole life on this thread; the end is told by the caller.
void run_session(SessionStart start) {
  const SessionLink link = start.link;
  {
    const TimerPrecision precise;
    asio::io_context runtime;
    // The window cuts the session short by cancelling it, so that it unwinds on its own runtime: a runtime torn
    // down under a live session would free its connection's parts in no particular order.
    asio::cancellation_signal cancel;
    bool cancelled = false;  // on the runtime's thread
    link.done->set_stopper([&] {
      asio::post(runtime, [&] {
        cancelled = true;
        cancel.emit(asio::cancellation_type::terminal);
      });
    });
    SessionLink served = link;  // the lanes' services run on this runtime
    served.features.security_keys =
        webauthn::security_key_service(runtime.get_executor(), link.slots.focus, link.prompts);
    served.features.usb = std::make_shared<usb::UsbLaneService>(*link.usb, runtime.get_executor());
    WindowPieces pieces(runtime.get_executor(), std::move(served), start.settings, std::move(start.first_codecs));
    auto grants = session::grant_source(std::move(start.source), *start.roots, start.session_settings.transport);
    auto task = session::connect_future(std::move(grants), link.slots, pieces,
                                        session::product_world(*start.roots, start.session_settings));
    asio::steady_timer linger(runtime);
    asio::co_spawn(runtime, std::move(task),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr failure) {
                     // A cancelled session unwinds with whatever its branches threw; that is no fault.
                     if (failure && !cancelled && !was_cancelled(failure)) {
                       show_session_failure(link, "the session stopped: " + fault_text(failure));
                     }
                     // What the session left winding down (an endpoint's last packets) gets a moment.
                     linger.expires_after(std::chrono::milliseconds(200));
                     linger.async_wait([&](const asio::error_code&) { runtime.stop(); });
                   }));
    try {
      runtime.run();
    } catch (const std::exception& caught) {
      show_session_failure(link, std::string("the session's runtime stopped: ") + caught.what());
    }
    // The stopper names this runtime: it goes before the runtime does. So do the files service's lane and disk
    // thread, which outlive the session and answer on its runtime.
    link.done->set_stopper(nullptr);
    if (link.files) link.files->let_runtime_go();
  }
}

}  // namespace

bool let_session_go(const SessionLink& link, Duration goodbye, Duration cancel) {
  const bool connected = std::holds_alternative<session::Connected>(link.slots.status->get());
  link.slots.input->set(std::nullopt);
  if (connected && link.done->wait_for(goodbye)) return true;
  link.done->stop();
  return link.done->wait_for(cancel);
}

void start_session_thread(SessionStart start, uint32_t width, uint32_t height) {
  start.link.slots.initial_size = {width, height};
  const SessionLink link = start.link;
  link.done->start();
  const std::shared_ptr<SessionThreads> threads = start.threads;
  threads->started();
  try {
    start_detached([start = std::move(start)]() mutable {
      const auto done = start.link.done;
      const auto threads = start.threads;
      run_session(std::move(start));
      // Counted out before the window hears of the end: the process may end as soon as it does.
      threads->ended();
      done->finish();
    });
  } catch (const std::system_error& failure) {
    threads->ended();
    show_session_failure(link, std::string("could not start the session's thread: ") + failure.what());
    link.done->finish();
  }
}

}  // namespace tavrel::window
