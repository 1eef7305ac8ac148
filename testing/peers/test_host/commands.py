"""The host's command port: JSON lines on 127.0.0.1. Each request is one
object with "cmd"; each answer one object with "ok" (and "error" when false).
A test tells the host what to send and reads what it received, decoded, and
waits on it here instead of sleeping."""

import asyncio
import base64
import json
import logging
from typing import Dict, Optional

from google.protobuf import json_format

from peer_support.schemas import session

from .desktop import Display, apply_fields
from .control_stream import UnparsableFrame

log = logging.getLogger("test_host")

REQUEST_LIMIT = 4 * 1024 * 1024
DEFAULT_WAIT = 10.0


class CommandError(Exception):
    pass


def decoded(message) -> Dict:
    if isinstance(message, UnparsableFrame):
        return {"unparsable": base64.b64encode(message.data).decode()}
    return json_format.MessageToDict(message, preserving_proto_field_name=True)


def has_path(message, path: str) -> bool:
    """Whether every message field along a dotted path is present."""
    if isinstance(message, UnparsableFrame):
        return False
    for name in path.split("."):
        if name not in message.DESCRIPTOR.fields_by_name or not message.HasField(name):
            return False
        message = getattr(message, name)
    return True


class CommandPort:
    def __init__(self, host):
        self._host = host
        self._server: Optional[asyncio.AbstractServer] = None

    async def start(self, port: int = 0) -> int:
        self._server = await asyncio.start_server(self._serve, "127.0.0.1", port, limit=REQUEST_LIMIT)
        port = self._server.sockets[0].getsockname()[1]
        self._host.record(f"command_port {port}")
        return port

    async def stop(self) -> None:
        if self._server is not None:
            self._server.close()
            await self._server.wait_closed()

    async def _serve(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        try:
            while line := await reader.readline():
                try:
                    answer = {"ok": True, **(await self.run(json.loads(line)))}
                except (CommandError, ValueError, KeyError, TypeError, json_format.ParseError) as error:
                    answer = {"ok": False, "error": f"{type(error).__name__}: {error}"}
                except asyncio.TimeoutError:
                    answer = {"ok": False, "error": "timed out"}
                writer.write((json.dumps(answer) + "\n").encode())
                await writer.drain()
        except (ConnectionError, asyncio.LimitOverrunError, ValueError):
            pass
        finally:
            writer.close()

    async def run(self, request: Dict) -> Dict:
        handler = getattr(self, "_cmd_" + request["cmd"], None)
        if handler is None:
            raise CommandError(f"unknown command {request['cmd']}")
        return await handler(request)

    def _control(self, request: Dict):
        control = self._host.control(request.get("connection"))
        if control is None:
            raise CommandError("no control stream yet")
        return control

    def _desktop(self, request: Dict):
        return self._control(request).desktop

    # What the host received and did

    async def _cmd_received(self, request: Dict) -> Dict:
        received = self._control(request).received
        start = request.get("from", 0)
        return {"messages": [decoded(m) for m in received[start:]], "next": len(received)}

    async def _cmd_wait(self, request: Dict) -> Dict:
        """Waits until `count` messages from index `from` on carry the field path `has`."""
        path, count, start = request["has"], request.get("count", 1), request.get("from", 0)

        def matches():
            control = self._host.control(request.get("connection"))
            if control is None:
                return []
            return [(i, m) for i, m in enumerate(control.received) if i >= start and has_path(m, path)]

        await self._host.wait_for(lambda events: len(matches()) >= count, request.get("timeout", DEFAULT_WAIT))
        found = matches()[:count]
        return {"messages": [decoded(m) for _, m in found], "next": found[-1][0] + 1}

    async def _cmd_events(self, request: Dict) -> Dict:
        start = request.get("from", 0)
        return {"events": self._host.events[start:], "next": len(self._host.events)}

    async def _cmd_wait_event(self, request: Dict) -> Dict:
        """Waits for an event line that starts with `prefix`, from index `from` on."""
        prefix, start = request["prefix"], request.get("from", 0)

        def found():
            return [(i, e) for i, e in enumerate(self._host.events) if i >= start and e.startswith(prefix)]

        await self._host.wait_for(lambda events: bool(found()), request.get("timeout", DEFAULT_WAIT))
        index, event = found()[0]
        return {"event": event, "next": index + 1}

    # What the host sends

    async def _cmd_send(self, request: Dict) -> Dict:
        message = json_format.ParseDict(request["message"], session.ControlPeer())
        self._control(request).send(message)
        return {}

    async def _cmd_error(self, request: Dict) -> Dict:
        self._desktop(request).send_error(request["code"], request.get("subcode"), request.get("text", ""))
        return {}

    async def _cmd_peer_info(self, request: Dict) -> Dict:
        """Changes the host's peer information and sends it again."""
        desktop = self._desktop(request)
        apply_fields(desktop.peer_info, request.get("fields", {}))
        self._control(request).send(session.ControlPeer(peer_info=desktop.peer_info))
        return {}

    async def _cmd_displays(self, request: Dict) -> Dict:
        desktop = self._desktop(request)
        displays = [Display.parse(text, index + 1) for index, text in enumerate(request["displays"])]
        desktop.own_displays = displays
        desktop.displays = list(displays)
        desktop.current_display_id = request.get("current", displays[0].id if displays else "")
        desktop.publish_displays()
        return {}

    async def _cmd_interactive(self, request: Dict) -> Dict:
        self._desktop(request).answer_interactive(bool(request.get("accept", True)))
        return {}

    async def _cmd_pointer(self, request: Dict) -> Dict:
        """Adds a pointer image; "select" sends Changed for it, "image" sends the image itself."""
        desktop = self._desktop(request)
        data = base64.b64decode(request["data"]) if "data" in request else None
        desktop.add_pointer(request["id"], request.get("width", 32), request.get("height", 32),
                            request.get("scale", 100), tuple(request.get("hotspot", (0, 0))),
                            request.get("format", session.Image.FORMAT_RGBA32), data)
        if request.get("select", False):
            desktop.select_pointer(request["id"])
        if request.get("image", False):
            desktop.send_pointer_image(request["id"])
        return {}

    async def _cmd_clipboard(self, request: Dict) -> Dict:
        """Offers the host's clipboard: {"contents": {"1": "text", "3": "<b>html</b>"}}."""
        contents = {int(kind): text.encode() for kind, text in request["contents"].items()}
        self._desktop(request).offer_clipboard(contents)
        return {}

    async def _cmd_clipboard_request(self, request: Dict) -> Dict:
        """Asks the viewer for its clipboard in one format: {"format": 3}."""
        self._desktop(request).request_clipboard(int(request["format"]))
        return {}

    async def _cmd_peeraudio(self, request: Dict) -> Dict:
        return {"frequency": self._host.peer_audio_frequency}

    async def _cmd_close(self, request: Dict) -> Dict:
        await self._host.close_connection(request.get("connection"), request.get("reason", 1))
        return {}
