#include "stream/lanes/lanes.hpp"

#include <array>

namespace tavrel::lanes {

Task<Result<quic::BiStream>> open_lane_stream(quic::Connection& connection, uint8_t tag, int32_t priority) {
  CO_TRY_ASSIGN(quic::BiStream lane, co_await connection.open_bi());
  lane.send.set_priority(priority);
  const std::array<uint8_t, 1> tag_byte{tag};
  if (auto written = co_await lane.send.write_all(tag_byte); !written) {
    lane.recv.stop(0);
    co_return std::unexpected(std::move(written).error().context("writing the lane's tag"));
  }
  co_return lane;
}

}  // namespace tavrel::lanes
