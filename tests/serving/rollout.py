#!/usr/bin/env python3
"""A roll-out and a roll-back of a help product on several web servers, as
docs/serving.md "Serving from several machines" does them, with its scripts
and its lighttpd and nginx configurations, and the refusals of its scripts.

    rollout.py --bin DIR --src DIR rollout     [--keep]
    rollout.py --bin DIR --src DIR refusals    [--keep]

rollout: three web servers on this machine (lighttpd, nginx with fcgiwrap,
lighttpd), each with its own directory of releases, behind an nginx
balancer. 16 readers browse through the balancer from the entry page, each
session as a browser would (the frameset and its frames, books expanded,
a sub-book, pages with their images, "Where Am I?", the component view),
while release 2 (titles and pages changed, one component removed and one
added) is unpacked everywhere, checked, its entry switched on each server,
and then switched back to release 1, and release 2 removed once its readers
are done. Every page, table of contents and image names its release; the
run fails on any answer but 200 and on any session that meets both
releases.

refusals: the guide's check fails on a release that the web server's user
cannot read (as root, with the user www-data); the pack step packs nothing
after a regen that failed, refuses the help directory a killed regen left
(its journal) and packs it once kohcfg has rolled the run back.

Exit status 77 (skipped) where lighttpd, nginx or fcgiwrap are missing, or
for the unreadable case where the run is not root or there is no www-data.
"""
import argparse
import html.parser
import http.client
import os
import pwd
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SKIP = 77
SESSIONS = 16
PRODUCT = "rollout"
MARK = re.compile(rb"release-mark-(\d+)")
LIGHTTPD, NGINX, FCGIWRAP = "/usr/sbin/lighttpd", "/usr/sbin/nginx", "/usr/sbin/fcgiwrap"


def fail(text):
    print("FAIL " + text)
    sys.exit(1)


def guide_files(guide):
    """The blocks of the guide written to files: {path: text}."""
    files, lines, i = {}, open(guide, encoding="utf-8").read().split("\n"), 0
    while i < len(lines):
        mark = re.match(r"^<!--\s*file:\s*(\S+)\s*-->$", lines[i])
        if mark and i + 1 < len(lines) and lines[i + 1].startswith("```"):
            j = i + 2
            while not lines[j].startswith("```"):
                j += 1
            files[mark.group(1)] = "\n".join(lines[i + 2:j]) + "\n"
            i = j
        i += 1
    return files


def free_port():
    for _ in range(100):
        port = random.randrange(20000, 32000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    fail("no free port")


def wait_port(port, what):
    for _ in range(200):
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.025)
    fail("%s did not come up on port %d" % (what, port))


def run(args, cwd=None, env=None, check=True):
    r = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       stdin=subprocess.DEVNULL)
    out = r.stdout.decode("utf-8", "replace")
    if check and r.returncode != 0:
        fail("%s: exit status %d\n%s" % (" ".join(args), r.returncode, out))
    return r.returncode, out


class Deploy:
    """The guide's scripts, written into a directory of the run."""

    def __init__(self, root, files):
        self.dir = os.path.join(root, "deploy")
        os.makedirs(self.dir)
        for path, text in files.items():
            if path.startswith("/srv/deploy/"):
                with open(os.path.join(self.dir, os.path.basename(path)), "w") as f:
                    f.write(text)
        for name in ("pack-release", "unpack-release", "check-release", "switch-entry", "remove-release",
                     "restart-fcgiwrap"):
            if not os.path.exists(os.path.join(self.dir, name)):
                fail("the guide has no script /srv/deploy/" + name)

    def script(self, name, *args, check=True, env=None):
        return run(["sh", os.path.join(self.dir, name)] + [str(a) for a in args], env=env, check=check)


# The product: main (a book with pages and a sub-book, the frameset, the
# templates, the navigation images) and components that attach a sub-book
# each under the main book. Every page, template and image names its release.

