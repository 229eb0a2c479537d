#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The coded size and luma bit depth of the first HEVC sequence parameter set in an Annex B packet: what a decoder
// needs to know before it can say its output type.
namespace standin {

struct SequenceSize {
  uint32_t width = 0, height = 0;
  uint32_t bit_depth = 8;
  bool operator==(const SequenceSize&) const = default;
};

std::optional<SequenceSize> find_sequence_size(const uint8_t* data, size_t size);

}  // namespace standin
