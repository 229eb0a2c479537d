#include "transport/async/timer_precision.hpp"

namespace tavrel {

// Other systems' timers are precise already.
TimerPrecision::TimerPrecision() : granted_(true) {}
TimerPrecision::~TimerPrecision() = default;

}  // namespace tavrel
