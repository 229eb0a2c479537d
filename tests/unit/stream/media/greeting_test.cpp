#include "stream/media/client_description.hpp"
#include "stream/media/greeting.hpp"
#include "stream/media/host_messages.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::media {
namespace {

TEST(ClientDescription, WindowsElevenIsTenWithALaterBuild) {
  EXPECT_EQ(windows_os_text({10, 22631}), "Windows 11 (build 22631)");
  EXPECT_EQ(windows_os_text({10, 19045}), "Windows 10 (build 19045)");
  EXPECT_EQ(windows_os_text({6, 9600}), "Windows 6 (build 9600)");
  EXPECT_EQ(this_client().name, "Tavrel desktop client");
}

TEST(Hello, IsFilledFromTheOptionsAndThePlan) {
  SessionOptions options{.initial_size = wire::Size{1280, 720}, .max_monitors = 9, .hdr10 = true};
  const std::vector<CodecSupport> codecs = {{VideoCodec::Av1, CodecTier::Software},
                                            {VideoCodec::H264, CodecTier::Hardware}};
  const netinfo::Candidate candidate{.kind = netinfo::CandidateKind::ServerReflexive,
                                     .addr = quic::SocketAddress::v4({203, 0, 113, 7}, 4000)};
  const wire::Hello hello = make_hello({.session_id = "s1",
                                        .media_token = "tok",
                                        .options = options,
                                        .codecs = codecs,
                                        .candidates = {candidate},
                                        .client_cert_sha256 = "ab",
                                        .nat_type = nat::NatType::PortDependent,
                                        .datagrams = true});
  EXPECT_EQ(hello.version, 5);
  EXPECT_EQ(hello.session, "s1");
  EXPECT_EQ(hello.media_token, "tok");
  EXPECT_EQ(hello.initial_size, (wire::Size{1280, 720}));
  EXPECT_EQ(hello.codecs, codecs);  // in the order of preference
  EXPECT_TRUE(hello.datagrams);
  EXPECT_EQ(hello.candidates, std::vector{candidate});
  EXPECT_EQ(hello.nat_type, nat::NatType::PortDependent);
  EXPECT_EQ(hello.client_cert_sha256, "ab");
  EXPECT_EQ(hello.max_fps, 30u);
  EXPECT_EQ(hello.max_monitors, 4);
  EXPECT_TRUE(hello.full_resolution);
  EXPECT_TRUE(hello.hdr10);
  EXPECT_TRUE(hello.reserved_flag);
  EXPECT_EQ(hello.reserved_count, std::nullopt);
  EXPECT_TRUE(hello.client);
  EXPECT_TRUE(hello.build.starts_with("vesk/"));
}

TEST(VirtualDesktop, BoundsEveryMonitorInSixtyFourBits) {
  EXPECT_EQ(virtual_desktop({}), DesktopBounds{});
  EXPECT_EQ(virtual_desktop({{.width = 1920, .height = 1080},
                             {.monitor_id = 1, .width = 1280, .height = 1024, .origin_x = 1920, .origin_y = -200}}),
            (DesktopBounds{.x = 0, .y = -200, .width = 3200, .height = 1280}));
  const DesktopBounds huge =
      virtual_desktop({{.width = UINT32_MAX, .height = UINT32_MAX, .origin_x = INT32_MAX, .origin_y = INT32_MIN}});
  EXPECT_EQ(huge.width, int64_t{UINT32_MAX});
  EXPECT_EQ(huge.y, INT32_MIN);
}

class Answer : public testing::Test {
 protected:
  Result<AcceptedFacts> judge(wire::MediaHostToClient answer, bool connection = true,
                              lanes::ClipboardLimits limits = {}) {
    return judge_answer(hello_, std::move(answer), connection, limits, &layout_);
  }

