#pragma once

#include <string>
#include <string_view>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

// The per-computer key that proves a sign-in's requests. The rest of the program holds only its reference:
//   "tpm:<name>"   a persisted key of the TPM's key storage provider
//   "soft:<name>"  a persisted key of Windows' software key storage provider
//   "mem:<n>"      a key of this process's memory, gone when the process ends
// Public keys travel as the 65-byte uncompressed point and signatures as r and s, both in unpadded base64url.
// Every function may be called on any thread: a persisted key is opened and released by each call, and the
// in-memory keys sit behind one lock.
namespace tavrel::portal::device_key {

struct NewKey {
  std::string reference;
  std::string public_key;
};

// A persisted key under a fresh name, in the TPM when there is one, else in the software store.
Result<NewKey> create();
// One provider's attempt; the error is the system's own text.
Result<NewKey> create_in(bool tpm, std::string_view name);
Result<std::string> sign(std::string_view reference, ByteView message);
void delete_persisted(std::string_view reference);

Result<NewKey> memory_create();
Result<std::string> memory_sign(std::string_view reference, ByteView message);
void memory_delete(std::string_view reference);

// Signs with whichever store the reference names.
Result<std::string> sign_with(std::string_view reference, ByteView message);
// Forgets the key, in whichever store it is.
void discard(std::string_view reference);

bool is_memory_reference(std::string_view reference);

}  // namespace tavrel::portal::device_key
