"""aioquic (1.2) loses a stream's end that is sent on its own, after the stream's last byte already went out.

Its sender hands out that bare FIN whatever room the packet has left, and clears it before the packet builder has
taken it; when the packet is full (another stream's frame or a datagram took the rest, or the congestion window is
nearly used) the builder gives up on the frame, the FIN is in no packet, so it is never acknowledged, never declared
lost and never sent again. The peer waits for that end for ever. The guard below leaves the FIN queued until a packet
has room for its frame; `_write_stream_frame` asks with the room left after the frame's own header, so a room below
zero is a frame that does not fit.

Every module that speaks QUIC through aioquic imports the deployment's shared QUIC module, which applies it.
"""

from aioquic.quic.stream import QuicStreamSender

_unguarded_get_frame = QuicStreamSender.get_frame


def _get_frame(self, max_size, max_offset=None):
    if max_size < 0 and len(self._pending) == 0 and self._pending_eof:
        return None  # the bare FIN stays queued for the next packet
    return _unguarded_get_frame(self, max_size, max_offset)


def keep_bare_fin():
    """Guards aioquic's stream senders so that a bare FIN waits for a packet with room; applying it again is harmless."""
    QuicStreamSender.get_frame = _get_frame
