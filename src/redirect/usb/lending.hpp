#pragma once

#include <expected>
#include <memory>
#include <string>

#include "common/base/time.hpp"
#include "redirect/usb/attach_request.hpp"
#include "redirect/usb/usb_device.hpp"
#include "redirect/usb/usb_session.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// One lending of one device, on a lane of its own: the announcement, the desktop's answer and then USB/IP until
// either side lets go. Every outcome reaches the person as a notice. Runs on the session's runtime.
namespace tavrel::usb {

inline constexpr Duration kAnswerWait = std::chrono::seconds(30);

// The desktop's code when it resets the lane over what the device says about itself.
inline constexpr uint64_t kRefusedByPolicy = 1;

Task<void> attach_and_serve(std::string name, quic::Connection connection, OpenResult opened, UsbSession& session,
                            Duration answer_wait = kAnswerWait);

}  // namespace tavrel::usb
