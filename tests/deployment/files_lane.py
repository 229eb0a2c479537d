"""The host's side of the files lane: its own reading of the messages, and offers that a test queues.

An offer is a dict: ``name``, ``data`` (the file's bytes) and, to misbehave, ``size`` (what the offer claims) and
``chunks`` (a list of (seq, bytes) sent in place of the file cut in order) and ``finish`` (False: no ``Finish``
follows the chunks, as when the host goes mid-file). The host sends it with an even transfer
id, and sends the chunks and ``Finish`` once the viewer answers ``Accept``."""

import zstandard

from . import media_wire as wire

FILES = 3
PLACE = wire.Record(("folder_id", wire.U64), ("path", wire.Seq(wire.TEXT)))
REFUSE_REASON = wire.Enum(
    ("NotPermitted", None),
    ("TooLarge", wire.Record(("limit_bytes", wire.U64))),
    ("BadName", None),
    ("NoRoom", None),
    ("Busy", None),
    ("Declined", None),
    ("Failed", wire.TEXT),
)
FILE_MESSAGE = wire.Enum(
    (
        "Offer",
        wire.Record(("transfer_id", wire.U64), ("name", wire.TEXT), ("size", wire.U64), ("place", wire.Opt(PLACE))),
    ),
    ("FolderOffer", wire.Record(("folder_id", wire.U64), ("name", wire.TEXT), ("files", wire.U64), ("size", wire.U64))),
    ("FolderAccept", wire.Record(("folder_id", wire.U64), ("final_name", wire.TEXT))),
    ("FolderDir", wire.Record(("folder_id", wire.U64), ("path", wire.Seq(wire.TEXT)))),
    ("FolderDone", wire.U64),
    ("Accept", wire.Record(("transfer_id", wire.U64), ("final_name", wire.TEXT), ("offset", wire.U64))),
    ("Refuse", wire.Record(("id", wire.U64), ("reason", REFUSE_REASON))),
    (
        "Chunk",
        wire.Record(("transfer_id", wire.U64), ("seq", wire.U32), ("form", wire.PayloadForm), ("bytes", wire.BYTES)),
    ),
    ("Finish", wire.U64),
    ("Complete", wire.Record(("transfer_id", wire.U64), ("final_name", wire.TEXT), ("bytes_written", wire.U64))),
    ("Cancel", wire.U64),
    ("TransferBar", wire.Opt(wire.BOOL)),
)
CHUNK = 65_536
CHUNK_MOST = 262_144


def body(name, value):
    return wire.encode(FILE_MESSAGE, wire.Variant(name, value))


