#pragma once

#include <cstdint>

#include "common/base/bytes.hpp"

// One clipboard update on the clipboard lane: the text's bytes, compressed when that made them smaller.
namespace tavrel::wire {

enum class PayloadForm : uint8_t { Raw, Zstd };

struct ClipboardWire {
  PayloadForm form = PayloadForm::Raw;
  Bytes bytes;

  bool operator==(const ClipboardWire&) const = default;
};

}  // namespace tavrel::wire
