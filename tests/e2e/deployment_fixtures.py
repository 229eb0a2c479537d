"""Fixtures of the test deployment's broker, relay and link, each on free loopback ports and stopped after the
test. Hooked into the end-to-end tests from conftest.py with ``from deployment_fixtures import *``."""

import pytest
from deployment.broker import Broker
from deployment.link import Link
from deployment.relay import Relay
from deployment.tickets import Deployment


@pytest.fixture
def deployment():
    return Deployment()


@pytest.fixture
def relay(deployment):
    """The deployment's relay, which admits nobody until a test calls relay.admit(session, token)."""
    with Relay(deployment.root, keep_carried=True) as relay:
        yield relay


@pytest.fixture
def broker(deployment):
    with Broker(deployment.root) as broker:
        yield broker


@pytest.fixture
def relay_link(relay):
    """A link in front of the relay's QUIC port, seeded the same in every run."""
    with Link(("127.0.0.1", relay.port), seed=20) as link:
        yield link
