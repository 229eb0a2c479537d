#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "common/base/shared.hpp"

namespace tavrel::crypto {

struct PemRoots {
  std::vector<Bytes> usable;  // DER
  size_t skipped = 0;
};

// The CERTIFICATE blocks that can serve as trust anchors. Blocks of other kinds are passed over, uncounted.
PemRoots parse_pem_roots(std::string_view pem);

// Where the roots of a load came from.
struct RootSet {
  std::optional<std::string> file;  // the deployment root file's PEM text, when one was read
  std::vector<Bytes> registered;    // DER, in the order of registration
};

// What this process trusts: the file that TAVREL_TLS_ROOTS names or else the machine's deployment root file, and
// whatever was registered. Start-up makes one, clears the flag and registers the person's trust list before any
// connection is made; after that any thread may load from it. Registered roots are never removed.
class TrustRoots {
 public:
  // `named_file`: TAVREL_TLS_ROOTS as the process read it; none trusts the machine's file while the flag is on.
  TrustRoots() = default;
  explicit TrustRoots(std::optional<std::string> named_file) : named_file_(std::move(named_file)) {}

  // Leaves the machine's deployment root file unread from now on. Nothing turns it back on.
  void clear_root_source_flag() { reads_machine_file_ = false; }

  // Returns how many of the certificates were usable; with none, nothing is registered.
  size_t register_trust_roots(std::string source, std::string_view pem);

  // The deployment root file's text. TAVREL_TLS_ROOTS names a file that is read as it is; the machine's own file
  // is read only while the flag is on, and only if nobody but administrators or this account could write it.
  Result<std::string> read_deployment_root() const;

  // The file, read anew at every call, and what was registered. Fails only when neither gives anything.
  Result<RootSet> deployment_root_source() const;

  // Every root as DER, the registered ones first.
  Result<std::vector<Bytes>> load_trust_roots() const;

 private:
  struct Registered {
    std::string source;
    std::vector<Bytes> certificates;
  };

  bool file_named() const;
  Path file_path() const;

  std::optional<std::string> named_file_;
  mutable Shared<std::vector<Registered>> registered_;
  std::atomic<bool> reads_machine_file_ = true;
  mutable std::once_flag refusal_logged_;
  mutable std::once_flag summary_logged_;
};

}  // namespace tavrel::crypto
