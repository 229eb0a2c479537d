#include "playback/audio/playback_queue.hpp"

#include <algorithm>
#include <cmath>

#include "common/base/log.hpp"

namespace tavrel::audio {

namespace {

constexpr log::Target kLog{"vesk_client::audio_out"};
constexpr Duration kPauseAfter = 300ms;
constexpr Duration kReportEvery = 10s;
constexpr uint32_t kWindowPushes = 50;
constexpr uint64_t kSoftTrimMost = 96;
constexpr uint64_t kTargetUp = 1920;
constexpr uint64_t kTargetDown = 960;
constexpr uint32_t kCalmWindowsToShrink = 30;
constexpr float kEmaWeight = 0.05f;
constexpr float kGain = 0.005f;
constexpr float kStepMost = 0.0002f;
constexpr float kRatioMin = 0.995f;
constexpr float kRatioMax = 1.005f;

uint64_t less(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

PlaybackQueue::PlaybackQueue(std::shared_ptr<PlaybackShared> shared, uint32_t sample_rate, uint8_t channels,
                             DriftSettings drift, Instant now)
    : shared_(std::move(shared)),
      sample_rate_(sample_rate),
      channels_(channels),
      resample_(drift.resample),
      pinned_(drift.pinned_ppm.has_value()),
      trims_on_(!drift.resample),
      last_report_(now) {}

void PlaybackQueue::reset_window() {
  window_ = Window{};
  window_first_ = true;
}

void PlaybackQueue::reset_ratio() {
  if (pinned_) return;
  own_ratio_ = 1.0f;
  shared_->ratio.store(1.0f);
  ema_.reset();
}

uint64_t PlaybackQueue::remove_front(uint64_t samples, bool whole_frames) {
  if (whole_frames && channels_ > 0) samples -= samples % channels_;
  samples = std::min<uint64_t>(samples, shared_->queue.size());
  shared_->queue.drop_front(samples);
  return samples;
}

void PlaybackQueue::detect_pause(uint64_t idle, Instant now) {
  const bool quiet = !last_push_ || now - *last_push_ > kPauseAfter;
  if (quiet && idle > idle_seen_) {
    // The device ran dry because the host stopped sending, not because the queue was too shallow.
    gap_idle_ += idle - idle_seen_;
    shared_->prefill.store(std::max<uint64_t>(target_, 1));
    reset_window();
    reset_ratio();
    ++resumes_;
    kLog.debug("audio: stream resumed after a gap; refilling to target before playing",
               {{"idle_frames", gap_idle_}, {"target_samples", target_}});
  }
  last_push_ = now;
  idle_seen_ = idle;
}

void PlaybackQueue::push(const sound::PcmFrame& frame, Instant now) {
  owner_.check();
  if (frame.sample_rate != sample_rate_ || frame.channels != channels_) {
    kLog.warn("audio: frame format doesn't match the open output stream, dropping", {{"got_rate", frame.sample_rate},
                                                                                     {"got_channels", frame.channels},
                                                                                     {"stream_rate", sample_rate_},
                                                                                     {"stream_channels", channels_}});
    return;
  }
  uint64_t depth = 0;
  {
    const std::scoped_lock lock(shared_->mutex);
    SampleRing& queue = shared_->queue;
    detect_pause(shared_->idle_frames.load(), now);
    const uint64_t before = queue.size();
    queue.append(frame.samples);
    if (queue.size() > kCap) queue.drop_front(queue.size() - kCap);
    if (priming_) {
      if (shared_->prefill.load() > 0) {
        if (queue.size() > target_) queue.drop_front(queue.size() - target_);  // sound has not started: keep it fresh
      } else {
        priming_ = false;
      }
    }
    const uint64_t excess = less(queue.size(), target_);
    uint64_t removed = 0;
    if (queue.size() > 3 * target_) {
      reset_window();
      removed = remove_front(excess, true);
      reset_ratio();
    } else {
      window_.min = std::min(window_.min, before);
      window_.sum += before;
      if (++window_.count >= kWindowPushes) {
        const Window complete = window_;
        window_ = Window{};
        if (window_first_) {
          window_first_ = false;  // the first window after a reset is only observed
        } else {
          removed = end_window(complete, excess);
        }
      }
    }
    trimmed_ = saturating_add(trimmed_, removed);
    depth = queue.size();
  }
  report(now, depth);
}

uint64_t PlaybackQueue::end_window(const Window& complete, uint64_t excess) {
  uint64_t removed = 0;
  if (trims_on_) {
    removed = remove_front(std::min({less(complete.min, target_), excess, kSoftTrimMost}), true);
  }
  last_mean_ = complete.sum / kWindowPushes;
  adapt_target();
  if (resample_ && !pinned_) steer_ratio();
  return removed;
}

void PlaybackQueue::adapt_target() {
  const uint64_t underruns = less(shared_->idle_frames.load(), gap_idle_);
  if (underruns > underruns_seen_) {
    target_ = std::min(target_ + kTargetUp, kMaxTarget);
    calm_windows_ = 0;
  } else if (++calm_windows_ == kCalmWindowsToShrink) {
    calm_windows_ = 0;
    target_ = std::max(less(target_, kTargetDown), kMinTarget);
  }
  underruns_seen_ = underruns;
}

void PlaybackQueue::steer_ratio() {
  const auto mean = static_cast<float>(last_mean_);
  ema_ = ema_ ? *ema_ + kEmaWeight * (mean - *ema_) : mean;
  const auto target = static_cast<float>(target_);
  const float step = std::clamp((*ema_ - target) / target * kGain + 1.0f - own_ratio_, -kStepMost, kStepMost);
  own_ratio_ = std::clamp(own_ratio_ + step, kRatioMin, kRatioMax);
  shared_->ratio.store(own_ratio_);
}

void PlaybackQueue::report(Instant now, uint64_t depth) {
  if (now - last_report_ < kReportEvery) return;
  last_report_ = now;
  const auto ms = [&](uint64_t samples) {
    const uint64_t per_second = uint64_t{sample_rate_} * std::max<uint16_t>(channels_, 1);
    return std::format("{:.1f}", static_cast<double>(samples) * 1000.0 / static_cast<double>(per_second));
  };
  const double ppm = std::round((static_cast<double>(shared_->ratio.load()) - 1.0) * 1e6);
  const auto rate_ppm = static_cast<int64_t>(std::clamp(ppm, -9.2e18, 9.2e18));
  kLog.info("audio: playback queue depth -- this is how far behind the video the sound is",
            {{"queued_ms", ms(depth)},
             {"target_ms", ms(target_)},
             {"mean_ms", ms(last_mean_)},
             {"trimmed_samples", trimmed_},
             {"underruns", less(shared_->idle_frames.load(), gap_idle_)},
             {"idle_frames", gap_idle_},
             {"resumes", resumes_},
             {"rate_ppm", rate_ppm}});
}

}  // namespace tavrel::audio
