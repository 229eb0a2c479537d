#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"

namespace tavrel::crypto {

// One "-----BEGIN LABEL-----" to "-----END LABEL-----" block. Text between blocks is passed over.
struct PemBlock {
  std::string label;          // "CERTIFICATE", say
  std::optional<Bytes> data;  // none when the body is not base64
};

std::vector<PemBlock> pem_blocks(std::string_view text);

// The blocks of one label, in order, as they would be written: 64 characters to a line.
std::string to_pem(std::string_view label, ByteView data);

}  // namespace tavrel::crypto
