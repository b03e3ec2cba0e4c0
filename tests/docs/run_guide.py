#!/usr/bin/env python3
"""Runs the examples of the user's guides as a reader would, and checks what
they print.

    run_guide.py --bin DIR --src DIR [--messages SCRIPT] [--keep] [--show] GUIDE.md ...
    run_guide.py --crawl URL

The guides are Markdown. Their fenced blocks are taken in document order,
across the guides as given:

- a block of type "sh" is a shell session step: run by one bash (so "cd" and
  variables carry from block to block), with "set -e -o pipefail", standard
  error merged into standard output, starting in $HOME;
- a block preceded by the line "<!-- file: PATH -->" is written to PATH
  ("~" is $HOME) at that point of the session;
- a block preceded by "<!-- output -->" (every block of type "text" is one)
  is what the shell step just before it prints; lines are compared without
  trailing blanks, a line "..." stands for any number of lines, and
  "completed in N seconds" matches any N;
- a block preceded by "<!-- nginx-site -->" is an nginx server block; when
  nginx and fcgiwrap are installed, the help directory is served through it
  after the session, and every shell step marked "<!-- fetch -->" is run
  again against it and must print the same;
- a shell step marked "<!-- links: URL -->" is a fetch step after which
  every page of the product that URL names is followed from it, through the
  server: each link, frame and image of each page (the frames, the table of
  contents, the pages, their "Where Am I?" framesets) must answer 200;
- a shell step marked "<!-- crawl: URL -->" is followed so as well, but
  not run again against the nginx server block (its URL names a server of
  the session's own);
- every other block (configuration shown for other servers) is text.

The session runs in a new directory: $HOME is a directory in it, with the
checkout the guides call ~/halvern (its build/bin the programs of --bin, its
samples the sample generator of --src), and every path under /srv/ and every
port 8080 to 8083 and 9000 in the blocks stand for a directory and free ports
of this run.
Processes whose pid files the session leaves in its directory are stopped at
the end.

--crawl follows the links from one page of a served product (what a "links"
step runs) and prints the addresses that do not answer 200.

--messages names a bash script that is run after the session, in its
environment, and must meet every message of the guides' "## Messages"
tables: the texts in backquotes of a row's first cell (parts joined by line
ends, "..." standing for any text), followed by "exit status N" when the
row names one. --keep keeps the directory, --show prints every step's output.
"""
import argparse
import concurrent.futures
import glob
import html.parser
import http.client
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

FENCE = re.compile(r"^```(\S*)\s*$")
MARK = re.compile(r"^<!--\s*([a-z-]+)(?::\s*(.*?))?\s*-->\s*$")
SEPARATOR = "\x1e"
MARKS = ("file", "output", "fetch", "links", "crawl", "nginx-site")
PORTS = ("8080", "8081", "8082", "8083", "9000")   # the guides' ports, each a free port of the run


class Block:
    def __init__(self, guide, line, kind, text, mark, argument):
        self.guide, self.line, self.kind, self.text = guide, line, kind, text
        self.mark, self.argument = mark, argument
        self.expected = None    # for shell steps: the output block that follows
        self.fetch = False
        self.crawl = None       # for a "links" step: the product's page the crawl starts at

    def where(self):
        return "%s:%d" % (self.guide, self.line)


def read_blocks(path):
    """The fenced blocks of a Markdown file, each with the mark on the line
    before its opening fence (if any)."""
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    previous = ""
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            if lines[i].strip():
                previous = lines[i]
            i += 1
            continue
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        if i == len(lines):
            sys.exit("%s:%d: unclosed code block" % (path, start + 1))
        i += 1
        mark = MARK.match(previous)
        if mark and mark.group(1) not in MARKS:
            sys.exit("%s:%d: unknown mark %r" % (path, start + 1, mark.group(1)))
        blocks.append(Block(os.path.basename(path), start + 1, fence.group(1),
                            "\n".join(body) + "\n", mark.group(1) if mark else None,
                            mark.group(2) if mark else None))
        previous = ""
    return blocks


