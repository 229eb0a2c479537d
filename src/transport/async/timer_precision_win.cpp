#include "transport/async/timer_precision.hpp"

#include <windows.h>
// after windows.h
#include <timeapi.h>

namespace tavrel {

TimerPrecision::TimerPrecision() : granted_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

TimerPrecision::~TimerPrecision() {
  if (granted_) timeEndPeriod(1);
}

}  // namespace tavrel
