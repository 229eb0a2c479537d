#include "common/settings/settings_file.hpp"

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/time.hpp"
#include "common/env/folders.hpp"
#include "common/settings/settings_lock.hpp"

namespace tavrel::settings {
namespace {

constexpr log::Target kLog{"tavrel_client_settings"};
constexpr int64_t kTemporaryLifetimeMs = 3'600'000;
constexpr std::string_view kUnreadable =
    "client settings could not be read; using defaults. Delete the file to reset it.";

Path beside(const Path& file, std::string_view suffix) { return Path(file) += to_path(suffix); }

std::optional<Path> in_roaming(std::string_view folder) {
  const auto roaming = env::roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / to_path(folder) / "client.json";
}

// A name that is not Unicode does not survive the trip through UTF-8.
std::optional<std::string> unicode_name(const Path& name) {
  std::string text = path_text(name);
  if (to_path(text) != name) return std::nullopt;
  return text;
}

Result<> write_flushed(const Path& path, std::string_view bytes) {
  File file = TRY(File::open(path, File::Mode::Overwrite));
  TRY(file.write(bytes_of(bytes)));
  return file.flush_to_disk();
}

Result<Settings> parse(ByteView bytes) { return utf8_content(bytes).and_then(Settings::from_json); }

// "20261208T051710Z": a Windows name holds no colon.
std::string compact_utc_now() {
  std::string stamp = utc_text(now_unix_seconds());
  std::erase(stamp, '-');
  std::erase(stamp, ':');
  return stamp;
}

// The change replaces a file that does not parse, but the person may want back what was in it.
Result<Settings> parsed_or_kept_aside(const Path& path, ByteView bytes) {
  Result<Settings> parsed = parse(bytes);
  if (parsed) return parsed;
  const Path kept = beside(path, ".damaged-" + compact_utc_now());
  TRY(replace_file(kept, text_of(bytes)), std::format("keeping the unreadable settings file as {}", path_text(kept)));
  kLog.warn(kUnreadable, {{"path", path}, {"error", parsed.error().chain()}, {"kept", kept}});
  return Settings{};
}

// Absent only when the file is not there. Any other failure to read it stops the change: writing the defaults
// over a file that is merely locked by another program would lose everything in it.
Result<std::optional<Bytes>> read_if_there(const Path& path) {
  Result<Bytes> bytes = read_file(path);
  if (bytes) return std::optional(std::move(*bytes));
  if (is_os_error(bytes.error(), OsError::NotFound)) return std::nullopt;
  return fail(std::move(bytes).error().context(std::format("reading {}", path_text(path))));
}

Result<Settings> read_for_change(const Path& path, const std::optional<Path>& legacy) {
  if (const auto current = TRY(read_if_there(path))) return parsed_or_kept_aside(path, *current);
  if (!legacy) return Settings{};
  // The older file is only ever read: one that cannot be read is as good as none, or no change would ever be kept.
  const Result<std::optional<Bytes>> older = read_if_there(*legacy);
  if (!older) {
    kLog.warn("the older client settings file cannot be read, so nothing is carried forward from it",
              {{"path", *legacy}, {"error", older.error().chain()}});
    return Settings{};
  }
  if (!*older) return Settings{};
  kLog.info("carrying client settings forward to the Tavrel directory", {{"from", *legacy}, {"to", path}});
  Result<Settings> parsed = parse(**older);
  if (!parsed) kLog.warn(kUnreadable, {{"path", *legacy}, {"error", parsed.error().chain()}});
  return parsed.value_or(Settings{});
}

}  // namespace

std::optional<Path> settings_path() { return in_roaming("tavrel"); }

std::optional<Path> legacy_settings_path() { return in_roaming("vesk"); }

Settings load() {
  const auto path = settings_path();
  if (!path) return {};
  if (path_exists(*path)) return read_settings(*path);
  if (const auto legacy = legacy_settings_path(); legacy && path_exists(*legacy)) return read_settings(*legacy);
  return {};
}

Settings read_settings(const Path& path) {
  const auto text = read_text_file(path);
  if (!text) return {};
  Result<Settings> parsed = Settings::from_json(*text);
  if (!parsed) kLog.warn(kUnreadable, {{"path", path}, {"error", parsed.error().chain()}});
  return parsed.value_or(Settings{});
}

Result<> write_settings(const Path& path, const Settings& settings) {
  TRY(create_folders(path.parent_path()), "creating the settings folder");
  return replace_file(path, settings.to_json());
}

Result<> replace_file(const Path& target, std::string_view bytes) {
  const uint64_t stamp_ns = now_unix_ns();
  const Path temporary = beside(target, std::format(".{}.{}.tmp", process_id(), stamp_ns));
  TRY(write_flushed(temporary, bytes), std::format("writing {}", path_text(temporary)));
  if (Result<> renamed = rename_path(temporary, target, IfTaken::Replace); !renamed) {
    std::ignore = remove_file(temporary);
    return fail(std::move(renamed).error().context(std::format("replacing {}", path_text(target))));
  }
  // About one write in 64 looks for what interrupted writes left.
  if ((stamp_ns & 63) == 0) remove_stale_temporaries(target, UnixMs(stamp_ns / 1'000'000));
  return {};
}

void remove_stale_temporaries(const Path& target, UnixMs now_unix_ms) {
  const auto own_name = unicode_name(target.filename());
  const auto entries = list_folder(target.parent_path());
  if (!own_name || !entries) return;
  for (const FolderEntry& entry : *entries) {
    const auto name = unicode_name(entry.name);
    if (!name || !name->starts_with(*own_name) || !name->ends_with(".tmp") || entry.info.is_folder) continue;
    const int64_t age_ms = static_cast<int64_t>(now_unix_ms.ms()) - entry.info.modified_unix_ms;
    if (age_ms > kTemporaryLifetimeMs) std::ignore = remove_file(target.parent_path() / entry.name);
  }
}

Result<> update(const Change& change) {
  const auto path = settings_path();
  if (!path) return fail("no per-user configuration directory");
  return update_file(*path, legacy_settings_path(), change);
}

Result<> update_file(const Path& path, const std::optional<Path>& legacy, const Change& change) {
  SettingsLock lock = TRY(SettingsLock::acquire(path));
  Settings settings = TRY(read_for_change(path, legacy));
  change(settings);
  Result<> written = write_settings(path, settings);
  lock.release();
  return written;
}

}  // namespace tavrel::settings
