#!/usr/bin/env python3
"""Loads a frameset page with frame sources in its query in headless
Chromium and checks where the browser itself resolves the frame.

    browser_frames.py --chromium PATH --profile DIR --page URL --sources JSON
                      --screenshot PNG

For each source of the JSON list, the page is loaded with the query
"b=x+f=nav+r=" and the source (as the browser sends it); the "nav" frame's
address, as the browser resolves it, must lie on the page's own host, below
the page's own directory. The first source is a page of the product: its
frame must show it. A screenshot of the last frameset is saved. Prints one
line per check; exit status 0 when all passed.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_check import run_checks  # noqa: E402


def frames_stay_home(a, tools, check, screenshot):
    sources = json.loads(a.sources)
    for i, source in enumerate(sources):
        tools.call("Page.navigate", url=a.page + "?b=x+f=nav+r=" + source)
        frame = tools.wait_for(
            "(() => { if (document.readyState !== 'complete') return null;"
            " const f = document.querySelector('frame[name=\"nav\"]'); if (!f) return null;"
            " const u = new URL(f.src), here = new URL(location.href);"
            " const dir = here.pathname.slice(0, here.pathname.lastIndexOf('/') + 1);"
            " return {src: f.src, sameHost: u.origin === here.origin, below: u.pathname.startsWith(dir)}; })()")
        name = "frame source " + json.dumps(source)
        check(name + " stays on the help's host, below the page", bool(frame) and frame["sameHost"] and frame["below"],
              frame)
        if i == 0:
            check(name + " is shown", bool(frame) and frame["src"].split("#")[0].endswith("/" + source), frame)
    screenshot(a.screenshot)


def main():
    return run_checks(("page", "sources", "screenshot"), frames_stay_home)


if __name__ == "__main__":
    sys.exit(main())
