"""Writes an accounts file of N accounts, each with its own name and secret, for the program's
start-up measurements: make_accounts.py N DEST [ICON_INDEX].

With ICON_INDEX (the packed brand icon index of the build), every account has a brand's title as
its issuer (so every row draws a brand icon, a tenth of them chosen by the `icon` key), one or two
groups and a note."""
import base64
import json
import sys

n, dest = int(sys.argv[1]), sys.argv[2]
icons = []
if len(sys.argv) > 3:
    with open(sys.argv[3], encoding="utf-8") as f:
        icons = [line.split("\t")[:2] for line in f if line.strip()]
groups = [["Work"], ["Personal"], ["Finance", "Personal"], ["Servers", "Work"]]
accounts = []
for i in range(n):
    secret = base64.b32encode(f"key-{i:06d}-bench".encode()).decode().rstrip("=")
    record = {"name": f"user{i}@example.com", "issuer": f"Example {i % 97}",
              "secret": secret, "digits": 6, "period": 30}
    if icons:
        slug, title = icons[(i * 17) % len(icons)]
        record["issuer"] = title
        record["groups"] = groups[i % len(groups)]
        record["note"] = f"Recovery codes in the blue folder, page {i % 40 + 1}"
        if i % 10 == 0:
            record["icon"] = slug
    accounts.append(record)
with open(dest, "w", encoding="utf-8") as f:
    json.dump({"accounts": {"list": accounts}}, f, indent=4, ensure_ascii=False)
    f.write("\n")
