// Opens a window and presents the pictures it is given, in order, through the viewer's presenter; then keeps the last
// one on the screen until the window is closed. It says on standard output what became of each picture, so that a
// test can take its screenshot when the window shows it.
//
//   present_window [--overlay LINE|LINE...] WIDTH HEIGHT PICTURE...
//   PICTURE: FORMAT:WIDTHxHEIGHT:PRIMARIES,TRANSFER,MATRIX,FULL:FILE
//
// FULL is 0 or 1; "none" in place of the four numbers describes no colour. The overlay's lines go over every frame.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/base/file.hpp"
#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "common/env/settings.hpp"
#include "common/win/event_loop.hpp"
#include "common/win/window.hpp"
#include "playback/present/presenter_win.hpp"
#include "playback/present/surface_choice.hpp"

namespace tavrel {
namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct Picture {
  video::CpuFrame frame;
  std::optional<video::StreamColour> colour;
};

std::optional<video::FrameFormat> format_named(std::string_view name) {
  for (uint8_t index = 0; index < video::kFrameFormatCount; ++index) {
    const auto format = static_cast<video::FrameFormat>(index);
    if (video::format_name(format) == name) return format;
  }
  return std::nullopt;
}

// The first three fields end at a colon; the file, which may hold one, is the rest.
std::vector<std::string_view> picture_fields(std::string_view argument) {
  std::vector<std::string_view> fields;
  for (int field = 0; field < 3; ++field) {
    const size_t colon = argument.find(':');
    if (colon == std::string_view::npos) return {};
    fields.push_back(argument.substr(0, colon));
    argument.remove_prefix(colon + 1);
  }
  fields.push_back(argument);
  return fields;
}

Result<Picture> read_picture(std::string_view argument) {
  const std::vector<std::string_view> parts = picture_fields(argument);
  if (parts.size() != 4) return fail("a picture is FORMAT:WxH:COLOUR:FILE, not {}", argument);
  Picture picture;
  const auto format = format_named(parts[0]);
  const std::vector<std::string_view> size = split(parts[1], 'x');
  if (!format || size.size() != 2) return fail("no format or size in {}", argument);
  picture.frame.format = *format;
  picture.frame.width = parse_number<uint32_t>(size[0]).value_or(0);
  picture.frame.height = parse_number<uint32_t>(size[1]).value_or(0);
  if (parts[2] != "none") {
    const std::vector<std::string_view> codes = split(parts[2], ',');
    if (codes.size() != 4) return fail("a colour is PRIMARIES,TRANSFER,MATRIX,FULL, not {}", parts[2]);
    picture.colour = video::StreamColour{.primaries = parse_number<uint8_t>(codes[0]).value_or(2),
                                         .transfer = parse_number<uint8_t>(codes[1]).value_or(2),
                                         .matrix = parse_number<uint8_t>(codes[2]).value_or(2),
                                         .full_range = codes[3] == "1"};
  }
  picture.frame.bytes = TRY(read_file(Path(parts[3])), "reading the picture");
  return picture;
}

class Shown final : public win::WindowHandler {
 public:
  void on_event(win::Window& window, const win::WindowEvent& event) override {
    if (std::holds_alternative<win::event::CloseRequested>(event)) return window.loop().quit(0);
    if (!presenter) return;
    const auto& lines = overlay;
    if (const auto* resized = std::get_if<win::event::Resized>(&event)) {
      check(presenter->resize(static_cast<uint32_t>(resized->size.width), static_cast<uint32_t>(resized->size.height)),
            window);
      check(presenter->redraw(lines), window);
      say(std::format("window {}x{}", presenter->window_width(), presenter->window_height()));
    } else if (std::holds_alternative<win::event::Redraw>(event)) {
      check(presenter->redraw(lines), window);
    }
  }

  // The viewer exits 1 when a present fails; so does this.
  void check(const Result<>& result, win::Window& window) {
    if (result) return;
    say(std::format("present failed: {}", result.error()));
    window.loop().quit(1);
  }

  std::unique_ptr<present::Presenter> presenter;
  std::vector<std::string> overlay;
};

int run(int argc, char** argv) {
  Shown shown;
  if (argc > 2 && std::string_view(argv[1]) == "--overlay") {
    for (std::string_view line : split(argv[2], '|')) shown.overlay.emplace_back(line);
    argc -= 2;
    argv += 2;
  }
  if (argc < 4) {
    say("usage: present_window WIDTH HEIGHT PICTURE...");
    return 2;
  }
  std::vector<Picture> pictures;
  for (int index = 3; index < argc; ++index) {
    auto picture = read_picture(argv[index]);
    if (!picture) {
      say(std::format("bad picture: {}", picture.error()));
      return 2;
    }
    pictures.push_back(std::move(*picture));
  }
  auto loop = win::EventLoop::create();
  if (!loop) return say(std::format("no loop: {}", loop.error())), 1;
  const win::WindowOptions options{.title = "Tavrel presenter",
                                   .width_points = parse_number<int>(argv[1]).value_or(1280),
                                   .height_points = parse_number<int>(argv[2]).value_or(720)};
  auto window = win::Window::create(options, shown, **loop);
  if (!window) return say(std::format("no window: {}", window.error())), 1;
  (*window)->show();
  // As the viewer does: TAVREL_SURFACE_10BIT chooses the surface.
  auto presenter = present::Presenter::create(
      (*window)->hwnd(), pictures[0].frame.width, pictures[0].frame.height, nullptr,
      {.surface_10bit = present::surface_ten_bit_wanted(env::process_settings().surface_10bit)});
  if (!presenter) return say(std::format("no presenter: {}", presenter.error())), 1;
  shown.presenter = std::move(*presenter);

  for (size_t index = 0; index < pictures.size(); ++index) {
    shown.presenter->set_stream_colour(video::pack_colour(pictures[index].colour));
    const auto result = shown.presenter->upload_frame(pictures[index].frame, shown.overlay);
    say(result ? std::format("presented {}", index + 1) : std::format("refused {}: {}", index + 1, result.error()));
  }
  say(std::format("surface {}", present::format_name(shown.presenter->surface().format)));
  say(std::format("window {}x{}", shown.presenter->window_width(), shown.presenter->window_height()));
  // A present made before the window is on the screen is lost, so the last picture is drawn again now and then, as
  // the viewer draws a still desktop.
  win::EventLoop& events = **loop;
  events.on_frame([&](Instant now) {
    shown.check(shown.presenter->redraw(shown.overlay), **window);
    events.frames().request_at(now + std::chrono::milliseconds(100));
  });
  events.frames().request_now();
  const int code = events.run();
  shown.presenter.reset();
  return code;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) { return tavrel::run(argc, argv); }