def marked_gif(gif, release):
    """The GIF with a comment naming the release before its trailer."""
    text = b"release-mark-%d" % release
    return gif[:-1] + b"\x21\xfe" + bytes([len(text)]) + text + b"\x00" + gif[-1:]


def page(title, release, body):
    return ("<html><head><title>%s</title></head>\n<body>\n<h1>%s</h1>\n<!-- release-mark-%d -->\n%s\n</body></html>\n"
            % (title, title, release, body))


def components(release):
    return ["c1", "c2", "c3", "c4"] if release == 1 else ["c1", "c3", "c4", "c5"]


def title(text, release):
    return text if release == 1 else text + ", revised"


def write_sources(src, release, images):
    shutil.rmtree(src, ignore_errors=True)
    members = {}
    m = {}
    m["frame.htm"] = ("<html><head><title>Rollout</title></head><!-- release-mark-%d -->\n<frameset rows=\"40,*\">\n"
                      "  <frame name=\"banner\" src=\"banner.htm\" scrolling=\"no\">\n  <frameset cols=\"30%%,70%%\">\n"
                      "    <frame name=\"nav\" src=\"../../../Expand/0/0\">\n    <frame name=\"content\" src=\"intro.htm\">\n"
                      "  </frameset>\n</frameset></html>\n" % release)
    m["banner.htm"] = ("<html><body><!-- release-mark-%d --><b>Rollout</b> <a href=\"../../../ExpComp/0/0\" "
                       "target=\"nav\">Components</a></body></html>\n" % release)
    m["intro.htm"] = page(title("Introduction", release), release,
                          "<p>Release %d. See <a href=\"ch1.htm\">chapter one</a>.</p><img src=\"images/ngdoc.gif\">"
                          % release)
    for name in ("ch1", "ch1a", "ch1b"):
        m[name + ".htm"] = page(title("Chapter " + name, release), release,
                                "<p>%s of release %d.</p><img src=\"images/ngdoc.gif\">" % (name, release))
    for name, gif in images.items():
        m["images/" + name] = marked_gif(gif, release)
    m["control/prodview.htm"] = ("<html><head><title>Contents</title></head>\n<body><!-- release-mark-%d --><!--nav-->\n"
                                 "</body></html>\n" % release)
    m["control/compview.htm"] = ("<html><head><title>Components</title></head>\n<body><!-- release-mark-%d -->"
                                 "<!--nav-->\n</body></html>\n" % release)
    m["control/helpcfg.htm"] = ("<html><head><title>Product description</title></head><body>\n"
                                "<h1>%s: Rollout Product</h1>\n<ul>\n<li>main: the book\n%s</ul>\n</body></html>\n"
                                % (PRODUCT, "".join("<li>c%d: component %d\n" % (n, n) for n in range(1, 6))))
    m["control/nav.htm"] = ("<html><head><title>Contents</title></head>\n<body>\n<h1>%s</h1>\n<ul>\n"
                            "<li><a href=\"$main/frame.htm\">Rollout Book</a>\n  <ul>\n"
                            "  <li><a href=\"main/intro.htm\">%s</a>\n"
                            "  <li><a href=\"main/ch1.htm\">%s</a>\n    <ul>\n"
                            "    <li><a href=\"main/ch1a.htm\">%s</a>\n    <li><a href=\"main/ch1b.htm\">%s</a>\n"
                            "    </ul>\n  </ul>\n</ul>\n</body></html>\n"
                            % ("Rollout Book", title("Introduction", release),
                               title("Chapter one", release), title("Section 1a", release),
                               title("Section 1b", release)))
    members["main"] = m
    for c in components(release):
        pages = ["p1", "p2", "p3"] if release == 1 else ["p1", "p2", "p4"]
        m = {"img.gif": marked_gif(images["ngseldoc.gif"], release)}
        m["index.htm"] = page(title("Component " + c, release), release,
                              "<p>The component %s.</p><img src=\"img.gif\">" % c)
        for p in pages:
            m[p + ".htm"] = page(title("Page %s %s" % (c, p), release), release,
                                 "<p>%s of %s, release %d.</p><img src=\"img.gif\"><img src=\"../main/images/ngdoc.gif\">"
                                 % (p, c, release))
        m["control/nav.htm"] = ("<html><head><title>%s</title></head>\n<body>\n<h1>%s</h1>\n<ol>\n"
                                "<li><a href=\"$main/frame.htm\">_Under Rollout Book</a>\n  <ul>\n"
                                "  <li><a href=\"%s/index.htm\">%s</a>\n    <ul>\n%s    </ul>\n  </ul>\n</ol>\n"
                                "</body></html>\n"
                                % (c, "Component " + c, c, title("Component " + c, release),
                                   "".join("    <li><a href=\"%s/%s.htm\">%s</a>\n"
                                           % (c, p, title("Page %s %s" % (c, p), release)) for p in pages)))
        members[c] = m
    for component, files in members.items():
        for name, data in files.items():
            path = os.path.join(src, component, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data.encode() if isinstance(data, str) else data)
    return list(members)


