#include "unit/support/surroundings.hpp"

#ifdef _WIN32
#include <windows.h>

#include "common/base/wide_win.hpp"
#endif

#include "common/base/encoding.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"

namespace tavrel::test {
namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
#else
  value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
#endif
}

void remove_tree(const Path& folder) {
  for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>{})) {
    if (entry.info.is_folder && !entry.info.is_link) {
      remove_tree(folder / entry.name);
    } else {
      std::ignore = remove_file(folder / entry.name);
    }
  }
  std::ignore = remove_empty_folder(folder);
}

}  // namespace

TempFolder::TempFolder() {
  uint8_t unique[8];
  fill_random(unique);
  path_ = std::filesystem::temp_directory_path() / ("tavrel-" + to_hex(unique));
  create_folders(path_).value();
}

TempFolder::~TempFolder() { remove_tree(path_); }

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), before_(environment_text(name_)) {
  set_variable(name_, value);
}

ScopedVariable::~ScopedVariable() { set_variable(name_, before_); }

CapturedLog::CapturedLog() {
  log::install(*log::Filter::parse("trace"), {{[this](std::string_view line) { text_.lock()->append(line); }}});
}

CapturedLog::~CapturedLog() { log::install({}, {}); }

size_t CapturedLog::count(std::string_view words) const {
  const std::string all = text();
  size_t count = 0;
  for (size_t at = all.find(words); at != std::string::npos; at = all.find(words, at + 1)) ++count;
  return count;
}

}  // namespace tavrel::test
