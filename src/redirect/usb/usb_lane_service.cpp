#include "redirect/usb/usb_lane_service.hpp"

namespace tavrel::usb {

UsbSession& usb_session() {
  static UsbSession session;
  return session;
}

void UsbLaneService::start_lane(quic::Connection connection) {
  const std::scoped_lock lock(mutex_);
  connection_ = std::move(connection);
}

void UsbLaneService::forget_session_lane() {
  {
    const std::scoped_lock lock(mutex_);
    connection_.reset();
  }
  session_.reset();
}

void UsbLaneService::set_host_takes_usb(bool takes) { takes_usb_.store(takes); }

void UsbLaneService::record_allowed_types(std::optional<std::vector<uint8_t>> types) {
  if (!types) return session_.record_allowed_types(std::nullopt);
  std::vector<UsbCategory> categories;
  for (uint8_t type : *types) {
    if (type <= static_cast<uint8_t>(UsbCategory::UsbCommunications))
      categories.push_back(static_cast<UsbCategory>(type));
  }
  session_.record_allowed_types(std::move(categories));
}

std::optional<quic::Connection> UsbLaneService::lane_opener() const {
  const std::scoped_lock lock(mutex_);
  return connection_;
}

}  // namespace tavrel::usb
