#include "stream/media/session.hpp"

namespace tavrel::media {

std::string_view kind_name(SessionEnd::Kind kind) {
  constexpr std::string_view names[] = {"WindowClosed", "HostEnded", "HostError", "StreamEnded"};
  return names[static_cast<size_t>(kind)];
}

}  // namespace tavrel::media
