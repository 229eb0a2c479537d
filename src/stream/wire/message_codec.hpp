#pragma once

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/shared_bytes.hpp"
#include "stream/wire/client_message.hpp"
#include "stream/wire/clipboard_wire.hpp"
#include "stream/wire/host_message.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// The media stream's messages, its lanes' and its datagrams', in the compact layout. Writing cannot fail; reading
// refuses at the first bad byte and ignores what follows a whole message.
namespace tavrel::wire {

// The largest frame of the media stream.
inline constexpr uint32_t kMediaFrameMax = 64 * 1024 * 1024;

Bytes encode_client_message(const MediaClientToHost& message);

// Reads one frame's body, which it keeps: a Packet's picture and an Audio message's data stay views into it.
Result<MediaHostToClient> decode_host_message(SharedBytes body);

Bytes encode_lane_message(const InputEvent& event);
Bytes encode_clipboard_update(const ClipboardWire& update);
Result<ClipboardWire> decode_clipboard_update(ByteView body);

// An audio datagram's body after its first byte, and a video frame rebuilt from datagrams.
Result<AudioDatagram> decode_audio_datagram(SharedBytes body);
Result<EncodedPacket> decode_video_packet(SharedBytes body);

// One message as one frame: the measured encoding, behind its length.
Task<Result<>> send_message(quic::SendStream& stream, const MediaClientToHost& message);

// One frame of at most kMediaFrameMax, read into a buffer that the message then shares.
Task<Result<MediaHostToClient>> recv_host_message(quic::RecvStream& stream);

}  // namespace tavrel::wire
