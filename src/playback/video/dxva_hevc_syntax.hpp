#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/bytes.hpp"
#include "playback/video/hevc_syntax.hpp"

// What a Direct3D 11 video accelerator is handed for one HEVC picture: the stream's format, the reference pictures
// matched against those the decoder keeps, and the picture parameters, inverse quantisation matrices and short
// slice control laid out as the accelerator reads them. Pure data work, on the decode thread.
namespace tavrel::video::dxva {

static_assert(std::endian::native == std::endian::little, "the accelerator's structures are little-endian");

// What one decoding session is built for; two equal formats share a session.
struct StreamFormat {
  uint32_t coded_width = 0, coded_height = 0;
  uint32_t visible_x = 0, visible_y = 0, visible_width = 0, visible_height = 0;
  uint32_t surfaces = 0;  // 3 to 18
  bool ten_bit = false;

  bool operator==(const StreamFormat&) const = default;
};

// The stream checks: 4:4:4 at 8 or 10 bits with a visible picture. A failure says what the stream is.
std::expected<StreamFormat, std::string> stream_format(const hevc::Sps& sps);

// One picture held as a reference, in the decoder surface that holds it.
struct ReferenceEntry {
  int32_t poc = 0;
  uint8_t surface = 0;
  bool long_term = false;  // it has been named as a long-term reference

  bool operator==(const ReferenceEntry&) const = default;
};

struct CurrentPicture {
  int32_t poc = 0;
  uint32_t status_report = 0;  // never 0
  uint8_t surface = 0;
  bool irap = false;
  bool idr = false;
};

// (delta, used by the current picture)
using ShortTermEntry = std::pair<int32_t, bool>;
struct LongTermRef {
  int32_t poc_lsb_lt = 0;
  bool used = false;
  bool msb_present = false;
  int32_t delta_poc_msb_cycle_lt = 0;
};

std::vector<ShortTermEntry> negative_entries(const hevc::ShortTermRps& set);
std::vector<ShortTermEntry> positive_entries(const hevc::ShortTermRps& set);
std::vector<LongTermRef> long_term_entries(const hevc::SliceHeader& slice);

// A long-term picture order count; without its most significant part only the low bits are compared.
struct LongTermPoc {
  int32_t value = 0;
  bool msb_present = false;

  bool operator==(const LongTermPoc&) const = default;
};

struct RpsPocs {
  std::vector<int32_t> st_curr_before, st_curr_after, st_foll;
  std::vector<LongTermPoc> lt_curr, lt_foll;
};

RpsPocs rps_pocs(int32_t poc, uint32_t max_poc_lsb, const std::vector<ShortTermEntry>& negative,
                 const std::vector<ShortTermEntry>& positive, const std::vector<LongTermRef>& long_term);

// The entries a slice's reference picture set brings in: none for an IDR picture. A failure names a set the SPS
// does not hold.
std::expected<RpsPocs, std::string> slice_rps_pocs(const hevc::Sps& sps, const hevc::SliceHeader& slice, int32_t poc);

inline constexpr size_t kMaxReferences = 15;

struct ReferenceSet {
  std::vector<ReferenceEntry> entries;                          // at most 15, in RefPicList's order
  std::vector<uint8_t> st_curr_before, st_curr_after, lt_curr;  // indices into entries
  uint32_t missing = 0;                                         // current references that no kept picture matched
};

// Matches the current set against the kept references, which become the pictures it names (emptied first on a
// reset).
ReferenceSet update_references(std::vector<ReferenceEntry>& kept, const RpsPocs& lists, uint32_t max_poc_lsb,
                               bool reset);

// The decoded picture joins the kept references, in place of whatever its surface held.
void insert_reference(std::vector<ReferenceEntry>& kept, int32_t poc, uint8_t surface);

inline constexpr size_t kPictureParametersBytes = 253;
inline constexpr size_t kQuantMatrixBytes = 1000;
inline constexpr size_t kSliceControlBytes = 10;

using PictureParameters = std::array<uint8_t, kPictureParametersBytes>;
using QuantMatrix = std::array<uint8_t, kQuantMatrixBytes>;

PictureParameters picture_parameters(const hevc::Sps& sps, const hevc::Pps& pps, const hevc::SliceHeader& slice,
                                     const CurrentPicture& current, const ReferenceSet& references);

// Nothing when the stream does not scale.
std::optional<QuantMatrix> quant_matrix(const hevc::Sps& sps, const hevc::Pps& pps);

// The picture's slice segments behind start codes, padded to 128 bytes, and one short slice control entry each.
struct Bitstream {
  Bytes bytes;
  Bytes slice_control;  // 10 bytes per slice
  uint32_t slices = 0;
};
Bitstream build_bitstream(const std::vector<ByteView>& slice_units);

}  // namespace tavrel::video::dxva
