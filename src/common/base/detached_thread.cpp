#include "common/base/detached_thread.hpp"

#include <pthread.h>

#include <memory>
#include <system_error>

namespace tavrel {
namespace {

// Zero, or the error pthread_create gave.
int start_detached_thread(void* (*entry)(void*), void* argument) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes)) return error;
  int error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (!error) error = pthread_create(&thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  return error;
}

void* run_work(void* argument) {
  const std::unique_ptr<std::move_only_function<void()>> work(static_cast<std::move_only_function<void()>*>(argument));
  (*work)();
  return nullptr;
}

void* join_thread(void* argument) {
  const std::unique_ptr<std::thread> thread(static_cast<std::thread*>(argument));
  thread->join();
  return nullptr;
}

}  // namespace

void start_detached(std::move_only_function<void()> work) {
  auto owned = std::make_unique<std::move_only_function<void()>>(std::move(work));
  if (const int error = start_detached_thread(run_work, owned.get())) {
    throw std::system_error(error, std::generic_category(), "no thread could be started");
  }
  (void)owned.release();  // the thread's now
}

void let_end_alone(std::thread thread) {
  if (!thread.joinable()) return;
  auto owned = std::make_unique<std::thread>(std::move(thread));
  if (start_detached_thread(join_thread, owned.get()) != 0) {
    owned->detach();  // with no thread to wait in, the one way left
    return;
  }
  (void)owned.release();
}

}  // namespace tavrel
