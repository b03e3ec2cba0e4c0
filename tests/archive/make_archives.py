#!/usr/bin/env python3
"""Builds the component archives the archive reader is tested against.

    make_archives.py OUTDIR            every fixture below, into OUTDIR
    make_archives.py --many N PATH     one stored archive of N small members

Sound archives come from real tools: Info-ZIP's "zip -0" and Python's
zipfile with stored members. Broken ones are sound ones with hand-patched
bytes; each patch names the field it changes (offsets as in the PKWARE
application note).
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import zipfile

BINARY = bytes(range(256)) * 3 + b"\0\0end"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def stored(members, comment=b"", entry_comments=None):
    """A stored archive made by zipfile; members is a list of (name, bytes)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, (2001, 2, 3, 4, 5, 6))
            info.compress_type = zipfile.ZIP_STORED
            if entry_comments and name in entry_comments:
                info.comment = entry_comments[name]
            z.writestr(info, data)
        z.comment = comment
    return buf.getvalue()


class Unseekable(io.RawIOBase):
    """A write-only stream, so zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def end_record(data):
    return data.rindex(b"PK\x05\x06")


def central_offset(data):
    return struct.unpack_from("<I", data, end_record(data) + 16)[0]


def patch(data, offset, fmt, value):
    out = bytearray(data)
    struct.pack_into(fmt, out, offset, value)
    return bytes(out)


def info_zip(out):
    tree = os.path.join(out, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    files = {
        "control/nav.htm": b"<html><head><title>Nav</title></head><body>nav</body></html>\n",
        "control/helpcfg.htm": b"<html>config</html>\r\n",
        "main/index.htm": b"<html><body>index</body></html>\n",
        "main/images/ngsynch.gif": BINARY,
        "Mixed/Case.HTM": b"Mixed case name\n",
        "empty.txt": b"",
    }
    for name, data in files.items():
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write(path, data)
    target = os.path.join(out, "infozip.zip")
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["zip", "-q", "-0", "-r", target, "control", "main", "Mixed", "empty.txt"], cwd=tree,
                   check=True)
    # The same archive with an archive comment of 25 bytes (not a multiple of 19).
    commented = os.path.join(out, "comment.zip")
    shutil.copy(target, commented)
    subprocess.run(["zip", "-q", "-z", commented], input=b"A comment of 25 bytes....\n.\n", check=True)


def python_zip(out):
    members = [
        ("control/nav.htm", b"<html>python nav</html>"),
        ("Docs/Page.HTM", b"<html><body>Page</body></html>"),
        ("dir/", b""),
        ("idx/a.idx", b"index a"),
        ("idx/b.idx", b"index b"),
        ("idx/sub/c.idx", b"index c"),
        ("ab", b"two"),
        ("abc", b"three"),
        ("binary.bin", BINARY),
    ]
    write(os.path.join(out, "python.zip"),
          stored(members, entry_comments={"idx/a.idx": b"an entry comment"}))
    # An archive comment of 19 bytes, and one that holds a look-alike end
    # record whose directory offset points nowhere.
    small = [("a.txt", b"alpha"), ("b.txt", b"bravo")]
    write(os.path.join(out, "comment19.zip"), stored(small, comment=b"x" * 19))
    fake = b"PK\x05\x06" + b"\0" * 12 + struct.pack("<IH", 0x7FFFFFF0, 0)
    write(os.path.join(out, "fakeend.zip"), stored(small, comment=b"see: " + fake + b" ok"))
    # Central directory entries larger than the reader's 64 KB pieces.
    long = [("a.txt", b"alpha"), ("b.txt", b"bravo"), ("c.txt", b"gamma")]
    write(os.path.join(out, "long_comments.zip"),
          stored(long, entry_comments={n: bytes([65 + i]) * 65000 for i, (n, _) in enumerate(long)}))
    # A member larger than what the reader maps (16 KB), between two small
    # ones.
    large = bytes((i * 7 + i // 256) % 251 for i in range(70000))
    write(os.path.join(out, "large.zip"), stored([("small.txt", b"small"), ("large.htm", large), ("after.txt", b"after")]))
    # Two names equal but for case: the first in the directory wins.
    write(os.path.join(out, "duplicates.zip"), stored([("Dup.txt", b"first"), ("dup.TXT", b"second")]))
    # Data descriptors: the local headers announce size 0.
    stream = Unseekable()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_STORED) as z:
        z.writestr("streamed.txt", b"written through a pipe")
    write(os.path.join(out, "descriptor.zip"), bytes(stream.data))
    # A deflated member beside a stored one: the deflated one is refused
    # (its raw bytes, as many as its uncompressed size, would run on into
    # the stored member after it).
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipfile.ZipInfo("text.txt"), b"a" * 2000, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("pad.bin"), bytes(4000), compress_type=zipfile.ZIP_STORED)
    data = buf.getvalue()
    write(os.path.join(out, "deflated.zip"), data)
    # Deflated, and its uncompressed size reaches past the end of the file.
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("big.txt", b"a" * 100000)
    write(os.path.join(out, "deflated_short.zip"), buf.getvalue())


def broken(out):
    base = stored([("a.txt", b"alpha"), ("b.txt", b"bravo")])
    cd = central_offset(base)
    end = end_record(base)
    second = base.index(b"PK\x01\x02", cd + 1)  # central header of b.txt
    b_local = struct.unpack_from("<I", base, second + 42)[0]
    cases = {
        "base.zip": base,
        "truncated.zip": base[: len(base) // 2],
        "cut_end.zip": base[:-5],
        "notzip.zip": b"<html>This is not an archive at all.</html>\n" * 3,
        "tiny.zip": b"PK\x05\x06",
        "empty.zip": b"",
        "only_end.zip": stored([]),
        # End record: directory offset (16) past the end, or at a local header.
        "cd_beyond.zip": patch(base, end + 16, "<I", 0x7FFFFFF0),
        "cd_lies.zip": patch(base, end + 16, "<I", 0),
        # Central header of b.txt: name length (28), local header offset
        # (42), compressed size (20).
        "cd_name_overrun.zip": patch(base, second + 28, "<H", 0xFFFF),
        "cd_name_into_end.zip": patch(base, second + 28, "<H", len("b.txt") + 10),
        "cd_local_beyond.zip": patch(base, second + 42, "<I", 0xFFFFFF00),
        "cd_size_beyond.zip": patch(base, second + 20, "<I", 0xFFFFFFF0),
        # Local header of b.txt: uncompressed size (22), signature (0),
        # name length (26), or a size a little too large.
        "local_huge_size.zip": patch(base, b_local + 22, "<I", 0xFFFFFFFF),
        "local_bad_sig.zip": patch(base, b_local, "<I", 0x04034B51),
        "local_name_overrun.zip": patch(base, b_local + 26, "<H", 0xFFFF),
        "local_data_past_end.zip": patch(base, b_local + 22, "<I", len(base)),
    }
    # A directory of 3,000 entries of 58 bytes (174,000 bytes: mapped for a
    # reader's first lookup, read in pieces of 64 KB into the index): the
    # entry of d/m01129.txt is cut by the first piece's end; the entry of
    # d/m02000.txt, in the second piece, does not fit in the variants.
    wide = stored([("d/m%05d.txt" % i, b"member %d" % i) for i in range(3000)])
    wide_cd = central_offset(wide)
    entry2000 = wide_cd + 2000 * 58
    assert wide[entry2000 + 46:entry2000 + 58] == b"d/m02000.txt"
    cases.update({
        "wide.zip": wide,
        "wide_name_overrun.zip": patch(wide, entry2000 + 28, "<H", 0xFFFF),
        "wide_local_beyond.zip": patch(wide, entry2000 + 42, "<I", 0xFFFFFF00),
    })
    for name, data in cases.items():
        write(os.path.join(out, name), data)


def many(n, path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(n):
            z.writestr(zipfile.ZipInfo("dir%03d/member%05d.htm" % (i % 100, i), (2001, 1, 1, 0, 0, 0)),
                       b"<html><body>member %d</body></html>\n" % i)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--many":
        many(int(sys.argv[2]), sys.argv[3])
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    info_zip(out)
    python_zip(out)
    broken(out)


if __name__ == "__main__":
    main()
