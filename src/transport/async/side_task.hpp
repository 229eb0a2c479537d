#pragma once

#include <memory>

#include "transport/async/task.hpp"
#include "transport/async/wake_list.hpp"

namespace tavrel {

// A task that runs beside its owner on the owner's executor and ends with it: dropping the handle, or stop(),
// cancels the task where it waits. A task already woken runs on to its next wait, so it owns what it uses rather
// than borrowing from its owner's frame. For first_ready() the handle is ready once the task has ended.
class SideTask {
 public:
  SideTask(Executor executor, Task<void> body);
  SideTask(SideTask&&) noexcept = default;
  SideTask& operator=(SideTask&&) noexcept;
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  ~SideTask();

  void stop();
  // Waits until the task has ended, however it ended.
  Task<void> ended() const;

  bool ready() const;
  WakeList& wakes() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavrel
