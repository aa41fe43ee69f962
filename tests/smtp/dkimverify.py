#!/usr/bin/python3
"""Verifies every DKIM-Signature of the message on standard input with dkimpy, the public key taken from the TXT
record text in the file named by the first argument whatever the selector and domain; prints True or False per
signature, one a line.

usage: dkimverify.py RECORD-FILE < MESSAGE"""
import sys

import dkim

record = open(sys.argv[1], "rb").read().strip()
message = sys.stdin.buffer.read()
verifier = dkim.DKIM(message)
signatures = [line for line in message.split(b"\r\n") if line.lower().startswith(b"dkim-signature:")]
for index in range(len(signatures)):
    print(verifier.verify(idx=index, dnsfunc=lambda name, timeout=5: record))
