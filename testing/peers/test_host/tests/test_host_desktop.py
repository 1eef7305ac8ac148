"""The host's desktop exchanges, driven by the schema-built viewer of viewer.py
(signalled straight to the host) and through the host's command port."""

import asyncio
import json
import os

import pytest

from peer_support.schemas import session
from peer_support.signalling import description_payload
from test_host import DesktopOptions, Display, Host, HostOptions
from test_host.media import (BAR_COLOURS, ToneTrack, dominant_frequency, shows_colour_bars, tone_samples,
                             video_size, SAMPLE_RATE, TONE_HERTZ)

from viewer import Viewer, first_frame_that, has_part

TEXT_FORMAT = 1  # ClipboardFormat CLIPBOARD_FORMAT_TEXT
WRONG_CREDENTIALS = (session.ErrorMesg.CODE_TOO_MANY_LOGIN_ATTEMPTS, session.ErrorMesg.SUB_ERROR_NOT_SUPPORTED)


class Pair:
    """A host and a viewer whose signals go straight to each other."""

    def __init__(self, options: HostOptions):
        self.host = Host(options)

        async def to_host(payload: bytes, is_offer: bool) -> None:
            await self.host.deliver("viewer", "direct-1", payload, to_viewer)

        async def to_viewer(payload: bytes, is_offer: bool) -> None:
            await self.viewer.handle(payload)

        self.viewer = Viewer(to_host)

    async def connect(self, channel: str = "rtc"):
        if channel != "rtc":
            tunnel = self.viewer.pc.createDataChannel(channel)
        await self.viewer.offer()
        await asyncio.wait_for(self.viewer.opened.wait(), 10)
        info = await self.viewer.next_received(has_part("peer_info"))
        self.viewer.send_peer_info(compression=False)
        return (info.peer_info, tunnel) if channel != "rtc" else info.peer_info

    def auth(self, **fields):
        self.viewer.send(session.ControlPeer(auth=session.AuthMesg(**fields)))

    async def close(self):
        await self.viewer.close()
        await self.host.stop()


def desktop_options(**fields) -> HostOptions:
    return HostOptions(compression=False, desktop=DesktopOptions(**fields))


def answer_of(message):
    if message.HasField("error"):
        return ("error", message.error.code, message.error.suberror)
    return ("granted", message.auth.access_mask)


PASSWORD = dict(user_name="alice", password="secret", auth_error=WRONG_CREDENTIALS)


@pytest.mark.parametrize("options, request_fields, expected", [
    (dict(peer_info={"supportsAnonymousAuth": True}), dict(anonymous_auth=session.AuthMesg.AnonymousAuth()),
     ("granted", 0x7)),
    (dict(auth_error=WRONG_CREDENTIALS), dict(anonymous_auth=session.AuthMesg.AnonymousAuth()),
     ("error",) + WRONG_CREDENTIALS),
    (PASSWORD, dict(user_pass=session.AuthMesg.UserPass(user_name="alice", password="secret")), ("granted", 0x7)),
    (PASSWORD, dict(user_pass=session.AuthMesg.UserPass(user_name="alice", password="wrong")),
     ("error",) + WRONG_CREDENTIALS),
    (dict(access_mask=0x2), dict(user_pass=session.AuthMesg.UserPass()), ("granted", 0x2)),
    (dict(peer_info={"supportsInteractiveAuth": True}, accept_interactive=True),
     dict(interactive_auth=session.AuthMesg.InteractiveAuth()), ("granted", 0x7)),
], ids=["anonymous allowed", "anonymous refused", "right password", "wrong password", "control only",
        "interactive"])
def test_authentication_is_answered_with_rights_or_an_error(run, options, request_fields, expected):
    async def scenario():
        pair = Pair(desktop_options(**options))
        await pair.connect()
        pair.auth(**request_fields)
        answer = await pair.viewer.next_received(lambda m: m.HasField("auth") or m.HasField("error"))
        await pair.close()
        return answer_of(answer)

    assert run(scenario()) == expected


