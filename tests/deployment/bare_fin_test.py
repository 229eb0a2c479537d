"""A stream's end written on its own reaches the peer when another stream's frame filled the packet before it."""

import ssl

from aioquic.quic.configuration import QuicConfiguration
from aioquic.quic.connection import QuicConnection
from aioquic.quic.events import StreamDataReceived

from .deployment_quic import server_configuration
from .tickets import make_relay_certificate, make_root

ALPN = ["bare-fin"]
CLIENT_ADDRESS = ("127.0.0.1", 40001)
SERVER_ADDRESS = ("127.0.0.1", 40002)


def pair():
    client = QuicConnection(configuration=QuicConfiguration(is_client=True, alpn_protocols=ALPN))
    client._configuration.verify_mode = ssl.CERT_NONE
    server_side = server_configuration(ALPN, make_relay_certificate(make_root()), datagrams=False)
    client.connect(SERVER_ADDRESS, now=0.0)
    server = QuicConnection(
        configuration=server_side, original_destination_connection_id=client.original_destination_connection_id
    )
    return client, server


def connected():
    """A client and a server whose handshake is done, and the time it ended."""
    client, server = pair()
    now = 0.0
    for _ in range(10):
        now += 0.01
        exchange(client, server, now)
    return client, server, now


def exchange(client, server, now):
    """Passes what each side has to send to the other, once each way; returns the server's stream events."""
    events = []
    for data, _ in client.datagrams_to_send(now=now):
        server.receive_datagram(data, CLIENT_ADDRESS, now=now)
    for data, _ in server.datagrams_to_send(now=now):
        client.receive_datagram(data, SERVER_ADDRESS, now=now)
    while (event := server.next_event()) is not None:
        if isinstance(event, StreamDataReceived):
            events.append(event)
    while client.next_event() is not None:
        pass
    return events


def test_a_bare_end_behind_a_packet_filling_frame_arrives():
    client, server, now = connected()
    # Stream 4 is served before stream 0 (each opened and sent on in its own round, as the sender keeps them in that
    # order), and stream 0's bytes are out and acknowledged: its end goes alone, behind a frame that fills the packet.
    for stream_id, data in ((4, b"upload"), (0, b"media")):
        client.send_stream_data(stream_id, data)
        for _ in range(3):
            now += 0.01
            exchange(client, server, now)
    client.send_stream_data(4, bytes(40_000))
    client.send_stream_data(0, b"", end_stream=True)
    ended = False
    for _ in range(200):
        now += 0.01
        ended = ended or any(e.stream_id == 0 and e.end_stream for e in exchange(client, server, now))
    assert ended, "the media stream's end never reached the peer"
