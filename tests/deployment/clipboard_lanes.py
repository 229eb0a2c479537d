"""The host's side of the clipboard and typing lanes: the updates it reads and writes, and its typing replies.

A clipboard update is a `ClipboardWire`: its form (0 raw, 1 zstd) and the UTF-8 text with single line feeds. The
typing request is one text; the reply is `Typed {chars}` or `Refused {typed, reason}`."""

import zstandard

from . import media_wire as wire

CLIPBOARD, TYPING = 1, 7
TYPE_REPLY = wire.Enum(
    ("Typed", wire.Record(("chars", wire.U32))),
    ("Refused", wire.Record(("typed", wire.U32), ("reason", wire.TEXT))),
)


def update_text(update):
    """The text of a `ClipboardWire` dict as the viewer sent it."""
    data = update["bytes"]
    if update["form"] == "Zstd":
        data = zstandard.ZstdDecompressor().decompress(data, max_output_size=1 << 21)
    return data.decode("utf-8")


def update_body(text=None, *, raw=None, zstd=None):
    """The frame body of an update: `text` as the viewer would code it, or these exact `raw` or `zstd` bytes."""
    if text is not None:
        data = text.encode("utf-8")
        if len(data) > 255:
            packed = zstandard.ZstdCompressor(level=1).compress(data)
            if len(packed) < len(data):
                return wire.encode(wire.ClipboardWire, {"form": "Zstd", "bytes": packed})
        return wire.encode(wire.ClipboardWire, {"form": "Raw", "bytes": data})
    if zstd is not None:
        return wire.encode(wire.ClipboardWire, {"form": "Zstd", "bytes": zstd})
    return wire.encode(wire.ClipboardWire, {"form": "Raw", "bytes": raw})


def bomb(size):
    """A small zstd frame that expands to `size` zero bytes."""
    return zstandard.ZstdCompressor(level=19).compress(bytes(size))


def typing_reply(script, text):
    """The reply body to a typing request: `script.typing` says (None types it all; else a (typed, reason) pair)."""
    if script.typing is None:
        return wire.encode(TYPE_REPLY, wire.Variant("Typed", {"chars": len(text)}))
    typed, reason = script.typing
    return wire.encode(TYPE_REPLY, wire.Variant("Refused", {"typed": typed, "reason": reason}))