  wire::Hello hello_;
  sinks::HostLayoutSlot layout_;
  test::CapturedLog log_;
};

TEST_F(Answer, AnythingButAcceptedEndsTheSessionWithoutShowingWhatItCarried) {
  EXPECT_EQ(test::outcome(judge(wire::HostError{"busy"})), "media rejected: busy");
  EXPECT_EQ(test::outcome(judge(wire::HostEnd{})), "unexpected media reply: End");
  EXPECT_EQ(test::outcome(judge(wire::HostClipboard{"my password"})), "unexpected media reply: Clipboard (11 bytes)");
  EXPECT_EQ(log_.text().find("password"), std::string::npos);
  EXPECT_EQ(test::outcome(judge(wire::Accepted{.datagram_audio = true}, false)),
            "host chose datagram media but this client has no connection");
  EXPECT_EQ(test::outcome(judge(wire::Accepted{}, false)), "ok");
}

TEST_F(Answer, PublishesTheMonitorsAndWarnsWhenThereAreNone) {
  ASSERT_TRUE(judge(wire::Accepted{}));
  EXPECT_EQ(log_.count("count=0 virtual_desktop=0x0 at (0, 0)"), 1u) << log_.text();
  EXPECT_EQ(log_.count("the host advertised NO monitors"), 1u);

  EXPECT_EQ(layout_.lock()->asked_fps, std::nullopt);

  // With the cap the greeting asked for, which the window measures its pictures' pacing by.
  hello_.max_fps = 60;
  const wire::MonitorInfo monitor{.monitor_id = 3, .width = 800, .height = 600};
  const auto facts = judge(wire::Accepted{.monitors = {monitor}});
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->monitors, std::vector{monitor});
  EXPECT_EQ(layout_.lock()->monitors, std::vector{monitor});
  EXPECT_EQ(layout_.lock()->asked_fps, 60u);
}

TEST_F(Answer, TakesOnlyTheScreensHelloAskedForAndCountsTheRest) {
  hello_.max_monitors = 2;
  wire::Accepted accepted;
  for (uint16_t id = 0; id < 12; ++id)
    accepted.monitors.push_back({.monitor_id = id, .width = 640, .height = 480, .origin_x = id * 640});
  const auto facts = judge(accepted);
  ASSERT_TRUE(facts);
  const std::vector taken(accepted.monitors.begin(), accepted.monitors.begin() + 2);
  EXPECT_EQ(facts->monitors, taken);
  EXPECT_EQ(layout_.lock()->monitors, taken);
  // The desktop is the taken screens': the others are never shown, nor pointed at.
  EXPECT_EQ(log_.count("session: the host's monitor layout count=12 virtual_desktop=1280x480 at (0, 0)"), 1u)
      << log_.text();
  EXPECT_EQ(log_.count("the rest get no decoder asked=2 left_out=10"), 1u) << log_.text();
  EXPECT_EQ(log_.count("10: 640x480"), 0u);  // what is left out is counted, not listed
}

// However many candidates the host names, the session keeps no more than a direct path can probe.
TEST_F(Answer, KeepsOnlyTheCandidatesTheDirectPathUsesAndCountsTheRest) {
  hello_.candidates = {{.kind = netinfo::CandidateKind::Host, .addr = quic::SocketAddress::v4({10, 0, 0, 1}, 9000)}};
  wire::Accepted accepted;
  for (uint32_t i = 0; i < 200'000; ++i) {
    accepted.candidates.push_back(
        {.kind = netinfo::CandidateKind::Host,
         .addr = quic::SocketAddress::v4(
             {10, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}, 9000)});
  }
  const std::vector first(accepted.candidates.begin(), accepted.candidates.begin() + 8);
  const auto facts = judge(std::move(accepted));
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->host_candidates, first);
  EXPECT_LE(facts->pairs.size(), 8u);
  EXPECT_EQ(log_.count("only the first are kept kept=8 offered=200000"), 1u) << log_.text();

  const auto few = judge(wire::Accepted{.candidates = {first[0], first[1]}});
  EXPECT_EQ(few->host_candidates.size(), 2u);
  EXPECT_EQ(log_.count("only the first are kept"), 1u);  // nothing to count
}

TEST_F(Answer, LogsWhatWasGrantedOfWhatWasAsked) {
  hello_.ten_bit = true;
  hello_.hdr10 = true;
  ASSERT_TRUE(judge(wire::Accepted{.hdr10 = true}));
  EXPECT_EQ(log_.count("10-bit was requested and the host refused it"), 1u);
  EXPECT_EQ(log_.count("video: HDR10 (HEVC Main10, PQ, BT.2020) granted by the host"), 1u);
  EXPECT_EQ(log_.count("4:4:4"), 0u);

  hello_ = {};
  ASSERT_TRUE(judge(wire::Accepted{.ten_bit = true, .chroma_444 = true}));
  EXPECT_EQ(log_.count("video: 10-bit (HEVC Main10) granted by the host"), 1u);
  EXPECT_EQ(log_.count("video: the host is sending 4:4:4 chroma and this client did not ask for it"), 1u);
}

