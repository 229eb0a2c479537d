#include <gtest/gtest.h>

#include "common/win/scale_drag.hpp"

namespace tavrel::win {
namespace {

const Rect<int32_t> kSuggested{1900, 100, 1200, 800};
const Rect<int32_t> kOwnChoice{1900, 100, 960, 640};

TEST(ScaleDrag, TheFirstMoveAfterAScaleChangeInADragTakesTheSuggestion) {
  ScaleDragState state;
  state.enter_size_move();
  state.dpi_changed(kSuggested);
  EXPECT_EQ(state.position_changing(kOwnChoice, false), kSuggested);
  // Only the first: the window's later moves in the same change stand.
  EXPECT_EQ(state.position_changing(kOwnChoice, false), kOwnChoice);
  state.dpi_handled();
  EXPECT_EQ(state.position_changing(kOwnChoice, false), kOwnChoice);
}

TEST(ScaleDrag, AScaleChangeOutsideADragIsLeftAlone) {
  ScaleDragState state;
  state.dpi_changed(kSuggested);
  EXPECT_EQ(state.position_changing(kOwnChoice, false), kOwnChoice);
  state.dpi_handled();
  state.enter_size_move();
  state.exit_size_move();
  state.dpi_changed(kSuggested);
  EXPECT_EQ(state.position_changing(kOwnChoice, false), kOwnChoice);
}

TEST(ScaleDrag, AMoveThatKeepsItsSizeLeavesTheCorrectionForTheNextOne) {
  ScaleDragState state;
  state.enter_size_move();
  state.dpi_changed(kSuggested);
  EXPECT_EQ(state.position_changing(kOwnChoice, true), kOwnChoice);
  EXPECT_EQ(state.position_changing(kOwnChoice, false), kSuggested);
}

TEST(ScaleDrag, NestedChangesEachCorrectTheirOwnMove) {
  ScaleDragState state;
  state.enter_size_move();
  state.dpi_changed(kSuggested);
  const Rect<int32_t> inner{10, 10, 500, 400};
  state.dpi_changed(inner);
  EXPECT_EQ(state.position_changing(kOwnChoice, false), inner);
  state.dpi_handled();
  EXPECT_EQ(state.position_changing(kOwnChoice, false), kSuggested);
}

}  // namespace
}  // namespace tavrel::win
