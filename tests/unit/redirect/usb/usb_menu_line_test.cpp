#include <gmock/gmock.h>

#include "redirect/usb/usb_menu_line.hpp"

namespace tavrel::usb {
namespace {

TEST(UsbMenuLine, SaysEachStateAndGreysOutWhatChoosingCannotChange) {
  struct Case {
    UsbEntryState state;
    std::string_view text;
    bool enabled;
  };
  for (const auto& [state, text, enabled] : {
           Case{Available{UsbCategory::MassStorage}, "Stick [0781:5567]", true},
           Case{StaysHere{"stays on this computer"}, "Stick [0781:5567] (stays on this computer)", false},
           Case{NotAllowed{UsbCategory::MassStorage}, "Stick [0781:5567] (turned off by your organization)", true},
           Case{ShareOff{}, "Stick [0781:5567] (Share USB Devices is off)", false},
           Case{DesktopTakesNoUsb{}, "Stick [0781:5567] (this desktop does not take USB devices)", false},
           Case{Attached{}, "Stick [0781:5567] (attached; choose to detach)", true},
       }) {
    const auto line = usb_menu_line({state, "1-2", "Stick [0781:5567]", 0x0781, 0x5567});
    EXPECT_EQ(line.text, text);
    EXPECT_EQ(line.enabled, enabled) << text;
  }
}

}  // namespace
}  // namespace tavrel::usb
