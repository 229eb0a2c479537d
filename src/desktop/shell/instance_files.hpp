#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "common/base/json.hpp"

// The files by which launches of one copy find its running window, and the line that hands a launch's argument
// over. Both layouts are what older and newer copies of the program read, so they do not change.
namespace tavrel::shell {

// What the running window announces: where it listens, the token a launch must show, and its process.
struct Advert {
  uint16_t port = 0;
  std::string token;  // 64 lower-case hexadecimal digits
  uint32_t pid = 0;

  static json::Record<Advert> json_record();
};

// One launch's hand-over: the token it read, and its first argument as it got it (none without arguments).
struct Wire {
  std::string token;
  std::optional<std::string> open;

  static json::Record<Wire> json_record();
};

// The files of one copy, in the tavrel folder of the local application data.
struct InstanceFiles {
  Path folder;
  std::string key;

  Path advert() const { return folder / ("instance-" + key + ".json"); }
  Path lock() const { return folder / ("instance-" + key + ".lock"); }
  Path temporary(uint32_t pid) const { return folder / std::format("instance-{}.json.{}.tmp", key, pid); }
};

// Nothing when the file is missing or is no whole advert.
std::optional<Advert> read_advert(const Path& path);

// Through a temporary file and a rename, so that readers see the old file or the new one, whole.
Result<> write_advert(const InstanceFiles& files, const Advert& advert, uint32_t pid);

Result<Wire> parse_wire(std::string_view line);
std::string wire_line(const Wire& wire);  // compact, with its line feed

// 32 random bytes in hexadecimal.
std::string new_token();

}  // namespace tavrel::shell
