"""python3's email package as the reader of messages the email tests write.

Usage: emailpeer.py headers    message on stdin: one line per header field, in order,
           "<name>: <value>" with encoded words decoded and folds undone; address fields
           as "<name>: [addr-spec, ...]"; then "body: <repr of the body>"
       emailpeer.py report     a delivery status notification on stdin: its type and report-type,
           its From, To, Subject, Date and MIME-Version, then per part "part: <type> <cte> <charset>"
           and its text, its field blocks ("block <n>: <name>: <value>") or the reported Subject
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


def report(message):
    parsed = email.message_from_bytes(message, policy=email.policy.default)
    print("type: %s %s" % (parsed.get_content_type(), parsed.get_param("report-type")))
    for name in ("From", "To", "Subject", "Date", "MIME-Version"):
        print("%s: %s" % (name, parsed.get(name)))
    for part in parsed.iter_parts():
        kind = part.get_content_type()
        print("part: %s %s %s" % (kind, part.get("Content-Transfer-Encoding"), part.get_content_charset()))
        if kind == "message/delivery-status":
            blocks = part.get_payload()
        elif kind == "message/global-delivery-status":
            # read as one message by the package: its field blocks are cut apart here
            text = part.as_bytes().replace(b"\r\n", b"\n").split(b"\n\n", 1)[1]
            blocks = [email.message_from_bytes(block, policy=email.policy.default)
                      for block in text.split(b"\n\n") if block.strip()]
        elif kind in ("message/rfc822", "message/global"):
            print("  reported subject: %s" % part.get_payload(0).get("Subject"))
            continue
        else:
            print("  text: %r" % part.get_content())
            continue
        for index, block in enumerate(blocks):
            for name, value in block.items():
                print("  block %d: %s: %s" % (index, name, value))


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
elif command == "report":
    report(message)
elif command == "verify":
    verify(message)
elif command == "arcverify":
    arcverify(message)
else:
    sys.exit("unknown command " + command)
