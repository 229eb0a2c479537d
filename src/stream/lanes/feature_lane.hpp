#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// At the start of every media connection the viewer asks the host which lane features it reads: pen samples,
// security keys, files, which kinds of USB device. A host older than the question never answers; after 5 seconds
// the viewer takes that as none.
namespace tavrel::lanes {

using FeatureSet = std::vector<std::string>;

inline constexpr uint32_t kFeatureAnswerMax = 4096;
inline constexpr Duration kFeatureAnswerWait = 5s;

// Whole names, compared exactly.
bool feature_set_contains(const FeatureSet& features, std::string_view name);

// The USB device categories by their one-byte index: 0 "usb:security-key" to 10 "usb:communications".
std::string_view usb_category_feature(uint8_t category);
bool feature_set_has_usb_category(const FeatureSet& features, uint8_t category);
// The categories of `categories`, in their order, that the host takes.
std::vector<uint8_t> filter_usb_categories(const FeatureSet& features, std::span<const uint8_t> categories);

// What the viewer does with the answer, or with its absence, for the connection it was made for. On the session's
// runtime.
class FeatureConsumer {
 public:
  virtual ~FeatureConsumer() = default;

  virtual void set_host_reads_pen(bool reads) = 0;
  virtual void set_host_takes_usb(bool takes) = 0;                        // and the USB state changed
  virtual void record_allowed_usb_types(std::vector<uint8_t> types) = 0;  // empty after a failure
  virtual void start_usb() = 0;                                           // the USB code gets the connection
  virtual void warn_security_keys_unreachable() = 0;
  virtual void start_security_key_lane() = 0;
  virtual void start_files_lane() = 0;
};

// The types the feature lane lets the person lend, in this order when the host takes them.
inline constexpr uint8_t kLendableUsbTypes[] = {7, 8, 6, 5, 9, 10};

// A service that a host may read on a lane of its own: files, security keys, USB. The viewer builds each once and
// keeps it across connections; every call comes on the session's runtime.
class LaneService {
 public:
  virtual ~LaneService() = default;

  // This connection's host reads the service: open its lane on `connection` and serve it until the lane ends.
  virtual void start_lane(quic::Connection connection) = 0;
  // Before the next connection's question and when an attempt is over: let go of the previous connection's lane, so
  // that nothing is sent to a host that is gone.
  virtual void forget_session_lane() = 0;
};

class UsbLaneService : public LaneService {
 public:
  virtual void set_host_takes_usb(bool takes) = 0;  // the USB state changed
  // None while this connection's host has not said; empty after it failed to.
  virtual void record_allowed_types(std::optional<std::vector<uint8_t>> types) = 0;
};

// The services that the feature lane may start; an absent one is not offered by this build.
struct FeatureServices {
  std::shared_ptr<LaneService> files;
  std::shared_ptr<LaneService> security_keys;
  std::shared_ptr<UsbLaneService> usb;
};

// The viewer's consumer of one connection's answer: it hands that connection to the services the host reads.
class FeatureRouter final : public FeatureConsumer {
 public:
  FeatureRouter(FeatureServices services, quic::Connection connection, std::function<void(bool)> set_pen)
      : services_(std::move(services)), connection_(std::move(connection)), set_pen_(std::move(set_pen)) {}

  void set_host_reads_pen(bool reads) override;
  void set_host_takes_usb(bool takes) override;
  void record_allowed_usb_types(std::vector<uint8_t> types) override;
  void start_usb() override;
  void warn_security_keys_unreachable() override;
  void start_security_key_lane() override;
  void start_files_lane() override;

 private:
  FeatureServices services_;
  quic::Connection connection_;
  std::function<void(bool)> set_pen_;
};

// What the starter does before each connection's question, and when an attempt is over: the pen goes as a mouse,
// no USB type is known and the previous connection's lanes are let go.
void reset_features(const FeatureServices& services, const std::function<void(bool)>& set_pen);

// Applies an answer, or a failure to get one, to the consumer; logs the outcome.
void apply_features(const Result<FeatureSet>& answer, FeatureConsumer& consumer);

// Asks and waits for the answer.
Task<Result<FeatureSet>> ask_features(quic::Connection& connection);

// The lane task: ask_features, then apply_features.
Task<void> feature_lane(quic::Connection connection, std::shared_ptr<FeatureConsumer> consumer);

}  // namespace tavrel::lanes
