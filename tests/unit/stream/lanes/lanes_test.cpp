#include "stream/lanes/feature_lane.hpp"
#include "stream/lanes/input_lane.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::lanes {
namespace {

TEST(InputBacklog, OnlyPointerPositionsAreDroppedBeyondTheBound) {
  InputBacklog pointers;
  for (uint16_t i = 0; i < 5000; ++i) pointers.push(wire::PointerMoved{.x = i});
  EXPECT_EQ(pointers.size(), 4096u);
  EXPECT_EQ(std::get<wire::PointerMoved>(pointers.events().front()).x, 5000 - 4096);  // the newest kept

  InputBacklog keys;
  for (uint32_t i = 0; i < 5000; ++i) keys.push(wire::Key{.code = i});
  EXPECT_EQ(keys.size(), 5000u);

  InputBacklog mixed;
  mixed.push(wire::PointerMoved{.x = 1});
  mixed.push(wire::Key{.code = 30, .down = true});
  for (uint16_t i = 2; i <= 4095; ++i) mixed.push(wire::PointerMoved{.x = i});
  mixed.push(wire::PointerMoved{.x = 9999});
  EXPECT_EQ(mixed.size(), 4096u);
  EXPECT_TRUE(std::holds_alternative<wire::Key>(mixed.events().front()));  // the oldest pointer went, not the key
}

TEST(FeatureSet, MatchesWholeNamesOnly) {
  const FeatureSet features{"usb:hid", "usb:security-key-device", "usb:storage"};
  EXPECT_TRUE(feature_set_has_usb_category(features, 2));
  EXPECT_FALSE(feature_set_contains(features, "usb"));
  EXPECT_FALSE(feature_set_has_usb_category(features, 0));  // "usb:security-key" is only a prefix here
  EXPECT_FALSE(feature_set_has_usb_category({}, 2));
  EXPECT_FALSE(feature_set_has_usb_category(features, 11));
  EXPECT_EQ(filter_usb_categories(features, kLendableUsbTypes), (std::vector<uint8_t>{5, 9}));
}

struct RecordingConsumer : FeatureConsumer {
  void set_host_reads_pen(bool reads) override { pen = reads; }
  void set_host_takes_usb(bool takes) override { usb = takes; }
  void record_allowed_usb_types(std::vector<uint8_t> types) override { allowed = std::move(types); }
  void start_usb() override { started.push_back("usb"); }
  void warn_security_keys_unreachable() override { started.push_back("warned"); }
  void start_security_key_lane() override { started.push_back("webauthn"); }
  void start_files_lane() override { started.push_back("files"); }

  std::optional<bool> pen;
  std::optional<bool> usb;
  std::optional<std::vector<uint8_t>> allowed;
  std::vector<std::string> started;
};

TEST(FeatureLane, TheAnswerDecidesPenUsbAndWhichLanesStart) {
  const auto apply = [](Result<FeatureSet> answer) {
    RecordingConsumer consumer;
    apply_features(answer, consumer);
    return consumer;
  };
  test::CapturedLog log;
  const auto pen_files = apply(FeatureSet{"pen", "files"});
  EXPECT_EQ(pen_files.pen, true);
  EXPECT_EQ(pen_files.usb, false);
  EXPECT_EQ(pen_files.allowed, std::vector<uint8_t>{});
  EXPECT_EQ(pen_files.started, std::vector<std::string>{"files"});
  EXPECT_EQ(log.count("a pen is sent with its pressure and tilt"), 1u);

  EXPECT_EQ(apply(FeatureSet{"usb:storage", "usb:hid"}).allowed, std::vector<uint8_t>{5});
  EXPECT_EQ(apply(FeatureSet{"Pen"}).pen, false);
  EXPECT_EQ(apply(FeatureSet{"webauthn", "security-key"}).started, (std::vector<std::string>{"warned", "webauthn"}));

  // A host's long list is logged as its first names, each cut, and a count.
  FeatureSet many(5'000, std::string(1'000, 'f'));
  many.front() = "pen";
  const size_t before = log.text().size();
  EXPECT_EQ(apply(many).pen, true);
  EXPECT_LT(log.text().size() - before, 16u * 400);
  EXPECT_EQ(log.count("count=5000"), 1u);

  const auto silent = apply(fail("the host did not say what it reads within 5s"));
  EXPECT_EQ(silent.pen, std::nullopt);  // the starter's false stands
  EXPECT_EQ(silent.usb, false);
  EXPECT_EQ(silent.allowed, std::vector<uint8_t>{});
  EXPECT_EQ(log.count("a host older than the feature lane); a pen is sent as a mouse error=the host did not say what "
                      "it reads within 5s"),
            1u)
      << log.text();
}

struct RecordingService : UsbLaneService {
  void start_lane(quic::Connection) override { calls.push_back("start"); }
  void forget_session_lane() override { calls.push_back("forget"); }
  void set_host_takes_usb(bool takes) override { calls.push_back(takes ? "takes" : "refuses"); }
  void record_allowed_types(std::optional<std::vector<uint8_t>> types) override {
    calls.push_back(types ? std::format("types {}", types->size()) : "types unknown");
  }
  std::vector<std::string> calls;
};

TEST(FeatureRouter, EachConnectionStartsOnlyTheLanesItsHostReads) {
  auto files = std::make_shared<RecordingService>();
  auto usb = std::make_shared<RecordingService>();
  std::optional<bool> pen;
  const auto set_pen = [&](bool reads) { pen = reads; };
  const FeatureServices services{.files = files, .usb = usb};  // this build has no security-key service

  reset_features(services, set_pen);
  EXPECT_EQ(pen, false);
  EXPECT_EQ(usb->calls, (std::vector<std::string>{"types unknown", "forget"}));
  EXPECT_EQ(files->calls, std::vector<std::string>{"forget"});

  usb->calls.clear();
  files->calls.clear();
  FeatureRouter router(services, quic::Connection(nullptr, nullptr), set_pen);
  apply_features(FeatureSet{"pen", "files", "webauthn", "usb:storage"}, router);
  EXPECT_EQ(pen, true);
  EXPECT_EQ(files->calls, std::vector<std::string>{"start"});
  EXPECT_EQ(usb->calls, (std::vector<std::string>{"refuses", "types 1"}));  // no "usb": no lane

  files->calls.clear();
  apply_features(fail("gone"), router);
  EXPECT_TRUE(files->calls.empty());
}

TEST(FeatureRouter, KeysThisClientCannotLendAreWarnedOfUnderTheSecurityKeysName) {
  const test::CapturedLog log;
  FeatureRouter router({}, quic::Connection(nullptr, nullptr), [](bool) {});
  apply_features(FeatureSet{"security-key"}, router);
  EXPECT_EQ(log.count(" WARN vesk_client::security_key: security key: the host offers security keys"), 1U)
      << log.text();
}

}  // namespace
}  // namespace tavrel::lanes
