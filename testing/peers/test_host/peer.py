"""One peer connection of the host and the control stream on its "rtc" channel."""

import asyncio
import enum
import logging
from dataclasses import dataclass, field
from typing import Awaitable, Callable, List, Optional

from aiortc import RTCPeerConnection
from aiortc.codecs import HEADER_EXTENSIONS
from aiortc.rtcrtpparameters import RTCRtpHeaderExtensionParameters

from peer_support import loopback_ice
from peer_support.framing import FramingError, encode_varint, frame
from peer_support.schemas import session
from peer_support.signalling import (CloseReason, close_payload, description_payload, parse_payload,
                                     remote_candidate, remote_description)

from .control_stream import CONTROL_FRAME_LIMIT, ZSTD, ControlReader, ControlWriter, UnparsableFrame
from .desktop import DesktopOptions, HostDesktop
from .forwarding import TunnelForwarder
from .media import ColourBarsTrack, ToneMeter, ToneTrack

log = logging.getLogger("test_host")

# Field 1 announcing 127 bytes of which one follows: no ControlPeer parses from it.
CORRUPT_MESSAGE = b"\x0a\x7f\x00"
ABS_SEND_TIME = "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time"


class HostFault(enum.Enum):
    NO_ANSWER = "no-answer"              # offers are read and never answered
    NO_PINGS = "no-pings"                # the control stream never pings
    CORRUPT_FRAME = "corrupt-frame"      # right after PeerInfo: a frame that does not parse
    OVERSIZED_FRAME = "oversized-frame"  # right after PeerInfo: a length over the limit, nothing more


@dataclass
class HostOptions:
    name: str = "Test host"
    rtcv2: bool = True
    compression: bool = True
    ping_interval: float = 30.0
    peer_timeout: float = 45.0
    auth_codes: List[str] = field(default_factory=list)
    faults: List[HostFault] = field(default_factory=list)
    desktop: DesktopOptions = field(default_factory=DesktopOptions)
    forward_port: Optional[int] = None  # relay every tunnel to this port on 127.0.0.1


def give_video_its_own_header_extension_ids() -> None:
    """aiortc offers audio-level and abs-send-time both as id 2. Inside one
    BUNDLE that breaks its own receiver and libwebrtc refuses it, so video's
    abs-send-time takes id 3 in every offer the host makes."""
    HEADER_EXTENSIONS["video"] = [
        extension if extension.uri != ABS_SEND_TIME else RTCRtpHeaderExtensionParameters(id=3, uri=ABS_SEND_TIME)
        for extension in HEADER_EXTENSIONS["video"]
    ]


def error_message(code: int, text: str):
    return session.ControlPeer(error=session.ErrorMesg(code=code, text=text))


