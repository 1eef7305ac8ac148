import asyncio
import json
import sys
from dataclasses import dataclass
from pathlib import Path

import numpy
import pytest
from aiortc import RTCSessionDescription

from fake_connect import Device, FakeConnectService
from peer_support.certs import client_context
from peer_support.connect_client import ConnectClient
from peer_support.framing import MIB, FrameReader, OversizedFrame, encode_varint, frame, read_delimited
from peer_support.schemas import local_peer, peer_payload, session
from peer_support.signalling import parse_payload, peer_signal
from test_host import Host, HostFault, HostOptions
from test_host.control_stream import CONTROL_FRAME_LIMIT, ZSTD, UnparsableFrame
from test_host.media import SAMPLE_RATE, shows_colour_bars

from viewer import Viewer, ViewerDevice, first_frame_that, has_part

PEERS = Path(__file__).resolve().parents[2]
DEVICES = [Device("host", "token-h"), Device("viewer", "token-v")]
FAST_PINGS = 0.05


@dataclass
class Scene:
    fake: FakeConnectService
    host: Host
    device: ViewerDevice
    host_presence: object

    @property
    def viewer(self) -> Viewer:
        return self.device.viewer

    async def connect(self) -> None:
        await self.viewer.offer()
        await asyncio.wait_for(self.viewer.opened.wait(), 10)

    async def close(self) -> None:
        await self.device.close()
        await self.host.stop()
        await self.fake.stop()


async def scene(cert_dir, options: HostOptions = None, auth_code: str = "") -> Scene:
    fake = FakeConnectService(DEVICES, cert_dir)
    await fake.start()
    host = Host(options or HostOptions())
    await host.sign_on(fake.port, fake.client_context(), "token-h")
    client = ConnectClient(fake.port, fake.client_context())
    await client.sign_on(["token-v"])
    presence = await client.receive_until(lambda m: m.HasField("presence"))
    host_presence = peer_payload.ConnectVopaMesg.FromString(read_delimited(presence.presence.presence_blob))
    return Scene(fake, host, ViewerDevice(client, "host", auth_code=auth_code), host_presence)


def the_control(host: Host):
    return next(iter(host.peers.values())).control


COMPRESSION_START_FRAME = frame(session.ControlPeer(
    compression_start=session.CompressionStart(method=ZSTD)).SerializeToString())


def after_compression_start(deliveries):
    """The deliveries of the host after its CompressionStart, each its own."""
    return deliveries[deliveries.index(COMPRESSION_START_FRAME) + 1:]


def loud(audio_frame) -> bool:
    return int(numpy.abs(audio_frame.to_ndarray()).max()) > 1000


def test_a_viewer_reaches_the_host_through_the_service_and_gets_the_desktop(cert_dir, run):
    async def scenario():
        s = await scene(cert_dir, HostOptions(ping_interval=FAST_PINGS))
        await s.connect()
        host_info = await s.viewer.next_received(has_part("peer_info"))
        s.viewer.send_peer_info(compression=True)
        start = await s.viewer.next_received(has_part("compression_start"))
        s.viewer.start_compressing()
        s.viewer.ask_for_desktop()
        video = await first_frame_that(s.viewer.video, shows_colour_bars)
        audio = await first_frame_that(s.viewer.audio, loud)
        await s.viewer.next_received(has_part("ping"))
        answers_through_service = s.device.incoming.qsize()
        control = the_control(s.host)
        compressed = after_compression_start(s.viewer.raw)
        result = (host_info.peer_info, start.compression_start.method, video, audio, answers_through_service,
                  control, compressed, s.host_presence, list(s.host.events))
        await s.close()
        return result

    host_info, method, video, audio, answers_through_service, control, compressed, presence, events = run(scenario())
    server = presence.server_list.servers[0]
    assert (server.tunnel_id, server.name) == ("rtc", "Test host")
    assert list(presence.server_list.rtc_versions) == [1, 2]
    assert host_info.supports_peer_signal and list(host_info.compression_types) == [ZSTD]
    assert method == ZSTD
    assert (video.width, video.height) == (320, 240)
    assert audio.sample_rate == SAMPLE_RATE
    # The answer came through the service; the host's offer of its media went in-band.
    assert answers_through_service == 1
    assert {"answer_sent viewer-1", "offer_sent viewer-1", "answer_applied viewer-1"} <= set(events)
    assert control.compressing and any(m.desktop_client.HasField("add_media_stream") for m in control.received)
    assert compressed and {data[0] for data in compressed} == {0, 1}  # raw pings, zstd descriptions


