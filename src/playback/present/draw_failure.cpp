#include "playback/present/draw_failure.hpp"

namespace tavrel::present {

AfterFailedDraw after_failed_draw(const Error& error, bool remade_unproven) {
  if (error.find<DeviceLost>()) return remade_unproven ? AfterFailedDraw::EndWindow : AfterFailedDraw::RemakePresenters;
  if (error.find<PresentRefused>()) return AfterFailedDraw::EndWindow;
  return AfterFailedDraw::DropPicture;
}

}  // namespace tavrel::present
