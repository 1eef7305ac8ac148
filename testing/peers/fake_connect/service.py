"""The fake Connect service: devices sign on with a token over TLS, learn the
presence of their account's other devices and relay payloads to them."""

import asyncio
import base64
import enum
import json
import logging
import os
import secrets
import socket
import ssl
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional, Sequence, Set, Tuple

from peer_support.certs import ensure_server_certificate
from peer_support.connect_client import SERVICE_FRAME_LIMIT
from peer_support.framing import FrameReader, FramingError, encode_varint, frame
from peer_support.schemas import service

log = logging.getLogger("fake_connect")

# Field 1 announcing 127 bytes of which one follows: no ConnectServerMesg parses from it.
UNPARSABLE_MESSAGE = b"\x0a\x7f\x00"
OVERSIZED_LENGTH = SERVICE_FRAME_LIMIT + 1
# A TLS 1.2 application-data record of 32 bytes that do not decrypt.
CORRUPT_RECORD = b"\x17\x03\x03\x00\x20" + bytes(range(32))


class Fault(enum.Enum):
    NONE = "none"
    CLOSE = "close"            # the stream ends as soon as the sign-on arrives
    SILENCE = "silence"        # everything is read, nothing is ever answered
    SPLIT = "split"            # every frame goes out one byte per write
    MERGE = "merge"            # the frames answering one message go out in one write
    UNPARSABLE = "unparsable"  # after the sign-on answer: a frame that does not parse, then a ping
    OVERSIZED = "oversized"    # after the sign-on answer: a length over the limit, and nothing more


@dataclass
class Device:
    sorvel_id: str
    token: str
    account: str = "account"
    email: str = "user@example.test"


def _base64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def anonymous_device() -> Device:
    """A device of no account, signed on without a token: its token is shaped
    as an account token whose "sub" claim is the device's id, so the client's
    sign-in link can name it."""
    sorvel_id = "anon-" + secrets.token_hex(4)
    header = _base64url(json.dumps({"alg": "none", "typ": "JWT"}).encode())
    payload = _base64url(json.dumps({"sub": sorvel_id, "jti": secrets.token_hex(8)}).encode())
    return Device(sorvel_id, f"{header}.{payload}.", account=f"anonymous {sorvel_id}", email="")


@dataclass
class Session:
    """One signed-on stream of a device."""
    device: Device
    writer: asyncio.StreamWriter
    fault: Fault
    peer_authorization: bool = False
    presence_blob: bytes = b""
    tokens: List[str] = field(default_factory=list)
    # The accounts of the devices its tokens belong to: it sees and reaches
    # their other devices.
    accounts: Set[str] = field(default_factory=set)
    email: str = ""
    writes: List[int] = field(default_factory=list)

    async def write(self, data: bytes) -> None:
        if self.fault is Fault.SILENCE or self.writer.is_closing():
            return
        chunks = [data[i:i + 1] for i in range(len(data))] if self.fault is Fault.SPLIT else [data]
        for chunk in chunks:
            self.writes.append(len(chunk))
            self.writer.write(chunk)
            await self.writer.drain()

    async def send(self, messages: Sequence) -> None:
        frames = [frame(message.SerializeToString()) for message in messages]
        if self.fault is Fault.MERGE:
            await self.write(b"".join(frames))
        else:
            for data in frames:
                await self.write(data)


