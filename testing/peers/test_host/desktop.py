"""What the host's desktop answers on the control stream: authentication, its
displays (as asked by layouts and virtual-display requests), pointer images by
id and the clipboard. Everything else a test sends through the command port."""

import logging
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional

from google.protobuf import json_format

from peer_support.framing import encode_varint
from peer_support.schemas import session

log = logging.getLogger("test_host")

VIEW, CONTROL, CLIPBOARD = 0x1, 0x2, 0x4
PRIMARY, VIRTUAL = 0x1, 0x2
DISPLAY_ID_PREFIX = "display-"


@dataclass
class Display:
    id: str
    x: int
    y: int
    width: int
    height: int
    flags: int = 0

    @staticmethod
    def parse(text: str, index: int) -> "Display":
        """WIDTHxHEIGHT[+X+Y][:FLAGS], as the command line gives it."""
        geometry, _, flags = text.partition(":")
        size, *origin = geometry.split("+")
        width, height = (int(v) for v in size.split("x"))
        x, y = (int(v) for v in origin) if origin else (0, 0)
        return Display(f"{DISPLAY_ID_PREFIX}{index}", x, y, width, height, int(flags, 0) if flags else 0)

    def info(self):
        return session.DisplayInfo(id=self.id, flags=self.flags,
                                   bounds=session.Rect(x=self.x, y=self.y, width=self.width, height=self.height))


def default_displays() -> List[Display]:
    return [Display(f"{DISPLAY_ID_PREFIX}1", 0, 0, 320, 240, PRIMARY)]


@dataclass
class DesktopOptions:
    # PeerInfoMesg fields in protobuf JSON names that replace the defaults;
    # a null value clears the field (say "videoEncoders": null).
    peer_info: Dict = field(default_factory=dict)
    user_name: Optional[str] = None   # with password: UserPass is checked against these
    password: Optional[str] = None
    access_mask: int = VIEW | CONTROL | CLIPBOARD
    auth_error: tuple = (session.ErrorMesg.CODE_CREDENTIALS_REQUIRED, session.ErrorMesg.SUB_ERROR_1)
    accept_interactive: bool = False  # answer interactive requests at once instead of on command
    displays: List[Display] = field(default_factory=default_displays)
    displays_on_request: bool = True  # else only the command "displays" publishes them


def host_peer_info(options: DesktopOptions):
    info = session.PeerInfoMesg(os_kind=session.PeerInfoMesg.OS_KIND_WINDOWS, protocol_version=1,
                                supports_resolution_change=True, supports_text_key_up=True,
                                supports_audio=True, supports_peer_signal=True)
    encoder = info.video_encoders.encoders.add(encoder_id="vp8", codec=session.VideoEncoderInfo.CODEC_VP8)
    encoder.pixel_formats.append(session.PIXEL_FORMAT_I420)
    apply_fields(info, options.peer_info)
    return info


def apply_fields(message, fields: Dict) -> None:
    """Replaces or clears the named fields of a message (protobuf JSON names)."""
    by_json_name = {f.json_name: f for f in message.DESCRIPTOR.fields}
    by_json_name.update({f.name: f for f in message.DESCRIPTOR.fields})
    for name, value in fields.items():
        descriptor = by_json_name[name]
        message.ClearField(descriptor.name)
        if value is not None:
            json_format.ParseDict({descriptor.json_name: value}, message)


def pointer_pixels(pointer_id: str, width: int, height: int) -> bytes:
    """A pattern that differs between ids, so a test can tell images apart."""
    seed = sum(pointer_id.encode()) & 0xFF
    return bytes((seed + i) & 0xFF for i in range(width * height * 4))


