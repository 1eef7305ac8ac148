"""A crash-report service for tests, on 127.0.0.1.

Records every request (method, path, query, headers in their order, body)
as one JSON line, answers from a script of answers taken in turn (the last
one repeats), and notes any request that arrives while another is still
being answered.

    python3 -m crash_service --record FILE --script FILE

It prints "listening <port>" once it accepts connections. A script is a
JSON list of {"status": int, "body": any JSON, "delete": [paths]}: the
files in "delete" are removed while that request is being answered.
"""
import argparse
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


class CrashService:
    def __init__(self, record_path, answers):
        self.record_path = record_path
        self.answers = answers
        self.lock = threading.Lock()
        self.in_flight = 0
        self.count = 0

    def begin(self):
        with self.lock:
            self.in_flight += 1
            overlapped = self.in_flight > 1
            answer = self.answers[min(self.count, len(self.answers) - 1)]
            self.count += 1
            return overlapped, answer

    def end(self, entry):
        with self.lock:
            self.in_flight -= 1
            with open(self.record_path, "a", encoding="utf-8") as record:
                record.write(json.dumps(entry) + "\n")


def make_handler(service):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            overlapped, answer = service.begin()
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8", "replace")
            for path in answer.get("delete", []):
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass
            # Long enough that a second request sent too early would overlap.
            time.sleep(0.05)
            url = urlsplit(self.path)
            service.end({
                "method": "POST",
                "path": url.path,
                "query": url.query,
                "headers": [[name, value] for name, value in self.headers.items()],
                "body": body,
                "overlapped": overlapped,
            })
            reply = json.dumps(answer.get("body", {})).encode()
            self.send_response(answer.get("status", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as script:
        answers = json.load(script) or [{"status": 200}]
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(CrashService(args.record, answers)))
    print(f"listening {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
