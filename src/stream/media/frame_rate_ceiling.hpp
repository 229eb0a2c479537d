#pragma once

#include <cstdint>
#include <optional>

// Whether the decoder keeps up, judged once a statistics window (about a second) closes: a decoder that falls
// behind gets a frame-rate ceiling that the host is told, lifted one rung at a time once it has been calm for a
// while, and more slowly each time it has to come down again.
namespace tavrel::media {

struct CeilingWindow {
  uint32_t arrived = 0;
  uint64_t decoded = 0;
  uint32_t found_full = 0;  // packets that found the decode channel full or its queue not empty
  uint64_t backlog_drops = 0;
};

enum class CeilingChange { Lowered, Lifted };

class FrameRateCeiling {
 public:
  // The change this window brings, if any.
  std::optional<CeilingChange> judge(const CeilingWindow& window);

  // Absent while uncapped.
  std::optional<uint32_t> ceiling() const { return capped_ ? std::optional(ceiling_) : std::nullopt; }
  uint32_t hold() const { return hold_; }

 private:
  std::optional<CeilingChange> lower(uint64_t decoded);
  CeilingChange lift();

  bool capped_ = false;
  uint32_t ceiling_ = 0;
  uint32_t behind_windows_ = 0;
  uint32_t calm_windows_ = 0;
  uint32_t hold_ = 15;
  bool lifted_before_ = false;
};

// The lower of two frame-rate limits, where absent means none.
std::optional<uint32_t> lower_limit(std::optional<uint32_t> a, std::optional<uint32_t> b);

}  // namespace tavrel::media
