"""Writes every text/html part of the example messages below VECTORS/mimekit-testdata
into OUTPUT, one file per part, decoded from its transfer encoding, bytes unchanged.
Usage: /usr/bin/python3 htmlparts.py VECTORS OUTPUT"""
import email
import mailbox
import os
import sys

root = os.path.join(sys.argv[1], "mimekit-testdata")
output = sys.argv[2]
os.makedirs(output, exist_ok=True)
count = 0
for directory, _, files in sorted(os.walk(root)):
    for name in sorted(files):
        path = os.path.join(directory, name)
        if name.startswith("LICENSE") or name == "SOURCE_COMMIT" or name.endswith(".pub"):
            continue
        if ".mbox" in name:
            messages = list(mailbox.mbox(path, create=False))
        else:
            with open(path, "rb") as file:
                messages = [email.message_from_binary_file(file)]
        for number, message in enumerate(messages):
            for part in message.walk():
                if part.get_content_type() != "text/html":
                    continue
                payload = part.get_payload(decode=True)
                if not payload:
                    continue
                count += 1
                target = "%s-%d-%d.html" % (os.path.relpath(path, root).replace("/", "_"), number, count)
                with open(os.path.join(output, target), "wb") as file:
                    file.write(payload)
print(count)
