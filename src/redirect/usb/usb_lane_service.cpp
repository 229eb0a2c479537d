#include "redirect/usb/usb_lane_service.hpp"

namespace tavrel::usb {

void UsbLaneService::start_lane(quic::Connection connection) {
  session_.set_session_lanes(UsbSession::Lanes{std::move(connection), runtime_});
}

void UsbLaneService::forget_session_lane() {
  session_.set_session_lanes(std::nullopt);
  session_.set_desktop_takes_usb(false);
  session_.reset();
}

void UsbLaneService::set_host_takes_usb(bool takes) { session_.set_desktop_takes_usb(takes); }

void UsbLaneService::record_allowed_types(std::optional<std::vector<uint8_t>> types) {
  if (!types) return session_.record_allowed_types(std::nullopt);
  std::vector<UsbCategory> categories;
  for (uint8_t type : *types) {
    if (type <= static_cast<uint8_t>(UsbCategory::UsbCommunications))
      categories.push_back(static_cast<UsbCategory>(type));
  }
  session_.record_allowed_types(std::move(categories));
}

}  // namespace tavrel::usb