def test_the_host_can_make_the_offer_with_its_channel_and_media(cert_dir, run):
    async def scenario():
        s = await scene(cert_dir)
        await s.host.offer_to("viewer")
        await asyncio.wait_for(s.viewer.opened.wait(), 10)
        label = s.viewer.channel.label
        host_info = await s.viewer.next_received(has_part("peer_info"))
        video = await first_frame_that(s.viewer.video, shows_colour_bars)
        offer = parse_payload(peer_payload.ConnectVopaMesg.FromString((await s.device.incoming.get()).payload)
                              .peer_signal.data)
        await s.close()
        return label, host_info, video, offer

    label, host_info, video, offer = run(scenario())
    assert label == "rtc" and host_info.peer_info.supports_peer_signal
    assert (offer.session_description.sdp_type, offer.session_description.rtcv2) == ("offer", True)
    # Audio and video keep apart header extension ids inside the one BUNDLE.
    sdp = offer.session_description.sdp
    assert "a=extmap:2 urn:ietf:params:rtp-hdrext:ssrc-audio-level" in sdp
    assert "a=extmap:3 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time" in sdp
    assert "a=msid:desktop desktopvideo" in sdp and "a=msid:desktop desktopaudio" in sdp


@pytest.mark.parametrize("fault, check", [
    (HostFault.CORRUPT_FRAME, lambda after: isinstance(after, UnparsableFrame)),
    (HostFault.OVERSIZED_FRAME,
     lambda after: isinstance(after, OversizedFrame) and after.length == CONTROL_FRAME_LIMIT + 1),
], ids=["corrupt frame", "oversized frame"])
def test_a_frame_fault_follows_the_peer_info(cert_dir, run, fault, check):
    async def scenario():
        s = await scene(cert_dir, HostOptions(faults=[fault]))
        await s.connect()
        first = await s.viewer.next_received()
        after = await s.viewer.next_received()
        await s.close()
        return first, after

    first, after = run(scenario())
    assert first.HasField("peer_info") and check(after)


def test_no_answer_fault_reads_the_offer_and_answers_nothing(cert_dir, run):
    async def scenario():
        s = await scene(cert_dir, HostOptions(faults=[HostFault.NO_ANSWER]))
        await s.viewer.offer()
        await s.host.wait_for_event("offer_ignored viewer-1")
        events = list(s.host.events)
        await s.close()
        return events

    assert not any(event.startswith("answer_sent") for event in run(scenario()))


@pytest.mark.parametrize("faults, ping_event", [([], "ping_sent"), ([HostFault.NO_PINGS], "ping_skipped")],
                         ids=["pings", "no pings"])
def test_the_control_stream_pings_unless_told_not_to(cert_dir, run, faults, ping_event):
    async def scenario():
        s = await scene(cert_dir, HostOptions(ping_interval=FAST_PINGS, faults=faults))
        await s.connect()
        await s.host.wait_for(lambda events: events.count(ping_event) >= 3)
        pings = [m for m in the_control(s.host).sent if m.HasField("ping")]
        await s.close()
        return len(pings)

    assert (run(scenario()) >= 3) == (not faults)


