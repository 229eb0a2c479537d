"""Files dropped on a window of the X display as a file manager drops them, by the XDND protocol (version 5): the
source offers text/uri-list, moves over the target, drops, serves the selection the target asks for and waits for
the target to say it has finished. Wine turns such a drop on a window that takes files into WM_DROPFILES."""

import ctypes
import ctypes.util
import time
from pathlib import Path
from urllib.parse import quote

CLIENT_MESSAGE, SELECTION_REQUEST, SELECTION_NOTIFY = 33, 30, 31
PROP_MODE_REPLACE = 0
VERSION = 5


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class _SelectionRequest(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("owner", ctypes.c_ulong),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class _Selection(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class _Event(ctypes.Union):
    _fields_ = [
        ("type", ctypes.c_int),
        ("client", _ClientMessage),
        ("request", _SelectionRequest),
        ("selection", _Selection),
        ("pad", ctypes.c_long * 24),
    ]


def _library():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3
    x11.XCreateSimpleWindow.argtypes += [ctypes.c_ulong, ctypes.c_ulong]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int]
    x11.XChangeProperty.argtypes += [ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def drop_files(display_name, target, x, y, paths, timeout=15):
    """Drops the local `paths` on the X window `target` at the screen point (x, y); true once the target says it
    has finished with the drop, false when it refused it or said nothing in time."""
    x11 = _library()
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open the display {display_name}")
    atom = {name: x11.XInternAtom(display, name.encode(), 0) for name in _ATOMS}
    source = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    uris = "".join(f"file://{quote(str(Path(path).resolve()))}\r\n" for path in paths).encode()
    try:
        x11.XSetSelectionOwner(display, atom["XdndSelection"], source, 0)

        def send(kind, *values):
            event = _Event()
            event.client.type = CLIENT_MESSAGE
            event.client.window = target
            event.client.message_type = atom[kind]
            event.client.format = 32
            event.client.l[:] = (source, *values, *[0] * (4 - len(values)))
            x11.XSendEvent(display, target, 0, 0, ctypes.byref(event))
            x11.XFlush(display)

        send("XdndEnter", VERSION << 24, atom["text/uri-list"], 0, 0)
        send("XdndPosition", 0, (x << 16) | y, 0, atom["XdndActionCopy"])
        accepted = None
        finished = None
        dropped = False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and finished is None:
            if not x11.XPending(display):
                if accepted is not None and not dropped:
                    if not accepted:
                        break
                    send("XdndDrop", 0, 0)
                    dropped = True
                time.sleep(0.01)
                continue
            event = _Event()
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type == SELECTION_REQUEST:
                _serve(x11, display, event.request, atom, uris)
            elif event.type == CLIENT_MESSAGE and event.client.message_type == atom["XdndStatus"]:
                accepted = bool(event.client.l[1] & 1)
            elif event.type == CLIENT_MESSAGE and event.client.message_type == atom["XdndFinished"]:
                finished = dropped
        if not dropped and accepted is False:
            send("XdndLeave")
        return bool(finished)
    finally:
        x11.XDestroyWindow(display, source)
        x11.XCloseDisplay(display)


_ATOMS = (
    "XdndSelection",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndDrop",
    "XdndLeave",
    "XdndFinished",
    "XdndActionCopy",
    "text/uri-list",
)


def _serve(x11, display, request, atom, uris):
    """Answers a request for the dragged selection: the URI list for its own type, nothing for any other."""
    answer = _Event()
    answer.selection.type = SELECTION_NOTIFY
    answer.selection.requestor = request.requestor
    answer.selection.selection = request.selection
    answer.selection.target = request.target
    answer.selection.time = request.time
    answer.selection.property = 0
    if request.target == atom["text/uri-list"] and request.property:
        x11.XChangeProperty(
            display, request.requestor, request.property, request.target, 8, PROP_MODE_REPLACE, uris, len(uris)
        )
        answer.selection.property = request.property
    x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(answer))
    x11.XFlush(display)
