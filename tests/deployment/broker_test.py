"""The development broker, from an aioquic client: sign-in, a grant, refusals, and the release."""

import asyncio

from .broker import ALPN, Broker
from .deployment_client import dial
from .deployment_quic import frame
from .tickets import make_root


def test_grants_a_session_to_a_signed_in_tenant_and_releases_it_on_bye():
    root = make_root()
    with Broker(root) as broker:
        broker.tenant("acme", "credential-1")
        broker.desktop("desk-1", media_token="m", relay_endpoint="127.0.0.1:9", via_relay=True)

        async def run():
            async with dial(broker.port, ALPN, root, datagrams=False) as client:
                early = await client.request({"RequestSession": {"desktop": "desk-1"}})
                wrong = await client.request(
                    {"Authenticate": {"protocol_version": 5, "tenant": "acme", "credential": "x"}}
                )
                signed_in = await client.request(
                    {"Authenticate": {"protocol_version": 5, "tenant": "acme", "credential": "credential-1"}}
                )
                unknown = await client.request({"RequestSession": {"desktop": "desk-2"}})
                granted = await client.request({"RequestSession": {"desktop": "desk-1"}})
                client.send(0, frame("Bye"))
                await client.until(lambda: 0 in client.ended)
                return early, wrong, signed_in, unknown, granted

        early, wrong, signed_in, unknown, granted = asyncio.run(run())
        assert early["Error"]["code"] == "NotAuthenticated"
        assert wrong["Error"]["code"] == "AuthFailed"
        assert signed_in == {"Authenticated": {"client": "client-of-acme", "tenant": "acme"}}
        assert unknown["Error"]["code"] == "UnknownDesktop"
        grant = granted["SessionGranted"]
        assert grant["handoff"] == {"Native": {"via_relay": True, "media_token": "m", "relay_endpoint": "127.0.0.1:9"}}
        assert broker.released == [grant["session"]]
        assert "credential-1" not in repr(broker.requests)
