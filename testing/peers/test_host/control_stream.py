"""The control stream on the "rtc" data channel: varint-framed ControlPeer
messages, each direction switched to zstd frames by its own CompressionStart."""

from dataclasses import dataclass
from typing import List, Optional, Union

import zstandard

from peer_support.framing import MIB, FrameReader, FramingError, OversizedFrame, decode_varint, encode_varint, frame
from peer_support.schemas import session

CONTROL_FRAME_LIMIT = 32 * MIB
COMPRESSED_PAYLOAD_LIMIT = 0x2000000
RAW_PAYLOAD_MAX = 12  # smaller writes are not worth a zstd call
ZSTD_LEVEL = 3
ZSTD = session.COMPRESSION_TYPE_ZSTD


def zstd_bound(size: int) -> int:
    return size + size // 256 + ((131072 - size) // 2048 if size < 131072 else 0)


class ZstdFrameWriter:
    """Turns each write into one frame: a flag byte (0 raw, 1 zstd), the payload
    length, the payload. All zstd payloads belong to one zstd frame that is
    flushed after every write and never ended."""

    def __init__(self):
        self._stream = zstandard.ZstdCompressor(level=ZSTD_LEVEL).compressobj()

    def frame(self, data: bytes) -> bytes:
        if not data:
            return b""
        if len(data) > COMPRESSED_PAYLOAD_LIMIT:
            raise FramingError(f"{len(data)} bytes are too many for one compressed frame")
        if len(data) <= RAW_PAYLOAD_MAX:
            return b"\x00" + encode_varint(len(data)) + data
        payload = self._stream.compress(data) + self._stream.flush(zstandard.COMPRESSOBJ_FLUSH_BLOCK)
        # The length field has the width that the bound of the input needs.
        width = len(encode_varint(zstd_bound(len(data))))
        length = encode_varint(len(payload))
        return b"\x01" + b"\x00" * (width - len(length)) + length + payload


class ZstdFrameReader:
    """Takes received bytes and returns the plain bytes of every complete frame."""

    def __init__(self):
        self._stream = zstandard.ZstdDecompressor().decompressobj()
        self._buffer = bytearray()

    def feed(self, data: bytes) -> bytes:
        self._buffer += data
        plain = bytearray()
        while self._buffer:
            flag = self._buffer[0]
            field = self._buffer[1:6]
            padding = len(field) - len(field.lstrip(b"\x00"))
            if padding == len(field):
                break
            decoded = decode_varint(field, padding, max_bytes=len(field))
            if decoded is None:  # the length field is not all there yet
                break
            length, end = decoded
            if length > COMPRESSED_PAYLOAD_LIMIT:
                raise OversizedFrame(length, COMPRESSED_PAYLOAD_LIMIT)
            start = 1 + end
            if len(self._buffer) - start < length:
                break
            payload = bytes(self._buffer[start:start + length])
            del self._buffer[:start + length]
            plain += self._stream.decompress(payload) if flag & 1 else payload
        return bytes(plain)


@dataclass
class UnparsableFrame:
    data: bytes


Received = Union["session.ControlPeer", UnparsableFrame]


class ControlReader:
    """Reads the peer's side of the stream. After the peer's CompressionStart
    the bytes that follow it, in the same delivery too, are zstd frames."""

    def __init__(self):
        self._frames = FrameReader(CONTROL_FRAME_LIMIT)
        self._decompressor: Optional[ZstdFrameReader] = None

    @property
    def decompressing(self) -> bool:
        return self._decompressor is not None

    def feed(self, data: bytes) -> List[Received]:
        received = []
        while True:
            if self._decompressor is not None:
                data = self._decompressor.feed(data)
                # No delivery of the peer's decompresses to more than one frame may hold.
                if len(data) > CONTROL_FRAME_LIMIT:
                    raise OversizedFrame(len(data), CONTROL_FRAME_LIMIT)
            switched = False
            for data_frame in self._frames.feed(data):
                message = self._parse(data_frame)
                received.append(message)
                if self._starts_decompression(message):
                    self._decompressor = ZstdFrameReader()
                    switched = True
                    break
            if not switched:
                return received
            data = self._frames.take_rest()

    def _starts_decompression(self, message: Received) -> bool:
        return (not isinstance(message, UnparsableFrame) and not self.decompressing
                and message.HasField("compression_start") and message.compression_start.method == ZSTD)

    @staticmethod
    def _parse(data: bytes) -> Received:
        message = session.ControlPeer()
        try:
            message.ParseFromString(data)
        except Exception:  # the protobuf runtime's DecodeError differs between back-ends
            return UnparsableFrame(data)
        return message


class ControlWriter:
    """Writes this side's stream: one frame per message, compressed once
    start_compressing has been called (after sending CompressionStart)."""

    def __init__(self):
        self._compressor: Optional[ZstdFrameWriter] = None

    @property
    def compressing(self) -> bool:
        return self._compressor is not None

    def start_compressing(self) -> None:
        self._compressor = ZstdFrameWriter()

    def encode(self, message) -> bytes:
        return self.encode_frame(frame(message.SerializeToString()))

    def encode_frame(self, data: bytes) -> bytes:
        return self._compressor.frame(data) if self._compressor else data
