"""dkimpy's ARC signer and verifier as the peer of the ARC tests and benchmark.

Usage: arcpeer.py seal KEYFILE RECORD SERVICE...   message on stdin: one set per SERVICE,
           each hop first stamps "Authentication-Results: SERVICE; arc=<what it saw>"
       arcpeer.py verify RECORD                    message on stdin: prints "<cv> <reason>"
       arcpeer.py time RECORD COUNT [KEYFILE]      message on stdin: prints the seconds that
           COUNT hops take (chain verification, then with KEYFILE a new set sealed)
Every key lookup answers RECORD (the TXT text of selector "sel", domain example.org).
"""
import sys
import time

import dkim

record = sys.argv[3].encode() if sys.argv[1] == "seal" else sys.argv[2].encode()


def dnsfunc(name, timeout=5):
    return record


def verify(message):
    cv, _, reason = dkim.arc_verify(message, dnsfunc=dnsfunc)
    return (cv or b"ended").decode(), reason


def seal(message, key, service):
    cv, _ = verify(message)
    stamp = b"Authentication-Results: " + service + b"; spf=pass smtp.mailfrom=alice@example.org"
    if cv != "none":
        stamp += b"; arc=" + cv.encode()
    message = stamp + b"\r\n" + message
    lines = dkim.arc_sign(message, b"sel", b"example.org", key, service)
    return b"".join(lines) + message


message = sys.stdin.buffer.read()
if sys.argv[1] == "seal":
    key = open(sys.argv[2], "rb").read()
    for service in sys.argv[4:]:
        message = seal(message, key, service.encode())
    sys.stdout.buffer.write(message)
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
