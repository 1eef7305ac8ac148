"""A scripted client for the host's tests: the viewer's end of the peer
connection and of the control stream, on aiortc too."""

import asyncio
from typing import Awaitable, Callable

from aiortc import RTCPeerConnection
from aiortc.mediastreams import MediaStreamError

from peer_support import loopback_ice
from peer_support.connect_client import ConnectClient
from peer_support.framing import FramingError
from peer_support.schemas import peer_payload, service, session
from peer_support.signalling import description_payload, parse_payload, peer_signal, remote_description
from test_host.control_stream import ZSTD, ControlReader, ControlWriter

SendPayload = Callable[[bytes, bool], Awaitable]


class Viewer:
    def __init__(self, send_payload: SendPayload):
        self.pc = RTCPeerConnection(loopback_ice.configuration())
        self.channel = None
        self.opened = asyncio.Event()
        self.closed = asyncio.Event()
        self.received = asyncio.Queue()  # ControlPeer, UnparsableFrame or the FramingError that ended reading
        self.raw = []
        self.video = asyncio.Queue()
        self.audio = asyncio.Queue()
        self._send_payload = send_payload
        self._reader = ControlReader()
        self._writer = ControlWriter()
        self.pc.on("datachannel", self._attach)
        self.pc.on("track", self._on_track)

    async def offer(self) -> None:
        self._attach(self.pc.createDataChannel("rtc"))
        await self.pc.setLocalDescription(await self.pc.createOffer())
        await self._send_payload(description_payload(self.pc.localDescription, rtcv2=True), True)

    async def handle(self, payload: bytes, in_band: bool = False) -> None:
        message = parse_payload(payload)
        if not message.HasField("session_description"):
            return
        await self.pc.setRemoteDescription(remote_description(message))
        if message.session_description.sdp_type == "offer":
            await self.pc.setLocalDescription(await self.pc.createAnswer())
            answer = description_payload(self.pc.localDescription, rtcv2=True)
            if in_band:
                self.send(session.ControlPeer(peer_signal=session.PeerSignal(signal=answer)))
            else:
                await self._send_payload(answer, False)

    def send(self, message) -> None:
        self.send_bytes(self._writer.encode(message))

    def send_bytes(self, data: bytes) -> None:
        self.channel.send(data)

    def encode(self, message) -> bytes:
        return self._writer.encode(message)

    def send_peer_info(self, compression: bool = True) -> None:
        info = session.PeerInfoMesg(protocol_version=1, supports_peer_signal=True)
        if compression:
            info.compression_types.append(ZSTD)
        self.send(session.ControlPeer(peer_info=info))

    def start_compressing(self) -> None:
        self.send(session.ControlPeer(compression_start=session.CompressionStart(method=ZSTD)))
        self._writer.start_compressing()

    def ask_for_desktop(self) -> None:
        request = session.ControlPeer()
        request.desktop_client.add_media_stream.audio = True
        self.send(request)

    async def next_received(self, predicate=lambda message: True, timeout: float = 10):
        async def until():
            while True:
                message = await self.received.get()
                if predicate(message):
                    return message
        return await asyncio.wait_for(until(), timeout)

    async def close(self) -> None:
        await self.pc.close()

    def _attach(self, channel) -> None:
        self.channel = channel
        channel.on("message", self._on_message)
        channel.on("close", self.closed.set)
        if channel.readyState == "open":
            self.opened.set()
        else:
            channel.on("open", self.opened.set)

    def _on_message(self, data) -> None:
        self.raw.append(data)
        try:
            received = self._reader.feed(data)
        except FramingError as error:
            self.received.put_nowait(error)
            return
        for message in received:
            if isinstance(message, session.ControlPeer) and message.HasField("peer_signal"):
                asyncio.ensure_future(self.handle(message.peer_signal.signal, in_band=True))
            self.received.put_nowait(message)

    def _on_track(self, track) -> None:
        frames = self.video if track.kind == "video" else self.audio

        async def pump():
            try:
                while True:
                    frames.put_nowait(await track.recv())
            except MediaStreamError:
                pass
        asyncio.ensure_future(pump())


async def first_frame_that(frames: asyncio.Queue, predicate, timeout: float = 10):
    async def until():
        while True:
            frame_received = await frames.get()
            if predicate(frame_received):
                return frame_received
    return await asyncio.wait_for(until(), timeout)


def has_part(name: str):
    return lambda message: isinstance(message, session.ControlPeer) and message.HasField(name)


class ViewerDevice:
    """A viewer signed on to the fake service, signalling through it."""

    def __init__(self, client: ConnectClient, host_id: str, connection_id: str = "viewer-1", auth_code: str = ""):
        self.client = client
        self.host_id = host_id
        self.connection_id = connection_id
        self.auth_code = auth_code
        self.viewer = Viewer(self._send)
        self.incoming = asyncio.Queue()
        self._relay = asyncio.ensure_future(self._receive())

    async def _send(self, payload: bytes, is_offer: bool) -> None:
        message = service.ConnectClientMesg()
        message.send.target = self.host_id
        message.send.payload = peer_payload.ConnectVopaMesg(
            peer_signal=peer_signal(self.connection_id, payload, self.auth_code if is_offer else "")
        ).SerializeToString()
        if is_offer:
            message.send.requires_authorization = True
        await self.client.send(message)

    async def _receive(self) -> None:
        try:
            while True:
                message = await self.client.receive(timeout=None)
                if not message.HasField("incoming"):
                    continue
                self.incoming.put_nowait(message.incoming)
                signal = peer_payload.ConnectVopaMesg.FromString(message.incoming.payload).peer_signal
                self.connection_id = signal.connection_id
                await self.viewer.handle(signal.data)
        except ConnectionError:
            pass

    async def close(self) -> None:
        self._relay.cancel()
        await self.viewer.close()
        await self.client.close()