def test_a_viewer_that_never_pings_is_disconnected(cert_dir, run):
    async def scenario():
        s = await scene(cert_dir, HostOptions(ping_interval=FAST_PINGS, peer_timeout=4 * FAST_PINGS))
        await s.connect()
        error = await s.viewer.next_received(has_part("error"))
        await asyncio.wait_for(s.viewer.closed.wait(), 10)
        await s.close()
        return error.error

    error = run(scenario())
    assert (error.code, error.text) == (session.ErrorMesg.CODE_PING_TIMEOUT, "Ping Timeout")


def test_the_host_reads_split_and_merged_frames_and_ends_on_an_oversized_length(cert_dir, run):
    async def scenario():
        s = await scene(cert_dir, HostOptions(compression=False))
        await s.connect()
        control = the_control(s.host)
        info = s.viewer.encode(session.ControlPeer(peer_info=session.PeerInfoMesg(protocol_version=1)))
        for index in range(len(info)):
            s.viewer.send_bytes(info[index:index + 1])
        ping = s.viewer.encode(session.ControlPeer(ping=session.PingMesg()))
        s.viewer.send_bytes(ping + ping + ping)
        await s.host.wait_for(lambda events: events.count("control_received ping") == 3)
        s.viewer.send_bytes(encode_varint(CONTROL_FRAME_LIMIT + 1))
        await asyncio.wait_for(s.viewer.closed.wait(), 10)
        received = [[d.name for d, _ in m.ListFields()] for m in control.received]
        events = list(s.host.events)
        await s.close()
        return received, events

    received, events = run(scenario())
    assert received == [["peer_info"], ["ping"], ["ping"], ["ping"]]
    assert "control_framing_error" in events


async def lan_stream(port: int, cert_dir):
    return await asyncio.open_connection("127.0.0.1", port, ssl=client_context(Path(cert_dir) / "ca.pem"),
                                         server_hostname="localhost")


async def read_lan_message(reader, frames: FrameReader):
    while True:
        for data in frames.feed(await reader.read(65536)):
            return local_peer.ConnectLocalServerMesg.FromString(data)


def test_a_direct_viewer_says_hello_and_connects_over_the_lan_stream(cert_dir, run):
    async def scenario():
        host = Host(HostOptions())
        port = await host.listen_lan(cert_dir)
        reader, writer = await lan_stream(port, cert_dir)
        frames = FrameReader(MIB)
        hello = local_peer.ConnectLocalClientMesg(client_hello=local_peer.ConnectLocalClientHelloMesg())
        ping = local_peer.ConnectLocalClientMesg(ping=local_peer.ConnectLocalPingMesg())
        writer.write(frame(hello.SerializeToString()) + frame(ping.SerializeToString()))
        server_hello = (await read_lan_message(reader, frames)).server_hello

        async def send(payload: bytes, is_offer: bool) -> None:
            data = frame(local_peer.ConnectLocalClientMesg(
                peer_signal_after_hello=peer_signal("direct-1", payload)).SerializeToString())
            for index in range(len(data)):
                writer.write(data[index:index + 1])
                await writer.drain()

        viewer = Viewer(send)
        await viewer.offer()
        answer = (await read_lan_message(reader, frames)).peer_signal
        await viewer.handle(answer.data)
        await asyncio.wait_for(viewer.opened.wait(), 10)
        host_info = await viewer.next_received(has_part("peer_info"))

        oversized_reader, oversized_writer = await lan_stream(port, cert_dir)
        oversized_writer.write(encode_varint(MIB + 1))
        rest = await asyncio.wait_for(oversized_reader.read(), 10)
        events = list(host.events)
        writer.close()
        await viewer.close()
        await host.stop()
        return server_hello, answer.connection_id, host_info, rest, events

    server_hello, connection_id, host_info, rest, events = run(scenario())
    assert (server_hello.flag_1, server_hello.supports_rtcv2) == (True, True)
    assert connection_id == "direct-1" and host_info.HasField("peer_info")
    assert {"client_hello lan-1", "lan_ping lan-1", "lan_framing_error lan-2"} <= set(events)
    assert rest == b""


