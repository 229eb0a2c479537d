#pragma once

#include <memory>

#include "common/base/error.hpp"
#include "redirect/usb/usb_device.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// The USB/IP phase of a lent device's lane: the desktop's commands in, the device's answers out, until the desktop
// finishes the stream (success) or anything fails. Runs on the session's runtime.
namespace tavrel::usb {

Task<Result<>> serve_usbip(std::shared_ptr<UsbDevice> device, quic::RecvStream& recv, quic::SendStream send);

}  // namespace tavrel::usb
