#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Where the update service stands, as the banner and the About page read it. Plain values; any thread.
namespace tavrel::update {

// A newer version that a check found.
struct Release {
  std::string version;
  std::string download_link;  // the page a copy that cannot update itself is sent to
  std::optional<std::string> notes;
  std::optional<uint64_t> size_bytes;

  bool operator==(const Release&) const = default;
};

struct UpdateState {
  struct NotChecked {};
  struct Checking {};
  struct UpToDate {};
  struct CheckFailed {
    std::string error;
  };
  struct Available {
    std::string version;
    std::string download_link;
    std::optional<std::string> notes;
    std::optional<uint64_t> size_bytes;
  };
  struct Downloading {
    std::string version;
    uint64_t done_bytes = 0;
    std::optional<uint64_t> total_bytes;
    bool installing = false;  // the download is being put in place: it can no longer be cancelled
  };
  struct Ready {
    std::string version;
    bool installed = false;  // already in place: only a restart is left
  };
  struct DownloadFailed {
    std::string version;
    std::string error;
    bool while_installing = false;
  };
  struct InstallFailed {
    std::string version;
    std::string error;
    bool installed = false;  // the new version was in place, and starting it failed
  };

  std::variant<NotChecked, Checking, UpToDate, CheckFailed, Available, Downloading, Ready, DownloadFailed,
               InstallFailed>
      what;

  template <class State>
  bool is() const {
    return std::holds_alternative<State>(what);
  }

  // The version the state is about, when it is about one.
  std::optional<std::string_view> version() const;
  bool failed() const { return is<CheckFailed>() || is<DownloadFailed>() || is<InstallFailed>(); }

  // The one line that tells the person where things stand. `not_installed`: this copy did not come from the
  // installer, so it can only point to the download.
  std::string status_text(bool not_installed) const;
};

}  // namespace tavrel::update
