"""The deployment's link: what passes, what it drops, holds back or blocks, the same for the same seed."""

import socket

import pytest

from .link import Link


@pytest.fixture
def echo():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as server:
        server.bind(("127.0.0.1", 0))
        yield server


def exchange(link, echo, payloads, *, answer=True):
    """Sends each payload through the link; returns what the echo server received, and what came back."""
    received, returned = [], []
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as viewer:
        viewer.settimeout(0.3)
        echo.settimeout(0.3)
        for payload in payloads:
            viewer.sendto(payload, ("127.0.0.1", link.port))
        while True:
            try:
                data, source = echo.recvfrom(2048)
            except TimeoutError:
                break
            received.append(data)
            if answer:
                echo.sendto(data, source)
        while answer:
            try:
                returned.append(viewer.recv(2048))
            except TimeoutError:
                break
    return received, returned


def test_carries_both_ways_and_blocks_on_command(echo):
    with Link(echo.getsockname()) as link:
        received, returned = exchange(link, echo, [b"one", b"two"])
        assert received == returned == [b"one", b"two"]
        link.set(block=True, towards="viewer")
        received, returned = exchange(link, echo, [b"three"])
        assert (received, returned) == ([b"three"], [])
        assert link.dropped["viewer"] == 1


def test_drops_and_reorders_the_same_way_for_the_same_seed(echo):
    payloads = [bytes([n]) for n in range(60)]
    outcomes = []
    for _ in range(2):
        with Link(echo.getsockname(), seed=3) as link:
            link.set(drop=0.2, reorder=0.2, towards="target")
            outcomes.append(exchange(link, echo, payloads, answer=False)[0])
    assert outcomes[0] == outcomes[1]
    assert 20 < len(outcomes[0]) < 60
    assert outcomes[0] != sorted(outcomes[0])


def test_each_of_the_viewers_sockets_gets_its_own_answers(echo):
    """As a NAT maps them: the first socket's answer goes to it, though the second spoke last."""
    echo.settimeout(2)
    with Link(echo.getsockname()) as link, socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as first:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as second:
            sources = []
            for viewer in (first, second):
                viewer.bind(("127.0.0.1", 0))
                viewer.settimeout(2)
                viewer.sendto(viewer.getsockname()[1].to_bytes(2, "big"), ("127.0.0.1", link.port))
                sources.append(echo.recvfrom(2048))
            for data, source in sources:
                echo.sendto(data, source)
            assert [int.from_bytes(viewer.recv(2048), "big") for viewer in (first, second)] == [
                first.getsockname()[1],
                second.getsockname()[1],
            ]
