#!/usr/bin/env python3
"""Starts scripts/demo as a user runs it (serving until stopped) and asks its
web server for the files of the help directory that are no business of a
browser: "kohelp.cfg", an archive, a navigation database and the server's
own configuration, plainly, with "../" and with "%2e%2e" in all the places
a request can hold them. None may answer 200; the sample's frameset must.

    demo_refusals.py DEMO BIN DIR

DEMO is scripts/demo, BIN the programs it serves with (KOH_DEMO_BIN), DIR
the help directory it makes (KOH_DEMO_DIR; its server's directory is
DIR-server). Requests go out byte for byte as written here (http.client
sends the path unchanged), so the server, not the client, meets the dots.
"""
import http.client
import os
import re
import signal
import subprocess
import sys
import time

PROGRAM = "/cgi-bin/kohwebx.exe"
TOPIC = PROGRAM + "/kohelp/halhelp/Extract/0"   # what helpctl asks for a topic


def secrets(server_dir):
    """The files, each as a path from the document root (the help
    directory) and the root's parent."""
    return {
        "kohelp.cfg": "kohelp.cfg",
        "archive": "halhelp/main.zip",
        "navigation database": "halhelp/halhelp.toc",
        "component navigation database": "halhelp/main.toc",
        "server configuration": "../%s/lighttpd.conf" % server_dir,
    }


def forms(name, target):
    """Request paths for one file: plain below "/" and "/cgi-bin/", and
    climbing out of the program's address and out of a topic's with "..",
    "%2e%2e" (either case, or one dot of each) and backslashes."""
    up = target.startswith("../")
    rest = target[3:] if up else target
    paths = ["/" + target, "/cgi-bin/" + target]
    for dots in ("..", "%2e%2e", "%2E%2E", ".%2e"):
        for depth in (0, 1):  # landing in "/cgi-bin/" (the help directory), or in "/"
            climb = lambda n: (dots + "/") * (n + depth + (1 if up else 0))
            paths += [
                PROGRAM + "/" + climb(1) + rest,
                "/cgi-bin/" + climb(0) + rest,
                TOPIC + "/" + climb(5) + rest,
                TOPIC + "/main/" + climb(6) + rest,
                PROGRAM + "/en_us/halhelp/Expand/0/" + climb(5) + rest,
            ]
    for sep in ("%5c", "%2f"):
        paths.append(TOPIC + "/" + (".." + sep) * (5 + (1 if up else 0)) + rest.replace("/", sep))
    return [(name, p) for p in paths]


def status_of(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        response.read()
        return response.status
    finally:
        connection.close()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    demo, bin_dir, help_dir = sys.argv[1:]
    env = dict(os.environ, KOH_DEMO_BIN=bin_dir, KOH_DEMO_DIR=help_dir)
    process = subprocess.Popen([demo], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    output = []
    failures = []
    try:
        url = None
        deadline = time.time() + 240
        for line in process.stdout:
            output.append(line)
            if line.startswith("Press Ctrl-C"):
                break
            found = re.match(r"\s+http://127\.0\.0\.1:(\d+)(/\S*)$", line)
            if found:
                url = found
            if time.time() > deadline:
                break
        if not url:
            sys.exit("FAIL: the demo did not serve:\n" + "".join(output))
        port = int(url.group(1))
        if status_of(port, url.group(2)) != 200:
            failures.append("the frameset %s did not answer 200" % url.group(2))
        requests = []
        for name, target in secrets(os.path.basename(os.path.abspath(help_dir)) + "-server").items():
            requests += forms(name, target)
        answered = {}
        for name, path in requests:
            status = status_of(port, path)
            answered[status] = answered.get(status, 0) + 1
            if status == 200:
                failures.append("%s answered 200 at %s" % (name, path))
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            rest, _ = process.communicate(timeout=30)
            output.append(rest or "")
        except subprocess.TimeoutExpired:
            process.kill()
            failures.append("the demo did not stop on SIGTERM")
    pid_file = os.path.abspath(help_dir) + "-server/lighttpd.pid"
    if os.path.exists(pid_file):
        try:
            os.kill(int(open(pid_file).read().split()[0]), 0)
            failures.append("lighttpd still runs after the demo stopped")
        except (OSError, ValueError, IndexError):
            pass
    for failure in failures:
        print("FAIL: " + failure)
    print("%d requests for the help directory's own files: %s" %
          (len(requests), ", ".join("%d answered %d" % (n, s) for s, n in sorted(answered.items()))))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
