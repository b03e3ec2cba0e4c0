#!/usr/bin/env python3
"""The navigation images of the sample product, read back from its main
archive with a GIF decoder of their own (variable code width, as every
reader decodes): each is a whole GIF of 16 to 20 pixels a side, colour 0
transparent, with a drawing that spans most of it, stored in the archive
under the names the table of contents and the "Where Am I?" link use.

    sample_images.py SAMPLES_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

NAMES = ("ngcacrar.gif", "ngcdwnar.gif", "ngdoc.gif", "ngseldoc.gif", "ngsynch.gif")


def lzw_decode(data, minimum):
    """The colour indexes of LZW data with the given minimum code size."""
    clear, end = 1 << minimum, (1 << minimum) + 1
    width, table, previous, out = minimum + 1, None, None, []
    bits = value = 0
    for byte in data:
        value |= byte << bits
        bits += 8
        while bits >= width:
            code = value & ((1 << width) - 1)
            value >>= width
            bits -= width
            if code == clear:
                table = [[i] for i in range(clear)] + [None, None]
                width, previous = minimum + 1, None
                continue
            if code == end:
                return out
            if table is None:
                raise ValueError("no clear code before the first code")
            if code < len(table) and table[code] is not None:
                entry = table[code]
                if previous is not None:
                    table.append(previous + [entry[0]])
            elif code == len(table) and previous is not None:
                entry = previous + [previous[0]]
                table.append(entry)
            else:
                raise ValueError("code %d out of the table (%d entries)" % (code, len(table)))
            out += entry
            previous = entry
            if len(table) == (1 << width) and width < 12:
                width += 1
    raise ValueError("no end code")


def decode(gif):
    """(width, height, transparent index or None, pixels) of a one-image GIF."""
    if gif[:6] not in (b"GIF87a", b"GIF89a"):
        raise ValueError("no GIF signature")
    width, height, flags = struct.unpack("<HHB", gif[6:11])
    pos = 13
    if flags & 0x80:
        pos += 3 * (2 << (flags & 7))
    transparent = None
    while True:
        kind = gif[pos]
        if kind == 0x21:  # extension: label, then sub-blocks
            label = gif[pos + 1]
            pos += 2
            if label == 0xF9 and gif[pos] == 4 and gif[pos + 1] & 1:
                transparent = gif[pos + 4]
            while gif[pos]:
                pos += gif[pos] + 1
            pos += 1
        elif kind == 0x2C:
            x, y, w, h, local = struct.unpack("<HHHHB", gif[pos + 1:pos + 10])
            if (x, y, w, h) != (0, 0, width, height) or local & 0xC0:
                raise ValueError("the image is not one plain frame of the whole screen")
            pos += 10
            minimum = gif[pos]
            pos += 1
            data = bytearray()
            while gif[pos]:
                data += gif[pos + 1:pos + 1 + gif[pos]]
                pos += gif[pos] + 1
            if gif[pos + 1:pos + 2] != b"\x3b":
                raise ValueError("no trailer after the image")
            return width, height, transparent, lzw_decode(bytes(data), minimum)
        else:
            raise ValueError("unexpected block 0x%02x" % kind)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(sys.argv[1], "make_sample_product.py"), out], check=True)
        with zipfile.ZipFile(os.path.join(out, "main.zip")) as archive:
            for name in NAMES:
                info = archive.getinfo("images/" + name)
                if info.compress_type != zipfile.ZIP_STORED:
                    failures.append("%s is not stored" % name)
                try:
                    width, height, transparent, pixels = decode(archive.read(info))
                except (ValueError, IndexError) as e:
                    failures.append("%s does not decode: %s" % (name, e))
                    continue
                if not (16 <= width <= 20 and 16 <= height <= 20):
                    failures.append("%s is %d by %d pixels" % (name, width, height))
                if len(pixels) != width * height:
                    failures.append("%s has %d pixels for %d by %d" % (name, len(pixels), width, height))
                    continue
                if transparent != 0:
                    failures.append("%s has no transparent background colour 0" % name)
                drawn = [(i % width, i // width) for i, p in enumerate(pixels) if p != transparent]
                # The drawing's extent: most of the image one way, a good part the other.
                extents = sorted((max(v) - min(v) + 1) / side for v, side in
                                 (([x for x, _ in drawn], width), ([y for _, y in drawn], height))) if drawn else [0, 0]
                if extents[1] < 5 / 8 or extents[0] < 3 / 8:
                    failures.append("%s draws too small a picture" % name)
                print("%s: %d by %d pixels, %d drawn" % (name, width, height, len(drawn)))
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
