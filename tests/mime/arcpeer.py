"""dkimpy's ARC signer and verifier as the peer of the ARC tests and benchmark.

Usage: arcpeer.py seal KEYFILE RECORD SERVICE...   message on stdin: one set per SERVICE,
           each hop first stamps "Authentication-Results: SERVICE; arc=<what it saw>"
       arcpeer.py craft KEYFILE RECORD SERVICE CHANGE...   message on stdin: one set as seal
           makes it, with its fields changed before they are signed. A CHANGE is
           "ams:" or "as:" followed by "TAG=VALUE" (the value replaced; a= also signs with that
           digest, h= also signs the names as dkimpy splits them), "-TAG" (left out),
           "+TAG=VALUE" (added before b=) or, for the AMS, "simple" (signed and declared
           simple/simple); "as:cv=VALUE" seals as if the chain had been found so
       arcpeer.py verify RECORD                    message on stdin: prints "<cv> <reason>"
       arcpeer.py time RECORD COUNT [KEYFILE]      message on stdin: prints the seconds that
           COUNT hops take (chain verification, then with KEYFILE a new set sealed)
Every key lookup answers RECORD (the TXT text of selector "sel", domain example.org).
"""
import base64
import re
import sys
import time

import dkim
from dkim.canonicalization import CanonicalizationPolicy

record = sys.argv[3].encode() if sys.argv[1] in ("seal", "craft") else sys.argv[2].encode()


def dnsfunc(name, timeout=5):
    return record


def verify(message):
    cv, _, reason = dkim.arc_verify(message, dnsfunc=dnsfunc)
    return (cv or b"ended").decode(), reason


def seal(message, key, service, cv=None):
    if cv is None:
        cv, _ = verify(message)
    stamp = b"Authentication-Results: " + service + b"; spf=pass smtp.mailfrom=alice@example.org"
    if cv != "none":
        stamp += b"; arc=" + cv.encode()
    message = stamp + b"\r\n" + message
    lines = dkim.arc_sign(message, b"sel", b"example.org", key, service)
    return b"".join(lines) + message


def craft(message, key, service, changes):
    """seal() with dkimpy's field lists edited just before each signature is made."""
    edits = []
    cv = None
    for change in changes:
        kind, _, edit = change.partition(b":")
        if kind == b"as" and edit.startswith(b"cv="):
            cv = edit[3:].decode()
        else:
            edits.append((b"ARC-Message-Signature" if kind == b"ams" else b"ARC-Seal", edit))
    made = dkim.ARC.gen_header

    def gen_header(self, fields, include_headers, policy, name, pk, standardize=False):
        hasher = self.hasher
        for kind, edit in edits:
            if kind != name:
                continue
            if edit.startswith(b"-"):
                fields = [field for field in fields if field[0] != edit[1:]]
            elif edit.startswith(b"+"):
                tag, _, value = edit[1:].partition(b"=")
                fields.insert(len(fields) - 1, (tag, value))
            elif edit == b"simple":
                policy = CanonicalizationPolicy.from_c_value(b"simple/simple")
                fields = [(b"c", b"simple/simple") if field[0] == b"c" else field for field in fields]
            else:
                tag, _, value = edit.partition(b"=")
                fields = [(tag, value) if field[0] == tag else field for field in fields]
                if tag == b"a":
                    self.hasher = dkim.HASH_ALGORITHMS[value]
                elif tag == b"h":
                    include_headers = [n.lower() for n in re.split(rb"\s*:\s*", value)]
        if name == b"ARC-Message-Signature":
            digest = self.hasher()
            digest.update(policy.canonicalize_body(self.body))
            fields = [(b"bh", base64.b64encode(digest.digest())) if field[0] == b"bh" else field for field in fields]
        try:
            return made(self, fields, include_headers, policy, name, pk, standardize)
        finally:
            self.hasher = hasher

    dkim.ARC.gen_header = gen_header
    try:
        return seal(message, key, service, cv)
    finally:
        dkim.ARC.gen_header = made


message = sys.stdin.buffer.read()
if sys.argv[1] == "seal":
    key = open(sys.argv[2], "rb").read()
    for service in sys.argv[4:]:
        message = seal(message, key, service.encode())
    sys.stdout.buffer.write(message)
elif sys.argv[1] == "craft":
    key = open(sys.argv[2], "rb").read()
    sys.stdout.buffer.write(craft(message, key, sys.argv[4].encode(), [c.encode() for c in sys.argv[5:]]))
elif sys.argv[1] == "verify":
    print(*verify(message))
elif sys.argv[1] == "time":
    key = open(sys.argv[4], "rb").read() if len(sys.argv) > 4 else None
    count = int(sys.argv[3])
    start = time.perf_counter()
    for _ in range(count):
        if key is not None:
            seal(message, key, b"bench.example")
        else:
            verify(message)
    print(time.perf_counter() - start)