def free_port():
    """A free port below the kernel's ephemeral range, so that no port the
    kernel hands out meanwhile takes it before a server of the session binds it."""
    for _ in range(100):
        port = random.randrange(20000, 32000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    sys.exit("no free port")


class Session:
    def __init__(self, root, bin_dir, src_dir):
        self.root = root
        self.home = os.path.join(root, "home")
        self.ports = {}
        for guide_port in PORTS:
            port = free_port()
            while str(port) in self.ports.values():
                port = free_port()
            self.ports[guide_port] = str(port)
        self.port = self.ports["8080"]
        checkout = os.path.join(self.home, "halvern")
        os.makedirs(os.path.join(checkout, "build"))
        os.symlink(os.path.abspath(bin_dir), os.path.join(checkout, "build", "bin"))
        os.symlink(os.path.join(os.path.abspath(src_dir), "samples"), os.path.join(checkout, "samples"))

    def place(self, text, port=None):
        """A block's text with this run's directories and port."""
        text = text.replace("/srv/", os.path.join(self.root, "srv") + "/")
        ports = dict(self.ports, **({"8080": port} if port else {}))
        return re.sub("|".join(PORTS), lambda m: ports[m.group(0)], text)

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("KOHCFG_LOG", "SXRINSTSRV", "KOH_FAULTS", "NLSPATH", "CDPATH", "BASH_ENV", "ENV")}
        env.update(HOME=self.home, LC_ALL="C", TZ="UTC")
        return env

    def run(self, steps, port=None):
        """Runs the shell steps in one bash; returns the output of each."""
        script = ["set -e -o pipefail", "exec 2>&1", 'cd "$HOME"']
        n = 0
        for block in steps:
            if block.mark == "file":
                path = self.place(block.argument, port)
                if path.startswith("~/"):
                    path = "$HOME/" + path[2:]
                eof = "GUIDE_FILE_END"
                script.append('mkdir -p "$(dirname "%s")" && cat > "%s" <<\'%s\'' % (path, path, eof))
                script.append(self.place(block.text, port) + eof)
            else:
                script.append("printf '%s%d\\n'" % (SEPARATOR, n))
                script.append(self.place(block.text, port))
                n += 1
                if block.crawl:
                    # The crawl's report is one more output, checked after the step's own.
                    script.append("printf '%s%d\\n'" % (SEPARATOR, n))
                    script.append("python3 %s --crawl '%s'" % (os.path.abspath(__file__), self.place(block.crawl, port)))
                    n += 1
        script.append("printf '%send\\n'" % SEPARATOR)
        result = subprocess.run(["bash", "--noprofile", "--norc", "-c", "\n".join(script)],
                                cwd=self.home, env=self.environment(), stdout=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, timeout=300)
        out = result.stdout.decode("utf-8", "replace")
        parts = out.split(SEPARATOR)[1:]
        outputs = []
        for part in parts:
            label, _, text = part.partition("\n")
            if label != "end":
                outputs.append(text)
        return result.returncode, outputs

    def started(self, pid):
        """Whether the process's command line names the session's directory."""
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                return self.root.encode() in f.read()
        except OSError:
            return False

    def children(self, pid):
        """The session's processes whose parent is pid."""
        out = []
        for stat in glob.glob("/proc/[0-9]*/stat"):
            try:
                with open(stat) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                child = int(stat.split("/")[2])
                if int(fields[1]) == pid and self.started(child):
                    out.append(child)
            except (OSError, IndexError, ValueError):
                pass
        return out

    def stop_servers(self):
        """Stops the servers the session started and left running: those
        whose pid file lies in its directory and whose command line names it."""
        for pidfile in glob.glob(os.path.join(self.root, "**", "*.pid"), recursive=True):
            try:
                pid = int(open(pidfile).read().split()[0])
                if self.started(pid):
                    # Then the processes it started (fcgiwrap's outlive it;
                    # stopped first, they would be started anew).
                    children = self.children(pid)
                    os.kill(pid, signal.SIGTERM)
                    for child in children:
                        os.kill(child, signal.SIGTERM)
            except (ValueError, IndexError, OSError):
                pass


def normalise(text):
    lines = [re.sub(r"completed in \d+ seconds", "completed in N seconds", l.rstrip()) for l in text.split("\n")]
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    return lines


def matches(expected, actual):
    """Line lists equal, where a line "..." in expected takes any run of lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def quoted(text, prefix):
    return "".join(prefix + l + "\n" for l in text.rstrip("\n").split("\n"))


CRAWL_REPORT = "...\nevery link answered 200\n"


def expectations(steps):
    """What each output of a session is checked against, in order: for every
    shell step (block, expected text or None, where that text is), and after
    a "links" step the crawl's report."""
    out = []
    for block in steps:
        if block.mark == "file":
            continue
        expected = block.expected
        out.append((block, expected.text if expected else None, expected.where() if expected else None))
        if block.crawl:
            out.append((block, CRAWL_REPORT, "the links of " + block.crawl))
    return out