def write_archives(src, product_dir, names):
    for name in os.listdir(product_dir):
        if name.endswith(".zip"):
            os.remove(os.path.join(product_dir, name))
    for name in names:
        run(["zip", "-q", "-0", "-r", "-X", os.path.join(product_dir, name + ".zip"), "."],
            cwd=os.path.join(src, name))


class Build:
    """The build machine: the help directory, installed and regenerated by
    kohcfg from the product's archives, and the releases packed from it."""

    def __init__(self, root, bin_dir, src_dir, deploy):
        sys.path.insert(0, os.path.join(src_dir, "samples"))
        import make_sample_product
        self.images = make_sample_product.IMAGES
        self.root, self.bin, self.deploy = root, bin_dir, deploy
        self.help = os.path.join(root, "build", "help")
        self.src = os.path.join(root, "build", "src")
        os.makedirs(os.path.join(self.help, PRODUCT))
        shutil.copy(os.path.join(bin_dir, "kohwebx.cat"), self.help)
        shutil.copy(os.path.join(bin_dir, "kohwebx"), os.path.join(self.help, "kohwebx.exe"))
        with open(os.path.join(self.help, "entry.htm"), "w") as f:
            f.write("<html><head><title>Help</title></head><body><!-- release-mark-@RELEASE@ -->\n"
                    "<a href=\"/help-@RELEASE@/kohwebx.exe/en_us/%s/Extract/0/main/frame.htm\">Rollout</a>\n"
                    "</body></html>\n" % PRODUCT)
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], LC_ALL="C")
        for k in ("KOHCFG_LOG", "KOH_FAULTS", "NLSPATH"):
            self.env.pop(k, None)
        self.product = os.path.join(self.help, PRODUCT)
        write_archives(self.src, self.product, write_sources(self.src, 1, self.images))
        run(["kohcfg", "install", "/wdir", PRODUCT], cwd=self.help, env=self.env)

    def change_to(self, release):
        write_archives(self.src, self.product, write_sources(self.src, release, self.images))

    def package(self, release):
        return os.path.join(self.root, "build", "help-%d.tar.gz" % release)

    def regen_and_pack(self, release, faults=None):
        """The guide's command line: the regen, and the pack step only when it succeeded."""
        env = dict(self.env, **({"KOH_FAULTS": faults} if faults else {}))
        return run(["sh", "-c", 'kohcfg regen /prod %s /quiet && sh "$0" "$1" "$2" "$3"' % PRODUCT,
                    os.path.join(self.deploy.dir, "pack-release"), self.help, str(release), self.package(release)],
                   cwd=self.help, env=env, check=False)


