#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/shared.hpp"
#include "common/crypto/p256_key.hpp"

// The per-computer key that proves a sign-in's requests. The rest of the program holds only its reference:
//   "tpm:<name>"   a persisted key of the TPM's key storage provider
//   "soft:<name>"  a persisted key of Windows' software key storage provider
//   "mem:<n>"      a key of this process's memory (MemoryKeys), gone when the process ends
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

// The keys kept in memory where no key store keeps one, by reference. The desktop program makes one for the process
// and hands it to everything that makes, signs with or forgets device keys, so that a key one login made still
// proves its requests wherever they are sent from. Numbers count up from 1 and are never reused by one.
class MemoryKeys {
 public:
  Result<NewKey> create();
  Result<std::string> sign(std::string_view reference, ByteView message) const;
  void remove(std::string_view reference);

 private:
  mutable Shared<std::map<std::string, crypto::P256Key, std::less<>>> keys_;
  std::atomic<uint64_t> counter_ = 0;
};

// Signs with whichever store the reference names.
Result<std::string> sign_with(const MemoryKeys& memory, std::string_view reference, ByteView message);
// Forgets the key, in whichever store it is.
void discard(MemoryKeys& memory, std::string_view reference);

bool is_memory_reference(std::string_view reference);

}  // namespace tavrel::portal::device_key
