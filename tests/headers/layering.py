#!/usr/bin/python3
"""Fails when a file of a delivery-state component includes a header of a component
above it. The layers, lowest first; components on one line are side by side and may
not include each other either. A lower component names a higher type only through a
forward declaration. Components not in the table are not checked.

usage: layering.py SOURCE-ROOT [MARKER]; a directory holding MARKER (CMakeLists.txt)
is a component."""
import os
import re
import sys

LAYERS = [
    ["threads", "storage"],
    ["email"],
    ["status_base"],
    # the counters, console watchers and TLS memory that the delivery tree is built from
    ["status_counters", "status_security"],
    # the broker layer's consumer and parking queues run the simple rewrite pass
    ["rewrites"],
    ["rabbitmq", "responses", "status_cluster"],
    ["status"],
    ["plugin"],
    ["smtp", "spool", "cluster"],
]
# Headers a lower component may include all the same, because it reads only their
# inline accessors and so links nothing of the higher one: the message record reads
# the facts of the sending MTA that its notifications name, and the facts of an external MTA start a proxy handshake
# through the SMTP handler's inline members, and a connection's pipe reads the server's replies and announced
# features that its SMTP client reports.
READS = {("email", "status/mtas/mtainfo.h"), ("status", "smtp/handshake.h"), ("status", "smtp/answer.h"),
         ("status", "smtp/features.h")}
RANK = {name: rank for rank, names in enumerate(LAYERS) for name in names}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def component(root, relative, marker):
    """The component of a file: its nearest directory with the marker, "/" as "_"."""
    directory = os.path.dirname(relative)
    while directory:
        if os.path.exists(os.path.join(root, directory, marker)):
            return directory.replace("/", "_")
        directory = os.path.dirname(directory)
    return None


def main(root, marker):
    faults = []
    for base, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(base, name)
            relative = os.path.relpath(path, root)
            own = component(root, relative, marker)
            if own not in RANK:
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    other = component(root, match.group(1), marker)
                    if other is None or other == own or other not in RANK or (own, match.group(1)) in READS:
                        continue
                    if RANK[other] > RANK[own]:
                        faults.append(f"{relative}:{number}: includes {match.group(1)} ({other} is above {own})")
                    elif RANK[other] == RANK[own]:
                        faults.append(f"{relative}:{number}: includes {match.group(1)} ({other} is beside {own})")
    for fault in sorted(faults):
        print("layering:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "CMakeLists.txt"))