class Backend:
    """One web server with its own directory of releases, serving it through
    the guide's configuration."""

    def __init__(self, root, name, kind, files, deploy):
        self.name, self.kind, self.deploy = name, kind, deploy
        self.web = os.path.join(root, name, "web")
        self.server = os.path.join(root, name, "server")
        os.makedirs(os.path.join(self.server, "nginx-temp"))
        os.makedirs(self.web)
        self.port = free_port()
        conf = files["/srv/web-server/%s.conf" % kind]
        conf = conf.replace("/srv/web-server/", self.server + "/").replace("/srv/web/", self.web + "/")
        conf = re.sub(r"\b808[23]\b", str(self.port), conf)
        # The test builds' kohwebx skips its leak check at exit: it costs
        # half of each request's time, and leaks are the unit tests' matter.
        if kind == "lighttpd":
            conf += 'server.modules += ("mod_setenv")\nsetenv.add-environment = ("ASAN_OPTIONS" => "detect_leaks=0")\n'
        else:
            conf = conf.replace("include /etc/nginx/fastcgi_params;",
                                "include /etc/nginx/fastcgi_params;\n            fastcgi_param ASAN_OPTIONS detect_leaks=0;")
        self.conf = os.path.join(self.server, kind + ".conf")
        with open(self.conf, "w") as f:
            f.write(conf)

    def start(self):
        if self.kind == "lighttpd":
            run([LIGHTTPD, "-f", self.conf])
        else:
            self.deploy.script("restart-fcgiwrap", self.server, self.web)
            run([NGINX, "-e", os.path.join(self.server, "nginx-error.log"), "-c", self.conf])
        wait_port(self.port, self.name)

    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def stop(self):
        for pidfile in ("lighttpd.pid", "nginx.pid", "fcgiwrap.pid"):
            path = os.path.join(self.server, pidfile)
            try:
                pid = int(open(path).read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            children = run(["pgrep", "-P", str(pid)], check=False)[1].split()
            for p in [pid] + [int(c) for c in children]:
                try:
                    os.kill(p, signal.SIGTERM)
                except OSError:
                    pass


class Balancer:
    def __init__(self, root, backends):
        self.dir = os.path.join(root, "balancer")
        os.makedirs(os.path.join(self.dir, "temp"))
        self.port = free_port()
        with open(os.path.join(self.dir, "nginx.conf"), "w") as f:
            f.write("daemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                    "events { worker_connections 1024; }\nhttp {\n  access_log off;\n" % (self.dir, self.dir))
            for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
                f.write("  %s_temp_path %s/temp;\n" % (kind, self.dir))
            # Round robin, no retry on another server: every failure shows.
            f.write("  upstream help {\n%s  }\n" % "".join("    server 127.0.0.1:%d;\n" % b.port for b in backends))
            f.write("  server {\n    listen 127.0.0.1:%d;\n    location / {\n      proxy_pass http://help;\n"
                    "      proxy_next_upstream off;\n      proxy_set_header Host $host;\n"
                    "      add_header X-Backend $upstream_addr always;\n    }\n  }\n}\n" % self.port)
        self.process = subprocess.Popen([NGINX, "-e", os.path.join(self.dir, "error.log"), "-c",
                                         os.path.join(self.dir, "nginx.conf")], stdin=subprocess.DEVNULL)
        wait_port(self.port, "the balancer")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.frames, self.images = [], [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and attrs.get("href"):
            self.links.append(attrs["href"])
        elif tag == "frame" and attrs.get("src"):
            self.frames.append(attrs["src"])
        elif tag == "img" and attrs.get("src"):
            self.images.append(attrs["src"])


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.errors = []          # (status, url)
        self.unmarked = []        # answers that name no release
        self.sessions = {}        # release -> sessions begun in it
        self.ended = {}           # release -> sessions ended
        self.mixed = []           # (releases met, first urls)
        self.active = {}          # release -> sessions running in it
        self.backends = {}
        self.spanning = 0         # sessions during which an entry was switched
        self.switches = 0


class Reader:
    """One reader: session after session from the entry page, through the balancer."""

    def __init__(self, number, port, tally, stop):
        self.rng = random.Random(number)
        self.port, self.tally, self.stop = port, tally, stop

    def get(self, url):
        parts = urllib.parse.urlsplit(url)
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            connection.request("GET", parts.path)
            response = connection.getresponse()
            status, body, backend = response.status, response.read(), response.getheader("X-Backend", "")
        except OSError as e:
            status, body, backend = "no answer (%s)" % e, b"", ""
        finally:
            connection.close()
        with self.tally.lock:
            self.tally.requests += 1
            self.tally.backends[backend] = self.tally.backends.get(backend, 0) + 1
            if status != 200:
                self.tally.errors.append((status, parts.path))
        marks = set(int(m) for m in MARK.findall(body))
        if status == 200 and not marks:
            with self.tally.lock:
                self.tally.unmarked.append(parts.path)
        self.releases |= marks
        self.urls.append(parts.path)
        return status, body

    def page(self, url):
        """A page, its links and frames, and its images fetched."""
        status, body = self.get(url)
        links = Links()
        links.feed(body.decode("latin-1"))
        for image in links.images:
            image = urllib.parse.urljoin(url, image)
            if image not in self.cache:  # a browser's cache
                self.cache.add(image)
                self.get(image)
        return [urllib.parse.urljoin(url, l).split("#")[0] for l in links.links], \
               [urllib.parse.urljoin(url, f).split("#")[0] for f in links.frames]

    def frameset(self, url):
        """The frameset and its frames; the navigation frame's links and the banner's."""
        _, frames = self.page(url)
        toc, banner = [], []
        for frame in frames:
            links, _ = self.page(frame)
            if "/Expand/" in frame or "/ExpComp/" in frame:
                toc = links
            elif frame.endswith("banner.htm"):
                banner = links
        return toc, banner

    def session(self):
        self.releases, self.urls, self.cache = set(), [], set()
        entry = "http://127.0.0.1:%d/help/" % self.port
        switches = self.tally.switches
        links, _ = self.page(entry)
        begun = sorted(self.releases)
        with self.tally.lock:
            for r in begun:
                self.tally.sessions[r] = self.tally.sessions.get(r, 0) + 1
                self.tally.active[r] = self.tally.active.get(r, 0) + 1
        try:
            if not links:
                return
            toc, banner = self.frameset(links[0])
            synch = None
            for _ in range(self.rng.randint(4, 8)):
                action = self.rng.choice(("expand", "expand", "page", "page", "synch", "components"))
                expand = [l for l in toc if "/Expand/" in l or "/ExpComp/" in l]
                pages = [l for l in toc if "/Extract/" in l]
                if action == "expand" and expand:
                    toc, _ = self.page(self.rng.choice(expand))
                elif action == "page" and pages:
                    links, _ = self.page(self.rng.choice(pages))
                    synch = next((l for l in links if "/Synch/" in l), synch)
                elif action == "synch" and synch:
                    toc, _ = self.frameset(synch)
                elif action == "components" and banner:
                    toc, _ = self.page(banner[0])
                time.sleep(self.rng.uniform(0.01, 0.05))
        finally:
            with self.tally.lock:
                for r in begun:
                    self.tally.active[r] -= 1
                    self.tally.ended[r] = self.tally.ended.get(r, 0) + 1
                if len(self.releases) > 1:
                    self.tally.mixed.append((sorted(self.releases), self.urls[:3]))
                if self.tally.switches != switches:
                    self.tally.spanning += 1

    def loop(self):
        while not self.stop.is_set():
            self.session()


def rollout(root, args, files, deploy):
    if not (os.access(LIGHTTPD, os.X_OK) and os.access(NGINX, os.X_OK) and os.access(FCGIWRAP, os.X_OK)):
        print("lighttpd, nginx or fcgiwrap is not installed: skipped")
        return SKIP
    build = Build(root, args.bin, args.src, deploy)
    status, out = build.regen_and_pack(1)
    if status != 0:
        fail("release 1 was not packed:\n" + out)
    build.change_to(2)
    status, out = build.regen_and_pack(2)
    if status != 0:
        fail("release 2 was not packed:\n" + out)

    backends = [Backend(root, "web1", "lighttpd", files, deploy), Backend(root, "web2", "nginx", files, deploy),
                Backend(root, "web3", "lighttpd", files, deploy)]
    user = pwd.getpwuid(os.getuid()).pw_name
    balancer = None
    tally, stop = Tally(), threading.Event()
    readers = []
    try:
        for b in backends:
            deploy.script("unpack-release", b.web, 1, build.package(1))
            b.start()
            deploy.script("check-release", b.web, 1, b.url(), user)
            deploy.script("switch-entry", b.web, 1)
        balancer = Balancer(root, backends)
        for n in range(SESSIONS):
            reader = Reader(n, balancer.port, tally, stop)
            thread = threading.Thread(target=reader.loop, daemon=True)
            thread.start()
            readers.append(thread)

        def switch(release):
            for b in backends:
                deploy.script("switch-entry", b.web, release)
                with tally.lock:
                    tally.switches += 1
                time.sleep(1)

        def wait_for(what, condition, limit=150):
            for _ in range(limit * 10):
                with tally.lock:
                    if condition():
                        return
                time.sleep(0.1)
            fail("timed out waiting for " + what)

        # Every reader through a session of release 1 before the roll-out.
        wait_for("sessions in release 1", lambda: tally.ended.get(1, 0) >= SESSIONS)
        # Roll-out: unpack and check everywhere, then switch the entries.
        for b in backends:
            deploy.script("unpack-release", b.web, 2, build.package(2))
            if b.kind == "nginx":
                deploy.script("restart-fcgiwrap", b.server, b.web)
            deploy.script("check-release", b.web, 2, b.url(), user)
        switch(2)
        wait_for("sessions in release 2", lambda: tally.ended.get(2, 0) >= SESSIONS)
        # Roll-back: the entries back to release 1; release 2 removed when
        # its readers are done.
        switch(1)
        wait_for("the sessions of release 2 to end", lambda: not tally.active.get(2))
        for b in backends:
            deploy.script("remove-release", b.web, 2)
            if b.kind == "nginx":
                deploy.script("restart-fcgiwrap", b.server, b.web)
        ended = tally.ended.get(1, 0)
        wait_for("sessions after the removal", lambda: tally.ended.get(1, 0) >= ended + SESSIONS // 2)
    finally:
        stop.set()
        for thread in readers:
            thread.join(timeout=120)
        if balancer:
            balancer.stop()
        for b in backends:
            b.stop()

    backend_names = {b.port: "%s (%s)" % (b.name, b.kind) for b in backends}
    print("%d requests, %d sessions (%s), %d of them while an entry was switched" % (
        tally.requests, sum(tally.sessions.values()),
        ", ".join("%d in release %d" % (n, r) for r, n in sorted(tally.sessions.items())), tally.spanning))
    for address, count in sorted(tally.backends.items()):
        port = int(address.rsplit(":", 1)[1]) if address and ":" in address else 0
        print("  %d answered by %s" % (count, backend_names.get(port, address or "the balancer")))
    print("%d answers other than 200, %d sessions that met both releases, %d answers naming no release" % (
        len(tally.errors), len(tally.mixed), len(tally.unmarked)))
    ok = True
    for status, path in tally.errors[:10]:
        print("  %s: %s" % (status, path))
    for releases, urls in tally.mixed[:10]:
        print("  releases %s: %s" % (releases, " ".join(urls)))
    for path in tally.unmarked[:10]:
        print("  no release: " + path)
    if tally.errors or tally.mixed or tally.unmarked:
        ok = False
    if not (tally.sessions.get(1) and tally.sessions.get(2) and tally.spanning):
        print("FAIL: the run did not have sessions in both releases and across the switches")
        ok = False
    if len([a for a in tally.backends if a]) != len(backends):
        print("FAIL: not every web server answered")
        ok = False
    return 0 if ok else 1


def refusals(root, args, files, deploy):
    ok = True
    build = Build(root, args.bin, args.src, deploy)

    # A regen that fails packs nothing.
    status, out = build.regen_and_pack(1, faults="write:%s.toc.kohnew:1:10" % PRODUCT)
    if status == 0 or os.path.exists(build.package(1)) or "packed" in out:
        print("FAIL: a failed regen was packed (exit status %d):\n%s" % (status, out))
        ok = False
    else:
        print("a failed regen (exit status %d): nothing packed" % status)

    # A regen killed while it puts its files in place leaves its journal:
    # the command line packs nothing, and the pack step refuses the directory.
    trace = os.path.join(root, "trace")
    run(["kohcfg", "regen", "/prod", PRODUCT, "/quiet"], cwd=build.help,
        env=dict(build.env, KOH_FAULTS="trace:" + trace))
    seen, last = {}, None
    for line in open(trace):
        kind, _, path = line.rstrip("\n").partition(" ")
        name = re.split(r"[/\\]", path)[-1].lower()
        seen[name] = seen.get(name, 0) + 1
        if kind == "rename":
            last = (name, seen[name])
    status, out = build.regen_and_pack(1, faults="signal:%s:%d:KILL" % last)
    journal = os.path.exists(os.path.join(build.help, "kohelp.jnl"))
    if status == 0 or not journal or os.path.exists(build.package(1)):
        print("FAIL: a killed regen (exit status %d, journal %s) was packed:\n%s" % (status, journal, out))
        ok = False
    status, out = deploy.script("pack-release", build.help, 1, build.package(1), check=False)
    if status == 0 or os.path.exists(build.package(1)) or "kohelp.jnl" not in out:
        print("FAIL: pack-release packed the directory of a killed regen (exit status %d):\n%s" % (status, out))
        ok = False
    else:
        print("a killed regen: nothing packed, and pack-release refuses its directory:\n" + out.rstrip())
    run(["kohcfg", "list"], cwd=build.help, env=build.env)
    status, out = deploy.script("pack-release", build.help, 1, build.package(1), check=False)
    if status != 0 or not os.path.exists(build.package(1)):
        print("FAIL: pack-release refused the directory rolled back (exit status %d):\n%s" % (status, out))
        ok = False

    # The check as the web server's user of a release it cannot read.
    try:
        pwd.getpwnam("www-data")
        have = os.getuid() == 0
    except KeyError:
        have = False
    if not have:
        print("not root, or no user www-data: the check of an unreadable release was skipped")
        return 0 if ok else 1
    web = os.path.join(root, "web")
    deploy.script("unpack-release", web, 1, build.package(1))
    status, out = deploy.script("check-release", web, 1, "http://127.0.0.1:1", "www-data", check=False)
    # Readable, the check goes on to the server (none here).
    if "cannot read" in out:
        print("FAIL: a readable release was found unreadable:\n" + out)
        ok = False
    cases = {"a tree unpacked under umask 077": ["chmod", "-R", "go-rwx", os.path.join(web, "releases", "1")],
             "one archive left unreadable": ["chmod", "600", os.path.join(web, "releases", "1", PRODUCT, "c3.zip")]}
    for what, command in cases.items():
        run(["chmod", "-R", "u=rwX,go=rX", os.path.join(web, "releases", "1")])
        run(command)
        status, out = deploy.script("check-release", web, 1, "http://127.0.0.1:1", "www-data", check=False)
        if status == 0 or "www-data cannot read all of release 1" not in out:
            print("FAIL: the check passed %s (exit status %d):\n%s" % (what, status, out))
            ok = False
        else:
            print("%s: the check fails: %s" % (what, out.splitlines()[0]))
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--src", required=True)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("case", choices=("rollout", "refusals"))
    args = parser.parse_args()
    args.bin, args.src = os.path.abspath(args.bin), os.path.abspath(args.src)
    files = guide_files(os.path.join(args.src, "docs", "serving.md"))
    root = tempfile.mkdtemp(prefix="koh-serving-")
    os.chmod(root, 0o755)  # the web server's user reaches the releases
    try:
        deploy = Deploy(root, files)
        status = (rollout if args.case == "rollout" else refusals)(root, args, files, deploy)
    finally:
        if args.keep:
            print("kept: " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
