"""python3 -m test_host [--service-port PORT --ca CA.pem --token TOKEN] [--lan-port PORT --cert-dir DIR]
                        [--answer-stdin]

Signs on to a Connect service as a device, listens for direct clients with
TLS on 127.0.0.1, and/or answers one offer given on standard input. Prints one
line per event on standard output, among them "signed_on", "lan_port PORT"
and "answer JSON"; runs until SIGTERM or SIGINT (with --answer-stdin also
until its input closes)."""

import argparse
import asyncio
import json
import logging
import signal
import sys

from aiortc import RTCSessionDescription

from peer_support.certs import client_context
from peer_support.signalling import description_payload, parse_payload

from . import Host, HostFault, HostOptions
from .desktop import DesktopOptions, Display, default_displays


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="test_host", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service-port", type=int, help="the Connect service on 127.0.0.1")
    parser.add_argument("--ca", help="the CA that signed the service's certificate")
    parser.add_argument("--server-name", default="localhost", help="the name the service's certificate holds")
    parser.add_argument("--token", help="the device token to sign on with")
    parser.add_argument("--offer-to", help="a device to offer a connection to once signed on")
    parser.add_argument("--lan-port", type=int, help="listen for direct clients; 0 lets the system choose")
    parser.add_argument("--cert-dir", help="where ca.pem, host.pem and host.key are, or are made")
    parser.add_argument("--name", default="Test host")
    parser.add_argument("--no-rtcv2", action="store_true", help="announce and answer as rtcv1")
    parser.add_argument("--no-compression", action="store_true")
    parser.add_argument("--ping-interval", type=float, default=30.0, help="seconds between control pings")
    parser.add_argument("--peer-timeout", type=float, default=45.0,
                        help="seconds without a ping from the client before the host ends the session")
    parser.add_argument("--auth-code", action="append", default=[],
                        help="authorise offers carrying this code (the host then checks flagged offers)")
    parser.add_argument("--fault", type=HostFault, action="append", default=[],
                        help=", ".join(f.value for f in HostFault))
    parser.add_argument("--answer-stdin", action="store_true",
                        help='answer the offer read as one JSON line {"type", "sdp"} on standard input')
    parser.add_argument("--command-port", type=int,
                        help="take JSON-line commands on 127.0.0.1 at this port; 0 lets the system choose")
    parser.add_argument("--peer-info", type=json.loads, default={},
                        help='PeerInfoMesg fields (JSON names) replacing the defaults; null clears one')
    parser.add_argument("--user", help="the user name UserPass must carry (with --password)")
    parser.add_argument("--password", help="the password UserPass must carry")
    parser.add_argument("--access-mask", type=lambda v: int(v, 0), default=0x7,
                        help="rights granted on authentication: 0x1 view, 0x2 control, 0x4 clipboard")
    parser.add_argument("--control-only", action="store_true", help="grant control alone (access mask 0x2)")
    parser.add_argument("--auth-error", default="1:1", help="CODE:SUBCODE of the error for refused credentials")
    parser.add_argument("--accept-interactive", action="store_true",
                        help="accept interactive authentication at once, not on command")
    parser.add_argument("--display", action="append", default=[],
                        help="a display WIDTHxHEIGHT[+X+Y][:FLAGS] (flags 0x1 primary, 0x2 virtual); repeatable")
    parser.add_argument("--displays-on-command", action="store_true",
                        help="publish the displays only when the command port says so, not on the stream request")
    parser.add_argument("--forward-port", type=int,
                        help="be the host of an RDP computer: relay every tunnel raw to this TCP port on 127.0.0.1")
    parser.add_argument("--verbose", action="store_true")
    arguments = parser.parse_args(argv)
    if arguments.service_port is not None and not (arguments.ca and arguments.token):
        parser.error("--service-port needs --ca and --token")
    if arguments.lan_port is not None and not arguments.cert_dir:
        parser.error("--lan-port needs --cert-dir")
    return arguments


def emit(line: str) -> None:
    print(line, flush=True)


async def answer_from_stdin(host: Host) -> None:
    """Answers one offer from standard input and returns when the input closes.
    The answer, with its candidates, is printed as "answer JSON"."""
    loop = asyncio.get_running_loop()
    offer = json.loads(await loop.run_in_executor(None, sys.stdin.readline))

    async def send(payload: bytes, is_offer: bool) -> None:
        description = parse_payload(payload).session_description
        emit("answer " + json.dumps({"type": description.sdp_type, "sdp": description.sdp}))

    await host.deliver("viewer", "stdin", description_payload(RTCSessionDescription(**offer), False), send)
    await loop.run_in_executor(None, sys.stdin.read)


async def main(argv) -> None:
    arguments = parse_arguments(argv)
    logging.basicConfig(level=logging.INFO if arguments.verbose else logging.WARNING, stream=sys.stderr)
    code, subcode = (int(v) for v in arguments.auth_error.split(":"))
    desktop = DesktopOptions(
        peer_info=arguments.peer_info, user_name=arguments.user, password=arguments.password,
        access_mask=0x2 if arguments.control_only else arguments.access_mask, auth_error=(code, subcode),
        accept_interactive=arguments.accept_interactive, displays_on_request=not arguments.displays_on_command,
        displays=[Display.parse(text, index + 1) for index, text in enumerate(arguments.display)]
        or default_displays())
    options = HostOptions(name=arguments.name, rtcv2=not arguments.no_rtcv2,
                          compression=not arguments.no_compression, ping_interval=arguments.ping_interval,
                          peer_timeout=arguments.peer_timeout, auth_codes=arguments.auth_code,
                          faults=arguments.fault, desktop=desktop, forward_port=arguments.forward_port)
    host = Host(options, on_event=emit)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signal_number, stop.set)
    if arguments.command_port is not None:
        await host.listen_commands(arguments.command_port)
    if arguments.lan_port is not None:
        await host.listen_lan(arguments.cert_dir, arguments.lan_port)
    if arguments.service_port is not None:
        await host.sign_on(arguments.service_port, client_context(arguments.ca), arguments.token,
                           arguments.server_name)
        if arguments.offer_to:
            await host.offer_to(arguments.offer_to)
    if arguments.answer_stdin:
        answered = asyncio.ensure_future(answer_from_stdin(host))
        stopped = asyncio.ensure_future(stop.wait())
        await asyncio.wait([answered, stopped], return_when=asyncio.FIRST_COMPLETED)
        for task in (answered, stopped):
            task.cancel()
    else:
        await stop.wait()
    await host.stop()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1:]))
