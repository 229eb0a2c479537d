#include "common/env/folders.hpp"

#include <mutex>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"

namespace tavrel::env {
namespace {

constexpr log::Target kLog{"tavrel::env"};
constexpr std::string_view kCredential = "agent-credential.json";

// The first of the variables that holds Unicode text, else the fall-back.
Path folder_from(std::initializer_list<std::string_view> variables, std::string_view fallback) {
  for (std::string_view variable : variables) {
    if (auto text = environment_text(variable)) return to_path(*text);
  }
  return to_path(fallback);
}

}  // namespace

Path machine_data_dir() {
  const Path folder = folder_from({"ProgramW6432", "ProgramFiles"}, R"(C:\Program Files)") / "Tavrel" / "data";
  if (!path_exists(folder / kCredential)) {
    static std::once_flag checked;
    std::call_once(checked, [&] { warn_old_data_dir(folder); });
  }
  return folder;
}

bool warn_old_data_dir(const Path& current) {
  const Path program_data = folder_from({"ProgramData"}, R"(C:\ProgramData)");
  for (std::string_view name : {"Tavrel", "vesk"}) {
    const Path old = program_data / to_path(name);
    if (!path_exists(old / kCredential)) continue;
    // Nothing is moved: only the installer, running as an administrator, can tell a safe old folder from a planted one.
    kLog.warn(
        "state: this machine's credential is in the old data folder, which is no longer read (any user can "
        "write in ProgramData). Run the Tavrel installer again: it moves the folder here if an administrator "
        "owns it",
        {{"old", old}, {"current", current}});
    return true;
  }
  return false;
}

std::optional<Path> default_log_dir() {
  return local_app_data().transform([](const Path& local) { return local / "tavrel" / "logs"; });
}

std::optional<Path> local_app_data() { return environment_path("LOCALAPPDATA"); }

std::optional<Path> roaming_app_data() { return environment_path("APPDATA"); }

}  // namespace tavrel::env
