#!/usr/bin/env python3
"""Builds the component archives of the sample product "halhelp".

    make_sample_product.py OUTDIR

writes into OUTDIR (made when missing):

    main.zip    the main component: a frameset, pages, the navigation images
                under images/ (GIFs of 16 and 20 pixels a side, usable as
                they are in any product), the page templates and product description
                under control/, a search form, an updates page with one update
                file, and the search index folder "halsmain/"
    guide.zip   a second component whose navigation page places its entries
                after an entry of the main component's (an attachment site),
                with a search index folder "halsguid/"

The archives are stored without compression (the help system reads stored
members only). "kohcfg install /wdir OUTDIR" installs them as the product
"halhelp", titled "Halvern Sample Help".
"""
import os
import struct
import sys
import zipfile

PRODUCT = "halhelp"
TITLE = "Halvern Sample Help"


def gif(rows, colours):
    """A GIF image of rows (strings, one character a pixel, "." transparent
    background) in the given colours (character -> (r, g, b)).

    The image data is LZW in its simplest form: 8-bit codes, and a clear
    code before every 100 pixels, so the code width never grows."""
    keys = ["."] + sorted(colours)
    palette = [(255, 255, 255)] + [colours[k] for k in sorted(colours)]
    palette += [(0, 0, 0)] * (128 - len(palette))
    width, height = len(rows[0]), len(rows)
    pixels = [keys.index(c) for row in rows for c in row]
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | 6, 0, 0)
    for r, g, b in palette:
        out += bytes((r, g, b))
    # Graphic control extension: colour 0 transparent.
    out += b"\x21\xf9\x04\x01\x00\x00\x00\x00"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    clear, end = 128, 129
    codes = []
    for i in range(0, len(pixels), 100):
        codes.append(clear)
        codes.extend(pixels[i:i + 100])
    codes.append(end)
    data = bytes(codes)
    out.append(7)  # LZW minimum code size: 8-bit codes
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out.append(len(block))
        out += block
    out += b"\x00\x3b"
    return bytes(out)


BLUE = (40, 70, 160)
RED = (200, 40, 40)
PAPER = (250, 250, 250)
GREY = (150, 150, 150)
# 16 by 16 pixels for the rows of the table of contents, 20 by 20 for the
# "Where Am I?" link of every page: large enough to see and to hit.
IMAGES = {
    # Collapsed entry (a closed book): an arrow pointing right.
    "ngcacrar.gif": gif(["................",
                         "....#...........",
                         "....##..........",
                         "....###.........",
                         "....####........",
                         "....#####.......",
                         "....######......",
                         "....#######.....",
                         "....#######.....",
                         "....######......",
                         "....#####.......",
                         "....####........",
                         "....###.........",
                         "....##..........",
                         "....#...........",
                         "................"], {"#": BLUE}),
    # Expanded entry (an open book): an arrow pointing down.
    "ngcdwnar.gif": gif(["................",
                         "................",
                         "................",
                         "................",
                         ".##############.",
                         "..############..",
                         "...##########...",
                         "....########....",
                         ".....######.....",
                         "......####......",
                         ".......##.......",
                         "................",
                         "................",
                         "................",
                         "................",
                         "................"], {"#": BLUE}),
    # A document: a sheet with a folded corner and lines of text.
    "ngdoc.gif": gif(["..#########.....",
                      "..#wwwwwww##....",
                      "..#wwwwwww#w#...",
                      "..#wwwwwww####..",
                      "..#wwwwwwwwww#..",
                      "..#w-------ww#..",
                      "..#wwwwwwwwww#..",
                      "..#w-------ww#..",
                      "..#wwwwwwwwww#..",
                      "..#w--------w#..",
                      "..#wwwwwwwwww#..",
                      "..#w------www#..",
                      "..#wwwwwwwwww#..",
                      "..#w--------w#..",
                      "..#wwwwwwwwww#..",
                      "..############.."], {"#": BLUE, "w": PAPER, "-": GREY}),
    # The current document: the same sheet, filled.
    "ngseldoc.gif": gif(["..#########.....",
                         "..##########....",
                         "..#######w###...",
                         "..############..",
                         "..############..",
                         "..#wwwwwwww###..",
                         "..############..",
                         "..#wwwwwwww###..",
                         "..############..",
                         "..#wwwwwwwww##..",
                         "..############..",
                         "..#wwwwwww####..",
                         "..############..",
                         "..#wwwwwwwww##..",
                         "..############..",
                         "..############.."], {"#": RED, "w": PAPER}),
    # "Where Am I?": a question mark in a ring.
    "ngsynch.gif": gif(["......########......",
                        "....############....",
                        "...###wwwwwwww###...",
                        "..###wwwwwwwwww###..",
                        ".###wwww####wwww###.",
                        ".##wwww######wwww##.",
                        "###wwww##ww##wwww###",
                        "###wwwwwwww##wwww###",
                        "###wwwwwww###wwww###",
                        "###wwwwww###wwwww###",
                        "###wwwww###wwwwww###",
                        "###wwwww##wwwwwww###",
                        "###wwwww##wwwwwww###",
                        "###wwwwwwwwwwwwww###",
                        ".##wwwww##wwwwwww##.",
                        ".###wwww##wwwwww###.",
                        "..###wwwwwwwwww###..",
                        "...###wwwwwwww###...",
                        "....############....",
                        "......########......"], {"#": BLUE, "w": PAPER}),
}


# Every page, the navigation pages and the templates of the table of contents
# declare the one encoding they share, UTF-8, as the guide says.
CHARSET = '<meta charset="utf-8">'