class HostControl:
    """The host's side of the control stream: PeerInfo when the channel opens,
    zstd when both sides list it, pings, and the client's requests handed on."""

    def __init__(self, channel, options: HostOptions, record: Callable[[str], None],
                 add_media: Callable[[], Awaitable], peer_signal: Callable[[bytes], Awaitable],
                 broken: Callable[[], Awaitable], show_display: Callable[[int, int], None]):
        self.channel = channel
        self.options = options
        self.peer_info = None
        self.sent = []
        self.received = []
        self._record = record
        self._add_media = add_media
        self._peer_signal = peer_signal
        self._broken = broken
        self.desktop = HostDesktop(options.desktop, self.send, record, lambda: asyncio.ensure_future(add_media()),
                                   show_display)
        self._reader = ControlReader()
        self._writer = ControlWriter()
        self._loop = asyncio.get_running_loop()
        self._last_peer_ping = self._loop.time()
        self._keep_alive: Optional[asyncio.Task] = None
        channel.on("message", self._on_message)
        channel.on("close", self._on_close)
        if channel.readyState == "open":
            self._on_open()
        else:
            channel.on("open", self._on_open)

    @property
    def compressing(self) -> bool:
        return self._writer.compressing

    def send(self, message) -> None:
        self.channel.send(self._writer.encode(message))
        self.sent.append(message)

    def _on_open(self) -> None:
        self._record(f"control_ready {self.channel.label}")
        info = session.PeerInfoMesg()
        info.CopyFrom(self.desktop.peer_info)
        if self.options.compression:
            info.compression_types.append(ZSTD)
        self.send(session.ControlPeer(peer_info=info))
        if HostFault.CORRUPT_FRAME in self.options.faults:
            self.channel.send(frame(CORRUPT_MESSAGE))
        if HostFault.OVERSIZED_FRAME in self.options.faults:
            self.channel.send(encode_varint(CONTROL_FRAME_LIMIT + 1))
        self._keep_alive = asyncio.ensure_future(self._ping_regularly())

    def _on_close(self) -> None:
        if self._keep_alive is not None:
            self._keep_alive.cancel()
        self._record(f"control_closed {self.channel.label}")

    async def _ping_regularly(self) -> None:
        while True:
            await asyncio.sleep(self.options.ping_interval)
            if self._loop.time() - self._last_peer_ping > self.options.peer_timeout:
                self._fail(session.ErrorMesg.CODE_PING_TIMEOUT, "Ping Timeout")
                return
            if HostFault.NO_PINGS not in self.options.faults:
                self.send(session.ControlPeer(ping=session.PingMesg()))
                self._record("ping_sent")
            else:
                self._record("ping_skipped")

    def _fail(self, code: int, text: str) -> None:
        log.warning("ending the control stream: %s", text)
        self.send(error_message(code, text))
        asyncio.ensure_future(self._broken())

    def _on_message(self, data) -> None:
        if isinstance(data, str):
            data = data.encode()
        try:
            received = self._reader.feed(data)
        except FramingError as error:
            log.warning("ending the control stream: %s", error)
            self._record("control_framing_error")
            asyncio.ensure_future(self._broken())
            return
        for message in received:
            self.received.append(message)
            if isinstance(message, UnparsableFrame):
                log.warning("skipping a control frame that does not parse")
                self._record("control_unparsable")
            else:
                self._handle(message)

    def _handle(self, message) -> None:
        if message.HasField("ping"):
            self._last_peer_ping = self._loop.time()
        if message.HasField("peer_info"):
            self._on_peer_info(message.peer_info)
        if message.HasField("compression_start") and message.compression_start.method != ZSTD:
            self._fail(session.ErrorMesg.CODE_UNKNOWN_COMPRESSION_METHOD, "Unknown compression method")
        if message.HasField("peer_signal"):
            asyncio.ensure_future(self._peer_signal(message.peer_signal.signal))
        self.desktop.handle(message)
        self._record("control_received " + ",".join(d.name for d, _ in message.ListFields()))

    def _on_peer_info(self, info) -> None:
        if self._writer.compressing:
            self._fail(session.ErrorMesg.CODE_UNKNOWN_COMPRESSION_METHOD, "Unknown compression method")
            return
        self.peer_info = info
        if self.options.compression and ZSTD in info.compression_types:
            # The last message this side sends uncompressed.
            self.send(session.ControlPeer(compression_start=session.CompressionStart(method=ZSTD)))
            self._writer.start_compressing()


