"""A UDP link between the viewer and the relay or a host that drops, delays, reorders or blocks on command.

The viewer sends to the link's port instead of the target's; the link forwards each datagram to the target from a
socket of its own for each of the viewer's sockets, as a NAT maps them, and carries each one's answers back to the
socket they belong to. Every decision comes from one random source with a fixed seed, so that a run can be repeated.
Typical use::

    with Link(("127.0.0.1", relay.port), seed=7) as link:
        link.set(drop=0.02, reorder=0.02)        # both directions
        link.set(delay_ms=40, towards="viewer")  # or "target"
        link.set(block=True)                     # nothing passes until set(block=False)
        link.set(spare=20)                       # the next 20 each way pass untouched
        ... the viewer dials 127.0.0.1:link.port ...
        assert link.dropped["target"] > 0
"""

import asyncio
import random
import threading
from dataclasses import dataclass

DIRECTIONS = ("target", "viewer")


@dataclass
class Impairment:
    """What happens to datagrams going one way. Probabilities are per datagram."""

    drop: float = 0.0
    delay_ms: float = 0.0
    reorder: float = 0.0  # held back and sent after the next datagram
    block: bool = False
    spare: int = 0  # so many datagrams to come pass untouched, a handshake for one


class Link:
    """The forwarder on a free loopback port, on a thread of its own; a context manager that stops it."""

    def __init__(self, target, *, seed=1):
        self.target = target
        self.port = None
        self.forwarded = dict.fromkeys(DIRECTIONS, 0)
        self.dropped = dict.fromkeys(DIRECTIONS, 0)
        self._impairments = {direction: Impairment() for direction in DIRECTIONS}
        self._random = random.Random(seed)
        self._held = dict.fromkeys(DIRECTIONS)  # (datagram, the viewer's address) held back
        self._backs = {}  # the viewer's address -> the socket towards the target for it; None while it opens
        self._opening = {}  # the viewer's address -> datagrams waiting for its socket
        self._loop = asyncio.new_event_loop()
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("the link did not start")
        return self

    def __exit__(self, *exception):
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(10)

    def set(self, *, towards=None, **changes):
        """Changes the impairment of one direction ("target" or "viewer") or, without `towards`, of both."""
        for direction in (towards,) if towards else DIRECTIONS:
            for name, value in changes.items():
                if not hasattr(self._impairments[direction], name):
                    raise TypeError(f"a link has no {name}")
            self._loop.call_soon_threadsafe(self._change, direction, changes)

    def _change(self, direction, changes):
        for name, value in changes.items():
            setattr(self._impairments[direction], name, value)

    def _run(self):
        asyncio.set_event_loop(self._loop)
        self._front, _ = self._loop.run_until_complete(
            self._loop.create_datagram_endpoint(lambda: _Side(self, "target"), local_addr=("127.0.0.1", 0))
        )
        self.port = self._front.get_extra_info("sockname")[1]
        self._ready.set()
        self._loop.run_forever()
        self._front.close()
        for back in self._backs.values():
            if back is not None:
                back.close()

    def carry(self, data, direction, viewer):
        """One datagram going `direction`, of the viewer's socket at `viewer`: dropped, held, delayed or sent."""
        impairment = self._impairments[direction]
        if impairment.spare > 0 and not impairment.block:
            impairment.spare -= 1
            self._send(data, viewer, direction)
            return
        if impairment.block or self._random.random() < impairment.drop:
            self.dropped[direction] += 1
            return
        if self._held[direction] is None and self._random.random() < impairment.reorder:
            self._held[direction] = (data, viewer)
            return
        held, self._held[direction] = self._held[direction], None
        for datagram in ((data, viewer), held) if held is not None else ((data, viewer),):
            if impairment.delay_ms > 0:
                self._loop.call_later(impairment.delay_ms / 1000, self._send, *datagram, direction)
            else:
                self._send(*datagram, direction)

    def _send(self, data, viewer, direction):
        self.forwarded[direction] += 1
        if direction == "viewer":
            self._front.sendto(data, viewer)
        elif self._backs.get(viewer) is not None:
            self._backs[viewer].sendto(data)
        else:
            self._opening.setdefault(viewer, []).append(data)
            if viewer not in self._backs:
                self._backs[viewer] = None
                self._loop.create_task(self._open_back(viewer))

    async def _open_back(self, viewer):
        back, _ = await self._loop.create_datagram_endpoint(
            lambda: _Side(self, "viewer", viewer), remote_addr=self.target
        )
        self._backs[viewer] = back
        for data in self._opening.pop(viewer, []):
            back.sendto(data)


class _Side(asyncio.DatagramProtocol):
    """One of the link's sockets; what it receives goes the other way. A socket towards the target serves one of
    the viewer's sockets; the front serves them all."""

    def __init__(self, link, direction, viewer=None):
        self._link = link
        self._direction = direction
        self._viewer = viewer

    def datagram_received(self, data, source):
        self._link.carry(data, self._direction, self._viewer or source)

    def error_received(self, error):
        pass  # a closed port at the target answers with ICMP; the link goes on
