#!/usr/bin/env python3
"""Turns the table of contents of a DocBook HTML page into a navigation page.

    docbook_nav.py PAGE OUT [INDEXNAME]

DocBook's XSL stylesheets write the contents as nested definition lists
inside <div class="toc">: each <dt> holds the link of one entry, the <dd>
after it the <dl> of its sections. OUT gets the same tree as nested <ul>
lists, one <li> per <dt> with its link and text, under an <h1> holding the
page's title, and an "indexname" meta tag when INDEXNAME is given. Prints
the number of entries written.
"""
import html
import sys
from html.parser import HTMLParser


class TocReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.title = ""
        self.in_title = False
        self.toc_depth = 0  # div nesting inside the contents; 0 outside
        self.done = False
        self.entries = 0
        self.in_entry = False  # inside a <dt>

    def inside(self):
        return self.toc_depth > 0 and not self.done

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "title":
            self.in_title = True
        if self.done:
            return
        if tag == "div":
            if self.toc_depth:
                self.toc_depth += 1
            elif a.get("class") == "toc":
                self.toc_depth = 1
        elif not self.inside():
            return
        elif tag == "dl":
            self.out.append("<ul>\n")
        elif tag == "dt":
            self.out.append("<li>")
            self.entries += 1
            self.in_entry = True
        elif tag == "a" and "href" in a:
            self.out.append('<a href="%s">' % html.escape(a["href"], quote=True))

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        if not self.inside():
            return
        if tag == "div":
            self.toc_depth -= 1
            self.done = self.toc_depth == 0
        elif tag == "dl":
            self.out.append("</ul>\n")
        elif tag == "a":
            self.out.append("</a>")
        elif tag == "dt":
            self.out.append("\n")
            self.in_entry = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif self.inside() and self.in_entry and data.strip():
            self.out.append(html.escape(data, quote=False))


def main():
    page, out = sys.argv[1], sys.argv[2]
    index = sys.argv[3] if len(sys.argv) > 3 else ""
    reader = TocReader()
    with open(page, encoding="utf-8") as f:
        reader.feed(f.read())
    title = html.escape(reader.title.strip(), quote=False)
    meta = '<meta name="indexname" content="%s">\n' % index if index else ""
    with open(out, "w", encoding="utf-8") as f:
        f.write("<html><head><title>%s</title>\n%s</head><body>\n<h1>%s</h1>\n" % (title, meta, title))
        f.write("".join(reader.out))
        f.write("</body></html>\n")
    print(reader.entries)


if __name__ == "__main__":
    main()
