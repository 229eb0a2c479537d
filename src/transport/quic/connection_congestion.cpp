#include "common/base/panic.hpp"
#include "transport/quic/connection_core.hpp"

namespace tavrel::quic {
namespace {

Controller& controller(void* self) { return *static_cast<Controller*>(self); }

RttEstimate estimate(const ngtcp2_conn_info* info) {
  return {.smoothed = std::chrono::nanoseconds(info->smoothed_rtt),
          .latest = std::chrono::nanoseconds(info->latest_rtt),
          .min = std::chrono::nanoseconds(info->min_rtt)};
}

// From the hook's C calls to our controller.
constexpr tavrel_cc_calls kCalls{
    .self = nullptr,
    .sent = [](void* self, ngtcp2_tstamp now, uint64_t bytes,
               int64_t number) { controller(self).on_sent(from_timestamp(now), bytes, static_cast<uint64_t>(number)); },
    .acked =
        [](void* self, ngtcp2_tstamp now, ngtcp2_tstamp sent, uint64_t bytes, int app_limited,
           const ngtcp2_conn_info* rtt) {
          controller(self).on_acked(from_timestamp(now), from_timestamp(sent), bytes, app_limited != 0, estimate(rtt));
        },
    .ack_batch =
        [](void* self, ngtcp2_tstamp now, uint64_t in_flight, int app_limited, int has_largest, int64_t largest) {
          controller(self).on_ack_batch(from_timestamp(now), in_flight, app_limited != 0,
                                        has_largest ? std::optional(static_cast<uint64_t>(largest)) : std::nullopt);
        },
    .congestion =
        [](void* self, ngtcp2_tstamp now, ngtcp2_tstamp sent, int persistent, uint64_t lost) {
          controller(self).on_congestion(from_timestamp(now), from_timestamp(sent), persistent != 0, lost);
        },
    .mtu = [](void* self, uint16_t mtu) { controller(self).on_mtu(mtu); },
    .window = [](void* self, uint64_t inner) { return controller(self).window(inner); },
};

}  // namespace

void ConnectionCore::install_congestion(Instant now) {
  const auto& factory = *transport_->congestion;
  controller_ = factory.create(now, ngtcp2_conn_get_max_tx_udp_payload_size(conn_.get()));
  tavrel_cc_calls calls = kCalls;
  calls.self = controller_.get();
  hook_ = tavrel_cc_hook_install(conn_.get(), controller_ ? &calls : nullptr, factory.library_runs() ? 1 : 0,
                                 factory.library_initial_window().value_or(0));
  if (!hook_) panic("out of memory for a congestion hook");
}

}  // namespace tavrel::quic
