#pragma once

#include <optional>

#include "redirect/usb/usb_session.hpp"
#include "stream/lanes/feature_lane.hpp"

// What the feature lane tells the USB side about each connection: whether its host takes USB devices, which kinds
// its organisation allows, and the connection on which lendings open their lanes. Called on the session's runtime,
// whose executor the lendings are started on; the menus read the state from the window's thread.
namespace tavrel::usb {

class UsbLaneService final : public lanes::UsbLaneService {
 public:
  UsbLaneService(UsbSession& session, Executor runtime) : session_(session), runtime_(std::move(runtime)) {}

  void start_lane(quic::Connection connection) override;
  // A new connection, or the attempt is over: no lane opener, and every lending stops.
  void forget_session_lane() override;
  void set_host_takes_usb(bool takes) override;
  void record_allowed_types(std::optional<std::vector<uint8_t>> types) override;

 private:
  UsbSession& session_;
  Executor runtime_;
};

}  // namespace tavrel::usb
