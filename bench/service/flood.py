#!/usr/bin/env python3
"""Floods kestrova-service the way one ordinary account or one address could, for bench/service/bounds.sh.

usage: flood.py PORT SECONDS WHAT BODY_DIR
  hold       one address (127.0.0.2) holding 4,300 sockets, each reopened when the service closes it,
             while a client on 127.0.0.1 opens a connection per request (GetGameMain) and another keeps
             one alive; prints their requests and failures
  slow       3,000 connections spread over 16 addresses (127.0.0.3-18, so the per-address share does not
             stop them before the connection cap), each asking for a 512 KiB picture four times and
             reading nothing
  recharge   one account buying in the sandbox as fast as it can, then 8 clients asking its records
  rank       8 clients asking the pool ranking over and over
Prints one line of counts at the end.
"""
import http.client
import selectors
import socket
import sys
import threading
import time

port = int(sys.argv[1])
seconds = float(sys.argv[2])
what = sys.argv[3]
bodies = sys.argv[4]
end = time.time() + seconds
lock = threading.Lock()


def body(name):
    return open(f"{bodies}/{name}.json", "rb").read()


def connect(source, blocking=False, timeout=5):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.setblocking(True)
    s.settimeout(timeout)
    s.connect(("127.0.0.1", port))
    s.setblocking(blocking)
    return s


def post(conn, method, data):
    conn.request("POST", f"/TestService.svc/{method}", data, {"Content-Type": "application/json"})
    r = conn.getresponse()
    r.read()
    return r.status


def loop(method, data, counts, key, until):
    """Requests on one kept-alive connection; a failure opens a new one."""
    conn = None
    while time.time() < until:
        try:
            if conn is None:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            ok = post(conn, method, data) == 200
        except (OSError, http.client.HTTPException):
            ok = False
            conn = None
        with lock:
            counts[key] += 1
            if not ok:
                counts[key + " failed"] += 1


def hold():
    counts = {"per-request": 0, "per-request failed": 0, "kept-alive": 0, "kept-alive failed": 0}
    held = {"open": 0, "reopened": 0}
    stop = threading.Event()

    def holder():
        sel = selectors.DefaultSelector()

        def add():
            try:
                sel.register(connect("127.0.0.2"), selectors.EVENT_READ)
                held["open"] += 1
            except OSError:
                time.sleep(0.001)

        for _ in range(4300):
            add()
        while not stop.is_set():
            for key, _ in sel.select(timeout=0.2):
                try:
                    data = key.fileobj.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
                    held["open"] -= 1
                    held["reopened"] += 1
                    add()
            while held["open"] < 4300 and not stop.is_set():
                add()
        for key in list(sel.get_map().values()):
            key.fileobj.close()

    def per_request():
        data = body("GetGameMain")
        while time.time() < end:
            try:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                ok = post(conn, "GetGameMain", data) == 200
                conn.close()
            except (OSError, http.client.HTTPException):
                ok = False
            with lock:
                counts["per-request"] += 1
                if not ok:
                    counts["per-request failed"] += 1

    t = threading.Thread(target=holder)
    t.start()
    time.sleep(3)  # the sockets open
    clients = [threading.Thread(target=per_request),
               threading.Thread(target=loop, args=("GetGameMain", body("GetGameMain"), counts, "kept-alive", end))]
    for c in clients:
        c.start()
    for c in clients:
        c.join()
    stop.set()
    t.join()
    print(f"hold: 127.0.0.2 held 4,300 sockets ({held['reopened']} reopened after the service closed them); "
          f"a connection per request: {counts['per-request']} requests, {counts['per-request failed']} failed; "
          f"kept alive: {counts['kept-alive']} requests, {counts['kept-alive failed']} failed")


def slow():
    socks = []
    ask = b"GET /images/bench-big.png HTTP/1.1\r\nHost: bench\r\n\r\n" * 4
    for i in range(3000):
        if time.time() >= end:
            break
        try:
            s = connect(f"127.0.0.{3 + i % 16}", timeout=0.5)
            s.send(ask)
            socks.append(s)
        except OSError:
            pass
    opened = len(socks)
    while time.time() < end:
        time.sleep(0.5)
    for s in socks:
        s.close()
    print(f"slow: {opened} connections opened, each asked for a 512 KiB picture 4 times and read nothing")


def recharge():
    counts = {"charges": 0, "charges failed": 0, "records": 0, "records failed": 0}
    half = time.time() + seconds / 2
    buyers = [threading.Thread(target=loop, args=("SandboxCharge", body("SandboxCharge"), counts, "charges", half))
              for _ in range(4)]
    for b in buyers:
        b.start()
    for b in buyers:
        b.join()
    readers = [threading.Thread(target=loop, args=("RechargeRecord", body("RechargeRecord"), counts, "records", end))
               for _ in range(8)]
    for r in readers:
        r.start()
    for r in readers:
        r.join()
    print(f"recharge: {counts['charges']} sandbox charges ({counts['charges failed']} refused), then "
          f"{counts['records']} record lists by 8 clients ({counts['records failed']} failed)")


def rank():
    counts = {"rank": 0, "rank failed": 0}
    clients = [threading.Thread(target=loop, args=("LotteryPoolRank", body("LotteryPoolRank"), counts, "rank", end))
               for _ in range(8)]
    for c in clients:
        c.start()
    for c in clients:
        c.join()
    print(f"rank: {counts['rank']} pool rankings by 8 clients ({counts['rank failed']} failed)")


{"hold": hold, "slow": slow, "recharge": recharge, "rank": rank}[what]()
