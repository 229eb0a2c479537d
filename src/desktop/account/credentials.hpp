#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

// The current user's generic credentials in Windows Credential Manager, persisted for this computer. The store
// compares names without regard to letter case, and so does everything that names a credential here. Any thread:
// each call stands alone.
namespace tavrel::account::credentials {

struct Credential {
  std::string target;
  Bytes blob;
};

// Those whose names begin with `prefix`, in the store's order. A name that is not Unicode is left out.
Result<std::vector<Credential>> list(std::string_view prefix);
// Replaces a credential of the same name. The error is the system's text for the failure.
Result<> write(std::string_view target, std::string_view user, ByteView blob);
Result<> remove(std::string_view target);

}  // namespace tavrel::account::credentials
