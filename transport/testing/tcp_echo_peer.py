"""A TCP echo server on 127.0.0.1 for the tunnel tests.

Prints its port on a line, then sends back every byte of every connection
until the test closes its standard input.
"""
import socket
import sys
import threading


def serve(connection):
    with connection:
        while True:
            data = connection.recv(262144)
            if not data:
                return
            connection.sendall(data)


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=serve, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
