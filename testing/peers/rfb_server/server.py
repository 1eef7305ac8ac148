"""One RFB connection at a time, scripted by ServerOptions."""

import hashlib
import json
import os
import socket
import ssl
import struct
import sys
import zlib
from dataclasses import dataclass, field
from typing import List, Optional

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

try:  # cryptography 43 and later keep single DES here
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:
    TripleDES = algorithms.TripleDES

# The 1024-bit MODP group of RFC 2409, generator 2: what Apple servers offer.
MODP_1024 = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF", 16)

SECURITY_TYPES = {"none": 1, "vnc": 2, "vencrypt": 19, "ard": 30}
X509_SUBTYPES = (260, 261, 262)


@dataclass
class ServerOptions:
    version: str = "3.8"             # "3.3", "3.7", "3.8" or "3.889"
    security: List[str] = field(default_factory=lambda: ["none"])
    password: str = ""
    user: str = ""
    refuse: Optional[str] = None     # a reason to refuse the connection with
    result: Optional[int] = None     # a security result to send instead of the real one
    width: int = 64
    height: int = 32
    name: str = "rfb_server"
    bits_per_pixel: int = 32
    subtypes: List[int] = field(default_factory=lambda: [259])  # VeNCrypt's offer
    certificate: Optional[str] = None  # PEM files of the X509 subtypes
    key: Optional[str] = None
    # Messages after ServerInit: "bell", "cut:TEXT", "unknown:TYPE",
    # "cut-length:N" (a cut text that claims N bytes, then filler until the
    # client goes), "colour-map:FIRST:COUNT", and of Apple servers
    # "displays:ID=WxH,..." (display information, ids in hex) and
    # "pasteboard:UTI=TEXT;..." (a pasteboard of those items), "apple-bw",
    # "apple-grey" (the picture in encodings 1000 and 1001), "apple-empty"
    # (a rectangle of 1100).
    script: List[str] = field(default_factory=list)


class ClientGone(Exception):
    pass


def _vnc_key(password: str) -> bytes:
    key = (password.encode()[:8] + b"\0" * 8)[:8]
    return bytes(int(f"{byte:08b}"[::-1], 2) for byte in key)


def vnc_response(password: str, challenge: bytes) -> bytes:
    encryptor = Cipher(TripleDES(_vnc_key(password) * 3), modes.ECB()).encryptor()
    return encryptor.update(challenge) + encryptor.finalize()


