#include <windows.h>

#include <shlobj.h>

#include <climits>

#include "common/base/os_error.hpp"
#include "common/base/wide_win.hpp"
#include "desktop/shell/registration.hpp"

namespace tavrel::shell {
namespace {

std::wstring classes_key(std::string_view key) { return widen(std::format("{}\\{}", kClassesRoot, key)); }

// Explorer re-reads file associations only when told.
void announce_association_change() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

Result<> write_value(const RegistryValue& value) {
  const std::wstring data = widen(value.data);
  if (data.size() + 1 > static_cast<size_t>(INT_MAX)) return fail("registry value too long");
  const std::wstring name = value.name ? widen(*value.name) : std::wstring();
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, classes_key(value.key).c_str(), value.name ? name.c_str() : nullptr, REG_SZ,
                      data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) {
    return fail("writing HKCU\\{}\\{}: {}", kClassesRoot, value.key, os_error(static_cast<uint32_t>(status)).message());
  }
  return {};
}

Result<> remove_handler_keys() {
  for (const std::string_view scheme : kSchemes) {
    const auto command = read_value(kClassesRoot, std::format("{}\\shell\\open\\command", scheme), std::nullopt);
    if (command && command_runs_tavrel(*command)) TRY(delete_key(scheme));
  }
  if (read_value(kClassesRoot, kExtension, std::nullopt) == kProgramId) TRY(delete_key(kExtension));
  return delete_key(kProgramId);
}

}  // namespace

std::optional<std::string> read_value(std::string_view root, std::string_view subkey,
                                      const std::optional<std::string>& name) {
  const std::wstring key = widen(std::format("{}\\{}", root, subkey));
  const std::wstring wide_name = name ? widen(*name) : std::wstring();
  const wchar_t* value_name = name ? wide_name.c_str() : nullptr;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0) {
    return std::nullopt;
  }
  std::wstring text((size + 1) / 2, L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(std::min<size_t>(text.size(), (size + 1) / 2));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return narrow(text);
}

Result<> register_handler(const Path& exe) {
  Result<> outcome;
  for (const RegistryValue& value : handler_values(path_text(exe))) {
    outcome = write_value(value);
    if (!outcome) break;
  }
  announce_association_change();
  return outcome;
}

Result<> unregister_handler() {
  Result<> outcome = remove_handler_keys();
  announce_association_change();
  return outcome;
}

Result<> delete_key(std::string_view key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, classes_key(key).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return fail("deleting HKCU\\{}\\{}: {}", kClassesRoot, key, os_error(static_cast<uint32_t>(status)).message());
  }
  return {};
}

RegistrationState registration_state(const Path& exe) {
  const RegisteredValues values{
      .scheme_command = read_value(kClassesRoot, R"(tavrel\shell\open\command)", std::nullopt),
      .type_command = read_value(kClassesRoot, std::format("{}\\shell\\open\\command", kProgramId), std::nullopt),
      .extension_points_at_type = read_value(kClassesRoot, kExtension, std::nullopt) == kProgramId,
  };
  return judge_registration(values, path_text(exe), path_exists);
}

}  // namespace tavrel::shell
