#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "desktop/portal/session.hpp"

// Kept sign-ins: one generic credential per login in Credential Manager, named
//   Tavrel/portal-sign-in:<portal host>/<tenant>/<encoded subject>
// and holding the kept sign-in's stored form. An older program kept one under the bare prefix. Credential Manager
// is the only state; every call finishes before it returns, and any thread may make it.
namespace tavrel::account::vault {

inline constexpr std::string_view kPrefix = "Tavrel/portal-sign-in";
inline constexpr size_t kMostKeptBytes = 2560;

struct KeptEntry {
  std::string target;
  Bytes blob;
};

// Letters, digits and "+-.@_" stay; every other byte becomes %XX.
std::string encode_component(std::string_view text);
std::string target_name(std::string_view portal, std::string_view tenant, std::string_view subject);

// Entries under the bare prefix first, the others in the store's order. A failing store lists nothing.
std::vector<KeptEntry> list_kept();
Result<> store_kept(const portal::KeptSignIn& kept);
Result<> write_credential(std::string_view target, ByteView bytes);
void delete_credential(std::string_view target);
// Every kept sign-in made with this device key. One that cannot be read is left alone.
void remove_kept(std::string_view device_key);
void forget_all();

// One kept sign-in per login, each moved under its login's name. Those that cannot be used are removed.
std::vector<portal::KeptSignIn> load_kept_sign_ins();

}  // namespace tavrel::account::vault
