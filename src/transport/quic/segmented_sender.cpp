#include "transport/quic/segmented_sender.hpp"

#include <asio/error.hpp>

#include <algorithm>

#include "common/base/log.hpp"

namespace tavrel::quic {
namespace {

constexpr log::Target kLog{"vesk_quic"};

// Two answers to a cut send say nothing of the cut: a full send buffer, which says to wait and send the same again,
// and a path that has no way to the peer now, which loses these datagrams as it would lose them one by one. Any
// other, whether the socket does not cut sends (as Windows before the offload does), will not cut one this long, or
// fails in some way of its own, says the datagrams are better sent one by one from now on: one by one, each gets
// the socket's own answer for itself.
bool says_nothing_of_the_cut(const asio::error_code& error) {
  return error == asio::error::would_block || error == asio::error::try_again ||
         error == asio::error::no_buffer_space || error == asio::error::network_unreachable ||
         error == asio::error::host_unreachable;
}

}  // namespace

SegmentedSender::Sent SegmentedSender::send(ByteView run, size_t segment, const SocketAddress& to) {
  const size_t count = segment == 0 ? 0 : (run.size() + segment - 1) / segment;
  if (segments_ > 1 && count > 1) {
    const asio::error_code error = calls_->send_segmented(run, segment, to);
    if (!error) return {.sent = count};
    if (says_nothing_of_the_cut(error)) return {.failed = count, .error = error};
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
