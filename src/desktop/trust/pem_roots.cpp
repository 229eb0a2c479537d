#include "desktop/trust/pem_roots.hpp"

#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "common/crypto/certificate_summary.hpp"
#include "common/crypto/digest.hpp"
#include "common/crypto/pem.hpp"
#include "common/settings/trust_list.hpp"

namespace tavrel::trust {

std::string validity_text(int64_t unix_seconds) {
  constexpr int64_t kFirst = -62'167'219'200;  // 0000-01-01
  constexpr int64_t kPast = 253'402'300'800;   // 10000-01-01
  if (unix_seconds < kFirst || unix_seconds >= kPast) return std::to_string(unix_seconds);
  return utc_text(unix_seconds);
}

Result<std::vector<FetchedRoot>> read_pem_roots(ByteView bytes, int64_t now_unix_seconds) {
  const std::string_view text = text_of(bytes);
  if (!is_utf8(text)) return fail("That is not a certificate file: it is not text.");
  std::vector<FetchedRoot> roots;
  for (const crypto::PemBlock& block : crypto::pem_blocks(text)) {
    if (block.label != "CERTIFICATE") continue;
    if (!block.data) return fail("That is not a certificate file: a certificate's body is not base64.");
    auto summary = crypto::summarise_certificate(*block.data);
    if (!summary) return fail("A certificate in it could not be read: {}.", summary.error().chain());
    const std::string subject = settings::trust::clean_text(summary->subject);
    if (!summary->is_ca)
      return fail("{} is not a certificate authority, so it cannot be a deployment's root.", subject);
    const std::string until = validity_text(summary->not_after);
    const bool ends = summary->not_after != static_cast<time_t>(-1);
    if (now_unix_seconds < summary->not_before || (ends && now_unix_seconds > summary->not_after)) {
      return fail("{} is outside its validity period (it ends {}).", subject, until);
    }
    roots.push_back({subject, crypto::sha256(*block.data), ends ? until : "9999-12-31T23:59:59Z", *block.data});
  }
  if (roots.empty()) return fail("There is no certificate in it.");
  return roots;
}

}  // namespace tavrel::trust
