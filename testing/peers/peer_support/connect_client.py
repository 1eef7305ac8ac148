"""A device's end of the Connect service stream: TLS, varint-framed
ConnectClientMesg out, ConnectServerMesg in."""

import asyncio
import ssl
from typing import Optional

from .framing import MIB, FrameReader, FramingError, frame
from .schemas import peer_payload, service

SERVICE_FRAME_LIMIT = 16 * MIB


def presence_blob(presence) -> bytes:
    """A ConnectVopaMesg as the service carries presence: length first."""
    return frame(presence.SerializeToString())


def rtc_server_presence(name: str, rtcv2: bool = True):
    """The presence of a device that serves one Corran computer."""
    presence = peer_payload.ConnectVopaMesg()
    server = presence.server_list.servers.add()
    server.tunnel_id = "rtc"
    server.name = name
    server.os_type = peer_payload.ConnectVopaMesgServerInfo.OS_TYPE_WIN
    presence.server_list.rtc_versions.append(peer_payload.ConnectVopaMesgServerList.RTC_VERSION_V1)
    if rtcv2:
        presence.server_list.rtc_versions.append(peer_payload.ConnectVopaMesgServerList.RTC_VERSION_V2)
    return presence


def client_info():
    info = service.ClientInfo(client_type=service.ClientInfo.CLIENT_TYPE_1, version="test",
                              client_variant=service.ClientInfo.CLIENT_VARIANT_3)
    info.os_info.os_type = service.OSInfo.OS_TYPE_0
    info.os_info.computer_name = "test-peer"
    return info


def connect_message(tokens, presence=None, peer_authorization: bool = False):
    message = service.ConnectClientMesg()
    message.connect.tokens.extend(tokens)
    if presence is not None:
        message.connect.presence_blob = presence_blob(presence)
    if peer_authorization:
        message.connect.peer_authorization = True
    message.connect.client_info.CopyFrom(client_info())
    return message


class ConnectClient:
    """One stream to the service. Received messages queue up in order; a
    receive that waits longer than its time-out raises asyncio.TimeoutError."""

    def __init__(self, port: int, ssl_context: ssl.SSLContext, server_hostname: str = "localhost"):
        self.port = port
        self._ssl_context = ssl_context
        self._server_hostname = server_hostname
        self._reader: Optional[asyncio.StreamReader] = None
        self._writer: Optional[asyncio.StreamWriter] = None
        self._frames = FrameReader(SERVICE_FRAME_LIMIT)
        self._pending = []
        self._framing_error: Optional[Exception] = None

    async def open(self) -> None:
        self._reader, self._writer = await asyncio.open_connection(
            "127.0.0.1", self.port, ssl=self._ssl_context, server_hostname=self._server_hostname)

    async def sign_on(self, tokens, presence=None, peer_authorization: bool = False, timeout: float = 5):
        """Sends the sign-on and returns the service's Connected part."""
        await self.open()
        await self.send(connect_message(tokens, presence, peer_authorization))
        reply = await self.receive_until(lambda m: m.HasField("connected") or m.HasField("close"), timeout)
        if not reply.HasField("connected"):
            raise ConnectionError(f"sign-on refused: {reply.close.message}")
        return reply.connected

    async def send(self, message) -> None:
        await self.send_bytes(frame(message.SerializeToString()))

    async def send_bytes(self, data: bytes) -> None:
        self._writer.write(data)
        await self._writer.drain()

    async def read_raw(self, timeout: float) -> bytes:
        """The next bytes as they arrive; empty at the end of the stream."""
        return await asyncio.wait_for(self._reader.read(65536), timeout)

    async def receive_frame(self, timeout: float) -> bytes:
        """The next frame's bytes, unparsed. A framing error is raised after
        the frames that came before it."""
        async def next_frame():
            while not self._pending:
                if self._framing_error is not None:
                    raise self._framing_error
                data = await self._reader.read(65536)
                if not data:
                    raise ConnectionError("the service closed the stream")
                try:
                    for data_frame in self._frames.feed(data):
                        self._pending.append(data_frame)
                except FramingError as error:
                    self._framing_error = error
            return self._pending.pop(0)
        return await asyncio.wait_for(next_frame(), timeout)

    async def receive(self, timeout: float = 5):
        message = service.ConnectServerMesg()
        message.ParseFromString(await self.receive_frame(timeout))
        return message

    async def receive_until(self, predicate, timeout: float = 5):
        """The first message that satisfies predicate; earlier ones are dropped."""
        async def until():
            while True:
                message = await self.receive(timeout)
                if predicate(message):
                    return message
        return await asyncio.wait_for(until(), timeout)

    async def wait_closed(self, timeout: float = 5) -> None:
        """Returns once the service has ended the stream."""
        async def until_end():
            while await self._reader.read(65536):
                pass
        await asyncio.wait_for(until_end(), timeout)

    async def close(self) -> None:
        if self._writer is not None:
            self._writer.close()
            try:
                await self._writer.wait_closed()
            except (ConnectionError, ssl.SSLError):
                pass
            self._writer = None
