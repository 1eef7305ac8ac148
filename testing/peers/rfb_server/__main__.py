"""python3 -m rfb_server [--version 3.8] [--security none,vnc,ard] [--password P] [--user U]
                        [--refuse REASON] [--result N] [--width W] [--height H] [--name NAME]
                        [--bpp 32] [--subtypes 259,262 --cert PEM --key PEM] [--script STEP ...]

Listens on 127.0.0.1 (port 0: the system chooses), prints
{"event": "listening", "port": N} and then one JSON line per event, serves
one client and exits when it goes. Steps after ServerInit: bell, cut:TEXT,
unknown:TYPE, cut-length:N, colour-map:FIRST:COUNT, displays:ID=WxH,...,
pasteboard:UTI=TEXT;..., apple-bw, apple-grey, apple-empty."""

import argparse
import socket

from .server import RfbServer, ServerOptions, report_line


def main():
    parser = argparse.ArgumentParser(prog="rfb_server", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--version", default="3.8", choices=["3.3", "3.7", "3.8", "3.889"])
    parser.add_argument("--security", default="none")
    parser.add_argument("--password", default="")
    parser.add_argument("--user", default="")
    parser.add_argument("--refuse")
    parser.add_argument("--result", type=int)
    parser.add_argument("--width", type=int, default=64)
    parser.add_argument("--height", type=int, default=32)
    parser.add_argument("--name", default="rfb_server")
    parser.add_argument("--bpp", type=int, default=32)
    parser.add_argument("--subtypes", default="259", help="VeNCrypt subtypes offered, comma-separated")
    parser.add_argument("--cert", help="PEM certificate of the X509 subtypes")
    parser.add_argument("--key", help="PEM key of the X509 subtypes")
    parser.add_argument("--script", nargs="*", default=[])
    arguments = parser.parse_args()
    options = ServerOptions(version=arguments.version, security=arguments.security.split(","),
                            password=arguments.password, user=arguments.user, refuse=arguments.refuse,
                            result=arguments.result, width=arguments.width, height=arguments.height,
                            name=arguments.name, bits_per_pixel=arguments.bpp, script=arguments.script,
                            subtypes=[int(value) for value in arguments.subtypes.split(",")],
                            certificate=arguments.cert, key=arguments.key)
    with socket.create_server(("127.0.0.1", arguments.port)) as listener:
        report_line({"event": "listening", "port": listener.getsockname()[1]})
        connection, _ = listener.accept()
        with connection:
            RfbServer(options, report_line).serve(connection)
    report_line({"event": "done"})


if __name__ == "__main__":
    main()
