#pragma once

#include <string>

#include "common/win/system_version.hpp"
#include "stream/wire/client_message.hpp"

// Who is connecting, as the greeting tells the host.
namespace tavrel::media {

// "Windows 11 (build 22631)": Windows 11 still reports itself as 10, told apart by its build number.
std::string windows_os_text(win::SystemVersion version);

// This viewer, with the system's text worked out once per process.
wire::ClientDescription this_client();

}  // namespace tavrel::media
