"""The test host: a device of the fake Connect service and, for direct
computers, a TLS listener that speaks the LAN hello. Each (peer, connection id)
gets its own HostPeer."""

import asyncio
import logging
import ssl
from typing import Awaitable, Callable, Dict, List, Optional, Tuple

from peer_support.certs import ensure_server_certificate
from peer_support.connect_client import ConnectClient, rtc_server_presence
from peer_support.framing import MIB, FrameReader, FramingError, frame
from peer_support.schemas import local_peer, peer_payload, service
from peer_support.signalling import CloseReason, peer_signal

from .commands import CommandPort
from .peer import HostOptions, HostPeer, give_video_its_own_header_extension_ids

log = logging.getLogger("test_host")

LAN_FRAME_LIMIT = 1 * MIB
CONNECT_PING_INTERVAL = 59.0

SendPayload = Callable[[bytes, bool], Awaitable]


class Host:
    """Runs in the caller's event loop. Every event is kept in `events` in
    order (and handed to on_event), so tests can wait for one."""

    def __init__(self, options: Optional[HostOptions] = None, on_event: Optional[Callable[[str], None]] = None):
        give_video_its_own_header_extension_ids()
        self.options = options or HostOptions()
        self.peers: Dict[Tuple[str, str], HostPeer] = {}
        self.events: List[str] = []
        self._on_event = on_event or (lambda line: None)
        self._changed = asyncio.Condition()
        self._connect: Optional[ConnectLink] = None
        self._lan: Optional[LanListener] = None
        self._commands: Optional[CommandPort] = None

    def record(self, event: str) -> None:
        self.events.append(event)
        self._on_event(event)
        asyncio.ensure_future(self._notify())

    async def _notify(self) -> None:
        async with self._changed:
            self._changed.notify_all()

    async def wait_for(self, predicate: Callable[[List[str]], bool], timeout: float = 10) -> None:
        async def until():
            async with self._changed:
                await self._changed.wait_for(lambda: predicate(self.events))
        await asyncio.wait_for(until(), timeout)

    async def wait_for_event(self, event: str, timeout: float = 10) -> None:
        await self.wait_for(lambda events: event in events, timeout)

    async def sign_on(self, port: int, ssl_context: ssl.SSLContext, token: str,
                      server_hostname: str = "localhost") -> None:
        self._connect = ConnectLink(self, ConnectClient(port, ssl_context, server_hostname))
        await self._connect.sign_on(token)

    async def listen_lan(self, cert_dir, port: int = 0) -> int:
        self._lan = LanListener(self)
        return await self._lan.start(cert_dir, port)

    async def offer_to(self, peer_id: str, connection_id: str = "host-offer") -> HostPeer:
        peer = self._peer(peer_id, connection_id, self._connect.sender_to(peer_id, connection_id))
        await peer.make_offer()
        return peer

    async def deliver(self, peer_id: str, connection_id: str, data: bytes, send: SendPayload) -> None:
        await self._peer(peer_id, connection_id, send).handle(data)

    def _peer(self, peer_id: str, connection_id: str, send: SendPayload) -> HostPeer:
        key = (peer_id, connection_id)
        if key not in self.peers:
            self.peers[key] = HostPeer(peer_id, connection_id, self.options, send, self.record)
        return self.peers[key]

    def control(self, connection_id: Optional[str] = None):
        """The control stream of a connection, or the newest one."""
        controls = [p.control for p in self.peers.values()
                    if p.control is not None and connection_id in (None, p.connection_id)]
        return controls[-1] if controls else None

    @property
    def peer_audio_frequency(self) -> Optional[float]:
        measured = [p.peer_audio_frequency for p in self.peers.values() if p.peer_audio_frequency is not None]
        return measured[-1] if measured else None

    async def close_connection(self, connection_id: Optional[str] = None,
                               reason: int = CloseReason.CLOSE_REASON_1) -> None:
        for peer in list(self.peers.values()):
            if connection_id in (None, peer.connection_id):
                await peer.close(reason)

    async def listen_commands(self, port: int = 0) -> int:
        self._commands = CommandPort(self)
        return await self._commands.start(port)

    async def stop(self) -> None:
        for peer in self.peers.values():
            await peer.pc.close()
        if self._connect is not None:
            await self._connect.stop()
        if self._lan is not None:
            await self._lan.stop()
        if self._commands is not None:
            await self._commands.stop()


