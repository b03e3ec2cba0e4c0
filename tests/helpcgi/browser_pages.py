#!/usr/bin/env python3
"""Loads a help page with its web formats, its "Where Am I?" frameset and an
error page in headless Chromium and checks them through the DOM.

    browser_pages.py --chromium PATH --profile DIR --page URL --error URL
                     --screenshot PNG

The page (its stylesheet, script, PNG and SVG images) must load with the
images decoded at their sizes, the stylesheet applied and the script run;
its "Where Am I?" link must show its image and, followed, open the
frameset with the page in the content frame and the table of contents in
the navigation frame; the error page must arrive with HTTP status 404 and
its text. A screenshot of the frameset is saved. Prints one line per check;
exit status 0 when all passed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_check import run_checks, wait_for_frameset  # noqa: E402


def page_frameset_and_error(a, tools, check, screenshot):
    tools.call("Page.navigate", url=a.page)
    page = tools.wait_for(
        "(() => { if (document.readyState !== 'complete') return null;"
        " const img = id => { const i = document.getElementById(id);"
        "   return i ? {done: i.complete, w: i.naturalWidth, h: i.naturalHeight} : null; };"
        " const synch = document.querySelector('img[alt=\"Where Am I?\"]');"
        " const h1 = document.getElementById('title');"
        " return {png: img('png'), svg: img('svg'),"
        " synch: synch ? {done: synch.complete, w: synch.naturalWidth} : null,"
        " color: h1 ? getComputedStyle(h1).color : null,"
        " script: document.body.getAttribute('data-script'),"
        " status: performance.getEntriesByType('navigation')[0].responseStatus}; })()")
    check("page loaded", bool(page), page)
    if page:
        check("PNG image decoded", page["png"] == {"done": True, "w": 24, "h": 24}, page["png"])
        check("SVG image decoded", page["svg"] == {"done": True, "w": 40, "h": 24}, page["svg"])
        check("stylesheet applied", page["color"] == "rgb(0, 128, 0)", page["color"])
        check("script ran", page["script"] == "ran", page["script"])
        check("page status 200", page["status"] == 200, page["status"])
        check("Where Am I? image decoded", bool(page["synch"]) and page["synch"]["w"] > 0, page["synch"])
    clicked = tools.evaluate(
        "(() => { const a = document.querySelector('img[alt=\"Where Am I?\"]');"
        " if (!a || !a.parentElement.href) return false; a.parentElement.click(); return true; })()")
    check("Where Am I? link followed", bool(clicked))
    frames = wait_for_frameset(
        tools, "content.getElementById('png') && content.getElementById('png').naturalWidth === 24")
    check("frameset opened with three frames", bool(frames), frames)
    if frames:
        check("frameset is Synch of the page's entry", "/Synch/" in frames["top"], frames["top"])
        check("content frame shows the page",
              frames["content"].endswith("/Extract/0/main/page.htm") and "Styled page" in frames["text"], frames)
        check("navigation frame is the table of contents", "/Expand/" in frames["nav"] and frames["rows"] > 0,
              frames)
    screenshot(a.screenshot)
    tools.call("Page.navigate", url=a.error)
    error = tools.wait_for(
        "(() => { if (document.readyState !== 'complete' || !document.body) return null;"
        " return {status: performance.getEntriesByType('navigation')[0].responseStatus,"
        " text: document.body.innerText}; })()")
    check("error page arrives with status 404", bool(error) and error["status"] == 404, error)
    check("error page keeps its text", bool(error) and "not found" in error["text"], error)


def main():
    return run_checks(("page", "error", "screenshot"), page_frameset_and_error)


if __name__ == "__main__":
    sys.exit(main())