def test_the_desktop_needs_authentication_when_the_host_checks_credentials(run):
    async def scenario():
        pair = Pair(desktop_options(**PASSWORD))
        await pair.connect()
        pair.viewer.ask_for_desktop()
        refused = await pair.viewer.next_received(has_part("error"))
        pair.auth(user_pass=session.AuthMesg.UserPass(user_name="alice", password="secret"))
        await pair.viewer.next_received(has_part("auth"))
        pair.viewer.ask_for_desktop()
        displays = await pair.viewer.next_received(lambda m: m.desktop_server.HasField("display_config"))
        await pair.close()
        return refused.error.code, displays.desktop_server.display_config

    code, config = run(scenario())
    assert code == session.ErrorMesg.CODE_CREDENTIALS_REQUIRED
    assert config.current_display_id == "display-1" and len(config.displays) == 1


def test_the_peer_info_takes_the_chosen_fields(run):
    async def scenario():
        pair = Pair(desktop_options(peer_info={"osKind": "OS_KIND_MACOS", "maxVirtualDisplays": 2,
                                               "supportsAudio": None, "videoEncoders": {"encoders": [
                                                   {"encoderId": "vopa.aom.av1", "codec": "CODEC_AV1",
                                                    "pixelFormats": ["PIXEL_FORMAT_I420", "PIXEL_FORMAT_I444"]}]}}))
        info = await pair.connect()
        await pair.close()
        return info

    info = run(scenario())
    assert info.os_kind == session.PeerInfoMesg.OS_KIND_MACOS and info.max_virtual_displays == 2
    assert not info.HasField("supports_audio") and info.supports_peer_signal
    assert [(e.encoder_id, list(e.pixel_formats)) for e in info.video_encoders.encoders] == [
        ("vopa.aom.av1", [session.PIXEL_FORMAT_I420, session.PIXEL_FORMAT_I444])]


def layout_request(*displays, restore=False):
    request = session.ControlPeer()
    set_display = request.desktop_client.capture_display.set_display
    if restore:
        set_display.restore_layout = True
    for display_id, width, height, flags in displays:
        set_display.displays.add(id=display_id, flags=flags,
                                 bounds=session.Rect(x=0, y=0, width=width, height=height))
    if displays:
        set_display.apply_layout = True
    return request


def virtual_request(*sizes):
    request = session.ControlPeer()
    create = request.desktop_client.virtual_display_control.create_displays
    for width, height in sizes:
        create.displays.add().modes.add(size=session.Size(width=width, height=height), refresh_rate=60)
    return request


def published(config):
    return [(d.id, d.bounds.width, d.bounds.height, d.flags) for d in config.displays]


def test_a_layout_or_virtual_display_request_changes_the_published_displays(run):
    async def scenario():
        pair = Pair(desktop_options(displays=[Display("a", 0, 0, 1280, 720, 1), Display("b", 1280, 0, 800, 600)]))
        await pair.connect()
        pair.auth(user_pass=session.AuthMesg.UserPass())
        pair.viewer.ask_for_desktop()

        async def next_config():
            message = await pair.viewer.next_received(lambda m: m.desktop_server.HasField("display_config"))
            return published(message.desktop_server.display_config)

        configs = [await next_config()]
        pair.viewer.send(layout_request(("a", 1920, 1080, 1)))
        configs.append(await next_config())
        pair.viewer.send(virtual_request((1024, 768)))
        status = await pair.viewer.next_received(lambda m: m.desktop_server.HasField("session_status"))
        configs.append(await next_config())
        pair.viewer.send(layout_request(restore=True))
        configs.append(await next_config())
        await pair.close()
        return configs, status.desktop_server.session_status.virtual_displays

    configs, status = run(scenario())
    assert configs == [
        [("a", 1280, 720, 1), ("b", 800, 600, 0)],
        [("a", 1920, 1080, 1)],
        [("a", 1920, 1080, 1), ("virtual-1", 1024, 768, 2)],
        [("a", 1280, 720, 1), ("b", 800, 600, 0), ("virtual-1", 1024, 768, 2)],
    ]
    assert status.detail == "1 virtual displays"


@pytest.mark.parametrize("display, picture", [
    ((1024, 768), (1024, 768)),
    ((1023, 767), (1022, 766)),
    ((3840, 2160), (1920, 1080)),
    ((1200, 4000), (360, 1200)),
    ((2 ** 31 - 1, 1), (1920, 2)),
    ((0, -5), (2, 2)),
], ids=["as asked", "odd sides", "too wide", "too tall", "absurd", "empty"])
def test_a_display_size_becomes_an_even_picture_within_the_bound(display, picture):
    assert video_size(*display) == picture


