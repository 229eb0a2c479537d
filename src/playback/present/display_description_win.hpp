#pragma once

#include <windows.h>

#include <dxgi1_6.h>

#include "playback/present/surface_choice.hpp"

namespace tavrel::present {

// What Windows says of the display that shows the window: the output's colour space and peak luminance, and the SDR
// white level that the person set. What cannot be read stays unknown.
DisplayDescription read_display(HWND window, IDXGIAdapter1* adapter);

}  // namespace tavrel::present
