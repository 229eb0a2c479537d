#include "common/env/setting.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/env/folders.hpp"
#include "common/env/machine_settings.hpp"

namespace tavrel::env {
namespace {

constexpr log::Target kLog{"tavrel::env"};
constexpr std::string_view kPrefix = "TAVREL_";
constexpr std::string_view kOlderPrefix = "VESK_";

const MachineSettings& machine_settings() {
  static const MachineSettings settings = load_machine_settings();
  return settings;
}

// Names that have drawn their line already. Each list only grows, and its lock is held while it logs, so that two
// threads cannot both write the line.
class OnceList {
 public:
  template <class Write>
  void once(std::string_view name, Write write) {
    const std::scoped_lock lock(mutex_);
    if (std::ranges::contains(names_, name)) return;
    names_.emplace_back(name);
    write();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

OnceList& warned_old_names() {
  static OnceList list;
  return list;
}

OnceList& noted_from_file() {
  static OnceList list;
  return list;
}

void warn_old_name(std::string_view older, std::string_view current) {
  warned_old_names().once(older, [&] {
    kLog.warn(std::format("env: {} still works and was used, but it is the old name -- rename it to {}. Both are read "
                          "while the rename settles; the new name wins if you set both",
                          older, current),
              {{"legacy", older}, {"current", current}});
  });
}

void note_from_settings_file(std::string_view name, const Path& path) {
  noted_from_file().once(name, [&] {
    kLog.info(std::format("settings: {} comes from the settings file", name), {{"setting", name}, {"path", path}});
  });
}

std::optional<std::string> older_name(std::string_view name) {
  if (!strip_prefix(name, kPrefix)) return std::nullopt;
  return std::string(kOlderPrefix) + std::string(name);
}

const std::string* from_file(std::string_view name, const MachineSettings& machine) {
  const auto found = machine.values.find(std::string(name));
  if (found == machine.values.end()) return nullptr;
  note_from_settings_file(name, machine.path);
  return &found->second;
}

}  // namespace

std::expected<std::string, VarError> var_from(std::string_view name, const MachineSettings& machine) {
  const std::optional<Path> raw = environment_path(name);
  if (raw) {
    if (auto text = unicode_text(*raw)) return *std::move(text);
  }
  if (const auto older = older_name(name)) {
    if (auto text = environment_path(*older).and_then(unicode_text)) {
      warn_old_name(*older, name);
      return *std::move(text);
    }
  }
  if (const std::string* value = from_file(name, machine)) return *value;
  if (raw) return std::unexpected(VarError{VarError::Kind::NotUnicode, *raw});
  return std::unexpected(VarError{});
}

std::optional<Path> var_os_from(std::string_view name, const MachineSettings& machine) {
  if (auto raw = environment_path(name)) return raw;
  if (const auto older = older_name(name)) {
    if (auto raw = environment_path(*older)) {
      warn_old_name(*older, name);
      return raw;
    }
  }
  if (const std::string* value = from_file(name, machine)) return to_path(*value);
  return std::nullopt;
}

std::expected<std::string, VarError> var(std::string_view name) { return var_from(name, machine_settings()); }

std::optional<Path> var_os(std::string_view name) { return var_os_from(name, machine_settings()); }

Path tls_path(const std::optional<std::string>& setting, std::string_view default_name) {
  if (setting && !trim(*setting).empty()) return to_path(*setting);
  return machine_data_dir() / "tls" / to_path(default_name);
}

uint64_t read_count(const std::optional<std::string>& value, uint64_t fallback) {
  if (!value) return fallback;
  const auto number = parse_number<uint64_t>(trim(*value));
  return number && *number != 0 ? *number : fallback;
}

Duration read_duration_ms(const std::optional<std::string>& value, Duration fallback) {
  const uint64_t ms = read_count(value, 0);
  if (ms == 0) return fallback;
  if (ms > static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count())) {
    return Duration::max();
  }
  return std::chrono::milliseconds(ms);
}

std::optional<double> read_fraction(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return parse_number<double>(trim(*value));
}

namespace {

constexpr std::string_view kOffWords[] = {"0", "no", "off", "false"};
constexpr std::string_view kSwitchWords[] = {"0", "1", "on", "no", "off", "yes", "true", "false"};

}  // namespace

bool switch_is_on(const std::optional<std::string>& value) {
  if (!value) return true;
  return !std::ranges::contains(kOffWords, ascii_lower(trim(*value)));
}

bool is_not_a_switch(const std::optional<std::string>& value) {
  if (!value || trim(*value).empty()) return false;
  return !std::ranges::contains(kSwitchWords, ascii_lower(trim(*value)));
}

Path settings_file_path() {
  if (auto named = environment_path("TAVREL_SETTINGS_FILE")) return *std::move(named);
  return machine_data_dir() / "settings.toml";
}

}  // namespace tavrel::env