class ConnectLink:
    """The host's stream to the Connect service."""

    def __init__(self, host: Host, client: ConnectClient):
        self._host = host
        self._client = client
        self._authorised = set()
        self._tasks: List[asyncio.Task] = []

    async def sign_on(self, token: str) -> None:
        await self._client.sign_on([token], presence=rtc_server_presence(self._host.options.name,
                                                                         self._host.options.rtcv2),
                                   peer_authorization=bool(self._host.options.auth_codes))
        self._host.record("signed_on")
        self._tasks = [asyncio.ensure_future(self._receive()), asyncio.ensure_future(self._ping())]

    async def stop(self) -> None:
        for task in self._tasks:
            task.cancel()
        await self._client.close()

    def sender_to(self, peer_id: str, connection_id: str) -> SendPayload:
        async def send(payload: bytes, is_offer: bool) -> None:
            message = service.ConnectClientMesg()
            message.send.target = peer_id
            message.send.payload = peer_payload.ConnectVopaMesg(
                peer_signal=peer_signal(connection_id, payload)).SerializeToString()
            if is_offer:
                message.send.requires_authorization = True
            await self._client.send(message)
        return send

    async def _ping(self) -> None:
        while True:
            await asyncio.sleep(CONNECT_PING_INTERVAL)
            await self._client.send(service.ConnectClientMesg(ping=service.ConnectClientMesgPing()))

    async def _receive(self) -> None:
        try:
            while True:
                message = await self._client.receive(timeout=None)
                if message.HasField("incoming"):
                    await self._on_incoming(message.incoming)
        except (ConnectionError, FramingError) as error:
            log.warning("the Connect stream ended: %s", error)
            self._host.record("signed_off")

    async def _on_incoming(self, incoming) -> None:
        payload = peer_payload.ConnectVopaMesg()
        try:
            payload.ParseFromString(incoming.payload)
        except Exception:
            log.warning("a payload from %s does not parse", incoming.sender_id)
            return
        signal = payload.peer_signal
        if incoming.requires_authorization and not self._authorise(incoming.sender_id, signal):
            self._host.record(f"unauthorised {incoming.sender_id} {signal.connection_id}")
            return
        await self._host.deliver(incoming.sender_id, signal.connection_id, signal.data,
                                 self.sender_to(incoming.sender_id, signal.connection_id))

    def _authorise(self, sender_id: str, signal) -> bool:
        key = (sender_id, signal.connection_id)
        if key in self._authorised:
            return True
        if signal.auth_code and signal.auth_code in self._host.options.auth_codes:
            self._authorised.add(key)
            return True
        return False


class LanListener:
    """TLS on 127.0.0.1: the client's hello is answered, its peer signals go to
    the host, and the host's come back on the same stream."""

    def __init__(self, host: Host):
        self._host = host
        self._server: Optional[asyncio.AbstractServer] = None
        self._streams = set()
        self._count = 0

    async def start(self, cert_dir, port: int) -> int:
        context = ensure_server_certificate(cert_dir, stem="host").server_context()
        self._server = await asyncio.start_server(self._serve, "127.0.0.1", port, ssl=context)
        port = self._server.sockets[0].getsockname()[1]
        self._host.record(f"lan_port {port}")
        return port

    async def stop(self) -> None:
        self._server.close()
        for writer in list(self._streams):
            writer.close()
        await self._server.wait_closed()

    async def _serve(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        self._count += 1
        peer_id = f"lan-{self._count}"
        self._streams.add(writer)
        frames = FrameReader(LAN_FRAME_LIMIT)
        try:
            while data := await reader.read(65536):
                for data_frame in frames.feed(data):
                    await self._handle(peer_id, writer, data_frame)
        except FramingError as error:
            log.warning("closing a LAN stream: %s", error)
            self._host.record(f"lan_framing_error {peer_id}")
        except (ConnectionError, ssl.SSLError):
            pass
        finally:
            self._streams.discard(writer)
            writer.close()

    async def _handle(self, peer_id: str, writer, data: bytes) -> None:
        message = local_peer.ConnectLocalClientMesg()
        try:
            message.ParseFromString(data)
        except Exception:
            log.warning("skipping a LAN frame that does not parse")
            return
        if message.HasField("client_hello"):
            self._host.record(f"client_hello {peer_id}")
            hello = local_peer.ConnectLocalServerMesg()
            hello.server_hello.flag_1 = True
            hello.server_hello.supports_rtcv2 = self._host.options.rtcv2
            await self._write(writer, hello)
        if message.HasField("ping"):
            self._host.record(f"lan_ping {peer_id}")
        for part in ("peer_signal", "peer_signal_after_hello"):
            if message.HasField(part):
                signal = getattr(message, part)
                await self._host.deliver(peer_id, signal.connection_id, signal.data,
                                         self._sender(writer, signal.connection_id))

    def _sender(self, writer, connection_id: str) -> SendPayload:
        async def send(payload: bytes, is_offer: bool) -> None:
            await self._write(writer, local_peer.ConnectLocalServerMesg(peer_signal=peer_signal(connection_id, payload)))
        return send

    @staticmethod
    async def _write(writer, message) -> None:
        writer.write(frame(message.SerializeToString()))
        await writer.drain()
