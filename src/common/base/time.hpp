#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/base/ms_stamp.hpp"

namespace tavrel {

using namespace std::chrono_literals;

// Decisions take an Instant as an argument; only the loops that drive them read the clock.
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = Clock::duration;

constexpr int64_t whole_ms(Duration span) { return std::chrono::floor<std::chrono::milliseconds>(span).count(); }
constexpr int64_t whole_us(Duration span) { return std::chrono::floor<std::chrono::microseconds>(span).count(); }
constexpr double fractional_ms(Duration span) { return std::chrono::duration<double, std::milli>(span).count(); }
constexpr double fractional_seconds(Duration span) { return std::chrono::duration<double>(span).count(); }

// The wall clock since 1970-01-01 UTC; a clock set before that reads 0.
uint64_t now_unix_ns();
inline UnixMs now_unix_ms() { return UnixMs(now_unix_ns() / 1'000'000); }
inline int64_t now_unix_seconds() { return static_cast<int64_t>(now_unix_ns() / 1'000'000'000); }

// 2026-12-08T05:17:10Z. The caller keeps to the years 0 to 9999.
std::string utc_text(int64_t unix_seconds);

}  // namespace tavrel
