"""The deployment's relay, from an aioquic client: its answers to Hello, its splicing, the tunnel request and its
STUN port."""

import asyncio
import hashlib
import socket

import pytest

from . import stun
from .deployment_client import dial
from .deployment_quic import frame
from .relay import ALPN, TUNNEL_REQUEST, Relay
from .tickets import make_client_identity, make_root


@pytest.fixture(scope="module")
def root():
    return make_root()


@pytest.fixture
def relay(root):
    with Relay(root, keep_carried=True) as relay:
        relay.admit("s1", "token-1")
        yield relay


def hello(session="s1", token="token-1", role="Client"):
    return {"Hello": {"session": session, "token": token, "role": role}}


def test_admits_a_hello_and_says_where_it_sees_the_client(relay, root):
    async def run():
        async with dial(relay.port, ALPN, root) as client:
            return await client.request(hello())

    reply = asyncio.run(run())
    port = relay.hellos[0].address[1]
    assert reply == {"Ready": {"datagrams": True, "reflexive": f"127.0.0.1:{port}", "stun_port": relay.stun_port}}


@pytest.mark.parametrize(
    "admission, message, reason",
    [
        ({}, hello(session="s2"), "unknown session"),
        ({}, hello(token="token-2"), "bad token"),
        ({"client_ip": "192.0.2.9"}, hello(), "source ip mismatch"),
        ({"client_certificate": "ab" * 32}, hello(), "client certificate required"),
        ({}, {"Stats": {"secret": "x"}}, "expected a Hello"),
    ],
)
def test_rejects_each_hello_it_must_not_admit(relay, root, admission, message, reason):
    relay.admit("s1", "token-1", **admission)

    async def run():
        async with dial(relay.port, ALPN, root) as client:
            return await client.request(message)

    assert asyncio.run(run()) == {"Rejected": {"reason": reason}}


def test_checks_the_client_certificate_and_takes_one_end_of_each_role(relay, root):
    certificate, key = make_client_identity()
    relay.admit("s1", "token-1", client_certificate=hashlib.sha256(certificate).hexdigest())

    async def run():
        async with dial(relay.port, ALPN, root, identity=make_client_identity()) as stranger:
            refused = await stranger.request(hello())
        async with dial(relay.port, ALPN, root, identity=(certificate, key)) as client:
            admitted = await client.request(hello())
            async with dial(relay.port, ALPN, root, identity=(certificate, key)) as second:
                again = await second.request(hello())
        return refused, admitted, again

    refused, admitted, again = asyncio.run(run())
    assert refused == {"Rejected": {"reason": "client certificate mismatch"}}
    assert "Ready" in admitted
    assert again == {"Rejected": {"reason": "that role is already connected"}}


def test_splices_streams_and_datagrams_between_host_and_client(relay, root):
    async def run():
        async with dial(relay.port, ALPN, root) as host, dial(relay.port, ALPN, root) as client:
            await host.request(hello(role="Host"))
            await client.request(hello())
            stream = client._quic.get_next_available_stream_id()
            client.send(stream, b"from the viewer", end=True)
            await host.until(lambda: any(data == b"from the viewer" for data in host.streams.values()))
            host_stream = next(i for i, data in host.streams.items() if data == b"from the viewer")
            host.send(host_stream, b"from the host", end=True)
            await client.until(lambda: stream in client.ended)
            client._quic.send_datagram_frame(b"\x00packet")
            client.transmit()
            datagram = await asyncio.wait_for(host.datagrams.get(), 5)
            client.send(0, frame(TUNNEL_REQUEST))
            await asyncio.sleep(0.2)
            return client.streams[stream], datagram

    answer, datagram = asyncio.run(run())
    assert answer == b"from the host"
    assert datagram == b"\x00packet"
    assert relay.tunnels == {"s1"}
    assert b"from the viewer" in relay.carried


def test_forwards_every_datagram_that_the_far_ends_packets_hold(relay, root):
    # The host's packets are aioquic's 1,200 bytes with 8-byte connection ids: the short header's 11 bytes, the
    # frame's 3 and the tag's 16 leave 1,170 for a datagram. A viewer sends packets below 1,162 bytes whole, so a
    # datagram of up to 1,162 bytes that the relay dropped would be lost however often it was sent again. The
    # client's packets are longer, so that it can send what the host's cannot hold.
    async def run():
        async with dial(relay.port, ALPN, root) as host, dial(relay.port, ALPN, root, packet_size=1400) as client:
            await host.request(hello(role="Host"))
            await client.request(hello())
            for size in (1_162, 1_170, 1_171, 20):
                client._quic.send_datagram_frame(bytes(size))
            client.transmit()
            return [len(await asyncio.wait_for(host.datagrams.get(), 5)) for _ in range(3)], host.datagrams.qsize()

    # The one too long for the host's packets is dropped, and what came after it still goes.
    assert asyncio.run(run()) == ([1_162, 1_170, 20], 0)


def test_drops_what_the_host_sends_on_a_stream_the_client_stopped(relay, root):
    async def run():
        async with dial(relay.port, ALPN, root) as host, dial(relay.port, ALPN, root) as client:
            await host.request(hello(role="Host"))
            await client.request(hello())
            errors = []
            relay._thread.call(
                lambda: asyncio.get_running_loop().set_exception_handler(lambda _, context: errors.append(context))
            )
            lane = host._quic.get_next_available_stream_id()
            host.send(lane, b"before the stop")
            await client.until(lambda: b"before the stop" in client.streams.values())
            client_lane = next(i for i, data in client.streams.items() if data == b"before the stop")
            client._quic.stop_stream(client_lane, 5)
            client.transmit()
            await asyncio.sleep(0.2)
            host.send(lane, b"after the stop")
            host.send(0, b"still carried")
            await client.until(lambda: client.streams.get(0, b"").endswith(b"still carried"))
            return errors

    assert asyncio.run(run()) == [], "the relay's receive path raised"
    assert b"after the stop" not in relay.carried


def stun_exchange(relay, request, timeout=0.5):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.bind(("127.0.0.1", 0))
        udp.settimeout(timeout)
        udp.sendto(request, ("127.0.0.1", relay.stun_port))
        try:
            return udp.recv(2048), udp.getsockname()
        except TimeoutError:
            return None, udp.getsockname()


def test_stun_port_tells_the_client_where_it_came_from(relay):
    transaction = stun.transaction_id()
    request = stun.encode(stun.REQUEST, transaction, b"token-1", username=b"s1:s1")
    answer, source = stun_exchange(relay, request)
    message = stun.decode(answer, b"token-1")
    assert (message.kind, message.transaction, message.mapped) == (stun.SUCCESS, transaction, source)

    # Another session's name, the wrong key or a silent port: no answer that reads.
    assert stun_exchange(relay, stun.encode(stun.REQUEST, transaction, b"token-1", username=b"s1:other"))[0] is None
    assert stun_exchange(relay, stun.encode(stun.REQUEST, transaction, b"token-2", username=b"s1:s1"))[0] is None
    relay.stun_answer = "wrong-key"
    with pytest.raises(stun.StunRefused):
        stun.decode(stun_exchange(relay, request)[0], b"token-1")
    relay.stun_answer = "silent"
    assert stun_exchange(relay, request)[0] is None
