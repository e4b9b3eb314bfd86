#!/usr/bin/env python3
"""Hostile traffic against kestrova-service for bench/service/run.sh.

usage: hostile.py PORT SECONDS [--campaign]

Keeps 1,000 idle connections and 40 slowloris connections (one header byte every 4 s) open for
SECONDS, opening a new one whenever the service closes one (it does, at its deadlines). With
--campaign, eight more threads send what the service must refuse early: chunked bodies without
end, headers without end, a Content-Length of 10^12 followed by endless data, conflicting lengths
and hostile paths. Prints one line of counts at the end.
"""
import selectors
import socket
import sys
import threading
import time

IDLE = 1000
SLOW = 40
SLOW_GAP = 4.0

port = int(sys.argv[1])
seconds = float(sys.argv[2])
campaign = "--campaign" in sys.argv[3:]
end = time.time() + seconds
counts = {"reconnects": 0, "refused": 0, "attacks": 0}
lock = threading.Lock()


def connect():
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    return s


def hold():
    """Idle and slowloris connections in one epoll loop."""
    sel = selectors.DefaultSelector()
    header = b"POST /TestService.svc/GetGameMain HTTP/1.1\r\nHost: bench\r\nX-Slow: "
    slow = {}

    def add(kind):
        s = connect()
        sel.register(s, selectors.EVENT_READ, kind)
        if kind == "slow":
            slow[s] = 0
        return s

    for _ in range(IDLE):
        add("idle")
    for _ in range(SLOW):
        add("slow")
    next_drip = time.time() + SLOW_GAP
    while time.time() < end:
        for key, _ in sel.select(timeout=0.2):
            s = key.fileobj
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            if not data:
                sel.unregister(s)
                slow.pop(s, None)
                s.close()
                counts["reconnects"] += 1
                add(key.data)
        if time.time() >= next_drip:
            next_drip += SLOW_GAP
            for s in list(slow):
                at = slow[s]
                try:
                    s.send(header[at:at + 1] if at < len(header) else b"a")
                    slow[s] = at + 1
                except OSError:
                    pass
    for key in list(sel.get_map().values()):
        key.fileobj.close()


def attack(build, stream):
    """Sends build() then, if stream, endless filler until the service refuses or closes."""
    while time.time() < end:
        try:
            s = socket.create_connection(("127.0.0.1", port))
        except OSError:
            time.sleep(0.01)
            continue
        try:
            s.settimeout(2)
            s.sendall(build())
            if stream:
                filler = stream()
                while time.time() < end:
                    s.sendall(filler)
            answer = s.recv(4096)
        except OSError:
            # Refused mid-stream: the answer may still be waiting in the socket.
            try:
                answer = s.recv(4096)
            except OSError:
                answer = b""
        finally:
            s.close()
        with lock:
            counts["attacks"] += 1
            if answer[:12] in (b"HTTP/1.1 400", b"HTTP/1.1 404", b"HTTP/1.1 413", b"HTTP/1.1 431"):
                counts["refused"] += 1


def main():
    threads = [threading.Thread(target=hold)]
    if campaign:
        start = b"POST /TestService.svc/GetGameMain HTTP/1.1\r\nHost: bench\r\n"
        chunk = b"10000\r\n" + b"x" * 0x10000 + b"\r\n"
        threads += [
            threading.Thread(target=attack, args=(lambda: start + b"Transfer-Encoding: chunked\r\n\r\n", lambda: chunk)),
            threading.Thread(target=attack, args=(lambda: start, lambda: b"X-Pad: " + b"p" * 8192 + b"\r\n")),
            threading.Thread(target=attack, args=(lambda: start + b"Content-Length: 1000000000000\r\n\r\n",
                                                  lambda: b"x" * 0x10000)),
            threading.Thread(target=attack, args=(lambda: start + b"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
                                                  None)),
            threading.Thread(target=attack, args=(lambda: start + b"Content-Length: 2\r\nTransfer-Encoding: chunked"
                                                  b"\r\n\r\n0\r\n\r\n", None)),
            threading.Thread(target=attack, args=(lambda: b"POST /TestService.svc/Get%0Arefused%20x HTTP/1.1\r\n"
                                                  b"Content-Length: 2\r\n\r\n{}", None)),
            threading.Thread(target=attack, args=(lambda: start + b"Content-Length: 65537\r\n\r\n",
                                                  lambda: b"{" * 4096)),
            threading.Thread(target=attack, args=(lambda: start + b"Transfer-Encoding: chunked\r\n\r\n"
                                                  b"fffffffffff\r\n", lambda: b"y" * 4096)),
        ]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(f"hostile: {IDLE} idle + {SLOW} slowloris held, {counts['reconnects']} reopened after the service "
          f"closed them; {counts['attacks']} attacks, {counts['refused']} answered with a refusal")


main()