class HostPeer:
    """One peer connection, signalled through whatever channel its first payload
    came on; once the client says it takes peer signals on the control stream,
    the host's later descriptions go there."""

    def __init__(self, peer_id: str, connection_id: str, options: HostOptions,
                 send_payload: Callable[[bytes, bool], Awaitable], record: Callable[[str], None]):
        self.peer_id = peer_id
        self.connection_id = connection_id
        self.options = options
        self.control: Optional[HostControl] = None
        self.pc = RTCPeerConnection(loopback_ice.configuration())
        self._send_payload = send_payload
        self._record = record
        self._lock = asyncio.Lock()
        self._queued_candidates = []
        self._rtcv2 = options.rtcv2
        self._media_added = False
        self._closed = False
        self.peer_audio_frequency: Optional[float] = None
        self.video = ColourBarsTrack()
        self.pc.on("datachannel", self._attach_control)
        self.pc.on("track", self._on_track)

    async def handle(self, payload: bytes) -> None:
        async with self._lock:
            try:
                message = parse_payload(payload)
            except Exception:
                log.warning("closing %s: unreadable peer payload", self.connection_id)
                await self.close(CloseReason.CLOSE_REASON_BAD_PEER_MESSAGE)
                return
            if message.HasField("session_description"):
                await self._on_description(message)
            if message.HasField("close"):
                self._record(f"closed_by_peer {self.connection_id}")
                await self._end()
                return
            if message.HasField("ice_candidate"):
                await self._on_candidate(message)

    async def make_offer(self) -> None:
        """Opens the connection from this side: the "rtc" channel and the media."""
        async with self._lock:
            self._attach_control(self.pc.createDataChannel("rtc"))
            self._add_media_tracks(send_only=True)
            await self._send_local_description(await self.pc.createOffer())

    async def add_media(self) -> None:
        """The client asked for the desktop: add the tracks and offer them."""
        async with self._lock:
            if self._media_added or self._closed:
                return
            self._add_media_tracks(send_only=True)
            await self._send_local_description(await self.pc.createOffer())

    async def close(self, reason: int) -> None:
        if self._closed:
            return
        await self._send_payload(close_payload(reason), False)
        await self._end()

    async def _end(self) -> None:
        self._closed = True
        await self.pc.close()

    def _attach_control(self, channel) -> None:
        # A forwarding host serves an RDP computer: each tunnel, whatever
        # its label ("rtc" included), is a connection to its local server.
        if self.options.forward_port is not None:
            TunnelForwarder(channel, self.options.forward_port, self._record)
            return
        if channel.label != "rtc":
            return
        self.control = HostControl(channel, self.options, self._record, self.add_media,
                                   self.handle, lambda: self.close(CloseReason.CLOSE_REASON_BAD_PEER_MESSAGE),
                                   self.video.show_display)

    def _receive_what_the_viewer_sends(self) -> None:
        """The viewer may send its own audio on the m-line of the desktop's
        (its sender there was never used): that line turns send-and-receive."""
        for transceiver in self.pc.getTransceivers():
            # aiortc keeps the offer's direction, seen from this side, here.
            if transceiver.direction == "sendonly" and transceiver._offerDirection in ("recvonly", "sendrecv"):
                transceiver.direction = "sendrecv"

    def _on_track(self, track) -> None:
        """The viewer's own audio ("peeraudio"): its pitch is measured."""
        self._record(f"track_received {track.kind}")
        if track.kind == "audio":
            asyncio.ensure_future(ToneMeter(self._on_peer_audio).follow(track))

    def _on_peer_audio(self, frequency: float) -> None:
        self.peer_audio_frequency = frequency
        self._record(f"peeraudio_frequency {frequency:.0f}")

    def _add_media_tracks(self, send_only: bool = False) -> None:
        """Answering, the tracks take the offer's transceivers; offering, they
        go out send-only, as the desktop's own do."""
        self._media_added = True
        for track, track_id in ((self.video, "desktopvideo"), (ToneTrack(), "desktopaudio")):
            if send_only:
                sender = self.pc.addTransceiver(track, direction="sendonly").sender
            else:
                sender = self.pc.addTrack(track)
            # aiortc 1.4 takes the msid from these two.
            sender._stream_id, sender._track_id = "desktop", track_id

    async def _on_description(self, message) -> None:
        description = remote_description(message)
        description.sdp = loopback_ice.without_foreign_candidates(description.sdp)
        if description.type != "offer":
            await self.pc.setRemoteDescription(description)
            await self._apply_queued_candidates()
            self._record(f"answer_applied {self.connection_id}")
            return
        if HostFault.NO_ANSWER in self.options.faults:
            self._record(f"offer_ignored {self.connection_id}")
            return
        self._rtcv2 = message.session_description.rtcv2
        await self.pc.setRemoteDescription(description)
        if any(t.kind in ("audio", "video") for t in self.pc.getTransceivers()) and not self._media_added:
            self._add_media_tracks()
        self._receive_what_the_viewer_sends()
        await self._apply_queued_candidates()
        await self._send_local_description(await self.pc.createAnswer())

    async def _send_local_description(self, description) -> None:
        await self.pc.setLocalDescription(description)
        payload = description_payload(self.pc.localDescription, self._rtcv2)
        if self._peer_takes_signals_in_band():
            self.control.send(session.ControlPeer(peer_signal=session.PeerSignal(signal=payload)))
        else:
            await self._send_payload(payload, description.type == "offer")
        self._record(f"{description.type}_sent {self.connection_id}")

    def _peer_takes_signals_in_band(self) -> bool:
        # The open channel, not connectionState: aiortc counts the new, still
        # unbundled transports of added tracks in that state.
        return (self.control is not None and self.control.peer_info is not None
                and self.control.peer_info.supports_peer_signal and self.control.channel.readyState == "open")

    async def _on_candidate(self, message) -> None:
        if not loopback_ice.is_loopback_candidate(message.ice_candidate.candidate):
            log.info("dropping a candidate that is not on the loopback address")
            return
        candidate = remote_candidate(message)
        if self.pc.remoteDescription is None:
            self._queued_candidates.append(candidate)
        else:
            await self.pc.addIceCandidate(candidate)

    async def _apply_queued_candidates(self) -> None:
        for candidate in self._queued_candidates:
            await self.pc.addIceCandidate(candidate)
        self._queued_candidates.clear()
