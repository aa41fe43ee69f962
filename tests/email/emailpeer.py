"""python3's email package as the reader of messages the email tests write.

Usage: emailpeer.py headers    message on stdin: one line per header field, in order,
           "<name>: <value>" with encoded words decoded and folds undone; address fields
           as "<name>: [addr-spec, ...]"; then "body: <repr of the body>"
       emailpeer.py verify     message on stdin: "<d> <s> <ok>" per DKIM-Signature, top first
       emailpeer.py arcverify  message on stdin: "<cv> <reason>"
dkimpy looks the keys up through the resolver that /etc/resolv.conf names.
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


def verify(message):
    import dkim
    signer = dkim.DKIM(message)
    count = len([line for line in message.split(b"\n") if line.lower().startswith(b"dkim-signature:")])
    for index in range(count):
        ok = signer.verify(idx=index)
        print(signer.domain.decode(), signer.selector.decode(), ok)


def arcverify(message):
    import dkim
    cv, _, reason = dkim.arc_verify(message)
    print((cv or b"ended").decode(), reason)


command = sys.argv[1]
message = sys.stdin.buffer.read()
if command == "headers":
    headers(message)
elif command == "verify":
    verify(message)
elif command == "arcverify":
    arcverify(message)
else:
    sys.exit("unknown command " + command)
