#!/usr/bin/env python3
"""The brand icons as the program embeds them.

  pack_brand_icons.py PACKAGE INDEX KEYS PATHS

PACKAGE is the unpacked icon package (data/simple-icons.json and icons/SLUG.svg). Only the icons
we may ship go in: those whose entry has no `license` field (the package's own CC0 terms) or a
CC0-1.0 one; the others carry licences of their own.

Every icon of the package is one path on a 24 x 24 view box, so only its path data is kept:
PATHS holds them one after another, and INDEX one line per icon, sorted by slug,

  slug TAB title TAB RRGGBB TAB offset TAB length [TAB alias]...

with offset and length in bytes into PATHS and the aliases as the package lists them (other
names, earlier names, local names, and the titles of its duplicates). KEYS holds the match key
of every title and alias, one line each, sorted by the key's UTF-8 bytes,

  key TAB line of the icon in INDEX (from 0) TAB 0 for a title, 1 for an alias

so the program finds an issuer's icon by a binary search in place, with nothing to read at start.
The key is the text decomposed, its combining marks dropped, case folded, and only its letters and
digits kept: the program folds an issuer the same way (a test compares the two on every key).
"""
import json
import re
import sys
import unicodedata

PATH = re.compile(r'<path d="([^"]*)"\s*/>')


def shipped(icon):
    licence = icon.get("license")
    return licence is None or licence.get("type") == "CC0-1.0"


def aliases(icon):
    found = []
    a = icon.get("aliases", {})
    found += a.get("aka", [])
    found += a.get("old", [])
    found += list(a.get("loc", {}).values())
    found += [d["title"] for d in a.get("dup", []) if "title" in d]
    return [t for t in found if t and t != icon["title"]]


def match_key(text):
    bare = "".join(c for c in unicodedata.normalize("NFD", text)
                   if not unicodedata.category(c).startswith("M"))
    return "".join(c for c in bare.casefold() if unicodedata.category(c)[0] in "LN")


def clean(text):
    return text.replace("\t", " ").replace("\n", " ")


def main(package, index_out, keys_out, paths_out):
    with open(f"{package}/data/simple-icons.json", encoding="utf-8") as f:
        icons = json.load(f)
    if isinstance(icons, dict):  # older releases wrap the list
        icons = icons["icons"]
    lines = []
    keys = []
    paths = bytearray()
    for icon in sorted((i for i in icons if shipped(i)), key=lambda i: i["slug"]):
        with open(f"{package}/icons/{icon['slug']}.svg", encoding="utf-8") as f:
            m = PATH.search(f.read())
        if not m:
            sys.exit(f"pack_brand_icons: no single path in {icon['slug']}.svg")
        d = m.group(1).encode("ascii")
        fields = [icon["slug"], clean(icon["title"]), icon["hex"].upper(), str(len(paths)), str(len(d))]
        fields += [clean(t) for t in aliases(icon)]
        for kind, text in [(0, icon["title"])] + [(1, t) for t in aliases(icon)]:
            key = match_key(clean(text))
            if key:
                keys.append((key.encode("utf-8"), len(lines), kind))
        lines.append("\t".join(fields))
        paths += d
    with open(index_out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    with open(keys_out, "wb") as f:
        f.write(b"".join(k + f"\t{at}\t{kind}\n".encode() for k, at, kind in sorted(keys)))
    with open(paths_out, "wb") as f:
        f.write(paths)
    print(f"pack_brand_icons: {len(lines)} of {len(icons)} icons, {len(paths)} bytes of paths")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