@pytest.mark.parametrize("auth_code, answered", [("1234", True), ("9999", False), ("", False)],
                         ids=["authorised code", "wrong code", "no code"])
def test_a_host_that_authorises_offers_answers_only_a_known_code(cert_dir, run, auth_code, answered):
    async def scenario():
        s = await scene(cert_dir, HostOptions(auth_codes=["1234"]), auth_code=auth_code)
        await s.viewer.offer()
        await s.host.wait_for(lambda events: any(e.startswith(("answer_sent", "unauthorised")) for e in events))
        events = list(s.host.events)
        await s.close()
        return events

    events = run(scenario())
    assert ("answer_sent viewer-1" in events) == answered
    assert ("unauthorised viewer viewer-1" in events) == (not answered)


def test_the_program_signs_on_and_listens_for_direct_viewers(cert_dir, run):
    async def scenario():
        fake = FakeConnectService(DEVICES, cert_dir)
        await fake.start()
        program = await asyncio.create_subprocess_exec(
            sys.executable, "-m", "test_host", "--service-port", str(fake.port), "--ca", str(cert_dir / "ca.pem"),
            "--token", "token-h", "--lan-port", "0", "--cert-dir", str(cert_dir), "--no-rtcv2",
            cwd=PEERS, stdout=asyncio.subprocess.PIPE)
        try:
            lines = [(await asyncio.wait_for(program.stdout.readline(), 10)).decode().split() for _ in range(2)]
            await fake.wait_signed_on("host")
            port = int(dict((line[0], line[-1]) for line in lines)["lan_port"])
            reader, writer = await lan_stream(port, cert_dir)
            writer.write(frame(local_peer.ConnectLocalClientMesg(
                client_hello=local_peer.ConnectLocalClientHelloMesg()).SerializeToString()))
            server_hello = (await read_lan_message(reader, FrameReader(MIB))).server_hello
            writer.close()
        finally:
            if program.returncode is None:
                program.terminate()
            code = await asyncio.wait_for(program.wait(), 10)
            await fake.stop()
        return [line[0] for line in lines], server_hello, code

    events, server_hello, code = run(scenario())
    assert events == ["lan_port", "signed_on"]
    assert server_hello.supports_rtcv2 is False
    assert code == 0


def test_the_program_answers_an_offer_from_its_input_until_the_input_closes(run):
    async def scenario():
        async def no_signalling(payload: bytes, is_offer: bool) -> None:
            pass

        viewer = Viewer(no_signalling)
        viewer._attach(viewer.pc.createDataChannel("rtc"))
        await viewer.pc.setLocalDescription(await viewer.pc.createOffer())
        offer = viewer.pc.localDescription
        program = await asyncio.create_subprocess_exec(
            sys.executable, "-m", "test_host", "--answer-stdin", "--no-compression", cwd=PEERS,
            stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE)
        try:
            program.stdin.write((json.dumps({"type": offer.type, "sdp": offer.sdp}) + "\n").encode())
            await program.stdin.drain()
            while True:
                line = (await asyncio.wait_for(program.stdout.readline(), 10)).decode()
                if line.startswith("answer "):
                    break
            answer = json.loads(line[len("answer "):])
            await viewer.pc.setRemoteDescription(RTCSessionDescription(sdp=answer["sdp"], type=answer["type"]))
            await asyncio.wait_for(viewer.opened.wait(), 10)
            info = await viewer.next_received(has_part("peer_info"))
            program.stdin.close()
            code = await asyncio.wait_for(program.wait(), 10)
        finally:
            if program.returncode is None:
                program.terminate()
                await program.wait()
            await viewer.close()
        return answer["type"], info, code

    kind, info, code = run(scenario())
    assert kind == "answer"
    assert info.peer_info.supports_peer_signal
    assert code == 0
