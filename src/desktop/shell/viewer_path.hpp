#pragma once

#include "common/base/file.hpp"

namespace tavrel::shell {

inline constexpr std::string_view kViewerName = "tavrel-client.exe";
inline constexpr std::string_view kOlderViewerName = "vesk-client.exe";

// The viewer beside this program: its own name, else the older one, else its own name in that folder even though
// nothing is there. Never a bare name, which Windows would look for in the current folder, where anybody may have
// put a program of that name to be handed a ticket and its private key.
Path viewer_path_in(const Path& folder);
// The same beside this executable; the bare name only when this program's own folder cannot be told, which starting
// then refuses.
Path client_exe_path();

}  // namespace tavrel::shell
