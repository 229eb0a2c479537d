"""A STOP_SENDING that crosses the host's own reset of the stream leaves the host reading the viewer's packets."""

from .bare_fin_test import connected, exchange


def test_a_stop_sending_after_the_hosts_own_reset_leaves_the_connection_working():
    client, server, now = connected()
    client.send_stream_data(0, b"offer")
    now += 0.01
    exchange(client, server, now)
    server.reset_stream(0, 5)  # the host gives up on its half while the viewer asks it to stop
    client.stop_stream(0, 7)
    client.send_stream_data(4, b"still here")
    arrived = []
    for _ in range(20):
        now += 0.01
        arrived += [event.data for event in exchange(client, server, now) if event.stream_id == 4]
    assert b"".join(arrived) == b"still here"
