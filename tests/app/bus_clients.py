#!/usr/bin/env python3
"""Holds COUNT connections to the message bus at SOCKET until stdin closes:
silent ones, or ones that register a window title first (long-lived
integrations). Prints "ready" once all are connected."""
import socket
import struct
import sys


def register_window(title):
    t = title.encode("utf-8")
    body = struct.pack("<B", len(t)) + t
    return b"VXBF" + struct.pack("<BBHI", 1, 3, 0, len(body)) + body


def main():
    path, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    held = []
    for i in range(count):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        s.connect(path)
        if kind == "register":
            s.sendall(register_window(f"Holder{i}"))
        held.append(s)
    print("ready", flush=True)
    sys.stdin.read()


main()
