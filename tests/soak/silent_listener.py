#!/usr/bin/env python3
"""A listener that accepts every connection and never says a word: a TLS handshake with it never
completes (the client's hello is read and left unanswered). For the soak's events server that hangs
before TLS.

    silent_listener.py ADDRESS PORT

Prints "listening on PORT" once it accepts, then holds every connection until it is ended."""

import socket
import sys
import threading


def drain(connection, held):
    """Reads what the client sends (so that its writes never block) and answers nothing."""
    try:
        while connection.recv(65536):
            pass
    except OSError:
        pass
    held.discard(connection)
    connection.close()


def main():
    address, port = sys.argv[1], int(sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(64)
    print("listening on %d" % listener.getsockname()[1], flush=True)
    held = set()
    while True:
        connection, _ = listener.accept()
        held.add(connection)
        threading.Thread(target=drain, args=(connection, held), daemon=True).start()


if __name__ == "__main__":
    main()
