#include "desktop/shell/instance_files.hpp"

#include <array>

#include "common/base/encoding.hpp"
#include "common/base/process.hpp"

namespace tavrel::shell {

json::Record<Advert> Advert::json_record() {
  return {"struct Advert",
          {json::required("port", &Advert::port), json::required("token", &Advert::token),
           json::required("pid", &Advert::pid)}};
}

json::Record<Wire> Wire::json_record() {
  return {"struct Wire", {json::required("token", &Wire::token), json::optional("open", &Wire::open)}};
}

std::optional<Advert> read_advert(const Path& path) {
  // An advert is some 100 bytes; a file far larger is no advert.
  const auto bytes = read_file(path, 64 * 1024);
  if (!bytes) return std::nullopt;
  auto advert = json::parse<Advert>(text_of(*bytes));
  if (!advert) return std::nullopt;
  return *std::move(advert);
}

Result<> write_advert(const InstanceFiles& files, const Advert& advert, uint32_t pid) {
  const Path temporary = files.temporary(pid);
  TRY(write_file(temporary, bytes_of(json::to_text(advert))), "writing the instance file");
  if (auto renamed = rename_path(temporary, files.advert(), IfTaken::Replace); !renamed) {
    std::ignore = remove_file(temporary);
    return fail(std::move(renamed).error().context("putting the instance file in place"));
  }
  return {};
}

Result<Wire> parse_wire(std::string_view line) { return json::parse<Wire>(line); }

std::string wire_line(const Wire& wire) { return json::to_text(wire) + "\n"; }

std::string new_token() {
  std::array<uint8_t, 32> bytes{};
  fill_random(bytes);
  return to_hex(bytes);
}

}  // namespace tavrel::shell
