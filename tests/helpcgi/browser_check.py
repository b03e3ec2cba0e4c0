#!/usr/bin/env python3
"""Loads kohwebx's frames in headless Chromium and checks them through the DOM.

    browser_check.py --chromium PATH --profile DIR --synch URL --open-suffix S
                     --expect-text T --expand URL --screenshot PNG

Opens the Synch frameset, checks that its three frames loaded (navigation
frame with its table of contents, content frame with the page), follows the
navigation frame's "open book" link whose address ends in S, checks that the
book opened (its rows, with T among them, and a contract arrow), then loads
the Expand page and saves a screenshot of it. Chromium is driven over its
DevTools protocol with the minimal websocket client below (python3's
standard library has none). Prints one line per check; exit status 0 when
all passed.
"""
import argparse
import base64
import json
import os
import socket
import struct
import subprocess
import sys
import time
import urllib.request


class WebSocket:
    """Just enough of RFC 6455 for the DevTools protocol: text frames."""

    def __init__(self, url):
        assert url.startswith("ws://")
        hostport, path = url[5:].split("/", 1)
        host, port = hostport.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET /{path} HTTP/1.1\r\nHost: {hostport}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("websocket handshake failed")
            response += chunk
        head, self.buffer = response.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("websocket refused: " + head.decode(errors="replace"))

    def send(self, text):
        data = text.encode()
        header = bytes([0x81])
        n = len(data)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(header + mask + masked)

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("websocket closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if b1 & 0x80 else None
            payload = self._read(n)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = b0 & 0x0F
            if opcode == 8:
                raise RuntimeError("websocket closed by peer")
            if opcode in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()


class DevTools:
    def __init__(self, ws):
        self.ws = ws
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == my_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")

    def wait_for(self, expression, seconds=20):
        """Polls a JavaScript expression until it yields a true value."""
        deadline = time.time() + seconds
        value = None
        while time.time() < deadline:
            try:
                value = self.evaluate(expression)
            except RuntimeError:
                value = None
            if value:
                return value
            time.sleep(0.1)
        return value


def start_chromium(chromium, profile):
    args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--remote-debugging-port=0", "--window-size=900,700", "about:blank"]
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.time() + 30
    while time.time() < deadline:
        if os.path.exists(port_file):
            lines = open(port_file).read().split()
            if lines:
                return proc, int(lines[0])
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    proc.kill()
    raise RuntimeError("chromium did not start its DevTools endpoint")


def page_socket(port):
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as r:
                for target in json.load(r):
                    if target.get("type") == "page":
                        return target["webSocketDebuggerUrl"]
        except OSError:
            pass
        time.sleep(0.1)
    raise RuntimeError("no page target")


def run_checks(names, body):
    """Parses the required options --NAME (chromium and profile among them),
    starts Chromium and runs body(options, tools, check, screenshot) on its
    page; check(name, ok, detail) prints one line per check, screenshot(path)
    saves the page. Returns the exit status: 0 when every check passed."""
    ap = argparse.ArgumentParser()
    for name in ("chromium", "profile") + tuple(names):
        ap.add_argument("--" + name, required=True)
    a = ap.parse_args()
    failures = []

    def check(name, ok, detail=""):
        print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
        if not ok:
            failures.append(name)

    proc, port = start_chromium(a.chromium, a.profile)
    try:
        tools = DevTools(WebSocket(page_socket(port)))
        tools.call("Page.enable")

        def screenshot(path):
            shot = tools.call("Page.captureScreenshot", format="png")
            with open(path, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            check("screenshot saved", os.path.getsize(path) > 0)

        body(a, tools, check, screenshot)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return 1 if failures else 0


def wait_for_frameset(tools, ready="true"):
    """Waits for a Synch frameset: its navigation frame an Expand page and its
    content frame an Extract page, both loaded, and the JavaScript condition
    ready (on content, the content frame's document) true. Returns the
    frames' addresses and texts, or None."""
    return tools.wait_for(
        "(() => { const f = window.frames; if (f.length < 3) return null;"
        " if (!f[1].location.href.includes('/Expand/') || !f[2].location.href.includes('/Extract/')) return null;"
        " const nav = f[1].document, content = f[2].document;"
        " if (!nav.body || !content.body || nav.readyState !== 'complete' || content.readyState !== 'complete')"
        f" return null; if (!({ready})) return null;"
        " return {count: f.length, top: location.href, nav: f[1].location.href, content: f[2].location.href,"
        " rows: nav.querySelectorAll('tr').length, text: content.body.innerText}; })()")


def synch_and_open_book(a, tools, check, screenshot):
    tools.call("Page.navigate", url=a.synch)
    frames = wait_for_frameset(tools)
    check("frameset has three loaded frames", bool(frames) and frames["count"] >= 3, frames)
    if frames:
        check("navigation frame is the table of contents", "/Expand/" in frames["nav"] and frames["rows"] > 0, frames)
        check("content frame shows the page", "sub" in frames["text"], frames)
    suffix = json.dumps(a.open_suffix)
    clicked = tools.evaluate(
        "(() => { const nav = window.frames[1].document;"
        f" const link = [...nav.querySelectorAll('a')].find(x => x.href.endsWith({suffix}));"
        " if (!link) return false; link.click(); return true; })()")
    check("open-book link found and followed", bool(clicked))
    path_part = json.dumps(a.open_suffix.split("#")[0])
    text = json.dumps(a.expect_text)
    opened = tools.wait_for(
        "(() => { const f = window.frames[1]; const d = f.document;"
        f" if (!f.location.href.includes({path_part}) || d.readyState !== 'complete' || !d.body) return null;"
        " return {href: f.location.href, text: d.body.innerText,"
        " contract: d.querySelectorAll('img[alt=\"Contract\"]').length}; })()")
    check("book opened in the navigation frame",
          bool(opened) and a.expect_text in opened["text"] and opened["contract"] > 0, opened)
    tools.call("Page.navigate", url=a.expand)
    loaded = tools.wait_for("document.readyState === 'complete' && document.querySelectorAll('tr').length")
    check("expand page rendered rows", bool(loaded), loaded)
    screenshot(a.screenshot)


def main():
    return run_checks(("synch", "open-suffix", "expect-text", "expand", "screenshot"), synch_and_open_book)


if __name__ == "__main__":
    sys.exit(main())
