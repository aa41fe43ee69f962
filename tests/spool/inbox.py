#!/usr/bin/python3
"""Reads COUNT records from QUEUE of the broker on 127.0.0.1:PORT, each acknowledged, and prints their
bodies one a line; waits at most 20 seconds for them. Exits 1 when fewer came.

usage: inbox.py PORT QUEUE COUNT"""
import sys
import time

import pika

port, queue, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
connection = pika.BlockingConnection(pika.ConnectionParameters(host="127.0.0.1", port=port))
channel = connection.channel()
deadline = time.monotonic() + 20
taken = 0
while taken < count and time.monotonic() < deadline:
    method, _, body = channel.basic_get(queue=queue)
    if method is None:
        connection.sleep(0.01)
        continue
    channel.basic_ack(method.delivery_tag)
    sys.stdout.write(body.decode("utf-8") + "\n")
    taken += 1
connection.close()
sys.exit(0 if taken == count else 1)
