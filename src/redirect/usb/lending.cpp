#include "redirect/usb/lending.hpp"

#include <format>

#include "common/base/log.hpp"
#include "redirect/usb/usbip_server.hpp"
#include "stream/lanes/lanes.hpp"
#include "transport/async/deadline.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::usb {
namespace {

constexpr log::Target kLog{"vesk_client::usb"};

LendingEnd how_it_ended(const Result<>& served) {
  if (served) return LendingEnd::DesktopLetGo;
  const auto* reset = served.error().find<quic::StreamReset>();
  return reset && reset->code == kRefusedByPolicy ? LendingEnd::OrganisationRefused : LendingEnd::Failed;
}

// Announces the device and waits for the desktop's word: the lane when it took the device, else nothing (told).
Task<std::optional<quic::BiStream>> announce(const std::string& name, quic::Connection& connection,
                                             const UsbAttachRequest& request, UsbSession& session,
                                             Duration answer_wait) {
  auto lane = co_await lanes::open_lane(connection, lanes::LaneTag::UsbIp);
  if (!lane) {
    session.tell_person(std::format("{} was not attached: the desktop could not be reached ({})", name, lane.error()));
    co_return std::nullopt;
  }
  if (auto sent = co_await quic::send_frame(lane->send, request.encode()); !sent) {
    session.tell_person(std::format("{} was not attached: {}", name, sent.error()));
    co_return std::nullopt;
  }
  auto answer = co_await within(answer_wait, quic::recv_message<AttachAnswer>(lane->recv, kLargestAttachAnswer));
  if (!answer) {
    session.tell_person(std::format("The desktop did not answer for {} in {} seconds.", name,
                                    std::chrono::duration_cast<std::chrono::seconds>(answer_wait).count()));
    co_return std::nullopt;
  }
  if (!*answer) {
    session.tell_person(std::format("The desktop did not answer for {}: {}", name, answer->error()));
    co_return std::nullopt;
  }
  if (!(*answer)->attached) {
    session.tell_person(std::format("The desktop did not take {}: {}", name, (*answer)->reason));
    co_return std::nullopt;
  }
  co_return std::move(*lane);
}

}  // namespace

Task<void> attach_and_serve(std::string name, quic::Connection connection, OpenResult opened, UsbSession& session,
                            Duration answer_wait) {
  if (!opened) {
    session.tell_person(std::format("{} was not attached: {}", name, opened.error()));
    co_return;
  }
  auto lane = co_await announce(name, connection, opened->request, session, answer_wait);
  if (!lane) co_return;  // the lane and the device are let go here, which ends the redirection
  session.tell_person(
      std::format("{} is attached to the desktop. It is not usable on this computer until you detach it.", name));
  kLog.info("usb: attached to the desktop", {{"device", name}});

  const Result<> served = co_await serve_usbip(std::move(opened->device), lane->recv, std::move(lane->send));
  const LendingEnd end = how_it_ended(served);
  session.tell_person(end_notice(name, end, served ? "" : served.error().message()));
}

}  // namespace tavrel::usb
