#include <gmock/gmock.h>

#include "transport/quic/link_report.hpp"

namespace tavrel::quic {
namespace {

constexpr std::string_view kWifi =
    "\r\nThere is 1 interface on the system: \r\n\r\n"
    "    Name                   : Wi-Fi\r\n"
    "    State                  : connected\r\n"
    "    SSID                   : Office\r\n"
    "    BSSID                  : 00:11:22:33:44:55\r\n"
    "    Radio type             : 802.11ax\r\n"
    "    Band                   : 5 GHz\r\n"
    "    Receive rate (Mbps)    : 1201\r\n"
    "    Transmit rate (Mbps)   : 960\r\n"
    "    Signal                 : 92%\r\n";

TEST(LinkReport, FieldValueIsTheFirstLineThatBeginsWithTheKey) {
  EXPECT_EQ(field_value(kWifi, "SSID"), "Office");
  EXPECT_EQ(field_value(kWifi, "BSSID"), "00:11:22:33:44:55");  // after the first colon only
  EXPECT_EQ(field_value(kWifi, "Band"), "5 GHz");
  EXPECT_EQ(field_value("  BSSID : x\n", "SSID"), std::nullopt);
  EXPECT_EQ(field_value("SSIDs : two\nSSID : one\n", "SSID"), "two");
  EXPECT_EQ(field_value("SSID without a colon\nSSID : later\n", "SSID"), std::nullopt);
  EXPECT_EQ(field_value("Name : Wi-Fi\n", "SSID"), std::nullopt);
  EXPECT_EQ(field_value("SSID :   \r\n", "SSID"), "");
}

TEST(LinkReport, DescribesWifiOrItsAbsence) {
  EXPECT_EQ(describe_link(bytes_of(kWifi)),
            "wifi ssid=Office radio=802.11ax band=5 GHz rx=1201Mbps tx=960Mbps signal=92%");
  EXPECT_EQ(describe_link(bytes_of("    SSID : Office\n    Radio type : 802.11n\n")),
            "wifi ssid=Office radio=802.11n band=? rx=?Mbps tx=?Mbps signal=?");
  for (std::string_view report :
       {"", "    SSID                   : \r\n", "The Wireless AutoConfig Service (wlansvc) is not running.\r\n"}) {
    EXPECT_EQ(describe_link(bytes_of(report)), "no wireless interface (wired, or wlansvc not running)") << report;
  }
}

TEST(LinkReport, BytesThatAreNotUtf8AreReplaced) {
  const Bytes report{'S', 'S', 'I', 'D', ':', ' ', 'C', 0xE9, 'f', 0xE9, '\n'};
  EXPECT_EQ(describe_link(report), "wifi ssid=C\uFFFDf\uFFFD radio=? band=? rx=?Mbps tx=?Mbps signal=?");
}

}  // namespace
}  // namespace tavrel::quic
