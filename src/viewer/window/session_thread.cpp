#include "viewer/window/session_thread.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <exception>
#include <thread>

#include "common/base/log.hpp"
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

void session_thread_main(SessionStart start) {
  const SessionLink link = start.link;
  {
    const TimerPrecision precise;
    asio::io_context runtime;
    link.done->set_stopper([&runtime] { asio::post(runtime, [&runtime] { runtime.stop(); }); });
    WindowPieces pieces(runtime.get_executor(), link);
    auto grants = session::grant_source(std::move(start.source), *start.roots);
    auto task = session::connect_future(std::move(grants), link.slots, pieces, session::product_world(*start.roots));
    asio::co_spawn(runtime, std::move(task), [&](std::exception_ptr failure) {
      if (failure) show_session_failure(link, "the session stopped: " + fault_text(failure));
      runtime.stop();
    });
    try {
      runtime.run();
    } catch (const std::exception& caught) {
      show_session_failure(link, std::string("the session's runtime stopped: ") + caught.what());
    }
    // The stopper names this runtime: it goes before the runtime does.
    link.done->set_stopper(nullptr);
  }
  link.done->finish();
}

void start_session_thread(SessionStart start, uint32_t width, uint32_t height) {
  start.link.slots.initial_size = {width, height};
  const SessionLink link = start.link;
  link.done->start();
  try {
    std::thread(session_thread_main, std::move(start)).detach();
  } catch (const std::system_error& failure) {
    show_session_failure(link, std::string("could not start the session's thread: ") + failure.what());
    link.done->finish();
  }
}

}  // namespace tavrel::window
