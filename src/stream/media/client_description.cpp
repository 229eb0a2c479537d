#include "stream/media/client_description.hpp"

#include <format>

#include "common/build_info/build_info.hpp"

namespace tavrel::media {

std::string windows_os_text(win::SystemVersion version) {
  const bool eleven = version.major == 10 && version.build >= 22000;
  return std::format("Windows {} (build {})", eleven ? std::string("11") : std::to_string(version.major),
                     version.build);
}

wire::ClientDescription this_client() {
  static const std::string os = windows_os_text(win::system_version());
  return {.name = "Tavrel desktop client",
          .version = std::string(build_info::BuildInfo::current().version),
          .os = os,
          .kind = "desktop"};
}

}  // namespace tavrel::media
