#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

namespace tavrel::crypto {

struct PemRoots {
  std::vector<Bytes> usable;  // DER
  size_t skipped = 0;
};

// The CERTIFICATE blocks that can serve as trust anchors. Blocks of other kinds are passed over, uncounted.
PemRoots parse_pem_roots(std::string_view pem);

// What this process trusts: the file that TAVREL_TLS_ROOTS names or else the machine's deployment root file, and
// whatever was registered. Start-up fills it; after that any thread may load from it.
class TrustRoots {
 public:
  // Leaves the machine's deployment root file unread from now on.
  void clear_root_source_flag() { reads_machine_file_ = false; }

  // Returns how many of the certificates were usable.
  size_t register_trust_roots(std::string source, std::string_view pem);

  // Every root as DER. The file is read anew each time.
  Result<std::vector<Bytes>> load_trust_roots() const;

 private:
  struct Registered {
    std::string source;
    std::vector<Bytes> certificates;
  };

  Result<std::string> read_deployment_root() const;
  Result<std::string> deployment_root_source() const;

  std::vector<Registered> registered_;
  bool reads_machine_file_ = true;
  mutable std::once_flag refusal_logged_;
  mutable std::once_flag summary_logged_;
};

}  // namespace tavrel::crypto
