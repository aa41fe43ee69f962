"""python3's email package and dkimpy as the peers of the message editor tests and benchmark.

Usage: mailpeer.py tree                     message on stdin: one line per part, depth-first,
           "<depth> <content type> <content-transfer-encoding or ->", then "preamble <repr>"
       mailpeer.py verify NAME=RECORD...    message on stdin: one line "<d> <s> <ok>" per
           DKIM-Signature, top first
       mailpeer.py arcseal KEYFILE DOMAIN SELECTOR SERVICE NAME=RECORD...
           message on stdin: stamps "Authentication-Results: SERVICE; ..." and adds one ARC set
       mailpeer.py arcverify NAME=RECORD... message on stdin: prints "<cv> <reason>", then
           "i=<newest instance> ams=<its message signature holds> as=<its seal holds>"
       mailpeer.py dns WATCHPID NAME=RECORD...  answers TXT queries for the names on UDP
           127.0.0.1:53 (the caller's private network namespace), NXDOMAIN otherwise
Key lookups answer the RECORD of the queried NAME (e.g. test._domainkey.example.com).
"""
import email
import email.policy
import os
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


def serve(watch, table):
    import socket
    import threading
    import time

    import dns.message
    import dns.rcode
    import dns.rdataclass
    import dns.rdatatype
    import dns.rdtypes.ANY.TXT
    import dns.rrset

    def watcher():
        while True:
            try:
                os.kill(watch, 0)
            except OSError:
                os._exit(0)
            time.sleep(0.5)

    threading.Thread(target=watcher, daemon=True).start()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 53))
    print("ready", flush=True)
    while True:
        data, peer = sock.recvfrom(65535)
        try:
            query = dns.message.from_wire(data)
            question = query.question[0]
            response = dns.message.make_response(query)
            record = table.get(question.name.to_text().lower())
            if record is not None and question.rdtype == dns.rdatatype.TXT:
                strings = [record[i:i + 255] for i in range(0, len(record), 255)]
                rdata = dns.rdtypes.ANY.TXT.TXT(dns.rdataclass.IN, dns.rdatatype.TXT, strings)
                response.answer.append(dns.rrset.from_rdata(question.name, 60, rdata))
            elif record is None:
                response.set_rcode(dns.rcode.NXDOMAIN)
            sock.sendto(response.to_wire(), peer)
        except Exception:
            continue


command = sys.argv[1]
if command == "dns":
    serve(int(sys.argv[2]), records(sys.argv[3:]))
else:
    message = sys.stdin.buffer.read()
    if command == "tree":
        tree(message)
    elif command == "verify":
        verify(message, records(sys.argv[2:]))
    elif command == "arcseal":
        arcseal(message, sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], records(sys.argv[6:]))
    elif command == "arcverify":
        arcverify(message, records(sys.argv[2:]))
