#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Which build this is, fixed when it was built: for the start-up banner, reports, and the identifier that peers
// exchange to see whether they were built from the same source.
namespace tavrel::build_info {

struct BuildInfo {
  std::string_view version;  // the package version, "1.0.75"
  std::string_view commit;   // the source commit's abbreviated hash, lower-case hexadecimal
  int64_t commit_date = 0;   // seconds since 1970; 0 when unknown
  bool release = false;      // an optimised release build

  static const BuildInfo& current();

  std::string_view profile() const { return release ? "release" : "debug"; }

  // "v1.0.75 3e88c99d81ca (2026-12-08T05:17:10Z) release"
  std::string to_text() const;

  // What peers are sent: "vesk/3e88c99d81ca/1796707030"
  std::string build_id() const;
};

// "2026-12-08T05:17:10Z"; nothing for 0, or for a moment outside the years 0 to 9999.
std::optional<std::string> time_text(int64_t unix_seconds);

// One "build" event at information level: the program's name and this build's stamp.
void log_banner(std::string_view program, const BuildInfo& build = BuildInfo::current());

}  // namespace tavrel::build_info
