#!/usr/bin/python3
"""Whether messages that a queue dead-letters by their TTL outlive a kill -9 of the broker right after the move.

    deadletter-crash.py [--form quorum|classic] [--delays 0.5,1.0] [--messages 500] [--queue-version 2]

For each delay: a private node (tests/fixtures/rabbitmq), with classic queues in storage version 2 by
policy as scripts/run has it, gets a durable source queue of the form asked (quorum:
at-least-once dead-lettering with reject-publish overflow, as the program declares its delayed and parking queues;
classic: the old declaration) with a 3 s message TTL that dead-letters into a durable classic target queue. The
messages are published persistent with confirms; once all of them are in the target, the node is killed (SIGKILL)
after the delay and started again on its data. A line per delay says how many the source still held after the start and
how many distinct messages the target holds once the source has handed those on too (copies are
duplicates, which at-least-once allows); the exit status is 1 when any message is in neither queue (lost)."""
import argparse
import os
import sys
import time

import pika

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from rabbitmqnode import Node, count, deadletters  # noqa: E402


def take(channel, queue):
    """The bodies of the queue's messages, each taken from it."""
    while True:
        method, _, body = channel.basic_get(queue=queue, auto_ack=True)
        if method is None:
            return
        yield body


def run(form, delay, messages, version):
    node = Node("kestrom-deadletter-", version)
    try:
        connection = node.connect()
        channel = connection.channel()
        channel.queue_declare("target", durable=True)
        channel.queue_declare("source", durable=True, arguments=deadletters(form, 3000, "target"))
        channel.confirm_delivery()
        for i in range(messages):
            channel.basic_publish("", "source", b"message %d" % i, pika.BasicProperties(delivery_mode=2),
                                  mandatory=True)
        deadline = time.monotonic() + 60
        while count(channel, "target") < messages:
            if time.monotonic() > deadline:
                raise RuntimeError("the messages never reached the target")
            time.sleep(0.02)
        time.sleep(delay)
        node.kill()
        node.start()
        connection = node.connect()
        channel = connection.channel()
        source = count(channel, "source")
        # What the source still holds after the start goes to the target once more. A busy machine can take its
        # time over the election and the dead-letter worker, so the wait ends on the condition, well past it.
        deadline = time.monotonic() + 60
        while count(channel, "source") != 0 and time.monotonic() < deadline:
            time.sleep(0.1)
        left = count(channel, "source")
        # A message is lost only when it is in neither queue. Whatever the source still holds is taken from it
        # (a take may dead-letter an expired one instead, so the target is read until every message turns up
        # or the wait ends).
        seen = {}
        held = set()
        deadline = time.monotonic() + 30
        while True:
            held.update(take(channel, "source"))
            for body in take(channel, "target"):
                seen[body] = seen.get(body, 0) + 1
            if len(seen.keys() | held) >= messages or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        connection.close()
        lost = messages - len(seen.keys() | held)
        print("%s, kill %.1f s after all %d arrived: %d still in the source after the start, then %d distinct in "
              "the target (%d duplicates), %d left in the source, %d lost"
              % (form, delay, messages, source, len(seen), sum(seen.values()) - len(seen), left, lost), flush=True)
        return lost
    finally:
        node.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--form", choices=["quorum", "classic"], default="quorum")
    parser.add_argument("--delays", default="0.5,1.0")
    parser.add_argument("--messages", type=int, default=500)
    parser.add_argument("--queue-version", type=int, default=2, help="of classic queues, by policy (default 2)")
    options = parser.parse_args()
    lost = sum(run(options.form, float(delay), options.messages, options.queue_version) for delay in options.delays.split(","))
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