class RfbServer:
    """Serves one client on `connection`, reporting events as JSON lines."""

    def __init__(self, options: ServerOptions, report=None):
        self.options = options
        self.report = report or (lambda event: None)

    # -- wire helpers --
    def _read(self, count: int) -> bytes:
        data = b""
        while len(data) < count:
            try:
                chunk = self.connection.recv(count - len(data))
            except OSError as error:  # a reset: the client closed with bytes unread
                raise ClientGone() from error
            if not chunk:
                raise ClientGone()
            data += chunk
        return data

    def _send(self, data: bytes):
        try:
            self.connection.sendall(data)
        except OSError as error:
            raise ClientGone() from error

    # -- phases --
    def serve(self, connection: socket.socket):
        self.connection = connection
        try:
            self._handshake()
            if not self._security():
                return
            shared = self._read(1)[0]
            self.report({"event": "client_init", "shared": shared})
            self._server_init()
            self._run_script()
            self._read_client_messages()
        except ClientGone:
            self.report({"event": "client_gone"})

    def _handshake(self):
        major, minor = self.options.version.split(".")
        self._send(b"RFB %03d.%03d\n" % (int(major), int(minor)))
        answer = self._read(12)
        self.report({"event": "version", "client": answer.decode(errors="replace").strip()})
        self.client_minor = int(answer[8:11])

    def _send_reason(self, reason: str):
        data = reason.encode()
        self._send(struct.pack(">I", len(data)) + data)

    def _security(self) -> bool:
        options = self.options
        types = [SECURITY_TYPES[name] for name in options.security]
        if self.client_minor == 3:
            if options.refuse is not None:
                self._send(struct.pack(">I", 0))
                self._send_reason(options.refuse)
                return False
            chosen = types[0]
            self._send(struct.pack(">I", chosen))
        else:
            if options.refuse is not None:
                self._send(b"\0")
                self._send_reason(options.refuse)
                return False
            self._send(bytes([len(types)] + types))
            chosen = self._read(1)[0]
            self.report({"event": "selected", "type": chosen})
        ok = {1: lambda: True, 2: self._vnc_auth, 19: self._vencrypt, 30: self._ard_auth}[chosen]()
        if chosen == 1 and self.client_minor < 8:
            return True
        result = options.result if options.result is not None else (0 if ok else 1)
        self.report({"event": "auth", "ok": ok})
        self._send(struct.pack(">I", result))
        if result != 0 and self.client_minor >= 8:
            self._send_reason("authentication failed")
        return result == 0

    def _vnc_auth(self) -> bool:
        challenge = os.urandom(16)
        self._send(challenge)
        return self._read(16) == vnc_response(self.options.password, challenge)

    def _vencrypt(self) -> bool:
        self._send(b"\x00\x02")
        self.report({"event": "vencrypt_version", "client": list(self._read(2))})
        self._send(b"\x00")
        subtypes = self.options.subtypes
        self._send(bytes([len(subtypes)]) + b"".join(struct.pack(">I", subtype) for subtype in subtypes))
        (chosen,) = struct.unpack(">I", self._read(4))
        self.report({"event": "vencrypt_subtype", "subtype": chosen})
        self._send(b"\x01")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        if chosen in X509_SUBTYPES:
            context.load_cert_chain(self.options.certificate, self.options.key)
        else:
            context.maximum_version = ssl.TLSVersion.TLSv1_2
            context.set_ciphers("aNULL:@SECLEVEL=0")
        try:
            self.connection = context.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.report({"event": "tls_failed", "error": str(error)})
            raise ClientGone() from error
        self.report({"event": "tls_up"})
        if chosen in (257, 260):
            return True
        if chosen in (258, 261):
            return self._vnc_auth()
        user_length, password_length = struct.unpack(">II", self._read(8))
        user = self._read(user_length).decode(errors="replace")
        password = self._read(password_length).decode(errors="replace")
        self.report({"event": "plain_credentials", "user": user})
        return user == self.options.user and password == self.options.password

    def _ard_auth(self) -> bool:
        length = 128
        secret = int.from_bytes(os.urandom(64), "big")
        public = pow(2, secret, MODP_1024)
        self._send(struct.pack(">HH", 2, length) + MODP_1024.to_bytes(length, "big") + public.to_bytes(length, "big"))
        credentials = self._read(128)
        client_public = int.from_bytes(self._read(length), "big")
        shared = pow(client_public, secret, MODP_1024).to_bytes(length, "big")
        key = hashlib.md5(shared).digest()
        decryptor = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
        plain = decryptor.update(credentials) + decryptor.finalize()
        # The key of the encrypted input events that follow.
        self.ard_key = key
        user = plain[:64].split(b"\0", 1)[0].decode(errors="replace")
        password = plain[64:].split(b"\0", 1)[0].decode(errors="replace")
        self.report({"event": "ard_credentials", "user": user})
        return user == self.options.user and password == self.options.password

    def _server_init(self):
        options = self.options
        depth = 24 if options.bits_per_pixel == 32 else options.bits_per_pixel
        pixel_format = struct.pack(">BBBBHHHBBB3x", options.bits_per_pixel, depth, 0, 1, 255, 255, 255, 16, 8, 0)
        name = options.name.encode()
        self._send(struct.pack(">HH", options.width, options.height) + pixel_format +
                   struct.pack(">I", len(name)) + name)

    def _run_script(self):
        for step in self.options.script:
            kind, _, argument = step.partition(":")
            if kind == "bell":
                self._send(b"\x02")
            elif kind == "cut":
                text = argument.encode()
                self._send(struct.pack(">B3xI", 3, len(text)) + text)
            elif kind == "unknown":
                self._send(bytes([int(argument)]) + b"\0" * 16)
            elif kind == "cut-length":
                self._send(struct.pack(">B3xI", 3, int(argument)))
                self._send_filler()
            elif kind == "zlibhex":
                self._send(zlibhex_update(self.options.width, self.options.height))
            elif kind == "lastrect":
                # An update of "many" rectangles that LastRect (-224) ends
                # after one raw 2 x 1 rectangle of the test picture.
                raw = test_picture_pixel(0, 0) + test_picture_pixel(1, 0)
                self._send(struct.pack(">BxH", 0, 0xFFFF) + struct.pack(">HHHHi", 0, 0, 2, 1, 0) + raw +
                           struct.pack(">HHHHi", 0, 0, 0, 0, -224))
            elif kind == "cursor-oversized":
                # A rich cursor (-239) of 1024 x 1024 32-bit pixels and its
                # mask: 4 MiB, beyond what a client keeps.
                side = 1024
                self._send(struct.pack(">BxHHHHHi", 0, 1, 0, 0, side, side, -239))
                self._send(b"\x7f" * (side * side * 4 + side // 8 * side))
            elif kind == "jpeg-broken":
                # A Tight (7) rectangle whose JPEG data (control 0x90, a
                # compact length of 200) is not JPEG.
                self._send(struct.pack(">BxHHHHHi", 0, 1, 0, 0, 8, 8, 7) + bytes([0x90, 0xC8, 0x01]) +
                           b"\x55" * 200)
            elif kind == "displays":
                self._send(display_info_update(argument))
            elif kind in ("apple-bw", "apple-grey"):
                self._send(self._apple_picture_update(kind == "apple-bw"))
            elif kind == "apple-empty":
                self._send(struct.pack(">BxHHHHHi", 0, 1, 0, 0, 0, 0, 1100))
            elif kind == "pasteboard":
                items = [item.partition("=")[::2] for item in argument.split(";")] if argument else []
                data = serialise_pasteboard([(uti, text.encode()) for uti, text in items])
                compressed = zlib.compress(data)
                self._send(struct.pack(">B7xII", 31, len(data), len(compressed)) + compressed)
            elif kind == "colour-map":
                first, count = (int(value) for value in argument.split(":"))
                entries = b"".join(struct.pack(">HHH", i << 8, 0, 0) for i in range(count))
                self._send(struct.pack(">BxHH", 1, first, count) + entries)
            self.report({"event": "sent", "step": step})

    def _apple_picture_update(self, black_white: bool) -> bytes:
        """The whole picture in Apple's 1000 (one bit a pixel, a checkerboard
        of (x + y) % 2) or 1001 (four bits a pixel, the grey (x + y) % 16),
        most significant bits first, rows padded to whole bytes, deflated on
        the encoding's own stream behind a 32-bit length."""
        width, height = self.options.width, self.options.height
        bits = 1 if black_white else 4
        rows = b""
        for y in range(height):
            row = 0
            for x in range(width):
                row = row << bits | ((x + y) % 2 if black_white else (x + y) % 16)
            padding = -(width * bits) % 8
            rows += (row << padding).to_bytes((width * bits + padding) // 8, "big")
        streams = self.__dict__.setdefault("apple_streams", {})
        stream = streams.setdefault(black_white, zlib.compressobj())
        deflated = stream.compress(rows) + stream.flush(zlib.Z_SYNC_FLUSH)
        encoding = 1000 if black_white else 1001
        return (struct.pack(">BxHHHHHi", 0, 1, 0, 0, width, height, encoding) + struct.pack(">I", len(deflated)) +
                deflated)

    def _send_filler(self):
        """Sends filler until the client closes the connection."""
        filler = b"f" * 65536
        while True:
            self._send(filler)

    def _read_client_messages(self):
        # Of Apple clients besides: 8 scale, 9 streaming, 11 pasteboard
        # request, 13 display selection.
        sizes = {0: 19, 3: 9, 4: 7, 5: 5, 8: 9, 9: 15, 11: 7, 13: 7}
        while True:
            kind = self._read(1)[0]
            if kind == 16:
                self._read_apple_event()
            elif kind == 31:
                self._read_pasteboard()
            elif kind == 12:
                state, length = struct.unpack(">HH", self._read(5)[1:])
                self.report({"event": "lock_screen", "lock": state == 0,
                             "text": self._read(length).decode(errors="replace")})
            elif kind == 2:
                _, count = struct.unpack(">BH", self._read(3))
                encodings = struct.unpack(">%di" % count, self._read(4 * count))
                self.report({"event": "set_encodings", "encodings": list(encodings)})
            elif kind == 6:
                (length,) = struct.unpack(">3xI", self._read(7))
                text = self._read(length).decode(errors="replace")
                self.report({"event": "client_cut_text", "text": text})
            elif kind in sizes:
                body = self._read(sizes[kind])
                self.report({"event": "message", "type": kind, "bytes": body.hex()})
            else:
                self.report({"event": "unknown_client_message", "type": kind})
                return


    def _read_apple_event(self):
        """An input event of an Apple client, encrypted under the key of
        Apple authentication: subtype 1 a key, 0 the mouse."""
        subtype = self._read(1)[0]
        encrypted = self._read(16)
        key = getattr(self, "ard_key", None)
        if key is None:
            self.report({"event": "apple_event", "subtype": subtype, "encrypted": encrypted.hex()})
            return
        decryptor = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
        block = decryptor.update(encrypted) + decryptor.finalize()
        if subtype == 1:
            keysym, = struct.unpack(">H", block[4:6])
            number, = struct.unpack(">H", block[14:16])
            self.report({"event": "ard_key", "down": block[1], "keysym": keysym, "key": number})
        else:
            x, y = struct.unpack(">HH", block[12:16])
            self.report({"event": "ard_mouse", "mask": block[11], "x": x, "y": y})

    def _read_pasteboard(self):
        inflated_length, compressed_length = struct.unpack(">7xII", self._read(15))
        # Clients flush their deflate stream without finishing it.
        data = zlib.decompressobj().decompress(self._read(compressed_length))
        items = [[uti, value.decode(errors="replace")] for uti, value in parse_pasteboard(data)]
        self.report({"event": "pasteboard", "length": inflated_length == len(data), "items": items})


def serialise_pasteboard(items) -> bytes:
    """An Apple pasteboard: a count, then per item its UTI, a zero, one tag
    and its data, every string and buffer behind a big-endian length."""
    def sized(data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + data
    out = struct.pack(">I", len(items))
    for uti, data in items:
        out += sized(uti.encode()) + struct.pack(">II", 0, 1) + sized(b"com.apple.ostype") + sized(b"TEXT")
        out += sized(data)
    return out


def parse_pasteboard(data: bytes):
    at = 0

    def number():
        nonlocal at
        value, = struct.unpack(">I", data[at:at + 4])
        at += 4
        return value

    def sized():
        nonlocal at
        length = number()
        value = data[at:at + length]
        at += length
        return value
    items = []
    for _ in range(number()):
        uti = sized().decode()
        number()
        for _ in range(number()):
            sized()
            sized()
        items.append((uti, sized()))
    return items


def display_info_update(argument: str) -> bytes:
    """A FramebufferUpdate with the display information (1101) of the
    displays "ID=WxH,...": side by side, ids sent little-endian."""
    displays = []
    for display in argument.split(","):
        ident, _, size = display.partition("=")
        width, height = (int(value) for value in size.split("x"))
        displays.append((int(ident, 16), width, height))
    total_width = sum(width for _, width, _ in displays)
    total_height = max(height for _, _, height in displays)
    body = struct.pack(">HHIH", total_width, total_height, 0, len(displays))
    for ident, width, height in displays:
        body += struct.pack("<I", ident) + struct.pack(">HH", width, height) + b"\0" * 20
    return struct.pack(">BxHHHHHi", 0, 1, 0, 0, total_width, total_height, 1101) + body


def test_picture_pixel(x: int, y: int) -> bytes:
    """The picture the update steps draw, as a 32-bit little-endian pixel
    (red at bits 16-23, green 8-15, blue 0-7): red x * 4, green y * 8, blue
    (x + y) * 2, each modulo 256."""
    return bytes([((x + y) * 2) & 255, (y * 8) & 255, (x * 4) & 255, 0])


def zlibhex_update(width: int, height: int) -> bytes:
    """One FramebufferUpdate of the whole test picture in ZlibHex (encoding 8):
    16 x 16 tiles, each sent one of four ways in turn: raw pixels deflated on
    the raw stream (subencoding 32), the Hextile rectangles of its rows
    (background and one coloured subrectangle per pixel row run) deflated on
    the second stream (64 with the Hextile flags), plain raw pixels (1), and
    plain Hextile rectangles (2 | 8 | 16). A zlib tile's bytes follow a 16-bit
    length; both streams are sync-flushed, never finished."""
    import zlib
    raw_stream = zlib.compressobj()
    rects_stream = zlib.compressobj()

    def deflate(stream, data):
        out = stream.compress(data) + stream.flush(zlib.Z_SYNC_FLUSH)
        return struct.pack(">H", len(out)) + out

    def hextile_rects(x0, y0, w, h):
        # Background the tile's top-left pixel; every pixel a coloured
        # subrectangle of one pixel (the picture has no flat runs).
        subrects = b""
        for y in range(h):
            for x in range(w):
                subrects += test_picture_pixel(x0 + x, y0 + y) + bytes([x << 4 | y, 0])
        return test_picture_pixel(x0, y0) + bytes([w * h]) + subrects if w * h < 256 else None

    body = b""
    index = 0
    for y0 in range(0, height, 16):
        for x0 in range(0, width, 16):
            w, h = min(16, width - x0), min(16, height - y0)
            raw = b"".join(test_picture_pixel(x0 + x, y0 + y) for y in range(h) for x in range(w))
            way = index % 4
            rects = hextile_rects(x0, y0, w, h)
            if rects is None and way in (1, 3):
                way -= 1  # 256 subrectangles do not fit the count byte
            if way == 0:
                body += bytes([32]) + deflate(raw_stream, raw)
            elif way == 1:
                body += bytes([64 | 2 | 8 | 16]) + deflate(rects_stream, rects)
            elif way == 2:
                body += bytes([1]) + raw
            else:
                body += bytes([2 | 8 | 16]) + rects
            index += 1
    return struct.pack(">BxHHHHHi", 0, 1, 0, 0, width, height, 8) + body


def report_line(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()
