#!/usr/bin/env python3
"""Fonts as the program embeds them.

  prepare_font.py icons SRC DST NAME SOURCE...   the icon font cut down to the glyphs the sources
                                                 use, under the family name NAME
  prepare_font.py family SRC DST NAME            the font under a family name of its own

The icon font holds ~1,650 icons of which the layout shows a dozen; the sources name each one as an
escape of a private-use code point ("\\uF12C" in QML, QChar(0xF12C) in C++), so the list is read
from them on every build and a newly used icon cannot be left out. Both embedded fonts take a
family name no installed font has, so that the font database always draws with the embedded copy
instead of opening an installed file of the same family beside it (the system's icon font comes
as a compressed web font, decompressed on the first draw, and its icons may sit elsewhere).
"""
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

PRIVATE_USE = range(0xE000, 0xF900)
ESCAPES = re.compile(r"\\u([0-9A-Fa-f]{4})|QChar\(\s*0x([0-9A-Fa-f]{4})\s*\)")


def used_icons(paths):
    found = set()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in ESCAPES.finditer(text):
            found.add(int(m.group(1) or m.group(2), 16))
        found.update(ord(c) for c in text)
    return sorted(cp for cp in found if cp in PRIVATE_USE)


def rename(font, name):
    table = font["name"]
    style = table.getDebugName(2) or "Regular"
    full = name if style == "Regular" else f"{name} {style}"
    postscript = f"{name.replace(' ', '')}-{style.replace(' ', '')}"
    for record in table.names:
        if record.nameID in (1, 16):
            record.string = name
        elif record.nameID in (3, 4):
            record.string = full
        elif record.nameID == 6:
            record.string = postscript


def icons(src, dst, name, sources):
    codepoints = used_icons(sources)
    font = TTFont(src)
    cmap = font.getBestCmap()
    missing = [f"U+{cp:04X}" for cp in codepoints if cp not in cmap]
    if missing:
        sys.exit(f"prepare_font: the icon font has no glyph for {', '.join(missing)}")
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.recalc_bounds = False
    options.recalc_timestamp = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=codepoints)
    subsetter.subset(font)
    rename(font, name)
    font.save(dst)


def family(src, dst, name):
    font = TTFont(src)
    rename(font, name)
    font.save(dst)


def main(argv):
    if len(argv) >= 5 and argv[1] == "icons":
        icons(argv[2], argv[3], argv[4], argv[5:])
    elif len(argv) == 5 and argv[1] == "family":
        family(argv[2], argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
