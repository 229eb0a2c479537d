#include "stream/paths/path_request.hpp"

#include "transport/async/deadline.hpp"
#include "transport/quic/framing.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::paths {

Bytes path_request_body(std::string_view session_id, std::string_view media_token) {
  Bytes body;
  body.reserve(session_id.size() + media_token.size() + 2 * sizeof(uint64_t));  // two texts, each behind its length
  quic::CompactWriter writer(body);
  writer.text(session_id);
  writer.text(media_token);
  return body;
}

Result<PathAnswer> PathAnswer::read(quic::CompactReader& reader) {
  const uint32_t index = TRY(reader.variant(2));
  return PathAnswer{.agreed = index == 0};
}

Task<Result<quic::BiStream>> ask_host(quic::Connection& connection, PathQuestion question) {
  CO_TRY_ASSIGN(quic::BiStream lane, co_await lanes::open_lane(connection, question.lane));
  CO_TRY(co_await quic::send_frame(lane.send, path_request_body(question.session_id, question.media_token)));
  auto answer = co_await within(kPathAnswerWait, quic::recv_message<PathAnswer>(lane.recv, kPathAnswerMax));
  if (!answer) co_return fail("{}3s", question.too_slow);
  CO_TRY_ASSIGN(const PathAnswer said, std::move(*answer));
  if (!said.agreed) co_return fail("{}", question.refused);
  co_return lane;
}

}  // namespace tavrel::paths
