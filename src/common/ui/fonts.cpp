#include "common/ui/fonts.hpp"

#include <windows.h>

#include <imgui.h>
#include <imgui_freetype.h>

#include <cmath>

#include "common/base/file.hpp"
#include "common/base/panic.hpp"
#include "common/base/wide_win.hpp"

extern "C" const unsigned char tavrel_inter_regular[], tavrel_inter_regular_end[];
extern "C" const unsigned char tavrel_inter_semibold[], tavrel_inter_semibold_end[];
extern "C" const unsigned char tavrel_mono_regular[], tavrel_mono_regular_end[];
extern "C" const unsigned char tavrel_mono_bold[], tavrel_mono_bold_end[];

namespace tavrel::ui {
namespace {

constexpr TextStyle kStyles[] = {
    text::kBody,           text::kStrong,          text::kSmall,       text::kCaption,         text::kButton,
    text::kCardHeading,    text::kDisplay,         text::kPageHeading, {12, Weight::SemiBold}, {13, Weight::Regular},
    {16, Weight::Regular}, {20, Weight::SemiBold}, text::kMono,        text::kMonoSmall,       text::kCode};

struct FontFile {
  const unsigned char* data;
  const unsigned char* end;
};

FontFile file_of(TextStyle style) {
  const bool semibold = style.weight == Weight::SemiBold;
  if (style.family == Family::Monospace) {
    return semibold ? FontFile{tavrel_mono_bold, tavrel_mono_bold_end}
                    : FontFile{tavrel_mono_regular, tavrel_mono_regular_end};
  }
  return semibold ? FontFile{tavrel_inter_semibold, tavrel_inter_semibold_end}
                  : FontFile{tavrel_inter_regular, tavrel_inter_regular_end};
}

// Fonts of Windows that cover other scripts, in the order they are asked: Segoe UI for Greek, Cyrillic and the rest
// of Europe, then the East Asian and Indic families.
constexpr const wchar_t* kFallbackFiles[] = {L"segoeui.ttf", L"seguisym.ttf", L"msyh.ttc",  L"YuGothM.ttc",
                                             L"malgun.ttf",  L"Nirmala.ttf",  L"tahoma.ttf"};

std::vector<Bytes> read_system_fonts() {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const Path folder = Path(windows) / L"Fonts";
  std::vector<Bytes> found;
  for (const wchar_t* name : kFallbackFiles) {
    if (auto bytes = read_file(folder / name, 64 << 20)) found.push_back(std::move(*bytes));
  }
  return found;
}

ImFontConfig config(float pixels, bool merge) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  config.MergeMode = merge;
  config.OversampleH = 1;  // FreeType hints: no oversampling is needed, and the atlas stays small
  config.OversampleV = 1;
  config.SizePixels = pixels;
  config.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  return config;
}

}  // namespace

Fonts::Fonts() : built_in_(GlyphSet::built_in_ranges()) {}

void Fonts::build(ImFontAtlas& atlas, float scale) {
  owner_.check();
  atlas.Clear();
  fonts_.clear();
  extra_ = glyphs_.ranges();
  for (const TextStyle& style : kStyles) {
    const float pixels = std::round(style.points * scale);
    const FontFile file = file_of(style);
    ImFontConfig own = config(pixels, false);
    ImFont* font =
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data), static_cast<int>(file.end - file.data),
                                   pixels, &own, reinterpret_cast<const ImWchar*>(built_in_.data()));
    if (!font) panic("the built-in font did not load");
    if (extra_.size() > 1) {
      if (!fallbacks_read_) fallbacks_ = read_system_fonts(), fallbacks_read_ = true;  // only once they are needed
      ImFontConfig merged = config(pixels, true);
      for (Bytes& file : fallbacks_) {
        atlas.AddFontFromMemoryTTF(file.data(), static_cast<int>(file.size()), pixels, &merged,
                                   reinterpret_cast<const ImWchar*>(extra_.data()));
      }
    }
    fonts_[style] = font;
  }
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  if (!atlas.Build()) panic("the font atlas did not build");
}

ImFont* Fonts::get(TextStyle style) const {
  owner_.check();
  if (auto found = fonts_.find(style); found != fonts_.end()) return found->second;
  // The nearest size of the same family and weight: every style a view asks for should be listed above.
  ImFont* nearest = fonts_.begin()->second;
  float distance = 1e9f;
  for (const auto& [listed, font] : fonts_) {
    const float apart = std::abs(listed.points - style.points) + (listed.weight == style.weight ? 0.f : 100.f) +
                        (listed.family == style.family ? 0.f : 1000.f);
    if (apart < distance) distance = apart, nearest = font;
  }
  return nearest;
}

}  // namespace tavrel::ui
