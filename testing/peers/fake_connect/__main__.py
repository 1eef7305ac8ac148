"""python3 -m fake_connect --port 0 --cert-dir DIR --device ID:TOKEN[:ACCOUNT[:EMAIL]] ...
                          [--anonymous-sign-on] [--auth-port 0 --sign-in-as ID]

Prints the port it listens on as the first line of standard output (with
--auth-port, "auth_port PORT" of the sign-in page next), then one line per
event ("signed_on ID", "signed_off ID", "relayed FROM TO", "broadcast FROM",
"auth_completed ID ACCOUNT-ID"). Reads commands from standard input, one a line:
"close ID", "unparsable ID", "oversized ID", "fault ID NAME" (answered "fault ID NAME" once in force), "write ID HEX"
(bytes written as they are), "end ID HEX" (bytes written as they are, then
the connection's end without TLS close_notify, arriving together), "corrupt ID" (a TLS record that does not
decrypt), "quit". With --report-received, every message
a device sends is also reported as "received ID HEX" (ID "-" before its
sign-on, HEX the message without its length prefix)."""

import argparse
import asyncio
import logging
import os
import signal
import stat
import sys

from . import Device, FakeConnectService, Fault
from .sign_in_page import SignInPage


def parse_device(text: str) -> Device:
    parts = text.split(":")
    if len(parts) not in (2, 3, 4):
        raise argparse.ArgumentTypeError("a device is ID:TOKEN[:ACCOUNT[:EMAIL]]")
    return Device(*parts)


def parse_ice_server(text: str):
    parts = text.split("|")
    return (parts + ["", ""])[:3]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="fake_connect", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="0 lets the system choose")
    parser.add_argument("--cert-dir", required=True,
                        help="where ca.pem, server.pem and server.key are, or are made")
    parser.add_argument("--device", type=parse_device, action="append", default=[], help="ID:TOKEN[:ACCOUNT[:EMAIL]]")
    parser.add_argument("--ice-server", type=parse_ice_server, action="append", default=[],
                        help="URL[|USERNAME|PASSWORD]")
    parser.add_argument("--fault", choices=[fault.value for fault in Fault], default=Fault.NONE.value,
                        help="applied to every stream")
    parser.add_argument("--report-received", action="store_true",
                        help='report every message a device sends as "received ID HEX"')
    parser.add_argument("--anonymous-sign-on", action="store_true",
                        help="a sign-on without tokens makes a device of its own and hands it its token")
    parser.add_argument("--auth-port", type=int,
                        help="serve the sign-in page over HTTPS on this port; 0 lets the system choose")
    parser.add_argument("--sign-in-as", help="the device whose account the sign-in page signs in as")
    parser.add_argument("--verbose", action="store_true")
    arguments = parser.parse_args(argv)
    if arguments.auth_port is not None and not any(
            device.sorvel_id == arguments.sign_in_as for device in arguments.device):
        parser.error("--auth-port needs --sign-in-as naming one of the devices")
    return arguments


def emit(line: str) -> None:
    print(line, flush=True)


async def run_command(service: FakeConnectService, words, stop: asyncio.Event) -> None:
    command, *arguments = words
    if command == "quit":
        stop.set()
    elif command == "close":
        service.close_device(arguments[0])
    elif command == "unparsable":
        await service.send_unparsable(arguments[0])
    elif command == "oversized":
        await service.send_oversized_length(arguments[0])
    elif command == "write":
        await service.write_to(arguments[0], bytes.fromhex(arguments[1]))
    elif command == "end":
        await service.end_device(arguments[0], bytes.fromhex(arguments[1]))
    elif command == "corrupt":
        service.corrupt_device(arguments[0])
    elif command == "fault":
        service.set_fault(arguments[0], Fault(arguments[1]))
        emit(f"fault {arguments[0]} {arguments[1]}")
    else:
        raise ValueError(f"unknown command {command}")


def commands_readable() -> bool:
    """A pipe, a socket or a terminal: the event loop cannot watch a file or /dev/null."""
    mode = os.fstat(sys.stdin.fileno()).st_mode
    return stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode) or sys.stdin.isatty()


async def read_commands(service: FakeConnectService, stop: asyncio.Event) -> None:
    if not commands_readable():
        return
    reader = asyncio.StreamReader()
    await asyncio.get_running_loop().connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while line := await reader.readline():
        words = line.decode().split()
        if not words:
            continue
        try:
            await run_command(service, words, stop)
        except (KeyError, IndexError, ValueError) as error:
            logging.error("command %r failed: %s", line.decode().strip(), error)


async def main(argv) -> None:
    arguments = parse_arguments(argv)
    logging.basicConfig(level=logging.INFO if arguments.verbose else logging.WARNING, stream=sys.stderr)
    service = FakeConnectService(arguments.device, arguments.cert_dir, arguments.ice_server,
                                 Fault(arguments.fault), on_event=emit,
                                 report_received=arguments.report_received,
                                 anonymous_sign_on=arguments.anonymous_sign_on)
    emit(str(await service.start(arguments.port)))
    sign_in_page = None
    if arguments.auth_port is not None:
        sign_in_page = SignInPage(service, arguments.sign_in_as, service.certificates.server_context())
        emit(f"auth_port {await sign_in_page.start(arguments.auth_port)}")
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signal_number, stop.set)
    commands = asyncio.ensure_future(read_commands(service, stop))
    await stop.wait()
    commands.cancel()
    if sign_in_page is not None:
        await sign_in_page.stop()
    await service.stop()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1:]))
