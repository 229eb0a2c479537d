#include "playback/present/video_plan.hpp"

#include <format>

#include "common/base/enum_table.hpp"

namespace tavrel::present {
namespace {

using video::FrameFormat;

Matrix matrix_from_primaries(uint8_t primaries) {
  switch (primaries) {
    case 5:
    case 6:
      return Matrix::Bt601;
    case 9:
      return Matrix::Bt2020;
    default:
      return Matrix::Bt709;  // 7, 8 and everything unnamed
  }
}

// The H.273 matrix code as drawn, and whether it had to be guessed.
std::pair<Matrix, bool> plan_matrix(const video::StreamColour& colour) {
  switch (colour.matrix) {
    case 1:
      return {Matrix::Bt709, false};
    case 5:
    case 6:
      return {Matrix::Bt601, false};
    case 9:
      return {Matrix::Bt2020, false};
    case 2:
      return {matrix_from_primaries(colour.primaries), false};
    default:
      return {Matrix::Bt709, true};
  }
}

std::string_view matrix_name(Matrix matrix) {
  constexpr EnumTable<Matrix> names({"Bt601", "Bt709", "Bt2020"});
  return names[matrix];
}

}  // namespace

VideoPlan plan_colour(const std::optional<video::StreamColour>& colour, FrameFormat format, SurfaceEncoding encoding) {
  VideoPlan plan;
  plan.bits = format == FrameFormat::P010 || format == FrameFormat::P410 ? 10 : 8;
  plan.encoding = encoding;
  if (!colour) return plan;
  plan.full_range = colour->full_range;
  std::tie(plan.matrix, plan.matrix_guessed) = plan_matrix(*colour);
  plan.transfer = colour->transfer == 16 ? Transfer::Pq : Transfer::Sdr;
  plan.hlg_ignored = colour->transfer == 18;
  return plan;
}

std::string describe(const SurfaceEncoding& encoding) {
  return encoding.is_pq() ? std::format("Pq {{ sdr_white_nits: {} }}", encoding.sdr_white_nits) : "Sdr";
}

std::string describe(const VideoPlan& plan) {
  return std::format(
      "VideoPlan {{ matrix: {}, full_range: {}, bits: {}, transfer: {}, encoding: {}, matrix_guessed: {}, "
      "hlg_ignored: {} }}",
      matrix_name(plan.matrix), plan.full_range, plan.bits, plan.transfer == Transfer::Pq ? "Pq" : "Sdr",
      describe(plan.encoding), plan.matrix_guessed, plan.hlg_ignored);
}

}  // namespace tavrel::present
