#pragma once

#include <cstdint>
#include <memory>

#include "stream/wire/encoded_packet.hpp"

// Where the decode thread hands each monitor's packets: the session knows nothing of decoders, pictures or files.
// The viewer's window and the capture command each supply one. Everything here runs on the decode thread.
namespace tavrel::sinks {

// One host monitor's decoding, fed that monitor's packets in order.
class MonitorDecoder {
 public:
  virtual ~MonitorDecoder() = default;

  // Decodes one packet; answers whether a picture came out.
  virtual bool decode(const wire::EncodedPacket& packet) = 0;
};

class VideoSink {
 public:
  virtual ~VideoSink() = default;

  // A decoder for a monitor whose first packet has just arrived; called once per monitor and session.
  virtual std::unique_ptr<MonitorDecoder> open_monitor(uint16_t monitor) = 0;
};

}  // namespace tavrel::sinks
