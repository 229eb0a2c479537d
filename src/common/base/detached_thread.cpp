#include "common/base/detached_thread.hpp"

#include <pthread.h>

#include <latch>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>

#include "common/base/process.hpp"

namespace tavrel {
namespace {

// Zero, or the error that the thread library gave.
int start_detached_thread(void* (*entry)(void*), void* argument) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes)) return error;
  int error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (!error) error = pthread_create(&thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  return error;
}

void* run_work(void* argument) noexcept {
  const std::unique_ptr<std::move_only_function<void()>> work(static_cast<std::move_only_function<void()>*>(argument));
  (*work)();
  return nullptr;
}

struct Left {
  std::thread thread;
  std::string name;
  std::shared_ptr<std::latch> named = std::make_shared<std::latch>(1);  // shared: the joiner may end first
};

void* join_thread(void* argument) noexcept {
  const std::unique_ptr<Left> left(static_cast<Left*>(argument));
  name_this_thread(left->name);
  left->named->count_down();
  left->thread.join();
  return nullptr;
}

}  // namespace

void start_detached(std::move_only_function<void()> work) {
  auto owned = std::make_unique<std::move_only_function<void()>>(std::move(work));
  if (const int error = start_detached_thread(run_work, owned.get())) {
    throw std::system_error(error, std::generic_category(), "no thread could be started");
  }
  std::ignore = owned.release();  // the thread's now
}

void let_end_alone(std::thread thread, std::string_view name) {
  if (!thread.joinable()) return;
  auto owned = std::make_unique<Left>(std::move(thread), std::string(name));
  const std::shared_ptr<std::latch> named = owned->named;
  // The joiner's; or, when none can start, never freed: the thread is then never joined, rather than detached.
  Left* const handed = owned.release();
  if (start_detached_thread(join_thread, handed) != 0) return;
  // Until the joiner bears the name, the left thread could end and leave no thread of that name for a wait to see.
  named->wait();
}

}  // namespace tavrel