def check(steps, outputs, status, session, show, label, port=None):
    """Compares each step's output with its output block; True when all agree."""
    ok = True
    shell = expectations(steps)
    for (block, expected, where), actual in zip(shell, outputs):
        if show:
            print("--- %s (%s)\n%s" % (block.where(), label, actual))
        if expected is None:
            continue
        want = normalise(session.place(expected, port))
        if not matches(want, normalise(actual)):
            ok = False
            print("FAIL %s (%s): the output differs from %s" % (block.where(), label, where))
            print("  expected:\n" + quoted("\n".join(want), "    > "))
            print("  actual:\n" + quoted("\n".join(normalise(actual)), "    > "))
    if status != 0 or len(outputs) != len(shell):
        failed = shell[len(outputs) - 1][0] if outputs else shell[0][0]
        print("FAIL %s (%s): the step failed (status %d):" % (failed.where(), label, status))
        print(quoted(failed.text, "    | ") + "  its output:\n" + quoted(outputs[-1] if outputs else "", "    > "))
        ok = False
    return ok


class LinkCollector(html.parser.HTMLParser):
    """The base reference and the addresses a page links, frames and shows."""
    ATTRIBUTES = {"a": "href", "area": "href", "link": "href", "frame": "src", "iframe": "src", "img": "src",
                  "script": "src"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.base, self.links = None, []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "base" and attrs.get("href") and self.base is None:
            self.base = attrs["href"]
        name = self.ATTRIBUTES.get(tag)
        if name and attrs.get(name):
            self.links.append(attrs[name].strip())


def get(url):
    """(status, content type, body) of a GET sent with the path as it is."""
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)
    try:
        connection.request("GET", parts.path + ("?" + parts.query if parts.query else ""))
        response = connection.getresponse()
        return response.status, response.getheader("Content-Type", ""), response.read()
    except OSError as e:
        return "no answer (%s)" % e, "", b""
    finally:
        connection.close()


def crawl(start, limit=3000):
    """Follows every link of the product's pages from the start page, one
    round of links after the other (the addresses of a round asked for four
    at a time); prints each address that does not answer 200 with the page
    that links it."""
    product = re.match(r"(https?://[^/]+/(?:[^/]+/)*kohwebx\.exe/[^/]+/[^/]+/)", start)
    if not product:
        sys.exit("not a page of a product: " + start)
    referrer = {start: (start, "the command line")}
    round_, broken, followed = [start], 0, 0
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        while round_:
            answers = list(pool.map(get, round_))
            next_round = []
            for address, (status, kind, body) in zip(round_, answers):
                if status != 200:
                    broken += 1
                    print("%s answered %s, linked as %s from %s" % ((address,) + (status,) + referrer[address]))
                    continue
                if not kind.startswith("text/html") or not address.startswith(product.group(1)):
                    continue
                followed += 1
                collector = LinkCollector()
                collector.feed(body.decode("latin-1"))
                base = urllib.parse.urljoin(address, collector.base) if collector.base else address
                for link in collector.links:
                    if link.startswith(("#", "mailto:", "javascript:")):
                        continue
                    target = urllib.parse.urldefrag(urllib.parse.urljoin(base, link))[0]
                    if target not in referrer:
                        referrer[target] = (link, address)
                        next_round.append(target)
            if len(referrer) > limit:
                print("more than %d addresses: stopped" % limit)
                return
            round_ = next_round
    print("%d pages followed, %d addresses asked for" % (followed, len(referrer)))
    if not broken:
        print("every link answered 200")


def message_rows(guide):
    """The rows of a guide's table of messages: for each, the message (its
    parts in backquotes joined by line ends) and the exit status it names."""
    rows = []
    in_table = False
    for line in open(guide, encoding="utf-8"):
        if line.startswith("## "):
            in_table = line.strip() == "## Messages"
        elif in_table and line.startswith("| `"):
            cell = line.split("|")[1]
            status = re.search(r"\(exit status (\d+)", cell)
            rows.append(("\n".join(re.findall(r"`([^`]*)`", cell)), status.group(1) if status else None))
    return rows


def check_messages(guides, scenarios, session):
    """Runs the scenario script and checks that it meets every message of
    the guides' tables, with the exit status a row names."""
    rows = [row for guide in guides for row in message_rows(guide)]
    if not rows:
        return True
    result = subprocess.run(["bash", "--noprofile", "--norc", "-c", 'cd "$HOME" && source "$1"', "bash", os.path.abspath(scenarios)],
                            cwd=session.home, env=session.environment(), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=300)
    # Lines compared without the blanks at their ends.
    out = "\n".join(l.strip() for l in result.stdout.decode("utf-8", "replace").split("\n"))
    ok = True
    for message, status in rows:
        pattern = ".*?".join(re.escape(part) for part in message.split("..."))
        if status:
            # The status line of the same command: no command line between.
            pattern += r"(?:(?!\n\$ ).)*?\nexit status " + status + "\n"
        if not re.search(pattern, out, re.S):
            ok = False
            print("FAIL (messages): no scenario printed %r%s" % (message, " with exit status " + status if status else ""))
    if not ok:
        print("  the scenarios printed:\n" + quoted(out, "    > "))
    else:
        print("messages: %d messages of the table met" % len(rows))
    return ok