class HostDesktop:
    """One control stream's desktop. `send` writes a ControlPeer to the viewer,
    `record` notes an event line."""

    def __init__(self, options: DesktopOptions, send: Callable, record: Callable[[str], None],
                 add_media: Callable[[], None], show_display: Callable[[int, int], None]):
        self.options = options
        self.peer_info = host_peer_info(options)
        self.authenticated = False
        self.interactive_pending = False
        self.own_displays = list(options.displays)
        self.displays = list(options.displays)
        self.current_display_id = self.displays[0].id if self.displays else ""
        self.pointers: Dict[str, session.ControlPeer] = {}
        self.clipboard: Dict[int, bytes] = {}
        self.stream_requested = False
        self._send = send
        self._record = record
        self._add_media = add_media
        self._show_display = show_display

    @property
    def checks_credentials(self) -> bool:
        return self.options.user_name is not None or self.options.password is not None

    def handle(self, message) -> None:
        if message.HasField("auth"):
            self._on_auth(message.auth)
        client = message.desktop_client
        if client.HasField("add_media_stream"):
            self._on_stream_request()
        if client.HasField("capture_display"):
            self._on_capture_display(client.capture_display)
        if client.HasField("virtual_display_control"):
            self._on_virtual_displays(client.virtual_display_control)
        if client.pointer_updates_request.HasField("pointer_updates"):
            self._record(f"pointer_updates {'on' if client.pointer_updates_request.pointer_updates else 'off'}")
        if client.pointer_updates_request.pointer_id:
            self._on_pointer_request(client.pointer_updates_request.pointer_id)
        if client.HasField("clipboard"):
            self._on_clipboard(client.clipboard)

    def _on_stream_request(self) -> None:
        if self.checks_credentials and not self.authenticated:
            self.send_error(session.ErrorMesg.CODE_CREDENTIALS_REQUIRED, None, "not authenticated")
            self._record("desktop_refused")
            return
        self.stream_requested = True
        self._add_media()
        if self.options.displays_on_request:
            self.publish_displays()

    # Authentication

    def _on_auth(self, auth) -> None:
        if auth.HasField("interactive_auth"):
            if not self.peer_info.supports_interactive_auth:
                self._refuse("interactive authentication is not supported")
                return
            self._record("interactive_auth_requested")
            self.interactive_pending = True
            if self.options.accept_interactive:
                self.answer_interactive(True)
        elif auth.HasField("anonymous_auth"):
            if self.peer_info.supports_anonymous_auth:
                self._grant("anonymous")
            else:
                self._refuse("anonymous authentication is not allowed")
        elif auth.HasField("user_pass"):
            if self._credentials_match(auth.user_pass):
                self._grant("password")
            else:
                self._refuse("wrong user name or password")

    def _credentials_match(self, user_pass) -> bool:
        if not self.checks_credentials:
            return True
        return (user_pass.user_name, user_pass.password) == (self.options.user_name or "",
                                                              self.options.password or "")

    def answer_interactive(self, accepted: bool) -> None:
        if not self.interactive_pending:
            return
        self.interactive_pending = False
        if accepted:
            self._grant("interactive")
        else:
            self.send_error(session.ErrorMesg.CODE_CREDENTIALS_REQUIRED, session.ErrorMesg.SUB_ERROR_DECLINED,
                            "declined by the host's user")
            self._record("auth_refused interactive")

    def _grant(self, how: str) -> None:
        self.authenticated = True
        self._send(session.ControlPeer(auth=session.AuthMesg(access_mask=self.options.access_mask)))
        self._record(f"auth_granted {how}")

    def _refuse(self, why: str) -> None:
        code, subcode = self.options.auth_error
        self.send_error(code, subcode, why)
        self._record(f"auth_refused {why.replace(' ', '_')}")

    def send_error(self, code: int, subcode: Optional[int], text: str) -> None:
        error = session.ErrorMesg(code=code, text=text)
        if subcode is not None:
            error.suberror = subcode
        self._send(session.ControlPeer(error=error))

    # Displays

    def publish_displays(self) -> None:
        config = session.ControlPeer()
        display_config = config.desktop_server.display_config
        display_config.current_display_id = self.current_display_id
        display_config.displays.extend(display.info() for display in self.displays)
        self._send(config)
        self._record(f"displays_published {len(self.displays)}")

    def _on_capture_display(self, capture) -> None:
        changed = laid_out = False
        if capture.display_id:
            self.current_display_id = capture.display_id
            changed = True
        if capture.HasField("set_display"):
            layout = capture.set_display
            if layout.restore_layout:
                self.displays = self.own_displays + self._virtual_displays()
                changed = laid_out = True
            elif layout.apply_layout:
                self.displays = [self._requested(info) for info in layout.displays] + self._virtual_displays()
                changed = laid_out = True
        if changed:
            if self.current_display_id not in {d.id for d in self.displays} and self.displays:
                self.current_display_id = self.displays[0].id
            self.publish_displays()
        if laid_out:
            self._show_current_display()

    def _show_current_display(self) -> None:
        """The picture takes the size of the display it shows. Only a layout
        changes it: a host that is never given one keeps its first picture."""
        current = next((d for d in self.displays if d.id == self.current_display_id), None)
        if current is not None:
            self._show_display(current.width, current.height)

    @staticmethod
    def _requested(info) -> Display:
        bounds = info.bounds
        return Display(info.id, bounds.x, bounds.y, bounds.width, bounds.height, info.flags & PRIMARY)

    def _virtual_displays(self) -> List[Display]:
        return [d for d in self.displays if d.flags & VIRTUAL]

    def _on_virtual_displays(self, control) -> None:
        physical = [d for d in self.displays if not d.flags & VIRTUAL]
        right = max((d.x + d.width for d in physical), default=0)
        created = []
        for index, info in enumerate(control.create_displays.displays):
            if not info.modes:
                continue
            mode = info.modes[0].size
            created.append(Display(f"virtual-{index + 1}", right, 0, mode.width, mode.height, VIRTUAL))
            right += mode.width
        self.displays = physical + created
        self._record(f"virtual_displays {len(created)}")
        status = session.ControlPeer()
        status.desktop_server.session_status.virtual_displays.state = session.DesktopSessionStatusMesg. \
            VirtualDisplaysStatus.STATE_2
        status.desktop_server.session_status.virtual_displays.detail = f"{len(created)} virtual displays"
        self._send(status)
        self.publish_displays()

    # Pointers

    def add_pointer(self, pointer_id: str, width: int, height: int, scale: int, hotspot=(0, 0),
                    image_format: int = session.Image.FORMAT_RGBA32, data: Optional[bytes] = None) -> None:
        update = session.ControlPeer()
        image = update.desktop_server.pointer_update.pointer_image
        image.pointer_id = pointer_id
        image.hotspot.x, image.hotspot.y = hotspot
        image.image.size.width, image.image.size.height = width, height
        if image_format in session.Image.Format.values():
            image.image.format = image_format
        else:
            # A format the schema lacks goes as the field's raw value, as a newer host would write it.
            image.image.MergeFromString(b"\x10" + encode_varint(image_format))
        image.image.scale_percent = scale
        image.image.data = pointer_pixels(pointer_id, width, height) if data is None else data
        self.pointers[pointer_id] = update

    def select_pointer(self, pointer_id: str) -> None:
        changed = session.ControlPeer()
        changed.desktop_server.pointer_update.changed.pointer_id = pointer_id
        self._send(changed)

    def send_pointer_image(self, pointer_id: str) -> bool:
        if pointer_id not in self.pointers:
            return False
        self._send(self.pointers[pointer_id])
        return True

    def _on_pointer_request(self, pointer_id: str) -> None:
        found = self.send_pointer_image(pointer_id)
        self._record(f"pointer_requested {pointer_id} {'sent' if found else 'unknown'}")

    # Clipboard

    def offer_clipboard(self, contents: Dict[int, bytes]) -> None:
        self.clipboard = dict(contents)
        offer = session.ControlPeer()
        offer.desktop_server.clipboard.available.formats.extend(sorted(contents))
        self._send(offer)

    def request_clipboard(self, wanted: int) -> None:
        request = session.ControlPeer()
        request.desktop_server.clipboard.request.format = wanted
        self._send(request)

    def _on_clipboard(self, clipboard) -> None:
        if clipboard.HasField("request"):
            wanted = clipboard.request.format
            reply = session.ControlPeer()
            reply.desktop_server.clipboard.content.format = wanted
            reply.desktop_server.clipboard.content.data = self.clipboard.get(wanted, b"")
            self._send(reply)
            self._record(f"clipboard_requested {wanted}")
        if clipboard.HasField("available"):
            self._record("clipboard_offered " + ",".join(str(f) for f in clipboard.available.formats))
        if clipboard.HasField("content"):
            self._record(f"clipboard_received {clipboard.content.format} {len(clipboard.content.data)}")