class HostFiles:
    """One files lane at the host: what it offered, and what the viewer answered."""

    def __init__(self, send, received=None):
        self._send = send  # send(frame body)
        self._next_id = 2
        self.offers = {}  # id -> the offer dict
        # name -> bytes of each file the viewer sent whole; in a folder "folder/part/name", and None for "folder/empty/"
        self.received = {} if received is None else received
        self._incoming = {}  # transfer id -> [name, bytearray]
        self._uploading = {}  # folder id -> [name, bytes so far]

    def offer(self, offer):
        """An offer as a dict (see below), or {"cancel": id}: the host takes back what it offered under that id."""
        if "cancel" in offer:
            self._send(body("Cancel", offer["cancel"]))
            return offer["cancel"]
        if "folder" in offer:
            return self._offer_folder(offer)
        transfer_id = self._next_id
        self._next_id += 2
        self.offers[transfer_id] = offer
        size = offer.get("size", len(offer["data"]))
        self._send(body("Offer", {"transfer_id": transfer_id, "name": offer["name"], "size": size, "place": None}))
        return transfer_id

    def _take_id(self):
        taken = self._next_id
        self._next_id += 2
        return taken

    def _offer_folder(self, offer):
        """A folder offer: ``folder`` (its name), ``files`` [(path parts, name, bytes)] and ``dirs`` [path parts]."""
        folder_id = self._take_id()
        size = sum(len(data) for _, _, data in offer["files"])
        self._folder = {"id": folder_id, "offer": offer, "next": 0}
        self._send(
            body(
                "FolderOffer",
                {"folder_id": folder_id, "name": offer["folder"], "files": len(offer["files"]), "size": size},
            )
        )
        return folder_id

    def _next_in_folder(self):
        folder = self._folder
        files = folder["offer"]["files"]
        if folder["next"] < len(files):
            path, name, data = files[folder["next"]]
            folder["next"] += 1
            transfer_id = self._take_id()
            self.offers[transfer_id] = {"name": name, "data": data}
            place = {"folder_id": folder["id"], "path": list(path)}
            self._send(body("Offer", {"transfer_id": transfer_id, "name": name, "size": len(data), "place": place}))
            return
        for path in folder["offer"].get("dirs", []):
            self._send(body("FolderDir", {"folder_id": folder["id"], "path": list(path)}))
        self._send(body("FolderDone", folder["id"]))
        self._folder = None

    def _take_upload(self, message):
        """The viewer's own offers: every one is accepted under its name and completed when whole."""
        value = message.value
        if message.name == "FolderOffer" and value["folder_id"] % 2 == 1:
            self._uploading[value["folder_id"]] = [value["name"], 0]
            self._send(body("FolderAccept", {"folder_id": value["folder_id"], "final_name": value["name"]}))
        elif message.name == "FolderDir" and value["folder_id"] in self._uploading:
            self.received["/".join([self._uploading[value["folder_id"]][0], *value["path"]]) + "/"] = None
        elif message.name == "FolderDone" and value in self._uploading:
            name, size = self._uploading.pop(value)
            self._send(body("Complete", {"transfer_id": value, "final_name": name, "bytes_written": size}))
        elif message.name == "Offer" and value["transfer_id"] % 2 == 1:
            name = value["name"]
            place = value["place"]
            if place is not None:
                name = "/".join([self._uploading[place["folder_id"]][0], *place["path"], name])
            self._incoming[value["transfer_id"]] = [name, bytearray(), place and place["folder_id"]]
            accept = {"transfer_id": value["transfer_id"], "final_name": value["name"], "offset": 0}
            self._send(body("Accept", accept))
        elif message.name == "Chunk" and value["transfer_id"] in self._incoming:
            data = value["bytes"]
            if value["form"] == "Zstd":
                data = zstandard.ZstdDecompressor().decompress(data, max_output_size=CHUNK_MOST)
            self._incoming[value["transfer_id"]][1] += data
        elif message.name == "Finish" and value in self._incoming:
            name, data, folder_id = self._incoming.pop(value)
            self.received[name] = bytes(data)
            if folder_id is not None:
                self._uploading[folder_id][1] += len(data)
            self._send(body("Complete", {"transfer_id": value, "final_name": name, "bytes_written": len(data)}))
        else:
            return False
        return True

    def on_message(self, message):
        if self._take_upload(message):
            return
        folder = getattr(self, "_folder", None)
        if folder and (
            message.name == "FolderAccept"
            or (message.name == "Complete" and message.value["transfer_id"] in self.offers)
        ):
            self._next_in_folder()
            return
        if message.name != "Accept":
            return
        offer = self.offers.get(message.value["transfer_id"])
        if offer is None:
            return
        transfer_id = message.value["transfer_id"]
        data = offer["data"]
        chunks = offer.get("chunks") or [
            (seq, data[at : at + CHUNK]) for seq, at in enumerate(range(0, len(data), CHUNK))
        ]
        for seq, part in chunks:
            chunk = {"transfer_id": transfer_id, "seq": seq, "form": "Raw", "bytes": part}
            self._send(body("Chunk", chunk))
        if offer.get("finish", True):
            self._send(body("Finish", transfer_id))
