#pragma once

#include <cstdint>
#include <string>

#include "stream/wire/client_message.hpp"

// Who is connecting, as the greeting tells the host.
namespace tavrel::media {

struct SystemVersion {
  uint32_t major = 0;
  uint32_t build = 0;
};

// What the system itself reports, which compatibility shims do not bend.
SystemVersion system_version();

// "Windows 11 (build 22631)": Windows 11 still reports itself as 10, told apart by its build number.
std::string windows_os_text(SystemVersion version);

// This viewer, with the system's text worked out once per process.
wire::ClientDescription this_client();

}  // namespace tavrel::media
