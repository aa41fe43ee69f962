#!/usr/bin/python3
"""Feeders of the delivery driver: they hand messages to the system under test at a fixed offered rate.

    feeder.py amqp URL QUEUE RATE WORKERS       records from standard input, one JSON text a line, persistent,
                                                to QUEUE through the default exchange
    feeder.py smtp HOST PORT RATE WORKERS       lines "SENDER RECIPIENT FILE" from standard input, each file one
                                                message, submitted over SMTP

RATE is in messages per second. Message i is due at start + i / RATE and goes
to the first of WORKERS connections that is free; the digits of the first "X-Bench-Sent: " placeholder are replaced
with the wall-clock time in nanoseconds at the moment of submission, so the receiver can tell the latency from its
own clock. The last line written is "sent N in S s, late at most L ms" (how far behind its due time the latest
submission started: a figure well above a few ms means the peer's intake, not the rate, paced the run).

Every peer call is bounded: a peer that does not answer within thirty seconds fails the run."""
import importlib.util
import os
import queue
import smtplib
import sys
import threading
import time

import pika

# the end-to-end tests' broker helper: one way to connect to the private broker
_spec = importlib.util.spec_from_file_location(
    "e2e_amqp", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "e2e-amqp.py"))
e2e_amqp = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(e2e_amqp)

PLACEHOLDER = b"X-Bench-Sent: 0000000000000000000"
DIGITS = len(PLACEHOLDER) - len("X-Bench-Sent: ")


def stamped(payload):
    at = payload.find(PLACEHOLDER)
    if at < 0:
        return payload
    start = at + len(PLACEHOLDER) - DIGITS
    return payload[:start] + str(time.time_ns()).rjust(DIGITS, "0").encode() + payload[start + DIGITS:]


def amqp_connection(url):
    return e2e_amqp.connect(url, 30)


PERSISTENT = pika.BasicProperties(delivery_mode=2, content_type="application/json")


class AmqpWorker:
    def __init__(self, url, name):
        self.connection = amqp_connection(url)
        self.channel = self.connection.channel()
        self.channel.confirm_delivery()
        self.name = name

    def submit(self, record):
        self.channel.basic_publish(exchange="", routing_key=self.name, body=stamped(record),
                                   properties=PERSISTENT, mandatory=True)

    def close(self):
        self.connection.close()


class SmtpWorker:
    def __init__(self, host, port):
        self.client = smtplib.SMTP(host, int(port), timeout=30)
        self.client.ehlo("feeder.test")

    def submit(self, item):
        sender, recipient, path = item
        with open(path, "rb") as message:
            self.client.sendmail(sender, [recipient], stamped(message.read()))

    def close(self):
        self.client.quit()


def paced(items, rate, workers):
    """Submits the items on their schedule through the workers; returns the largest lateness in seconds."""
    due = queue.Queue()
    failures = []
    lateness = [0.0]
    lock = threading.Lock()

    def work(worker):
        try:
            while True:
                entry = due.get()
                if entry is None:
                    return
                when, item = entry
                late = time.monotonic() - when
                worker.submit(item)
                with lock:
                    lateness[0] = max(lateness[0], late)
        except Exception as failure:  # noqa: BLE001 - reported by the main thread
            failures.append(failure)
        finally:
            worker.close()

    threads = [threading.Thread(target=work, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    start = time.monotonic()
    for index, item in enumerate(items):
        when = start + index / rate
        pause = when - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        if failures:
            break
        due.put((when, item))
    for _ in threads:
        due.put(None)
    for thread in threads:
        thread.join()
    if failures:
        raise failures[0]
    return lateness[0]


def main():
    command, first, second, rate, workers = sys.argv[1:6]
    rate, workers = float(rate), int(workers)
    lines = [line.rstrip(b"\n") for line in sys.stdin.buffer if line.strip()]
    start = time.monotonic()
    late = 0.0
    if rate <= 0:
        sys.exit("the rate must be positive")
    if command == "amqp":
        late = paced(lines, rate, [AmqpWorker(first, second) for _ in range(workers)])
    elif command == "smtp":
        items = [tuple(line.decode().split(" ", 2)) for line in lines]
        late = paced(items, rate, [SmtpWorker(first, second) for _ in range(workers)])
    else:
        sys.exit("unknown command " + command)
    print("sent %d in %.1f s, late at most %.0f ms" % (len(lines), time.monotonic() - start, late * 1000))


if __name__ == "__main__":
    main()