def bars_fill(frame) -> bool:
    """The four bars, and the outermost columns are the first and last bar's."""
    image = frame.to_ndarray(format="rgb24")
    middle = image[image.shape[0] // 2]
    edges = (middle[0], middle[-1])
    return shows_colour_bars(frame) and all(
        abs(int(got) - want) <= 48 for edge, colour in zip(edges, (BAR_COLOURS[0], BAR_COLOURS[-1]))
        for got, want in zip(edge, colour))


def test_the_picture_takes_the_size_of_the_display_a_layout_gives(run):
    async def scenario():
        pair = Pair(desktop_options())
        await pair.connect()
        pair.viewer.ask_for_desktop()
        sizes = []

        async def next_picture(size):
            frame = await first_frame_that(pair.viewer.video, lambda f: (f.width, f.height) == size, timeout=15)
            sizes.append(((frame.width, frame.height), bars_fill(frame)))

        await next_picture((320, 240))
        for layout, picture in ((("display-1", 1024, 768, 1), (1024, 768)),
                                (("display-1", 3840, 2160, 1), (1920, 1080))):
            pair.viewer.send(layout_request(layout))
            await next_picture(picture)
        pair.viewer.send(layout_request(restore=True))
        await next_picture((320, 240))
        await pair.close()
        return sizes

    assert run(scenario(), timeout=60) == [((320, 240), True), ((1024, 768), True), ((1920, 1080), True),
                                           ((320, 240), True)]


async def command(port: int, request: dict) -> dict:
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write((json.dumps(request) + "\n").encode())
    answer = json.loads(await reader.readline())
    writer.close()
    return answer


def pointer_request(pointer_id: str):
    request = session.ControlPeer()
    request.desktop_client.pointer_updates_request.pointer_id = pointer_id
    return request


def test_a_pointer_request_returns_the_image_of_that_id(run):
    async def scenario():
        pair = Pair(desktop_options())
        port = await pair.host.listen_commands()
        await pair.connect()
        for pointer_id, width in (("arrow", 16), ("hand", 24)):
            assert (await command(port, {"cmd": "pointer", "id": pointer_id, "width": width, "height": 8,
                                         "scale": 150, "hotspot": [3, 4]}))["ok"]
        assert (await command(port, {"cmd": "pointer", "id": "arrow", "select": True}))["ok"]
        changed = await pair.viewer.next_received(lambda m: m.desktop_server.HasField("pointer_update"))
        pair.viewer.send(pointer_request("hand"))
        image = await pair.viewer.next_received(lambda m: m.desktop_server.pointer_update.HasField("pointer_image"))
        pair.viewer.send(pointer_request("nothing"))
        await pair.host.wait_for_event("pointer_requested nothing unknown")
        wish = session.ControlPeer()
        wish.desktop_client.pointer_updates_request.pointer_updates = False
        pair.viewer.send(wish)
        await pair.host.wait_for_event("pointer_updates off")
        await pair.close()
        return changed.desktop_server.pointer_update.changed, image.desktop_server.pointer_update.pointer_image

    changed, image = run(scenario())
    assert changed.pointer_id == "arrow"
    assert (image.pointer_id, image.image.size.width, image.image.size.height) == ("hand", 24, 8)
    assert (image.hotspot.x, image.hotspot.y, image.image.scale_percent) == (3, 4, 150)
    assert len(image.image.data) == 24 * 8 * 4


def test_the_command_port_sends_what_it_is_told_and_reports_what_came_in(run):
    async def scenario():
        pair = Pair(desktop_options())
        port = await pair.host.listen_commands()
        await pair.connect()
        joined = {"multi_partner": {"init": {"id": "me"}, "joined": {"partners": [{"id": "p1", "name": "Bob"}]}}}
        answers = [await command(port, {"cmd": "send", "message": joined}),
                   await command(port, {"cmd": "error", "code": 6, "text": "no sharing"}),
                   await command(port, {"cmd": "clipboard", "contents": {"1": "host text"}})]
        partner = await pair.viewer.next_received(has_part("multi_partner"))
        error = await pair.viewer.next_received(has_part("error"))
        offer = await pair.viewer.next_received(lambda m: m.desktop_server.HasField("clipboard"))
        request = session.ControlPeer()
        request.desktop_client.clipboard.request.format = TEXT_FORMAT
        pair.viewer.send(request)
        content = await pair.viewer.next_received(lambda m: m.desktop_server.clipboard.HasField("content"))
        answers.append(await command(port, {"cmd": "clipboard_request", "format": 3}))
        asked = await pair.viewer.next_received(lambda m: m.desktop_server.clipboard.HasField("request"))
        key = session.ControlPeer()
        key.desktop_client.input.key.pressed = True
        key.desktop_client.input.key.usb_usage = 0x70004
        pair.viewer.send(key)
        waited = await command(port, {"cmd": "wait", "has": "desktop_client.input.key", "timeout": 10})
        bad = await command(port, {"cmd": "nonsense"})
        await pair.close()
        return answers, partner, error, offer, content, asked, waited, bad

    answers, partner, error, offer, content, asked, waited, bad = run(scenario())
    assert all(answer["ok"] for answer in answers)
    assert partner.multi_partner.joined.partners[0].name == "Bob" and partner.multi_partner.init.id == "me"
    assert (error.error.code, error.error.HasField("suberror")) == (6, False)
    assert list(offer.desktop_server.clipboard.available.formats) == [TEXT_FORMAT]
    assert content.desktop_server.clipboard.content.data == b"host text"
    assert asked.desktop_server.clipboard.request.format == 3  # HTML
    assert waited["messages"] == [{"desktop_client": {"input": {"key": {"pressed": True, "usb_usage": 0x70004}}}}]
    assert not bad["ok"]


def test_the_host_measures_the_pitch_of_the_viewers_audio(run):
    async def scenario():
        pair = Pair(desktop_options())
        await pair.connect()
        pair.viewer.ask_for_desktop()
        await asyncio.wait_for(pair.viewer.video.get(), 10)
        # As the client does: its own track comes in a later offer.
        pair.viewer.pc.addTrack(ToneTrack())
        await pair.viewer.pc.setLocalDescription(await pair.viewer.pc.createOffer())
        await pair.viewer._send_payload(description_payload(pair.viewer.pc.localDescription, rtcv2=True), True)
        await pair.host.wait_for(lambda events: any(e.startswith("peeraudio_frequency") for e in events), 15)
        frequency = pair.host.peer_audio_frequency
        await pair.close()
        return frequency

    assert abs(run(scenario()) - TONE_HERTZ) <= 10


def test_the_pitch_of_a_pure_tone_is_its_frequency():
    assert abs(dominant_frequency(tone_samples(0, SAMPLE_RATE).astype(float), SAMPLE_RATE) - TONE_HERTZ) < 1


async def echo_server():
    received = bytearray()

    async def serve(reader, writer):
        while data := await reader.read(65536):
            received.extend(data)
            writer.write(data)
            await writer.drain()
        writer.close()

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    return server, received


def test_the_forwarding_mode_relays_a_tunnel_both_ways_unchanged(run):
    async def scenario():
        server, received_by_server = await echo_server()
        options = desktop_options()
        options.forward_port = server.sockets[0].getsockname()[1]
        pair = Pair(options)
        # A forwarding host relays "rtc" too, so no peer information comes.
        tunnel = pair.viewer.pc.createDataChannel("rdp")
        await pair.viewer.offer()
        echoed = bytearray()
        done = asyncio.Event()
        payload = os.urandom(1024 * 1024)

        def on_message(data):
            echoed.extend(data)
            if len(echoed) >= len(payload):
                done.set()

        tunnel.on("message", on_message)
        if tunnel.readyState != "open":
            opened = asyncio.Event()
            tunnel.on("open", opened.set)
            await asyncio.wait_for(opened.wait(), 10)
        for start in range(0, len(payload), 16384):
            tunnel.send(payload[start:start + 16384])
        await asyncio.wait_for(done.wait(), 30)
        await pair.close()
        server.close()
        return payload, bytes(received_by_server), bytes(echoed)

    payload, at_server, echoed = run(scenario(), timeout=60)
    assert at_server == payload and echoed == payload
