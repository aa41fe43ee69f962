"""python3's email package and dkimpy as the peers of the message editor tests and benchmark.

Usage: mailpeer.py tree                     message on stdin: one line per part, depth-first,
           "<depth> <content type> <content-transfer-encoding or ->", then "preamble <repr>"
       mailpeer.py parts                    message on stdin: one line per part, depth-first,
           "<depth> <content type> headers=<names> name=<repr> filename=<repr> cid=<repr>
           data=<hex of the decoded payload>", then "refs <cid: URLs of the HTML> unresolved <those
           naming no Content-ID of the message>"
       mailpeer.py verify NAME=RECORD...    message on stdin: one line "<d> <s> <ok>" per
           DKIM-Signature, top first
       mailpeer.py verifyeach NAME=RECORD...
           messages on stdin, each ended by a zero byte: the lines of verify for each, then "--"
       mailpeer.py arcseal KEYFILE DOMAIN SELECTOR SERVICE NAME=RECORD...
           message on stdin: stamps "Authentication-Results: SERVICE; ..." and adds one ARC set
       mailpeer.py arcverify NAME=RECORD... message on stdin: prints "<cv> <reason>", then
           "i=<newest instance> ams=<its message signature holds> as=<its seal holds>"
Key lookups answer the RECORD of the queried NAME (e.g. test._domainkey.example.com).
"""
import email
import email.policy
import email.utils
import sys


def records(pairs):
    table = {}
    for pair in pairs:
        name, _, record = pair.partition("=")
        table[name.lower().rstrip(".") + "."] = record.encode()
    return table


def dnsfunc_of(table):
    def dnsfunc(name, timeout=5):
        if isinstance(name, bytes):
            name = name.decode()
        return table.get(name.lower().rstrip(".") + ".")
    return dnsfunc


def tree(message):
    parsed = email.message_from_bytes(message, policy=email.policy.compat32)

    def walk(part, depth):
        cte = part.get("Content-Transfer-Encoding", "-")
        print(depth, part.get_content_type(), cte)
        if part.is_multipart():
            for child in part.get_payload():
                walk(child, depth + 1)
    walk(parsed, 0)
    print("preamble", repr(parsed.preamble))


def named(value):
    return None if value is None else email.utils.collapse_rfc2231_value(value)


def parts(message):
    import re
    parsed = email.message_from_bytes(message, policy=email.policy.compat32)
    ids, refs = set(), []

    def walk(part, depth):
        cid = part.get("Content-ID")
        if cid is not None:
            ids.add(cid.strip().strip("<>"))
        data = "-"
        if not part.is_multipart():
            payload = part.get_payload(decode=True) or b""
            data = payload.hex()
            if part.get_content_type() == "text/html":
                refs.extend(re.findall(r'src="cid:([^"]*)"', payload.decode("latin-1")))
        print(depth, part.get_content_type(), "headers=" + ",".join(part.keys()), "name=" + repr(named(part.get_param("name"))),
              "filename=" + repr(part.get_filename()), "cid=" + repr(cid), "data=" + data)
        if part.is_multipart():
            for child in part.get_payload():
                walk(child, depth + 1)
    walk(parsed, 0)
    print("refs", len(refs), "unresolved", len([ref for ref in refs if ref not in ids]))


def verify(message, table):
    import dkim
    signer = dkim.DKIM(message)
    count = len([line for line in message.split(b"\n") if line.lower().startswith(b"dkim-signature:")])
    for index in range(count):
        ok = signer.verify(idx=index, dnsfunc=dnsfunc_of(table))
        print(signer.domain.decode(), signer.selector.decode(), ok)


def arcseal(message, keyfile, domain, selector, service, table):
    import dkim
    # dkimpy's signer takes cv= from the arc= result of our own stamp, so the stamp carries the verdict
    cv, _, _ = dkim.arc_verify(message, dnsfunc=dnsfunc_of(table))
    stamp = b"Authentication-Results: " + service.encode() + b"; spf=pass smtp.mailfrom=alice@example.org"
    if cv and cv != b"none":
        stamp += b"; arc=" + cv
    message = stamp + b"\r\n" + message
    key = open(keyfile, "rb").read()
    lines = dkim.arc_sign(message, selector.encode(), domain.encode(), key, service.encode())
    sys.stdout.buffer.write(b"".join(lines) + message)


def arcverify(message, table):
    import dkim
    cv, results, reason = dkim.arc_verify(message, dnsfunc=dnsfunc_of(table))
    print((cv or b"ended").decode(), reason)
    if results:
        newest = results[0]
        print("i=%d ams=%s as=%s" % (newest["instance"], newest["ams-valid"], newest["as-valid"]))


command = sys.argv[1]
message = sys.stdin.buffer.read()
if command == "tree":
    tree(message)
elif command == "parts":
    parts(message)
elif command == "verify":
    verify(message, records(sys.argv[2:]))
elif command == "verifyeach":
    for one in message.split(b"\0")[:-1]:
        verify(one, records(sys.argv[2:]))
        print("--")
elif command == "arcseal":
    arcseal(message, sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], records(sys.argv[6:]))
elif command == "arcverify":
    arcverify(message, records(sys.argv[2:]))
