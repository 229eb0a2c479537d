#include "stream/lanes/feature_lane.hpp"

#include <algorithm>
#include <format>
#include <ranges>
#include <tuple>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "stream/lanes/lanes.hpp"
#include "transport/async/deadline.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::lanes {

namespace {

constexpr log::Target kLog{"vesk_client::pen"};
constexpr log::Target kSecurityKeyLog{"vesk_client::security_key"};

constexpr std::string_view kUsbCategories[] = {
    "usb:security-key",   "usb:smartcard", "usb:hid",      "usb:printer",        "usb:audio",
    "usb:storage",        "usb:other",     "usb:3d-mouse", "usb:license-dongle", "usb:security-key-device",
    "usb:communications",
};

struct FeatureAnswer {
  FeatureSet features;
  static Result<FeatureAnswer> read(quic::CompactReader& reader) { return FeatureAnswer{TRY(reader.texts())}; }
};

Task<Result<FeatureSet>> read_answer(quic::RecvStream& recv) {
  CO_TRY_ASSIGN(FeatureAnswer answer, co_await quic::recv_message<FeatureAnswer>(recv, kFeatureAnswerMax));
  co_return std::move(answer.features);
}

}  // namespace

bool feature_set_contains(const FeatureSet& features, std::string_view name) {
  return std::ranges::find(features, name) != features.end();
}

std::string_view usb_category_feature(uint8_t category) {
  return category < std::size(kUsbCategories) ? kUsbCategories[category] : std::string_view();
}

bool feature_set_has_usb_category(const FeatureSet& features, uint8_t category) {
  const std::string_view name = usb_category_feature(category);
  return !name.empty() && feature_set_contains(features, name);
}

std::vector<uint8_t> filter_usb_categories(const FeatureSet& features, std::span<const uint8_t> categories) {
  std::vector<uint8_t> kept;
  kept.reserve(8);
  for (const uint8_t category : categories) {
    if (feature_set_has_usb_category(features, category)) kept.push_back(category);
  }
  return kept;
}

Task<Result<FeatureSet>> ask_features(quic::Connection& connection) {
  CO_TRY_ASSIGN(quic::BiStream lane, co_await open_lane(connection, LaneTag::Features));
  std::ignore = lane.send.finish();  // the viewer sends nothing after the tag; a failure shows in the read
  auto answer = co_await within(kFeatureAnswerWait, read_answer(lane.recv));
  if (!answer) {
    co_return fail("the host did not say what it reads within {}s",
                   std::chrono::duration_cast<std::chrono::seconds>(kFeatureAnswerWait).count());
  }
  if (!*answer) {
    co_return fail("the host did not say what it reads ({}); a host older than the feature lane ignores it",
                   answer->error().chain());
  }
  co_return std::move(**answer);
}

void apply_features(const Result<FeatureSet>& answer, FeatureConsumer& consumer) {
  if (!answer) {
    consumer.set_host_takes_usb(false);
    consumer.record_allowed_usb_types({});
    kLog.info(
        "session: the host did not say what it reads (a host older than the feature lane); a pen is sent as a "
        "mouse",
        {{"error", answer.error()}});
    return;
  }
  const FeatureSet& features = *answer;
  const bool pen = feature_set_contains(features, "pen");
  const bool usb = feature_set_contains(features, "usb");
  consumer.set_host_reads_pen(pen);
  consumer.set_host_takes_usb(usb);
  consumer.record_allowed_usb_types(filter_usb_categories(features, kLendableUsbTypes));
  if (usb) consumer.start_usb();
  if (feature_set_contains(features, "security-key")) consumer.warn_security_keys_unreachable();
  if (feature_set_contains(features, "webauthn")) consumer.start_security_key_lane();
  if (feature_set_contains(features, "files")) consumer.start_files_lane();
  // The host's names, as many as a person reads on one line and each cut as any peer text is, and how many it sent.
  constexpr size_t kNamesLogged = 16;
  std::vector<std::string> named;
  for (const std::string& name : features | std::views::take(kNamesLogged)) named.push_back(cap_peer_text(name));
  kLog.info(std::format("session: the host said what it reads; {}",
                        pen ? "a pen is sent with its pressure and tilt" : "a pen is sent as a mouse"),
            {{"features", named}, {"count", features.size()}, {"pens", pen}});
}

void FeatureRouter::set_host_reads_pen(bool reads) {
  if (set_pen_) set_pen_(reads);
}

void FeatureRouter::set_host_takes_usb(bool takes) {
  if (services_.usb) services_.usb->set_host_takes_usb(takes);
}

void FeatureRouter::record_allowed_usb_types(std::vector<uint8_t> types) {
  if (services_.usb) services_.usb->record_allowed_types(std::move(types));
}

void FeatureRouter::start_usb() {
  if (services_.usb) services_.usb->start_lane(connection_);
}

void FeatureRouter::warn_security_keys_unreachable() {
  // The host's "webauthn" lane is how this computer's keys reach the desktop, through webauthn.dll.
  kSecurityKeyLog.warn(
      "security key: the host offers security keys, and this client cannot reach one yet: Windows lets only "
      "webauthn.dll and elevated processes open a FIDO key");
}

void FeatureRouter::start_security_key_lane() {
  if (services_.security_keys) services_.security_keys->start_lane(connection_);
}

void FeatureRouter::start_files_lane() {
  if (services_.files) services_.files->start_lane(connection_);
}

void reset_features(const FeatureServices& services, const std::function<void(bool)>& set_pen) {
  if (set_pen) set_pen(false);
  if (services.usb) {
    services.usb->record_allowed_types(std::nullopt);
    services.usb->forget_session_lane();
  }
  if (services.security_keys) services.security_keys->forget_session_lane();
  if (services.files) services.files->forget_session_lane();
}

Task<void> feature_lane(quic::Connection connection, std::shared_ptr<FeatureConsumer> consumer) {
  const auto answer = co_await ask_features(connection);
  apply_features(answer, *consumer);
}

}  // namespace tavrel::lanes
