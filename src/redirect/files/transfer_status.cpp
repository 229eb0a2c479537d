#include "redirect/files/transfer_status.hpp"

#include <format>
#include <limits>

#include "common/base/overloaded.hpp"

namespace tavrel::files {

std::optional<std::string> TransferStatus::text_for(const FileEvent& event) {
  owner_.check();
  return std::visit(
      Overloaded{
          [&](const event::Started& started) -> std::optional<std::string> {
            name_ = started.name;
            size_ = started.size;
            receiving_ = started.receiving;
            shown_step_ = 0;
            return std::format("{} {} 0%", label(), name_);
          },
          [&](const event::Progress& progress) -> std::optional<std::string> {
            if (size_ == 0) return std::nullopt;
            constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
            const uint64_t tenfold = progress.bytes > kMost / 10 ? kMost : progress.bytes * 10;
            const uint64_t step = tenfold / size_;
            if (step >= 10 || step <= shown_step_) return std::nullopt;
            shown_step_ = step;
            return std::format("{} {} {}%", label(), name_, step * 10);
          },
          [](const event::Finished& finished) -> std::optional<std::string> {
            return std::format("{} {}", finished.receiving ? "Saved" : "Sent", finished.final_name);
          },
          [](const event::Failed& failed) -> std::optional<std::string> { return outcome_text(failed.failure); },
          [](const event::AskToSave&) -> std::optional<std::string> { return std::nullopt; },
      },
      event);
}

std::string human_size(uint64_t bytes) {
  constexpr double kKiB = 1024.0;
  const auto value = static_cast<double>(bytes);
  if (bytes < 1024) return std::format("{} bytes", bytes);
  if (bytes < 1024 * 1024) return std::format("{:.0f} KB", value / kKiB);
  if (bytes < 1024ull * 1024 * 1024) return std::format("{:.1f} MB", value / (kKiB * kKiB));
  return std::format("{:.1f} GB", value / (kKiB * kKiB * kKiB));
}

}  // namespace tavrel::files
