#!/usr/bin/python3
"""What the retry path costs the broker, for each form of the delayed queues, side by side in one run.

    deadletter_bench.py [--records 20000] [--runs 3] [--hold 30] [--publishers 10]

The retry path with the broker alone: records of 1 KB are published persistent, with confirms, into a delayed
queue (a message TTL of --hold seconds that dead-letters into a durable classic outbox, as the program declares
its delayed queues), held there, and moved back to the outbox by the broker. Two forms, each run on a fresh
private node (tests/fixtures/rabbitmq, classic queues at storage version 2 by policy as scripts/run sets it), the
forms alternating run by run:
  classic  the earlier declaration: a classic queue, dead-lettering at most once;
  quorum   the default: a quorum queue with "x-dead-letter-strategy" "at-least-once" and "x-overflow"
           "reject-publish".
Per form, the median (and spread) over the runs of: the confirmed publication rate (--publishers connections at
once, each waiting for every confirm, as the delivery driver fills its outbox); the node's memory per held record
(erlang:memory(total) with every record held, less before the first publication); the seconds the move takes (from
the last record's expiry, a hold after its confirm, to the last one in the outbox); and the node's CPU seconds per 1,000 records over the
whole cycle (publish, hold, move), from /proc."""
import argparse
import os
import statistics
import sys
import threading
import time

import pika

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures"))
from rabbitmqnode import Node, count, deadletters  # noqa: E402

BODY = b'{"envelope":"sender@example.net","recipient":"someone@example.org","mime":"' + b"x" * 940 + b'"}'


def memory(node):
    return int(node.ctl("eval", "erlang:memory(total).").strip())


def cpu(node):
    with open("/proc/%d/stat" % node.beam) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def publish(node, records):
    connection = node.connect()
    channel = connection.channel()
    channel.confirm_delivery()
    for _ in range(records):
        channel.basic_publish("", "outbox+0010", BODY, pika.BasicProperties(delivery_mode=2), mandatory=True)
    connection.close()


def run(form, options):
    node = Node("kestrom-deadletter-bench-")
    try:
        connection = node.connect()
        channel = connection.channel()
        channel.queue_declare("outbox", durable=True)
        channel.queue_declare("outbox+0010", durable=True, arguments=deadletters(form, options.hold * 1000, "outbox"))
        before, used = memory(node), cpu(node)
        each = options.records // options.publishers
        start = time.monotonic()
        threads = [threading.Thread(target=publish, args=(node, each)) for _ in range(options.publishers)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        published = time.monotonic()
        records = each * options.publishers
        held = memory(node)
        if count(channel, "outbox+0010") != records:
            raise RuntimeError("not every record is held")
        # the first record expires a hold after the first publication
        while count(channel, "outbox") < records:
            if time.monotonic() > published + options.hold + 300:
                raise RuntimeError("the records did not come back")
            time.sleep(0.05)
        moved = time.monotonic() - (published + options.hold)
        used = cpu(node) - used
        connection.close()
        return {"rate": records / (published - start), "memory": (held - before) / records, "move": moved,
                "cpu": used * 1000 / records}
    finally:
        node.remove()


def cell(values, digits):
    return "%.*f (%.*f-%.*f)" % (digits, statistics.median(values), digits, min(values), digits, max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--records", type=int, default=20000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--hold", type=int, default=30, help="longer than the publication takes")
    parser.add_argument("--publishers", type=int, default=10)
    options = parser.parse_args()
    forms = ["classic", "quorum"]
    figures = {form: [] for form in forms}
    for index in range(options.runs):
        for form in forms if index % 2 == 0 else reversed(forms):
            figures[form].append(run(form, options))
            print("run %d, %s: %s" % (index + 1, form, figures[form][-1]), file=sys.stderr, flush=True)
    print("%d records of %d bytes, %d publishers with confirms, held %d s; median (min-max) of %d runs"
          % (options.records // options.publishers * options.publishers, len(BODY), options.publishers, options.hold,
             options.runs))
    print("| %-8s | %-24s | %-24s | %-20s | %-22s |" % ("form", "published msg/s", "memory B/held record",
                                                      "move s", "broker CPU s/1000"))
    print("|%s|%s|%s|%s|%s|" % ("-" * 10, "-" * 26, "-" * 26, "-" * 22, "-" * 24))
    for form in forms:
        values = figures[form]
        print("| %-8s | %-24s | %-24s | %-20s | %-22s |"
              % (form, cell([v["rate"] for v in values], 0), cell([v["memory"] for v in values], 0),
                 cell([v["move"] for v in values], 2), cell([v["cpu"] for v in values], 3)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
