#!/usr/bin/env python3
"""Holds idle and trickling connections open against a server until stopped.

  slow_clients.py PORT IDLE TRICKLING PATH [FROM,FROM,...]

Idle connections send nothing; trickling ones send one byte of a request
head for PATH every 3 s, a head that never ends. A connection the server
closes is opened again at once, so the attack keeps its size. Prints
"ready" once every connection is open; on SIGTERM prints how many times
the server closed one and exits. The connections come from the loopback
addresses FROM in turn (default 127.0.0.1).
"""
import selectors
import signal
import socket
import sys
import time

port, idle_count, trickling_count, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
sources = (sys.argv[5] if len(sys.argv) > 5 else "127.0.0.1").split(",")
head = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ".encode()
selector = selectors.DefaultSelector()
closed_by_server = 0


def stop(*_):
    print(f"closed by the server: {closed_by_server}", flush=True)
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)


def open_connection(trickling, source):
    sock = socket.create_connection(("127.0.0.1", port), source_address=(source, 0))
    sock.setblocking(False)
    # Where in the endless head this connection is.
    selector.register(sock, selectors.EVENT_READ, {"trickling": trickling, "sent": 0, "source": source})


def trickle_byte(state):
    sent = state["sent"]
    state["sent"] += 1
    return head[sent:sent + 1] if sent < len(head) else b"a"


for n, trickling in enumerate([False] * idle_count + [True] * trickling_count):
    open_connection(trickling, sources[n % len(sources)])
print("ready", flush=True)

next_trickle = time.monotonic()
while True:
    now = time.monotonic()
    if now >= next_trickle:
        for key in list(selector.get_map().values()):
            if key.data["trickling"]:
                try:
                    key.fileobj.send(trickle_byte(key.data))
                except OSError:
                    pass  # seen as closed below
        next_trickle = now + 3
    for key, _ in selector.select(timeout=max(0.0, next_trickle - time.monotonic())):
        try:
            data = key.fileobj.recv(65536)
        except OSError:
            data = b""
        if not data:
            closed_by_server += 1
            selector.unregister(key.fileobj)
            key.fileobj.close()
            try:
                open_connection(key.data["trickling"], key.data["source"])
            except OSError:
                pass  # the server refuses for now; the count shrinks by one
