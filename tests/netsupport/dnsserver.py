#!/usr/bin/env python3
"""A tiny DNS server for tests, on 127.0.0.1:53 inside a private network namespace.

dnsserver.py LOGFILE answers A queries: names starting "nx." with NXDOMAIN, "fail." with
SERVFAIL, "mute." never, "blip." with NXDOMAIN for 2 s from the first query and then as any
other name; single-label names and names under an intranet's suffixes with NXDOMAIN; anything
else with 127.0.0.1 (AAAA: no data). Logs "NAME" per query.
"""
import socket
import struct
import sys
import time

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 53))
log = open(sys.argv[1], "a", buffering=1)  # its existence says the server is listening
first_seen = {}
LOCAL = (".local", ".lan", ".internal", ".intranet", ".corp", ".home", ".home.arpa")
while True:
    data, peer = sock.recvfrom(512)
    if len(data) < 12:
        continue
    ident, flags, qdcount = struct.unpack(">HHH", data[:6])
    labels, at = [], 12
    while at < len(data) and data[at] != 0:
        n = data[at]
        labels.append(data[at + 1:at + 1 + n].decode("ascii", "replace"))
        at += 1 + n
    question = data[12:at + 5]
    qtype = struct.unpack(">H", data[at + 1:at + 3])[0] if at + 3 <= len(data) else 0
    name = ".".join(labels).lower()
    log.write(name + "\n")
    if name.startswith("mute."):
        continue
    rcode, answers = 0, b""
    first_seen.setdefault(name, time.monotonic())
    blip = name.startswith("blip.") and time.monotonic() - first_seen[name] < 2
    if name.startswith("nx.") or blip or "." not in name or name.endswith(LOCAL):
        rcode = 3
    elif name.startswith("fail."):
        rcode = 2
    elif qtype == 1:
        answers = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
    header = struct.pack(">HHHHHH", ident, 0x8180 | rcode, 1, 1 if answers else 0, 0, 0)
    sock.sendto(header + question + answers, peer)
