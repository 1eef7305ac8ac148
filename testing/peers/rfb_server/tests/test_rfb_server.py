"""The test server against a small client of the test's own."""

import socket
import struct
import threading

from rfb_server.server import RfbServer, ServerOptions, vnc_response


def serve(options):
    events = []
    listener = socket.create_server(("127.0.0.1", 0))
    def run():
        connection, _ = listener.accept()
        with connection:
            RfbServer(options, events.append).serve(connection)
        listener.close()
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    client = socket.create_connection(listener.getsockname(), timeout=10)
    return client, thread, events


def read(client, count):
    data = b""
    while len(data) < count:
        chunk = client.recv(count - len(data))
        assert chunk, "server closed early"
        data += chunk
    return data


def test_vnc_authentication_then_server_init_and_script():
    client, thread, events = serve(ServerOptions(version="3.8", security=["vnc"], password="secret",
                                                 name="desk", script=["bell"]))
    assert read(client, 12) == b"RFB 003.008\n"
    client.sendall(b"RFB 003.008\n")
    assert read(client, 2) == b"\x01\x02"
    client.sendall(b"\x02")
    challenge = read(client, 16)
    client.sendall(vnc_response("secret", challenge))
    assert read(client, 4) == b"\0\0\0\0"
    client.sendall(b"\x01")
    init = read(client, 24)
    width, height = struct.unpack(">HH", init[:4])
    assert (width, height) == (64, 32)
    assert read(client, struct.unpack(">I", init[20:24])[0]) == b"desk"
    assert read(client, 1) == b"\x02"
    client.sendall(struct.pack(">B3xI", 6, 2) + b"hi")
    client.close()
    thread.join(10)
    assert {"event": "client_cut_text", "text": "hi"} in events
    assert {"event": "auth", "ok": True} in events


def test_rfb33_refusal_sends_its_reason():
    client, thread, _ = serve(ServerOptions(version="3.3", refuse="busy"))
    read(client, 12)
    client.sendall(b"RFB 003.003\n")
    assert read(client, 12) == b"\0\0\0\0\0\0\0\x04busy"
    client.close()
    thread.join(10)
