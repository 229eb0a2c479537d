#include "desktop/update/update_state.hpp"

#include <algorithm>
#include <format>

#include "common/base/overloaded.hpp"

namespace tavrel::update {
namespace {

constexpr double kBytesPerMegabyte = 1'000'000.0;

double megabytes(uint64_t bytes) { return static_cast<double>(bytes) / kBytesPerMegabyte; }

std::string download_progress(const UpdateState::Downloading& state) {
  if (state.total_bytes && *state.total_bytes > 0) {
    return std::format("{:.1f} of {:.1f} MB", megabytes(state.done_bytes), megabytes(*state.total_bytes));
  }
  return std::format("{:.1f} MB", megabytes(state.done_bytes));
}

unsigned percent(const UpdateState::Downloading& state) {
  if (!state.total_bytes || *state.total_bytes == 0) return 0;
  return static_cast<unsigned>(std::min<uint64_t>(state.done_bytes, *state.total_bytes) * 100 / *state.total_bytes);
}

}  // namespace

std::optional<std::string_view> UpdateState::version() const {
  return std::visit(
      [](const auto& state) -> std::optional<std::string_view> {
        if constexpr (requires { state.version; }) {
          return state.version;
        } else {
          return std::nullopt;
        }
      },
      what);
}

std::string UpdateState::status_text(bool not_installed) const {
  return std::visit(
      Overloaded{
          [](const NotChecked&) -> std::string { return "Tavrel has not checked for updates yet."; },
          [](const Checking&) -> std::string { return "Checking for updates..."; },
          [](const UpToDate&) -> std::string { return "Tavrel is up to date."; },
          [](const CheckFailed& state) { return std::format("Could not check for updates: {}", state.error); },
          [&](const Available& state) {
            if (not_installed) {
              return std::format(
                  "Tavrel {} is available. This copy was not installed by Tavrel's installer, so it cannot update "
                  "itself.",
                  state.version);
            }
            std::string text = std::format("Tavrel {} is available.", state.version);
            if (state.size_bytes) text += std::format(" ({:.1f} MB)", megabytes(*state.size_bytes));
            return text;
          },
          [](const Downloading& state) {
            if (state.installing) return std::format("Updating Tavrel to {}... {}%", state.version, percent(state));
            return std::format("Downloading Tavrel {}... {}", state.version, download_progress(state));
          },
          [](const Ready& state) {
            if (state.installed) return std::format("Tavrel {} is installed. Restart Tavrel to use it.", state.version);
            return std::format("Tavrel {} is downloaded and verified.", state.version);
          },
          [](const DownloadFailed& state) {
            if (state.while_installing) return std::format("Tavrel {} did not install: {}", state.version, state.error);
            return std::format("Tavrel {} did not download: {}", state.version, state.error);
          },
          [](const InstallFailed& state) {
            if (state.installed) return std::format("Tavrel {} could not be started: {}", state.version, state.error);
            return std::format("Tavrel {} could not be installed: {}", state.version, state.error);
          },
      },
      what);
}

}  // namespace tavrel::update
