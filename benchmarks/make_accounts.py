"""Writes an accounts file of N plain accounts, each with its own name and secret, for the
program's start-up measurements: make_accounts.py N DEST."""
import base64
import json
import sys

n, dest = int(sys.argv[1]), sys.argv[2]
accounts = []
for i in range(n):
    secret = base64.b32encode(f"key-{i:06d}-bench".encode()).decode().rstrip("=")
    accounts.append({"name": f"user{i}@example.com", "issuer": f"Example {i % 97}",
                     "secret": secret, "digits": 6, "period": 30})
with open(dest, "w") as f:
    json.dump({"accounts": {"list": accounts}}, f, indent=4)
    f.write("\n")
