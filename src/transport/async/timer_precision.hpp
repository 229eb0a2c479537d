#pragma once

namespace tavrel {

// Windows wakes timers on a 15.6 ms tick unless a process asks for finer; pacing and the media loop need 1 ms.
// Hold one for as long as the session's runtime runs.
class TimerPrecision {
 public:
  TimerPrecision();
  TimerPrecision(const TimerPrecision&) = delete;
  TimerPrecision& operator=(const TimerPrecision&) = delete;
  ~TimerPrecision();

  bool granted() const { return granted_; }

 private:
  bool granted_ = false;
};

}  // namespace tavrel