def serve_with_nginx(site, fetches, session, show):
    """Serves the help directory through the guide's nginx server block and
    fcgiwrap, and runs the fetch steps against it."""
    nginx, fcgiwrap = shutil.which("nginx", path="/usr/sbin:/usr/bin"), shutil.which("fcgiwrap", path="/usr/sbin:/usr/bin")
    if not nginx or not fcgiwrap:
        print("nginx: not installed, the nginx server block was not tried")
        return True
    base = os.path.join(session.root, "nginx")
    os.makedirs(os.path.join(base, "temp"))
    shutil.copy("/etc/nginx/fastcgi_params", base)
    socket_path = os.path.join(base, "fcgiwrap.socket")
    port = str(free_port())
    with open(os.path.join(base, "site.conf"), "w") as f:
        f.write(session.place(site.text, port).replace("/run/fcgiwrap.socket", socket_path))
    with open(os.path.join(base, "nginx.conf"), "w") as f:
        f.write("daemon off;\nmaster_process off;\npid %s/nginx.run;\nerror_log %s/error.log;\nevents {}\n"
                "http {\n    access_log off;\n" % (base, base))
        for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
            f.write("    %s_temp_path %s/temp;\n" % (kind, base))
        f.write("    include site.conf;\n}\n")
    wrapper = subprocess.Popen([fcgiwrap, "-s", "unix:" + socket_path], stdin=subprocess.DEVNULL,
                               env=session.environment())
    server = None
    try:
        for _ in range(200):
            if os.path.exists(socket_path):
                break
            time.sleep(0.02)
        os.chmod(socket_path, 0o666)  # for nginx running as another user
        server = subprocess.Popen([nginx, "-e", os.path.join(base, "error.log"), "-c", os.path.join(base, "nginx.conf")],
                                  stdin=subprocess.DEVNULL)
        for _ in range(200):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", int(port))) == 0:
                    break
            if server.poll() is not None:
                print("FAIL (nginx): nginx did not start:\n" + open(os.path.join(base, "error.log")).read())
                return False
            time.sleep(0.02)
        status, outputs = session.run(fetches, port)
        ok = check(fetches, outputs, status, session, show, "nginx", port)
        if ok:
            print("nginx: the guide's server block served %d fetches" % len(fetches))
        return ok
    finally:
        for process in (server, wrapper):
            if process:
                process.terminate()
                process.wait(timeout=30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--crawl", help="follow the links of the product's pages from this page (and nothing else)")
    parser.add_argument("--bin")
    parser.add_argument("--src")
    parser.add_argument("--messages", help="a scenario script that meets every message of the guides' tables")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--show", action="store_true")
    parser.add_argument("guides", nargs="*")
    args = parser.parse_args()
    if args.crawl:
        crawl(args.crawl)
        return
    if not (args.bin and args.src and args.guides):
        parser.error("--bin, --src and the guides are needed")

    steps, site = [], None
    for guide in args.guides:
        for block in read_blocks(guide):
            if block.mark == "output" or block.kind == "text":
                if block.mark != "output" or not steps or steps[-1].mark == "file" or steps[-1].expected:
                    sys.exit("%s: an output block must be marked and follow its shell step" % block.where())
                steps[-1].expected = block
            elif block.mark == "file":
                steps.append(block)
            elif block.mark == "nginx-site":
                site = block
            elif block.kind == "sh":
                block.fetch = block.mark in ("fetch", "links")
                if block.mark in ("links", "crawl"):
                    block.crawl = block.argument
                steps.append(block)
    fetches = [b for b in steps if b.fetch]

    root = tempfile.mkdtemp(prefix="koh-guide-")
    # Open to other users as /srv is: nginx's workers (nobody when root
    # starts nginx) reach the sockets below it.
    os.chmod(root, 0o755)
    session = Session(root, args.bin, args.src)
    try:
        status, outputs = session.run(steps)
        ok = check(steps, outputs, status, session, args.show, "session")
        shell_count = len([b for b in steps if b.mark != "file"])
        if ok:
            print("guide: %d shell steps ran, %d files written" % (shell_count, len(steps) - shell_count))
        session.stop_servers()
        if ok and args.messages:
            ok = check_messages(args.guides, args.messages, session)
        if ok and site:
            ok = serve_with_nginx(site, fetches, session, args.show)
    finally:
        session.stop_servers()
        if args.keep:
            print("kept: " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
