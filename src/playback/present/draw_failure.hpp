#pragma once

#include <cstdint>

#include "common/base/device_lost.hpp"
#include "common/base/error.hpp"

// What a failed draw means for the window that asked for it. Plain code: the presenter marks the failures that no
// later picture can get past, and the window decides by the mark alone, however much context the error gained.
namespace tavrel::present {

// The kind of the error that a presenter gives when the swap chain would not show a drawn frame.
struct PresentRefused {};

enum class AfterFailedDraw : uint8_t {
  DropPicture,       // nothing was drawn for this picture; the next one is tried afresh
  RemakePresenters,  // every window's presenter is made again on a new device, as at start-up
  EndWindow,         // the window cannot show anything any more: the viewer ends with the error
};

// `remade_unproven`: the presenters were made again after a lost device and have shown no picture since. A device
// lost again then ends the window, rather than remaking for ever.
AfterFailedDraw after_failed_draw(const Error& error, bool remade_unproven);

}  // namespace tavrel::present
