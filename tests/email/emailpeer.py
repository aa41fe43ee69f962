"""python3's email package as the reader of messages the email tests write.

Usage: emailpeer.py headers    message on stdin: one line per header field, in order,
           "<name>: <value>" with encoded words decoded and folds undone; address fields
           as "<name>: [addr-spec, ...]"; then "body: <repr of the body>"
"""
import email
import email.policy
import sys


def headers(message):
    parsed = email.message_from_bytes(message, policy=email.policy.default)
    for name, value in parsed.items():
        addresses = getattr(value, "addresses", None)
        if addresses is not None:
            print("%s: [%s]" % (name, ", ".join(a.addr_spec for a in addresses)))
        else:
            print("%s: %s" % (name, str(value)))
    print("body: %r" % parsed.get_payload())


command = sys.argv[1]
message = sys.stdin.buffer.read()
if command == "headers":
    headers(message)
else:
    sys.exit("unknown command " + command)