def page(title, body):
    return ("<html><head>" + CHARSET + "<title>%s</title></head>\n<body>\n<!--synch-->\n<h1>%s</h1>\n%s\n</body></html>\n"
            % (title, title, body))


MAIN = {
    # The frameset that the books of the navigation name ("$main/frame.htm"):
    # a banner, the table of contents and the content frame.
    "frame.htm": ('<html><head>' + CHARSET + '<title>%s</title></head>\n'
                  '<frameset rows="48,*">\n'
                  '  <frame name="banner" src="banner.htm" scrolling="no">\n'
                  '  <frameset cols="30%%,70%%">\n'
                  '    <frame name="nav" src="../../../Expand/0/0">\n'
                  '    <frame name="content" src="intro.htm">\n'
                  '  </frameset>\n'
                  '</frameset></html>\n' % TITLE),
    "banner.htm": ('<html><head>' + CHARSET + '</head><body bgcolor="#284aa0" text="white"><b>%s</b> &nbsp; '
                   '<a href="hgssrch.htm" target="content"><font color="white">Search</font></a>'
                   '</body></html>\n' % TITLE),
    "intro.htm": page("Introduction", "<p>This is the sample product of the Halvern Help System. Every page is "
                                      "served by kohwebx straight out of its component archive.</p>\n"
                                      "<p>See <a href=\"install.htm\">Installing</a>.</p>"),
    "install.htm": page("Installing", "<p>kohcfg install /wdir <i>directory</i> installs the archives of the "
                                      "directory as one product.</p>"),
    "commands.htm": page("Commands", "<ul><li>install</li><li>regen</li><li>remove</li><li>list</li></ul>"),
    "images/ngcacrar.gif": IMAGES["ngcacrar.gif"],
    "images/ngcdwnar.gif": IMAGES["ngcdwnar.gif"],
    "images/ngdoc.gif": IMAGES["ngdoc.gif"],
    "images/ngseldoc.gif": IMAGES["ngseldoc.gif"],
    "images/ngsynch.gif": IMAGES["ngsynch.gif"],
    "control/nav.htm": ('<html><head>' + CHARSET + '<title>Contents</title>\n'
                        '<meta name="indexname" content="halsmain">\n'
                        '</head><body>\n<h1>Sample Help</h1>\n'
                        '<ul>\n'
                        '<li><a href="$main/frame.htm">Getting Started</a>\n'
                        '  <ul>\n'
                        '  <li><a href="main/intro.htm">Introduction</a>\n'
                        '  <li><a href="main/install.htm">Installing</a>\n'
                        '  </ul>\n'
                        '<li><a href="$main/frame.htm">Reference</a>\n'
                        '  <ul>\n'
                        '  <li><a href="main/commands.htm">Commands</a>\n'
                        '  </ul>\n'
                        '</ul>\n</body></html>\n'),
    "control/helpcfg.htm": ('<html><head><title>Product description</title></head><body>\n'
                            '<h1>%s: %s</h1>\n'
                            '<ul>\n<li>main: the main book\n<li>guide: the user guide\n</ul>\n'
                            '</body></html>\n' % (PRODUCT, TITLE)),
    "control/prodview.htm": ('<html><head>' + CHARSET + '<title>Contents</title></head>\n'
                             '<body bgcolor="white"><!--nav-->\n</body></html>\n'),
    "control/compview.htm": ('<html><head>' + CHARSET + '<title>Components</title></head>\n'
                             '<body bgcolor="white"><!--nav-->\n</body></html>\n'),
    "control/hgssrch.htm": ('<html><head>' + CHARSET + '<title>Search</title></head><body>\n'
                            '<h1>Search %s</h1>\n'
                            '<form action="/cgi-bin/sxrsrch" method="get">\n'
                            '<input type=hidden name=SelectIndex value=oldindex>\n'
                            '<input type=text name=query size=40>\n'
                            '<input type=submit value="Search">\n'
                            '</form>\n</body></html>\n' % TITLE),
    "updates/updates.htm": ('<html><body><h1>Updates</h1>\n'
                            '<ul><li><a href="whatsnew.htm">What is new</a> 2001/02/03 10:00</ul>\n'
                            '</body></html>\n'),
    "updates/whatsnew.htm": page("What is new", "<p>The sample product was installed.</p>"),
    "halsmain/halsmain.ixd": b"IDX\0HALSMAIN\0\0\0\0main index\n",
}

GUIDE = {
    "tutorial.htm": page("Tutorial", "<p>A first session with the help system.</p>"),
    "tips.htm": page("Tips", "<p>Use the Where Am I? image to find a page in the contents.</p>"),
    "control/nav.htm": ('<html><head>' + CHARSET + '<title>Guide</title>\n'
                        '<meta name="indexname" content="halsguid">\n'
                        '</head><body>\n<h1>User Guide</h1>\n'
                        '<ol>\n'
                        '<li><a href="main/install.htm">_After Installing</a>\n'
                        '  <ul>\n'
                        '  <li><a href="guide/tutorial.htm">Tutorial</a>\n'
                        '  <li><a href="guide/tips.htm">Tips</a>\n'
                        '  </ul>\n'
                        '</ol>\n</body></html>\n'),
    "halsguid/halsguid.ixd": b"IDX\0HALSGUID\0\0\0\0guide index\n",
}


def archive(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, data in members.items():
            info = zipfile.ZipInfo(name, (2001, 2, 3, 10, 0, 0))
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    archive(os.path.join(out, "main.zip"), MAIN)
    archive(os.path.join(out, "guide.zip"), GUIDE)


if __name__ == "__main__":
    main()