TEST_F(Answer, HoldsTheClipboardToTheNarrowerLimit) {
  const auto narrowed = judge(wire::Accepted{.clipboard = lanes::ClipboardDirection::Both}, true,
                              {.ticket = lanes::ClipboardDirection::HostToClient, .person = std::nullopt});
  EXPECT_EQ(narrowed->clipboard, lanes::ClipboardDirection::HostToClient);
  EXPECT_EQ(log_.count("holding to the narrower host=Both ticket=HostToClient person=no limit using=HostToClient"), 1u)
      << log_.text();
  const auto within = judge(wire::Accepted{.clipboard = lanes::ClipboardDirection::HostToClient}, true,
                            {.ticket = lanes::ClipboardDirection::Both, .person = std::nullopt});
  EXPECT_EQ(within->clipboard, lanes::ClipboardDirection::HostToClient);
  EXPECT_EQ(log_.count("holding to the narrower"), 1u);
}

struct RecordingCursor : sinks::CursorSink {
  void shape(uint64_t serial, uint16_t, uint16_t, uint16_t, uint16_t, Bytes) override { shapes.push_back(serial); }
  void state(uint64_t, uint16_t, uint16_t, bool) override {}
  void embedded(bool) override {}
  std::vector<uint64_t> shapes;
};

TEST(HostMessages, ACursorShapeMustHoldExactlyItsPixels) {
  auto cursor = std::make_shared<RecordingCursor>();
  SessionSummary summary;
  HostMessageHandler handler(cursor, nullptr, summary);
  test::CapturedLog log;
  (void)handler.handle(wire::CursorShape{.serial = 1, .width = 32, .height = 32, .rgba = Bytes(4095)});
  (void)handler.handle(wire::CursorShape{.serial = 2, .width = 32, .height = 32, .rgba = Bytes(4096)});
  (void)handler.handle(wire::CursorShape{.serial = 3, .width = 0, .height = 32});
  (void)handler.handle(wire::CursorShape{.serial = 4, .width = 65535, .height = 65535, .rgba = Bytes(4)});
  EXPECT_EQ(cursor->shapes, std::vector<uint64_t>{2});
  EXPECT_EQ(log.count("cursor: refusing a malformed shape"), 3u);
}

TEST(HostMessages, EndsErrorsAndWhatThisSessionDrops) {
  auto layout =
      std::make_shared<sinks::HostLayoutSlot>(sinks::MonitorLayout{{{.monitor_id = 1, .width = 10, .height = 10}}});
  SessionSummary summary;
  HostMessageHandler handler(nullptr, layout, summary);
  EXPECT_EQ(handler.handle(wire::HostEnd{}), SessionEnd{SessionEnd::Kind::HostEnded});
  EXPECT_EQ(handler.handle(wire::HostError{"  two  blanks "}),
            (SessionEnd{SessionEnd::Kind::HostError, "  two  blanks "}));
  // Its text is the reason the window shows, in its title too: a page of it is cut.
  EXPECT_EQ(handler.handle(wire::HostError{std::string(1 << 20, 'e')}),
            (SessionEnd{SessionEnd::Kind::HostError, std::string(300, 'e') + " [cut: 1048576 bytes in all]"}));
  EXPECT_EQ(handler.handle(wire::Accepted{}), std::nullopt);
  EXPECT_EQ(handler.handle(wire::AudioPacket{}), std::nullopt);
  EXPECT_EQ(handler.handle(wire::HostClipboard{"x"}), std::nullopt);
  EXPECT_EQ(summary.audio_dropped, 1u);
  EXPECT_EQ(summary.clipboard_dropped, 1u);
  (void)handler.handle(wire::HostDisplayChanged{.monitor_id = 1, .width = 640, .height = 480});
  (void)handler.handle(wire::HostDisplayChanged{.monitor_id = 7, .width = 1, .height = 1});
  EXPECT_EQ(layout->lock()->monitors, (std::vector<wire::MonitorInfo>{{.monitor_id = 1, .width = 640, .height = 480}}));
}

}  // namespace
}  // namespace tavrel::media
