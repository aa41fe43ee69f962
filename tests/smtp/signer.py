"""dkimpy's DKIM and ARC signers, the peers that make the signed messages of the SMTP check tests.

Usage: signer.py dkim KEYFILE DOMAIN SELECTOR [IDENTITY]   message on stdin, printed with one DKIM-Signature
       signer.py arc KEYFILE HOP...                        message on stdin, one ARC set per HOP; a HOP is
           DOMAIN:SELECTOR:SERVICE, and each hop first stamps its own Authentication-Results (arc=pass after
           the first hop, none before it)
Domains and selectors are written as given (UTF-8 allowed); nothing is looked up.
"""
import sys

import dkim

message = sys.stdin.buffer.read()
key = open(sys.argv[2], "rb").read()
if sys.argv[1] == "dkim":
    identity = sys.argv[5].encode() if len(sys.argv) > 5 else None
    signature = dkim.sign(message, sys.argv[4].encode(), sys.argv[3].encode(), key, identity=identity,
                          include_headers=[b"from", b"to", b"subject"])
    sys.stdout.buffer.write(signature + message)
elif sys.argv[1] == "arc":
    for number, hop in enumerate(sys.argv[3:]):
        domain, selector, service = (part.encode() for part in hop.split(":"))
        stamp = b"Authentication-Results: " + service + b"; spf=pass smtp.mailfrom=alice@example.test"
        if number > 0:
            stamp += b"; arc=pass"
        message = stamp + b"\r\n" + message
        lines = dkim.arc_sign(message, selector, domain, key, service)
        message = b"".join(lines) + message
    sys.stdout.buffer.write(message)
