#pragma once

#include <functional>
#include <thread>

// Threads that nobody joins.
//
// A thread is detached as it starts, never afterwards. The MinGW thread library keeps a record for each thread
// and reuses it: detaching a thread whose work has just ended frees that record while the ending thread still
// holds it, so that the record is handed out again beside a live thread, and one of the two then runs the other's
// work, or runs nothing, or crashes. A thread that must be waited for a while and may then be left alone is
// joined by a detached thread of its own.
namespace tavrel {

// Runs `work` on a new thread. Throws std::system_error, as std::thread does, when no thread can be started.
void start_detached(std::move_only_function<void()> work);

// Leaves a running thread to end by itself. Nothing when the thread is not joinable.
void let_end_alone(std::thread thread);

}  // namespace tavrel
