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
duplicates, which at-least-once allows); the exit status is 1 when any message is in neither (lost)."""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pika

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "rabbitmq")


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class Node:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kestrom-deadletter-")
        self.ports = free_ports(4)

    def start(self):
        subprocess.run(["bash", FIXTURE, "start", self.dir] + [str(p) for p in self.ports] + ["60", str(os.getpid())],
                       check=True, stdout=subprocess.DEVNULL)

    def policy(self, version):
        # as scripts/run sets it on its node: classic queues in the given storage version
        subprocess.run(["bash", FIXTURE, "ctl", self.dir, "set_policy", "--apply-to", "queues", "--priority", "0",
                        "kestrom-queue-version", ".*", '{"queue-version":%d}' % version], check=True,
                       stdout=subprocess.DEVNULL)

    def kill(self):
        subprocess.run(["bash", FIXTURE, "kill", self.dir], check=True)

    def remove(self):
        subprocess.run(["bash", FIXTURE, "stop", self.dir], check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def connect(self):
        parameters = pika.URLParameters("amqp://guest:guest@127.0.0.1:%d/%%2F" % self.ports[0])
        parameters.socket_timeout = 10
        parameters.blocked_connection_timeout = 10
        for _ in range(100):
            try:
                return pika.BlockingConnection(parameters)
            except pika.exceptions.AMQPConnectionError:
                time.sleep(0.1)
        raise RuntimeError("the node does not answer")


def arguments(form):
    result = {"x-message-ttl": 3000, "x-dead-letter-exchange": "", "x-dead-letter-routing-key": "target"}
    if form == "quorum":
        result.update({"x-queue-type": "quorum", "x-dead-letter-strategy": "at-least-once",
                       "x-overflow": "reject-publish"})
    else:
        result["x-queue-type"] = "classic"
    return result


def count(channel, queue):
    return channel.queue_declare(queue=queue, passive=True).method.message_count


def run(form, delay, messages, version):
    node = Node()
    try:
        node.start()
        node.policy(version)
        connection = node.connect()
        channel = connection.channel()
        channel.queue_declare("target", durable=True)
        channel.queue_declare("source", durable=True, arguments=arguments(form))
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
        # what the source still holds after the start goes to the target once more
        deadline = time.monotonic() + 15
        while count(channel, "source") != 0 and time.monotonic() < deadline:
            time.sleep(0.1)
        left = count(channel, "source")
        seen = {}
        while True:
            method, _, body = channel.basic_get(queue="target", auto_ack=True)
            if method is None:
                break
            seen[body] = seen.get(body, 0) + 1
        connection.close()
        lost = messages - len(seen) - left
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
