// The device key from outside, one step per run, so that a persisted key is seen to outlive its process:
//   device_key create            prints the key's reference and public key on one line
//   device_key sign REF TEXT     prints the signature of TEXT
//   device_key delete REF
// A failure is printed on standard error, with exit code 1.
#include "desktop/portal/device_key.hpp"

#include <string>

#include "common/base/bytes.hpp"
#include "common/base/process.hpp"

namespace tavrel {
namespace {

namespace key = portal::device_key;

int run(const std::vector<std::string>& arguments) {
  key::MemoryKeys memory;  // empty: a key of memory is gone with the run that made it
  const std::string_view step = arguments.size() > 1 ? std::string_view(arguments[1]) : "";
  if (step == "create" && arguments.size() == 2) {
    const auto made = key::create();
    if (!made) {
      write_stderr(made.error().chain() + "\n");
      return 1;
    }
    write_stdout(std::format("{} {}\n", made->reference, made->public_key));
    return 0;
  }
  if (step == "sign" && arguments.size() == 4) {
    const auto signature = key::sign_with(memory, arguments[2], bytes_of(arguments[3]));
    if (!signature) {
      write_stderr(signature.error().chain() + "\n");
      return 1;
    }
    write_stdout(*signature + "\n");
    return 0;
  }
  if (step == "delete" && arguments.size() == 3) {
    key::discard(memory, arguments[2]);
    return 0;
  }
  write_stderr("usage: device_key create | sign REF TEXT | delete REF\n");
  return 2;
}

}  // namespace
}  // namespace tavrel

int main() { return tavrel::run(tavrel::process_arguments()); }
