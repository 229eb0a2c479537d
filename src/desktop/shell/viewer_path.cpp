#include "desktop/shell/viewer_path.hpp"

#include "common/base/process.hpp"
#include "common/base/text.hpp"

namespace tavrel::shell {

Path viewer_path_in(const Path& folder) {
  for (const std::string_view name : {kViewerName, kOlderViewerName}) {
    if (path_exists(folder / to_path(name))) return folder / to_path(name);
  }
  return folder / to_path(kViewerName);
}

Path client_exe_path() {
  const auto own = program_path();
  if (!own || !own->has_parent_path()) return to_path(kViewerName);
  return viewer_path_in(own->parent_path());
}

}  // namespace tavrel::shell
