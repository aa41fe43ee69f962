#!/usr/bin/python3
"""Helpers of cluster-nodeloss.sh:

    cluster-nodeloss.py publish PORTS RATE COUNT OUT  COUNT records to d1.test, RATE a second, into the outbox through
                                                      the first node of PORTS (comma separated) that answers, each
                                                      confirmed one's id and time a line of OUT; a publication that
                                                      fails is tried again on the next node
    cluster-nodeloss.py proxy PORT UPSTREAM CUT [MODE]
                                                      forwards 127.0.0.1:PORT to 127.0.0.1:UPSTREAM; while the file
                                                      CUT exists it forwards nothing either way and closes nothing (a
                                                      silent cut), and the connections it held are reset once CUT is
                                                      gone; a new connection's SYN is dropped meanwhile (MODE "drop",
                                                      the default), or it is accepted and hears nothing ("hold", as
                                                      from a node that hangs)
    cluster-nodeloss.py analyse OUT SINK EVENTS       the figures of one run: published, lost, duplicates, the
                                                      longest gap between deliveries, and for each node's return in
                                                      EVENTS ("back TIME" lines) the time to the next delivery"""
import json
import os
import re
import select
import socket
import sys
import threading
import time

import pika


def publish(ports, rate, count, out):
    ports = [int(p) for p in ports.split(",")]
    written = open(out, "a", buffering=1)
    index, turn, channel, connection = 0, 0, None, None
    due = time.time()
    while index < count:
        if channel is None:
            try:
                parameters = pika.URLParameters("amqp://guest:guest@127.0.0.1:%d/%%2F" % ports[turn % len(ports)])
                parameters.socket_timeout = 5
                parameters.blocked_connection_timeout = 10
                parameters.connection_attempts = 1
                parameters.heartbeat = 10
                connection = pika.BlockingConnection(parameters)
                channel = connection.channel()
                channel.confirm_delivery()
            except Exception:
                channel = None
                turn += 1
                time.sleep(0.2)
                continue
        mime = "From: s@d1.test\r\nTo: r%d@d1.test\r\nSubject: n%d\r\n\r\nrecord %d\r\n" % (index, index, index)
        record = json.dumps({"envelope": "s@d1.test", "recipient": "r%d@d1.test" % index, "mime": mime})
        try:
            channel.basic_publish(exchange="", routing_key="outbox", body=record.encode(), mandatory=True,
                                  properties=pika.BasicProperties(delivery_mode=2, content_type="application/json"))
        except Exception:
            try:
                connection.close()
            except Exception:
                pass
            channel = None
            turn += 1
            continue
        written.write("%d %.3f\n" % (index, time.time()))
        index += 1
        due = max(due + 1.0 / rate, time.time() - 1.0)
        pause = due - time.time()
        if pause > 0:
            time.sleep(pause)
    try:
        connection.close()
    except Exception:
        pass


def proxy(port, upstream, cut, mode):
    def listen(backlog):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(backlog)
        return listener

    def serve(client):
        # "hold": one accepted during a cut hears nothing until it ends, and is closed then
        if os.path.exists(cut):
            while os.path.exists(cut):
                time.sleep(0.1)
            client.close()
            return
        try:
            server = socket.create_connection(("127.0.0.1", upstream), timeout=5)
        except OSError:
            client.close()
            return
        held = False
        pair = [client, server]
        while True:
            if os.path.exists(cut):
                held = True
                time.sleep(0.1)
                continue
            if held:
                break
            ready, _, _ = select.select(pair, [], [], 0.1)
            try:
                stop = False
                for source in ready:
                    data = source.recv(65536)
                    if not data:
                        stop = True
                        break
                    (server if source is client else client).sendall(data)
                if stop:
                    break
            except OSError:
                break
        # what the far end closed meanwhile answers a reset once the cut is over
        for s in pair:
            try:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
                s.close()
            except OSError:
                pass

    listener, filler = listen(64), None
    while True:
        if mode == "drop" and os.path.exists(cut) and filler is None:
            # new connections get no answer at all, as behind a DROP: a listener whose one-place backlog is taken
            # drops every further SYN
            listener.close()
            listener = listen(0)
            filler = socket.create_connection(("127.0.0.1", port), timeout=5)
        elif not os.path.exists(cut) and filler is not None:
            filler.close()
            listener.close()
            listener, filler = listen(64), None
        if filler is not None:
            time.sleep(0.1)
            continue
        ready, _, _ = select.select([listener], [], [], 0.1)
        if ready:
            client, _ = listener.accept()
            threading.Thread(target=serve, args=(client,), daemon=True).start()


def analyse(out, sink, events):
    published = {}
    for line in open(out):
        index, at = line.split()
        published[int(index)] = float(at)
    deliveries = []
    for name in os.listdir(sink):
        path = os.path.join(sink, name)
        with open(path, "rb") as dump:
            found = re.search(rb"Subject: n(\d+)", dump.read())
        if found:
            deliveries.append((os.stat(path).st_mtime, int(found.group(1))))
    deliveries.sort()
    ids = [index for _, index in deliveries]
    unique = set(ids)
    times = [at for at, _ in deliveries]
    gap, where = 0.0, 0.0
    for before, after in zip(times, times[1:]):
        if after - before > gap:
            gap, where = after - before, before
    lost = sorted(set(published) - unique)
    result = {"published": len(published), "delivered": len(ids), "unique": len(unique), "lost": len(lost),
              "lost_ids": lost[:20], "duplicates": len(ids) - len(unique),
              "unconfirmed_delivered": len(unique - set(published)), "longest_gap": round(gap, 1),
              "gap_from": round(where, 1), "back_to_delivery": []}
    for line in open(events):
        fields = line.split()
        if fields and fields[0] == "back":
            at = float(fields[1])
            after = [t for t in times if t >= at]
            result["back_to_delivery"].append(round(after[0] - at, 1) if after else None)
    print(json.dumps(result))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "publish":
        publish(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif command == "proxy":
        proxy(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else "drop")
    elif command == "analyse":
        analyse(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown command " + command)
