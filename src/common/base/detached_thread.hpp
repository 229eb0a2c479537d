#pragma once

#include <functional>
#include <string_view>
#include <thread>

// Threads that nobody joins.
//
// A thread is detached as it starts, never afterwards. The MinGW thread library keeps a record for each thread
// and reuses it: detaching a thread whose work has just ended frees that record while the ending thread still
// holds it, so that the record is handed out again beside a live thread, and one of the two then runs the other's
// work, or runs nothing, or crashes. A thread that must be waited for a while and may then be left alone is
// joined by a detached thread of its own.
namespace tavrel {

// Runs `work` on a new thread. When no thread can be started, `work` is destroyed, so that what it holds (a
// channel's sender, say) is let go, and std::system_error is thrown, as std::thread does.
void start_detached(std::move_only_function<void()> work);

// Leaves a running thread to end by itself. The thread that joins it bears `name`, the left thread's own, from
// before this returns, so that a wait for the threads of that name also waits for it. Nothing when the thread is not
// joinable.
void let_end_alone(std::thread thread, std::string_view name);

}  // namespace tavrel
