"""aioquic (1.2) fails an assertion when a stream's sending part is reset a second time, and it resets that part for
every STOP_SENDING frame it reads. A STOP_SENDING that crosses the host's own reset of the stream, or that the viewer
sends again because the acknowledgement of its first copy was lost, then makes its whole packet unreadable: the
packet is never acknowledged, so the viewer sends the frame again and again, and the connection stalls. The guard
below keeps the first reset and lets the later ones go, as a sender that has already reset a stream does.

Every module that speaks QUIC through aioquic imports the deployment's shared QUIC module, which applies it.
"""

from aioquic.quic.stream import QuicStreamSender

_unguarded_reset = QuicStreamSender.reset


def _reset(self, error_code):
    if self._reset_error_code is not None:
        return  # already reset: the first code stands
    _unguarded_reset(self, error_code)


def keep_first_reset():
    """Guards aioquic's stream senders so that a second reset does nothing; applying it again is harmless."""
    QuicStreamSender.reset = _reset
