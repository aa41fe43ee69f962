"""The reference client of the AMQP transport benchmark, run under /usr/bin/python3 with Debian's pika.

reference.py HOST PORT QUEUE COUNT SIZE WINDOW prints two lines, "publish SECONDS CPU" and
"consume SECONDS CPU": publishing COUNT messages of SIZE octets with publisher confirms, at most WINDOW
unconfirmed (the asynchronous connection, so that confirms overlap as in the client measured beside
it), then consuming them with a prefetch of WINDOW and one ack per message.
"""
import sys
import time

import pika

host, port, queue = sys.argv[1], int(sys.argv[2]), sys.argv[3]
count, size, window = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
parameters = pika.ConnectionParameters(host=host, port=port, heartbeat=0)
body = b"x" * size


class Publisher:
    def __init__(self):
        self.sent = 0
        self.confirmed = 0
        self.connection = pika.SelectConnection(
            parameters, on_open_callback=self.opened, on_close_callback=lambda connection, reason: connection.ioloop.stop()
        )

    def opened(self, connection):
        connection.channel(on_open_callback=self.channel_opened)

    def channel_opened(self, channel):
        self.channel = channel
        channel.queue_declare(queue, auto_delete=False, callback=self.declared)

    def declared(self, frame):
        self.channel.queue_purge(queue, callback=self.purged)

    def purged(self, frame):
        self.channel.confirm_delivery(self.answered, callback=self.confirming)

    def confirming(self, frame):
        self.start = time.perf_counter()
        self.cpu = time.process_time()
        self.fill()

    def fill(self):
        while self.sent < count and self.sent - self.confirmed < window:
            self.channel.basic_publish("", queue, body)
            self.sent += 1

    def answered(self, frame):
        method = frame.method
        if method.multiple:
            self.confirmed = method.delivery_tag
        else:
            self.confirmed += 1
        if self.confirmed >= count:
            print("publish %f %f" % (time.perf_counter() - self.start, time.process_time() - self.cpu), flush=True)
            self.connection.close()
        else:
            self.fill()


publisher = Publisher()
publisher.connection.ioloop.start()

connection = pika.BlockingConnection(parameters)
channel = connection.channel()
channel.basic_qos(prefetch_count=window)
received = 0
start = time.perf_counter()
cpu = time.process_time()


def deliver(channel, method, properties, payload):
    global received
    channel.basic_ack(method.delivery_tag)
    received += 1
    if received >= count:
        channel.stop_consuming()


channel.basic_consume(queue, deliver)
channel.start_consuming()
print("consume %f %f" % (time.perf_counter() - start, time.process_time() - cpu), flush=True)
connection.close()