class FakeConnectService:
    """Runs in the caller's event loop. Every message a device sends is also put
    on `received` as (sorvel id or None before sign-on, ConnectClientMesg)."""

    def __init__(self, devices: Sequence[Device], cert_dir, ice_servers: Sequence[Tuple[str, str, str]] = (),
                 fault: Fault = Fault.NONE, on_event: Optional[Callable[[str], None]] = None,
                 report_received: bool = False, anonymous_sign_on: bool = False):
        self.devices = list(devices)
        # With anonymous sign-on, a sign-on without tokens makes a device of
        # its own and hands it its token.
        self.anonymous_sign_on = anonymous_sign_on
        self.anonymous_devices: List[Device] = []
        self.certificates = ensure_server_certificate(cert_dir)
        self.ice_servers = list(ice_servers)
        self.fault = fault
        self.sessions: Dict[str, Session] = {}
        self.received: asyncio.Queue = asyncio.Queue()
        self._revoked = set()
        self._sessions_changed = asyncio.Condition()
        self._on_event = on_event or (lambda line: None)
        self._report_received = report_received
        self._server: Optional[asyncio.AbstractServer] = None
        self._streams = set()

    @property
    def port(self) -> int:
        return self._server.sockets[0].getsockname()[1]

    async def start(self, port: int = 0) -> int:
        self._server = await asyncio.start_server(self._serve, "127.0.0.1", port,
                                                  ssl=self.certificates.server_context())
        return self.port

    async def stop(self) -> None:
        self._server.close()
        for writer in list(self._streams):
            writer.close()
        await self._server.wait_closed()

    def client_context(self) -> ssl.SSLContext:
        return self.certificates.client_context()

    async def next_received(self, predicate=lambda device, message: True, timeout: float = 5):
        """The first received (device, message) that satisfies predicate."""
        async def until():
            while True:
                device, message = await self.received.get()
                if predicate(device, message):
                    return device, message
        return await asyncio.wait_for(until(), timeout)

    async def wait_signed_on(self, sorvel_id: str, timeout: float = 5) -> Session:
        async def until():
            async with self._sessions_changed:
                await self._sessions_changed.wait_for(lambda: sorvel_id in self.sessions)
            return self.sessions[sorvel_id]
        return await asyncio.wait_for(until(), timeout)

    async def _notify_sessions_changed(self) -> None:
        async with self._sessions_changed:
            self._sessions_changed.notify_all()

    # Scripted actions on a signed-on device.

    async def send_to(self, sorvel_id: str, *messages) -> None:
        await self.sessions[sorvel_id].send(messages)

    async def write_to(self, sorvel_id: str, data: bytes) -> None:
        """Writes bytes as they are: frames made by the test, whole, split or merged."""
        await self.sessions[sorvel_id].write(data)

    async def send_unparsable(self, sorvel_id: str) -> None:
        await self.sessions[sorvel_id].write(frame(UNPARSABLE_MESSAGE))

    async def send_oversized_length(self, sorvel_id: str) -> None:
        await self.sessions[sorvel_id].write(encode_varint(OVERSIZED_LENGTH))

    def close_device(self, sorvel_id: str) -> None:
        """Ends the stream at once, as a server that goes away does: a closing
        asyncio stream would wait for the client's close_notify, which a client
        need not send (libwebrtc's TLS adapter does not)."""
        self.sessions[sorvel_id].writer.transport.abort()

    async def end_device(self, sorvel_id: str, data: bytes) -> None:
        """Writes bytes as they are, then ends the stream as a server that goes
        away after its last write does: the connection ends behind the bytes,
        with no TLS close_notify. Bytes and end are held back together, so they
        reach the client at once."""
        session = self.sessions[sorvel_id]
        raw = session.writer.get_extra_info("socket")
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
        session.writer.write(data)
        await session.writer.drain()
        # The end sends what is held back with it.
        raw.shutdown(socket.SHUT_WR)

    def corrupt_device(self, sorvel_id: str) -> None:
        """Writes a TLS application-data record that no key opens, past the TLS
        layer, as a stream damaged on the way would carry."""
        raw = self.sessions[sorvel_id].writer.get_extra_info("socket")
        os.write(raw.fileno(), CORRUPT_RECORD)

    def set_fault(self, sorvel_id: str, fault: Fault) -> None:
        self.sessions[sorvel_id].fault = fault

    def device(self, sorvel_id: str) -> Optional[Device]:
        return next((device for device in self.devices if device.sorvel_id == sorvel_id), None)

    async def complete_sign_in(self, sorvel_id: str, state: str, account: Device) -> None:
        """Tells a signed-on device that its browser sign-in ended as
        `account`, handing it that account's token. KeyError when it is not
        signed on."""
        session = self.sessions[sorvel_id]
        message = service.ConnectServerMesg()
        message.auth_completed.state = state
        message.auth_completed.token = account.token
        message.auth_completed.user_info.email = account.email
        self._on_event(f"auth_completed {sorvel_id} {account.sorvel_id}")
        await session.send([message])

    # The stream of one device.

    async def _serve(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        self._streams.add(writer)
        session: Optional[Session] = None
        frames = FrameReader(SERVICE_FRAME_LIMIT)
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                for data_frame in frames.feed(data):
                    message = service.ConnectClientMesg()
                    try:
                        message.ParseFromString(data_frame)
                    except Exception:  # the protobuf runtime's DecodeError differs between back-ends
                        log.warning("unparsable frame from %s", session.device.sorvel_id if session else "?")
                        continue
                    self.received.put_nowait((session.device.sorvel_id if session else None, message))
                    if self._report_received:
                        self._on_event(f"received {session.device.sorvel_id if session else '-'} {data_frame.hex()}")
                    session = await self._handle(session, writer, message)
                    if session is None:
                        return
        except FramingError as error:
            log.warning("closing a stream: %s", error)
        except (ConnectionError, ssl.SSLError):
            pass
        finally:
            self._streams.discard(writer)
            writer.close()
            if session is not None:
                await self._sign_off(session)

    async def _handle(self, session: Optional[Session], writer, message) -> Optional[Session]:
        if session is None:
            return await self._sign_on(writer, message)
        if session.fault is Fault.SILENCE:
            return session
        if message.HasField("ping"):
            await session.send([service.ConnectServerMesg(ping=service.ConnectServerMesgPing())])
        if message.HasField("presence_info"):
            session.presence_blob = message.presence_info.presence_blob
            await self._announce(session, online=True)
        if message.HasField("send"):
            await self._relay(session, message.send)
        if message.HasField("broadcast_send"):
            await self._broadcast(session, message.broadcast_send.payload)
        if message.HasField("update_tokens"):
            await self._set_tokens(session, list(message.update_tokens.tokens))
        if message.HasField("revoke_tokens"):
            await self._revoke(session, message.revoke_tokens.tokens)
        return session

    def _devices_of(self, tokens) -> List[Device]:
        """The devices the valid ones among `tokens` belong to, in order."""
        known = self.devices + self.anonymous_devices
        return [device for token in tokens if token not in self._revoked
                for device in known if device.token == token]

    def _device_for(self, tokens) -> Optional[Device]:
        devices = self._devices_of(tokens)
        return devices[0] if devices else None

    def _take_tokens(self, session: Session, tokens: List[str]) -> None:
        devices = self._devices_of(tokens)
        session.tokens = tokens
        session.accounts = {session.device.account} | {device.account for device in devices}
        session.email = next((device.email for device in [session.device, *devices] if device.email), "")

    async def _set_tokens(self, session: Session, tokens: List[str]) -> None:
        """New tokens may join the device to other accounts, or part it from
        some: presence goes both ways as the set of peers changes."""
        before = self._account_peers(session)
        self._take_tokens(session, tokens)
        after = self._account_peers(session)
        for other in after:
            if other not in before:
                await session.send([self._presence(other, online=True)])
                await other.send([self._presence(session, online=True)])
        for other in before:
            if other not in after:
                await session.send([self._presence(other, online=False)])
                await other.send([self._presence(session, online=False)])

    async def _refuse(self, writer, reason: int, text: str) -> None:
        log.info("refusing a sign-on: %s", text)
        if self.fault is Fault.SILENCE:
            return
        writer.write(frame(service.ConnectServerMesg(
            close=service.ConnectServerMesgClose(reason=reason, message=text)).SerializeToString()))
        await writer.drain()

    async def _sign_on(self, writer, message) -> Optional[Session]:
        if not message.HasField("connect"):
            await self._refuse(writer, service.ConnectServerMesgClose.REASON_3, "sign on first")
            return None
        device = self._device_for(message.connect.tokens)
        anonymous = device is None and self.anonymous_sign_on and not message.connect.tokens
        if anonymous:
            device = anonymous_device()
            self.anonymous_devices.append(device)
        if device is None:
            await self._refuse(writer, service.ConnectServerMesgClose.REASON_2, "unknown token")
            return None
        if self.fault is Fault.CLOSE:
            return None
        previous = self.sessions.get(device.sorvel_id)
        if previous is not None:
            previous.writer.close()
        session = Session(device=device, writer=writer, fault=self.fault,
                          peer_authorization=message.connect.peer_authorization,
                          presence_blob=message.connect.presence_blob)
        self._take_tokens(session, [device.token] if anonymous else list(message.connect.tokens))
        self.sessions[device.sorvel_id] = session
        await self._notify_sessions_changed()
        log.info("%s signed on", device.sorvel_id)
        self._on_event(f"signed_on {device.sorvel_id}")
        answer = self._sign_on_answer(session)
        if anonymous:
            answer.insert(1, service.ConnectServerMesg(
                update_tokens=service.ConnectServerMesgUpdateTokens(tokens=[device.token])))
        await session.send(answer)
        await self._announce(session, online=True)
        if session.fault is Fault.UNPARSABLE:
            await self.send_unparsable(device.sorvel_id)
            await session.send([service.ConnectServerMesg(ping=service.ConnectServerMesgPing())])
        elif session.fault is Fault.OVERSIZED:
            await self.send_oversized_length(device.sorvel_id)
        return session

    def _sign_on_answer(self, session: Session) -> List:
        connected = service.ConnectServerMesg()
        connected.connected.SetInParent()
        for url, username, password in self.ice_servers:
            connected.connected.ice_servers.servers.add(url=url, username=username, password=password)
        presences = [self._presence(other, online=True) for other in self._account_peers(session)]
        # The ping makes the answer several frames, also for a lone device.
        return [connected, *presences, service.ConnectServerMesg(ping=service.ConnectServerMesgPing())]

    async def _sign_off(self, session: Session) -> None:
        if self.sessions.get(session.device.sorvel_id) is not session:
            return
        del self.sessions[session.device.sorvel_id]
        await self._notify_sessions_changed()
        log.info("%s signed off", session.device.sorvel_id)
        self._on_event(f"signed_off {session.device.sorvel_id}")
        await self._announce(session, online=False)

    def _account_peers(self, session: Session) -> List[Session]:
        return [other for other in self.sessions.values()
                if other is not session and other.accounts & session.accounts]

    @staticmethod
    def _presence(session: Session, online: bool):
        message = service.ConnectServerMesg()
        message.presence.peer_id = session.device.sorvel_id
        message.presence.online = online
        if online and session.presence_blob:
            message.presence.presence_blob = session.presence_blob
        return message

    async def _announce(self, session: Session, online: bool) -> None:
        for other in self._account_peers(session):
            await other.send([self._presence(session, online)])

    async def _relay(self, sender: Session, send) -> None:
        receiver = self.sessions.get(send.target)
        if receiver is None or not receiver.accounts & sender.accounts:
            log.info("dropping a payload from %s for %s", sender.device.sorvel_id, send.target)
            return
        message = service.ConnectServerMesg()
        message.incoming.sender_id = sender.device.sorvel_id
        message.incoming.payload = send.payload
        message.incoming.sender_info.email = sender.email
        # A device that authorises offers itself checks flagged ones; for any
        # other the service vouches for its own account and clears the flag.
        if send.requires_authorization and receiver.peer_authorization:
            message.incoming.requires_authorization = True
        self._on_event(f"relayed {sender.device.sorvel_id} {receiver.device.sorvel_id}")
        await receiver.send([message])

    async def _broadcast(self, sender: Session, payload: bytes) -> None:
        message = service.ConnectServerMesg()
        message.broadcast_send.payload = payload
        self._on_event(f"broadcast {sender.device.sorvel_id}")
        for other in self._account_peers(sender):
            await other.send([message])

    async def _revoke(self, session: Session, tokens) -> None:
        answers = []
        for token in tokens:
            self._revoked.add(token)
            answers.append(service.ConnectServerMesg(token_revoked=service.ConnectServerMesgTokenRevoked(token=token)))
        await session.send(answers)
