#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "desktop/portal/https.hpp"
#include "desktop/trust/pem_roots.hpp"

// The desktop program's trust switches: --trust, --trust-file, --trusted and --untrust.
namespace tavrel::trust {

// Where the switches write, a line at a time.
struct Console {
  std::function<void(std::string_view line)> out;
  std::function<void(std::string_view line)> err;
};

// Adds every root to the list at `path`, stamped with one time; one flag per root, set when it was there already.
// Roots written before a failure stay written.
Result<std::vector<bool>> add_roots(const FetchedRoots& fetched, const std::optional<Path>& path,
                                    std::string_view added);
// The same with the person's own list and the present time.
Result<std::vector<bool>> add_roots(const FetchedRoots& fetched);

// The exit code when the first argument is one of the switches; nothing otherwise.
std::optional<int> run_trust_command(std::span<const std::string> arguments, const portal::HttpsClient& https,
                                     const Console& console);

// The same with the system's HTTPS and the process's standard output and error. Windows only.
std::optional<int> run_command_line(std::span<const std::string> arguments);

// The first 8 pairs of a fingerprint, joined by colons.
std::string short_fingerprint(std::string_view sha256);

}  // namespace tavrel::trust
