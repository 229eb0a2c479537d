#include "common/build_info/build_info.hpp"

// ./dev writes the commit down for the build, and rewrites the file only when the commit changes. A tree built
// without it (from an archive, say) says so in its stamp.
#if __has_include("commit.hpp")
#include "commit.hpp"
#else
#define TAVREL_COMMIT "unknown"
#define TAVREL_COMMIT_DATE 0
#endif

namespace tavrel::build_info {

const BuildInfo& BuildInfo::current() {
  static constexpr BuildInfo kThisBuild{
      .version = TAVREL_VERSION, .commit = TAVREL_COMMIT, .commit_date = TAVREL_COMMIT_DATE, .release = TAVREL_RELEASE};
  return kThisBuild;
}

}  // namespace tavrel::build_info
