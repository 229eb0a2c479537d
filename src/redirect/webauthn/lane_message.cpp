#include "redirect/webauthn/lane_message.hpp"

#include "common/base/overloaded.hpp"

namespace tavrel::webauthn {

Result<ToClient> ToClient::read(quic::CompactReader& reader) {
  const uint32_t variant = TRY(reader.variant(2), "reading a security-key message");
  const uint32_t id = TRY(reader.u32());
  if (variant == 1) return ToClient{CallCancel{id}};
  const uint32_t kind = TRY(reader.variant(2), "reading a call's kind");
  std::string json = TRY(reader.text(), "reading a call's options");
  return ToClient{CallRequest{id, static_cast<CallKind>(kind), std::move(json)}};
}

Bytes encode(const ToHost& answer) {
  Bytes body;
  quic::CompactWriter out(body);
  std::visit(Overloaded{
                 [&](const Asking& asking) {
                   body.reserve(8);
                   out.u32(0);
                   out.u32(asking.id);
                 },
                 [&](const Credential& credential) {
                   body.reserve(8 + quic::CompactWriter::text_size(credential.json));
                   out.u32(1);
                   out.u32(credential.id);
                   out.text(credential.json);
                 },
                 [&](const Refused& refusal) {
                   body.reserve(8 + quic::CompactWriter::text_size(refusal.error.name) +
                                quic::CompactWriter::text_size(refusal.error.message));
                   out.u32(2);
                   out.u32(refusal.id);
                   out.text(refusal.error.name);
                   out.text(refusal.error.message);
                 },
             },
             answer);
  return body;
}

}  // namespace tavrel::webauthn
