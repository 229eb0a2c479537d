#include "transport/quic/segmented_sender.hpp"

#include <asio/error.hpp>

#include <algorithm>

#include "common/base/log.hpp"

namespace tavrel::quic {
namespace {

constexpr log::Target kLog{"vesk_quic"};

// What a socket says when it does not cut sends, or not with this control, as Windows before the offload does; or
// when it will not cut one this long. Either way the datagrams are better sent one by one than lost.
bool is_refusal(const asio::error_code& error) {
  return error == asio::error::operation_not_supported || error == asio::error::invalid_argument ||
         error == asio::error::no_protocol_option || error == asio::error::message_size;
}

}  // namespace

SegmentedSender::Sent SegmentedSender::send(ByteView run, size_t segment, const SocketAddress& to) {
  const size_t count = segment == 0 ? 0 : (run.size() + segment - 1) / segment;
  if (segments_ > 1 && count > 1) {
    const asio::error_code error = calls_->send_segmented(run, segment, to);
    if (!error) return {.sent = count};
    if (!is_refusal(error)) return {.failed = count, .error = error};
    segments_ = 1;
    kLog.info("udp: the socket refused to cut a send into datagrams, so it sends one datagram a call from now on",
              {{"error", error.message()}});
  }
  for (size_t index = 0; index < count; ++index) {
    const size_t at = index * segment;
    if (const auto error = calls_->send_one(run.subspan(at, std::min(segment, run.size() - at)), to)) {
      return {.sent = index, .failed = 1, .error = error};
    }
  }
  return {.sent = count};
}

}  // namespace tavrel::quic
