"""Varint length prefixes and the frame readers of every stream the peers speak."""

from typing import Iterator, Optional, Tuple

MIB = 1024 * 1024


class FramingError(Exception):
    """The other side broke the framing; the stream cannot go on."""


class OversizedFrame(FramingError):
    def __init__(self, length: int, limit: int):
        super().__init__(f"frame of {length} bytes is over the limit of {limit}")
        self.length = length
        self.limit = limit


def encode_varint(value: int) -> bytes:
    if value < 0:
        raise ValueError("varints here are unsigned")
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def decode_varint(data, pos: int = 0, max_bytes: int = 10) -> Optional[Tuple[int, int]]:
    """(value, position after it), or None while the varint is incomplete."""
    value = 0
    for index in range(max_bytes):
        if pos + index >= len(data):
            return None
        byte = data[pos + index]
        value |= (byte & 0x7F) << (7 * index)
        if not byte & 0x80:
            return value, pos + index + 1
    raise FramingError(f"varint longer than {max_bytes} bytes")


def frame(message: bytes) -> bytes:
    return encode_varint(len(message)) + message


def read_delimited(data: bytes) -> bytes:
    """The message of a length-prefixed byte string; bytes after it are ignored."""
    decoded = decode_varint(data)
    if decoded is None:
        raise FramingError("length prefix incomplete")
    length, start = decoded
    if start + length > len(data):
        raise FramingError(f"length {length} exceeds the {len(data) - start} bytes present")
    return bytes(data[start:start + length])


class FrameReader:
    """Cuts a byte stream into length-prefixed frames. The complete frames in
    front of a length over the limit are yielded first; then OversizedFrame is
    raised, before any byte of that frame is waited for."""

    def __init__(self, limit: int):
        self.limit = limit
        self._buffer = bytearray()

    def feed(self, data: bytes) -> Iterator[bytes]:
        self._buffer += data
        while self._buffer:
            decoded = decode_varint(self._buffer)
            if decoded is None:
                return
            length, start = decoded
            if length > self.limit:
                raise OversizedFrame(length, self.limit)
            if len(self._buffer) - start < length:
                return
            data_frame = bytes(self._buffer[start:start + length])
            del self._buffer[:start + length]
            yield data_frame

    def take_rest(self) -> bytes:
        """Hands over the unframed bytes, for a reader that switches framing."""
        rest = bytes(self._buffer)
        self._buffer.clear()
        return rest

    @property
    def pending(self) -> int:
        return len(self._buffer)
