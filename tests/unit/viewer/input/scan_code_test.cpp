#include <gtest/gtest.h>

#include "viewer/input/scan_code.hpp"

namespace tavrel::input {
namespace {

TEST(ScanCode, SendsWhatWindowsReportedAndDropsKeysWithoutMeaning) {
  struct Row {
    uint16_t key;
    std::optional<uint32_t> sent;
  };
  for (const Row row : {
           Row{0x001E, 0x1E},          // A
           Row{0xE01C, 0xE01C},        // numpad Enter
           Row{0xE05B, 0xE05B},        // left Windows
           Row{0xE045, 0xE045},        // NumLock
           Row{0x0045, 0x45},          // Pause
           Row{0xE037, 0xE037},        // PrintScreen
           Row{0x0076, 0x76},          // F24
           Row{0xE05E, 0xE05E},        // Power
           Row{0xE05F, std::nullopt},  // Sleep
           Row{0xE063, std::nullopt},  // WakeUp
           Row{0xE008, std::nullopt},  // Undo
           Row{0x0078, std::nullopt},  // Lang3
           Row{0x0070, 0x70},          // KanaMode
           Row{0x0072, 0x72},          // Lang1
           Row{0x0000, std::nullopt},
           Row{0xE000, std::nullopt},
       }) {
    EXPECT_EQ(scan_code_for_key({row.key}), row.sent) << std::hex << row.key;
  }
}

TEST(ScanCode, SwapTradesControlAndWindowsOnly) {
  struct Row {
    uint16_t key;
    uint32_t plain;
    uint32_t swapped;
  };
  for (const Row row : {
           Row{0x001D, 0x1D, 0xE05B},
           Row{0xE05B, 0xE05B, 0x1D},
           Row{0xE01D, 0xE01D, 0xE05C},
           Row{0xE05C, 0xE05C, 0xE01D},
           Row{0x0038, 0x38, 0x38},
           Row{0x001E, 0x1E, 0x1E},
       }) {
    EXPECT_EQ(swap_ctrl_meta({row.key}, false), row.plain) << std::hex << row.key;
    EXPECT_EQ(swap_ctrl_meta({row.key}, true), row.swapped) << std::hex << row.key;
  }
  EXPECT_EQ(swap_ctrl_meta({0xE05F}, true), std::nullopt);
}

}  // namespace
}  // namespace tavrel::input
