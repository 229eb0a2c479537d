#include <gmock/gmock.h>

#include "transport/quic/transport_settings.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/settings_lookup.hpp"

namespace tavrel::quic {
namespace {

using test::settings_of;

TEST(TransportSettings, DefaultsWithoutSettings) {
  test::CapturedLog log;
  const auto transport = transport_config(settings_of({}));
  EXPECT_EQ(transport.stream_receive_window, 4'000'000u);
  EXPECT_EQ(transport.send_window, 16'000'000u);
  EXPECT_EQ(transport.congestion->name(), "bbr");
  EXPECT_EQ(transport.congestion->library_initial_window(), 240'000u);
  EXPECT_TRUE(transport.segmentation_offload);
  EXPECT_EQ(transport.idle_timeout, 15s);
  EXPECT_EQ(transport.keep_alive, 4s);
  EXPECT_EQ(transport.datagram_send_buffer, 262'144u);
  EXPECT_EQ(transport.datagram_receive_buffer, 262'144u);
  EXPECT_EQ(log.count("WARN"), 0u) << log.text();
}

TEST(TransportSettings, ReadsCountsStrictly) {
  const struct {
    const char* value;
    uint64_t window;
  } rows[] = {{"+8000000", 8'000'000}, {" 8000000 ", 8'000'000},           {"0", 4'000'000}, {"-1", 4'000'000},
              {"8e6", 4'000'000},      {"8 000 000", 4'000'000},           {"+", 4'000'000}, {"++8", 4'000'000},
              {"", 4'000'000},         {"99999999999999999999", 4'000'000}};
  for (const auto& row : rows) {
    const auto transport = transport_config(settings_of({{"TAVREL_STREAM_RECEIVE_WINDOW", row.value}}));
    EXPECT_EQ(transport.stream_receive_window, row.window) << row.value;
    EXPECT_EQ(transport.send_window, 4 * row.window) << row.value;
  }
  EXPECT_EQ(transport_config(settings_of({{"TAVREL_IDLE_TIMEOUT_MS", "2500"}})).idle_timeout, 2500ms);
  EXPECT_EQ(transport_config(settings_of({{"TAVREL_IDLE_TIMEOUT_MS", "0"}})).idle_timeout, 15s);
}

TEST(TransportSettings, ChoosesTheController) {
  const struct {
    std::optional<std::string> value;
    std::string_view name;
    bool warns;
  } rows[] = {{"Relay", "forwarder", false}, {"reno", "newreno", false},
              {" BBR ", "bbr", false},       {"bounded", "bbr-bounded", false},
              {"cubic", "cubic", false},     {"COPA", "copa", false},
              {"vegas", "bbr", true},        {"   ", "bbr", false},
              {std::nullopt, "bbr", false}};
  for (const auto& row : rows) {
    test::CapturedLog log;
    std::map<std::string, std::string, std::less<>> table;
    if (row.value) table["TAVREL_CC"] = *row.value;
    const auto transport = transport_config(settings_of(table));
    EXPECT_EQ(transport.congestion->name(), row.name) << row.value.value_or("(unset)");
    EXPECT_EQ(log.count("does not know"), row.warns ? 1u : 0u) << log.text();
  }
}

TEST(TransportSettings, SwitchesAndDatagrams) {
  {
    test::CapturedLog log;
    EXPECT_FALSE(transport_config(settings_of({{"TAVREL_GSO", "OFF"}})).segmentation_offload);
    EXPECT_EQ(log.count("quic: GSO is off"), 1u);
  }
  {
    test::CapturedLog log;
    EXPECT_TRUE(transport_config(settings_of({{"TAVREL_GSO", "maybe"}})).segmentation_offload);
    EXPECT_EQ(log.count("neither on nor off"), 1u);
  }
  for (const char* value : {"false", "no", " 0", "00"}) {
    EXPECT_TRUE(transport_config(settings_of({{"TAVREL_DATAGRAMS", value}})).datagram_receive_buffer) << value;
  }
  EXPECT_FALSE(transport_config(settings_of({{"TAVREL_DATAGRAMS", "0"}})).datagram_receive_buffer);
}

TEST(TransportSettings, AlpnAndPins) {
  EXPECT_THAT(alpn_list("tavrel-media/1"), testing::ElementsAre("tavrel-media/1", "vesk-media/1"));
  EXPECT_THAT(alpn_list("tavrel-relay/1"), testing::ElementsAre("tavrel-relay/1", "vesk-relay/1"));
  EXPECT_THAT(alpn_list("TAVREL-MEDIA/1"), testing::ElementsAre("TAVREL-MEDIA/1"));
  EXPECT_THAT(alpn_list("vesk-control/1"), testing::ElementsAre("vesk-control/1"));
  EXPECT_EQ(normalize_pin("AB:cd 12"), "abcd12");
}

}  // namespace
}  // namespace tavrel::quic
