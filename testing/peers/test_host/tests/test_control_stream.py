import pytest

from peer_support.framing import FramingError, OversizedFrame, encode_varint, frame
from peer_support.schemas import session
from test_host.control_stream import (COMPRESSED_PAYLOAD_LIMIT, CONTROL_FRAME_LIMIT, ZSTD, ControlReader,
                                      ControlWriter, ZstdFrameReader, ZstdFrameWriter)


def ping():
    return session.ControlPeer(ping=session.PingMesg())


def peer_info():
    return session.ControlPeer(peer_info=session.PeerInfoMesg(protocol_version=1, supports_peer_signal=True,
                                                              compression_types=[ZSTD]))


@pytest.mark.parametrize("size, head", [
    (0, b""),
    (3, b"\x00\x03"),
    (12, b"\x00\x0c"),
    (13, b"\x01"),  # bound 76: a one-byte length field
    (100, b"\x01\x00"),  # bound 163: two bytes, the short length padded in front
], ids=["empty", "small raw", "largest raw", "smallest zstd", "padded length"])
def test_a_write_becomes_one_frame(size, head):
    data = bytes(range(size))
    written = ZstdFrameWriter().frame(data)
    assert written.startswith(head)
    assert ZstdFrameReader().feed(written) == data
    if size <= 12:
        assert written == head + data


def test_a_write_over_the_compressed_limit_is_refused():
    with pytest.raises(FramingError):
        ZstdFrameWriter().frame(bytes(COMPRESSED_PAYLOAD_LIMIT + 1))


@pytest.mark.parametrize("flag, payload", [(0x02, b"plain"), (0x00, b"plain")], ids=["flag 2", "flag 0"])
def test_a_flag_without_bit_0_is_raw(flag, payload):
    assert ZstdFrameReader().feed(bytes([flag, len(payload)]) + payload) == payload


def test_zstd_frames_share_one_stream_and_wait_for_their_last_byte():
    writer, reader = ZstdFrameWriter(), ZstdFrameReader()
    messages = [b"the same words again and again " * 4, b"tiny", b"the same words again and again " * 5]
    stream = b"".join(writer.frame(message) for message in messages)
    decoded = b"".join(reader.feed(stream[i:i + 1]) for i in range(len(stream)))
    assert decoded == b"".join(messages)


def test_a_flag_with_bit_0_is_zstd():
    written = bytearray(ZstdFrameWriter().frame(b"compressible " * 8))
    written[0] = 0x03
    assert ZstdFrameReader().feed(bytes(written)) == b"compressible " * 8


@pytest.mark.parametrize("deliveries, plain", [
    ([b"\x00\x00\x28" + bytes(39)], b""),
    ([b"\x00\x00\x28" + bytes(40)], bytes(40)),
    ([b"\x00\x00\x96", b"\x01" + bytes(150)], bytes(150)),
    ([b"\x00"], b""),
    ([b"\x00" * 6 + b"\x01\x00"], b""),
], ids=["one byte short", "padded length", "length in two deliveries", "flag alone", "all-zero length field"])
def test_a_frame_is_read_once_its_length_and_payload_are_there(deliveries, plain):
    reader = ZstdFrameReader()
    assert b"".join(reader.feed(delivery) for delivery in deliveries) == plain


def test_a_compressed_length_over_the_limit_is_refused():
    with pytest.raises(OversizedFrame):
        ZstdFrameReader().feed(b"\x01" + encode_varint(COMPRESSED_PAYLOAD_LIMIT + 1))


def stream_of(*messages) -> bytes:
    return b"".join(frame(message.SerializeToString()) for message in messages)


def parts(received):
    return [[d.name for d, _ in m.ListFields()] if isinstance(m, session.ControlPeer) else "unparsable"
            for m in received]


@pytest.mark.parametrize("split", [False, True], ids=["merged", "split at every byte"])
def test_frames_are_read_whatever_their_deliveries(split):
    data = stream_of(peer_info(), ping(), ping())
    reader = ControlReader()
    deliveries = [data[i:i + 1] for i in range(len(data))] if split else [data]
    received = [message for delivery in deliveries for message in reader.feed(delivery)]
    assert parts(received) == [["peer_info"], ["ping"], ["ping"]]


def test_the_bytes_after_compression_start_are_decompressed_in_the_same_delivery():
    writer = ControlWriter()
    start = writer.encode(session.ControlPeer(compression_start=session.CompressionStart(method=ZSTD)))
    writer.start_compressing()
    compressed = writer.encode(peer_info()) + writer.encode(ping())
    reader = ControlReader()
    assert parts(reader.feed(start + compressed)) == [["compression_start"], ["peer_info"], ["ping"]]
    assert reader.decompressing


def test_an_unparsable_frame_is_skipped_and_the_next_one_read():
    data = frame(b"\x0a\x7f\x00") + stream_of(ping())
    assert parts(ControlReader().feed(data)) == ["unparsable", ["ping"]]


def test_a_length_over_the_limit_ends_reading():
    with pytest.raises(OversizedFrame):
        ControlReader().feed(encode_varint(CONTROL_FRAME_LIMIT + 1))
