#include "stream/wire/message_codec.hpp"

#include "stream/wire/message_layouts.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::wire {

Bytes encode_client_message(const MediaClientToHost& message) { return encode(message); }

Result<MediaHostToClient> decode_host_message(SharedBytes body) { return decode<MediaHostToClient>(WireReader(body)); }

Bytes encode_lane_message(const InputEvent& event) { return encode(event); }

Bytes encode_clipboard_update(const ClipboardWire& update) { return encode(update); }

Result<ClipboardWire> decode_clipboard_update(ByteView body) { return decode<ClipboardWire>(WireReader(body)); }

Result<AudioDatagram> decode_audio_datagram(SharedBytes body) { return decode<AudioDatagram>(WireReader(body)); }

Result<EncodedPacket> decode_video_packet(SharedBytes body) { return decode<EncodedPacket>(WireReader(body)); }

Task<Result<>> send_message(quic::SendStream& stream, const MediaClientToHost& message) {
  const Bytes body = encode_client_message(message);
  co_return co_await quic::send_frame(stream, body);
}

Task<Result<MediaHostToClient>> recv_host_message(quic::RecvStream& stream) {
  CO_TRY_ASSIGN(Bytes body, co_await quic::read_frame(stream, kMediaFrameMax));
  // The frame's buffer moves into the shared one, uncopied, so that a picture's bytes go on to the decoder as they are.
  co_return decode_host_message(SharedBytes(std::move(body)));
}

}  // namespace tavrel::wire
