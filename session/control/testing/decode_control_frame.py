"""Reads one control-stream frame from the file named on the command line with
the protoc-generated Python classes and prints what it carries, so that a C++
test can check that another implementation parses what the control writes."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "testing" / "peers"))

from peer_support import framing, schemas  # noqa: E402

data = Path(sys.argv[1]).read_bytes()
length, start = framing.decode_varint(data)
if start + length != len(data):
    sys.exit(f"frame of {len(data)} bytes holds a message of {length} after a {start}-byte prefix")
message = schemas.session.ControlPeer()
message.ParseFromString(data[start:])
print(
    message.auth.access_mask,
    message.media_control.track_id,
    message.media_control.suspend,
    message.desktop_client.capture_display.pixel_format,
    message.peer_signal.signal.hex(),
    message.HasField("ping"),
    message.HasField("desktop_server"),
)
