#pragma once

#include <string>
#include <string_view>

#include "common/ui/fonts.hpp"
#include "common/ui/frame.hpp"
#include "common/ui/palette.hpp"

// The windows' own widgets, drawn in the palette's colours and measures. Each takes keyboard focus with Tab, shows
// the focus ring while focused, and adds itself to the frame's accessible list under its label. Labels are also
// the widgets' identities within their region: give two widgets of one region different labels, or an `id` after
// "##" ("Connect##desktop-7"), which is not shown.
namespace tavrel::ui {

// Destructive is filled red; SecondaryDestructive looks like Secondary with its text in red, for an offer whose
// confirmation comes after it.
enum class ButtonKind { Primary, Secondary, Destructive, SecondaryDestructive };

// True in the frame in which it was clicked, or pressed with Enter or Space while focused.
bool button(Frame& ui, std::string_view label, ButtonKind kind = ButtonKind::Secondary, bool enabled = true);
// Text that acts as a button: "Remove…" in red, "Open" in the accent colour.
bool link(Frame& ui, std::string_view label, Colour colour = palette::kAccent);
// A one-line box; true when the text changed. `focus` moves the keyboard focus into it this frame. The text and the
// hint are drawn in `style`.
bool text_box(Frame& ui, std::string_view label, std::string& text, std::string_view hint, float width_points,
              bool focus = false, TextStyle style = text::kBody);
bool check_box(Frame& ui, std::string_view label, bool& checked);

enum class ChipTone { Neutral, Accent, Success, Warning, Danger };
void chip(Frame& ui, std::string_view text, ChipTone tone);

void heading(Frame& ui, std::string_view text, TextStyle style = text::kPageHeading);
void label(Frame& ui, std::string_view text, Colour colour = palette::kDarkText, TextStyle style = text::kBody);
// Wrapped at the region's width.
void paragraph(Frame& ui, std::string_view text, Colour colour = palette::kMutedText, TextStyle style = text::kBody);
void notice(Frame& ui, std::string_view text, bool warn);
// A line with extra room after every character, for small capitals over a group of rows.
void spaced_label(Frame& ui, std::string_view text, Colour colour, TextStyle style, float spacing_points);

// One entry of a set of tabs, `width_points` by `height_points` (0: as wide as its text, and padded): the selected
// one on the selected fill. True when clicked, or pressed with Enter or Space while focused.
bool tab(Frame& ui, std::string_view label, bool selected, float width_points = 0, float height_points = 36);

// The 2-point accent outline, 2 points outside a rectangle of the client area.
void focus_ring(Frame& ui, float x, float y, float width, float height);

// A narrower region from the cursor, `width_points` wide: what is drawn while it lives wraps and measures to it.
class Narrow {
 public:
  Narrow(Frame& ui, float width_points);
  Narrow(const Narrow&) = delete;
  ~Narrow();

 private:
  float saved_work_ = 0, saved_content_ = 0;
};

// A white card with a soft shadow; what is drawn while it lives goes inside.
class Card {
 public:
  Card(Frame& ui, std::string_view id, float width_points = 0);  // 0: the region's width
  Card(const Card&) = delete;
  ~Card();

 private:
  Frame& ui_;
  unsigned id_;
  float x_, y_, width_;
  float saved_work_ = 0, saved_content_ = 0;  // the region's right edge around the card
};

// One entry of a list: a region that takes focus and clicks, drawn around what is drawn while it lives. Enter and
// double clicks activate it; a single click only focuses it.
class Row {
 public:
  Row(Frame& ui, std::string_view label, float width_points = 0);
  Row(const Row&) = delete;
  ~Row();

  // Known from the frame before: whether this frame's input activated the row.
  bool activated() const { return activated_; }

 private:
  Frame& ui_;
  std::string label_;
  unsigned id_;
  float x_, y_, width_;
  float saved_work_ = 0, saved_content_ = 0;
  bool activated_ = false;
};

// A modal dialog over the window, centred. Draw its contents while it is open; close() ends it.
class Dialog {
 public:
  Dialog(Frame& ui, std::string_view title, bool& open, float width_points = 440);
  Dialog(const Dialog&) = delete;
  ~Dialog();

  explicit operator bool() const { return shown_; }
  void close();

 private:
  Frame& ui_;
  bool& open_;
  bool shown_ = false;
};

}  // namespace tavrel::ui
