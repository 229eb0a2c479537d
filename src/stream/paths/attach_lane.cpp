#include "stream/paths/attach_lane.hpp"

#include <tuple>

#include "stream/paths/path_request.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::paths {

Task<void> attach_lane(std::string session_id, std::string media_token, quic::Connection connection,
                       Sender<AttachOutcome> outcomes) {
  auto lane = co_await ask_host(connection, {.lane = lanes::LaneTag::Attach,
                                             .session_id = std::move(session_id),
                                             .media_token = std::move(media_token),
                                             .refused = "the host refused the attach",
                                             .too_slow = "the host did not answer the attach within "});
  std::ignore = outcomes.try_send(AttachOutcome{.connection = std::move(connection), .lane = std::move(lane)});
}

}  // namespace tavrel::paths
