#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The published board behind a real web server.

Starts Debian's nginx over the folder a running board publishes to, while results are added to
the board's file as an event runs. The server block is the nginx site the publishing guide gives,
taken from the guide itself, inside an http block as Debian's nginx.conf has it (its mime.types);
only its port (a free one on 127.0.0.1) and folder are changed, and the config, pid, logs and
temporary paths are in a temporary folder. The site must answer "/" with the page and compress
the page's script and board.json. Then one of:

  readers   1,000 concurrent readers poll board.json once a second with conditional requests,
            for a bounded time; every reader must see every version of board.json (or a newer
            one) within 2 s of the board writing it, with no error and no partial file.
  browser   headless chromium opens the published page: it shows the board's rows, runs no text
            as markup, draws the see-through board at a size of its own with the see-through
            colour left to the page's black and no seam between cells, says "нет связи с
            табло" once the board has stopped for 30 s, and at once where board.json was made
            long before the page opened.
  cpu       measures the board process's CPU time with no readers and with 1,000 readers, side
            by side (a figure for bench/README.md, not a test).

Exits 77 (skipped) when nginx, or chromium for the browser check, is not installed. Every socket
is on 127.0.0.1 and every loop stops by itself.
"""

import argparse
import asyncio
import json
import os
import random
import re
import resource
import shutil
import math
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from datetime import datetime, timedelta, timezone

SKIP = 77
HEAD = re.compile(rb'^\{"seq":(\d+),"made":"([^"]+)"')
NAMES = ["Смирнов Алексей", "Кузнецова Анна", "Волков Дмитрий", "Орлова Вероника",
         "Попов Игорь", "Морозова Екатерина", "Соколов Тимофей", "Павлова Ольга"]
HOSTILE = "<img src=x onerror=window.hacked=1>"


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


MIME_TYPES = "/etc/nginx/mime.types"


def guide_site(guide, port, folder):
    """The nginx site of the publishing guide, listening on `port` and serving `folder`."""
    with open(guide, encoding="utf-8") as f:
        blocks = re.findall(r"^```nginx\n(.*?)^```", f.read(), re.S | re.M)
    if len(blocks) != 1:
        fail("the guide %s has %d nginx blocks, not one" % (guide, len(blocks)))
    site = blocks[0]
    for line, local in [("listen 80;", "listen 127.0.0.1:%d;" % port),
                        ("root /srv/board;", "root %s;" % folder)]:
        if line not in site:
            fail("the guide's nginx site has no '%s' line" % line)
        site = site.replace(line, local)
    return site


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def made_seconds(text):
    return datetime.fromisoformat(text.replace("Z", "+00:00")).timestamp()


def result_line(key, group="М21"):
    seconds = 180 + key
    time_text = "%d:%02d" % (seconds // 60, seconds % 60)
    name = NAMES[key % len(NAMES)] + " " + str(key)
    return "\t".join([str(key), group, "00:0" + time_text, "1", name, "Метелица", time_text]), name


class Event:
    """The results file, the board publishing it, and nginx serving the board's folder."""

    def __init__(self, board, work):
        self.work = work
        self.site = os.path.join(work, "site")
        os.mkdir(self.site)
        # nginx's workers may run as another user: they need to reach the folder.
        os.chmod(work, 0o755)
        os.chmod(self.site, 0o755)
        self.results = os.path.join(work, "event.vkd")
        self.next_key = 101
        lines = ["0\tМ21", "0\t" + HOSTILE]
        for _ in range(5):
            line, _ = result_line(self.next_key)
            lines.append(line)
            self.next_key += 1
        hostile_line = "\t".join(["900", HOSTILE, "00:09:00", "1", HOSTILE, HOSTILE, "9:00"])
        lines.append(hostile_line)
        with open(self.results, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        setup = os.path.join(work, "setup.ini")
        with open(setup, "w", encoding="utf-8") as out:
            out.write("[Setup]\nFormat=1\n[Groups]\nMode=current-finish\n[Cycle]\nPollSeconds=1\n"
                      "Rows=20\n[Look]\nSeeThrough=true\n")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        self.board = subprocess.Popen(
            [board, "--setup", setup, "--start", "--publish", self.site, self.results],
            env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "board.log"), "w"))
        self.port = free_port()
        self.nginx = None

    def start_nginx(self, nginx, guide):
        for name in ["body", "proxy", "fastcgi", "uwsgi", "scgi"]:
            os.mkdir(os.path.join(self.work, name))
        site = guide_site(guide, self.port, self.site)
        config = os.path.join(self.work, "nginx.conf")
        with open(config, "w") as out:
            out.write(f"""
daemon off;
worker_processes 1;
pid {self.work}/nginx.pid;
error_log {self.work}/error.log warn;
worker_rlimit_nofile 8192;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    client_body_temp_path {self.work}/body;
    proxy_temp_path {self.work}/proxy;
    fastcgi_temp_path {self.work}/fastcgi;
    uwsgi_temp_path {self.work}/uwsgi;
    scgi_temp_path {self.work}/scgi;
    include {MIME_TYPES};
    default_type application/octet-stream;
    keepalive_requests 100000;
    keepalive_timeout 60s;
{site}
}}
""")
        self.nginx = subprocess.Popen([nginx, "-p", self.work, "-e", self.work + "/error.log",
                                       "-c", config], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)

    def wait_until_served(self, seconds=15):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.board.poll() is not None:
                fail("the board ended: " + open(os.path.join(self.work, "board.log")).read())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as conn:
                    conn.sendall(b"GET /board.json HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
                    if conn.recv(64).startswith(b"HTTP/1.1 200"):
                        return
            except OSError:
                pass
            time.sleep(0.1)
        fail("nginx does not serve the published board: " + self.log("error.log"))

    def add_result(self):
        line, name = result_line(self.next_key)
        self.next_key += 1
        with open(self.results, "a", encoding="utf-8") as out:
            out.write(line + "\n")
        return name

    def board_json(self):
        with open(os.path.join(self.site, "board.json"), "rb") as f:
            return f.read()

    def log(self, name):
        try:
            return open(os.path.join(self.work, name)).read()[-2000:]
        except OSError:
            return ""

    def stop_board(self):
        if self.board.poll() is None:
            self.board.terminate()
            try:
                self.board.wait(10)
            except subprocess.TimeoutExpired:
                self.board.kill()
                self.board.wait()

    def close(self):
        self.stop_board()
        if self.nginx and self.nginx.poll() is None:
            self.nginx.terminate()
            try:
                self.nginx.wait(10)
            except subprocess.TimeoutExpired:
                self.nginx.kill()
                self.nginx.wait()


async def read_response(reader):
    status_line = await reader.readline()
    if not status_line:
        raise ConnectionError("closed by the server")
    status = int(status_line.split()[1])
    headers = {}
    while True:
        line = await reader.readline()
        if line in (b"\r\n", b"\n", b""):
            break
        key, _, value = line.decode("latin-1").partition(":")
        headers[key.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    body = await reader.readexactly(length) if length else b""
    return status, headers, body


class Readers:
    """Readers that poll board.json once a second each over a connection of their own."""

    def __init__(self, port, count, seconds):
        self.port = port
        self.count = count
        self.seconds = seconds
        self.errors = []
        self.requests = 0
        self.not_modified = 0
        self.seen = [[] for _ in range(count)]  # per reader: (time received, seq)
        self.versions = {}  # seq -> made, of every version any reader got
        # How far behind its own once-a-second schedule this client fell: when the machine is
        # too busy for the client itself, a late reader says nothing of the web server.
        self.client_lag = 0.0

    async def reader(self, index, stop_at):
        await asyncio.sleep(random.random())  # spread over the first second, as real pages
        etag = None
        conn = None
        due = time.time()
        while time.time() < stop_at:
            started = time.time()
            self.client_lag = max(self.client_lag, started - due)
            due = max(due + 1.0, started)
            try:
                if conn is None:
                    conn = await asyncio.open_connection("127.0.0.1", self.port)
                request = "GET /board.json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                if etag:
                    request += "If-None-Match: " + etag + "\r\n"
                conn[1].write((request + "\r\n").encode())
                status, headers, body = await asyncio.wait_for(read_response(conn[0]), 5)
                self.requests += 1
                now = time.time()
                if status == 304:
                    self.not_modified += 1
                elif status == 200:
                    head = HEAD.match(body)
                    if not head or not body.endswith(b"}") or (
                            index % 50 == 0 and "seq" not in json.loads(body)):
                        raise ValueError("a partial or broken board.json: %r" % body[:80])
                    seq = int(head.group(1))
                    self.versions[seq] = made_seconds(head.group(2).decode())
                    self.seen[index].append((now, seq))
                    etag = headers.get("etag")
                else:
                    raise ValueError("status %d" % status)
                if headers.get("connection", "").lower() == "close":
                    conn[1].close()
                    conn = None
            except Exception as error:  # every kind of failure counts, none stops the others
                self.errors.append("reader %d: %s" % (index, error))
                if conn:
                    conn[1].close()
                conn = None
            await asyncio.sleep(max(0.0, due - time.time()))
        if conn:
            conn[1].close()

    async def run(self, writer):
        stop_at = time.time() + self.seconds
        tasks = [asyncio.create_task(self.reader(i, stop_at)) for i in range(self.count)]
        await asyncio.gather(writer(stop_at), *tasks)


def check_every_reader_saw_every_version(readers, written, until, limit=2.0):
    """For each version the board wrote, each reader got it or a newer one within the limit."""
    late = []
    for seq, made in sorted(written.items()):
        if made + limit > until:
            continue
        for index, seen in enumerate(readers.seen):
            first = next((t for t, s in seen if s >= seq), None)
            if first is None or first - made > limit:
                late.append((seq, index, None if first is None else round(first - made, 3)))
    return late


def run_readers(event, args):
    # A thousand sockets on each side of the loopback.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < 4096:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
    readers = Readers(event.port, args.readers, args.seconds)
    written = {}
    added = []

    async def writer(stop_at):
        # Records every version the board writes, from the folder itself, and adds a result
        # every 1.5 s as a live event would.
        next_result = time.time() + 1.0
        while time.time() < stop_at:
            head = HEAD.match(event.board_json())
            if head:
                written.setdefault(int(head.group(1)), made_seconds(head.group(2).decode()))
            if time.time() >= next_result:
                added.append(event.add_result())
                next_result += 1.5
            await asyncio.sleep(0.02)

    asyncio.run(readers.run(writer))
    until = time.time()
    lag = "; this client fell up to %.2f s behind its schedule" % readers.client_lag
    if readers.errors:
        fail("%d errors, first: %s%s" % (len(readers.errors), readers.errors[:3], lag))
    if event.board.poll() is not None:
        fail("the board ended while read")
    if len(written) < 10:
        fail("the board wrote only %d versions" % len(written))
    late = check_every_reader_saw_every_version(readers, written, until)
    if late:
        fail("%d reader-versions late or missed, first: %s%s" % (len(late), late[:5], lag))
    final = event.board_json().decode()
    if added and added[-3] not in final:
        fail("the board does not show a result added 3 s before the end: " + added[-3])
    print("%d readers, %d requests (%d answered 304), %d versions written, every one seen by "
          "every reader within 2 s, 0 errors%s" % (args.readers, readers.requests,
                                                   readers.not_modified, len(written), lag))


def ask(event, path):
    """The status line and headers (lower case) nginx answers `path` with, gzip accepted."""
    with socket.create_connection(("127.0.0.1", event.port), timeout=5) as conn:
        conn.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     b"Accept-Encoding: gzip\r\nConnection: close\r\n\r\n")
        answer = b""
        while chunk := conn.recv(65536):
            answer += chunk
    return answer.split(b"\r\n\r\n")[0].decode("latin-1").lower()


def check_site(event):
    """What the venue's screens and phones are given by the guide's site."""
    for path, status, kind, gzipped in [
            # The address put on the screens.
            ("/", "200", "text/html", True),
            ("/index.html", "200", "text/html", True),
            ("/board.js", "200", "application/javascript", True),
            ("/board.css", "200", "text/css", True),
            ("/board.json", "200", "application/json", True),
            ("/no-such-file", "404", None, False)]:
        head = ask(event, path)
        if not head.startswith("http/1.1 " + status):
            fail("%s answered %s, not %s" % (path, head.splitlines()[0], status))
        if kind and "content-type: " + kind not in head:
            fail("%s not served as %s: %s" % (path, kind, head))
        if gzipped != ("content-encoding: gzip" in head):
            fail("%s %sgzipped: %s" % (path, "not " if gzipped else "", head))
        if status == "200" and "cache-control: no-cache" not in head:
            fail("%s without no-cache: %s" % (path, head))


def read_png(path):
    """The RGB pixels of an 8-bit, non-interlaced RGB or RGBA PNG (as chromium writes), by row."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG: " + path)
    pos, packed = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                fail("a PNG of a kind this test does not read: " + path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            packed += body
    raw = zlib.decompress(packed)
    stride = width * channels
    rows, above = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            corner = above[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + above[i]) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + above[i]) // 2) & 255
            elif kind == 4:
                guess = left + above[i] - corner
                pa, pb, pc = abs(guess - left), abs(guess - above[i]), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else
                                      above[i] if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        above = line
    return rows


PAGE_BLACK = (0, 0, 0)


def drawing_faults(pixels, picture, page_width, page_height):
    """Where the page drew the list's rows other than the board says, along the first pixel row
    inside each row's cells (above any glyph): the see-through colour must be the page's black,
    and a fill must be its colour right up to a neighbour of the same colour. Pixels where the
    colour changes within one screen pixel are not judged."""
    scale = min(page_width / picture["width"], page_height / picture["height"])
    list_x, list_y = picture["list"]["rect"][:2]
    every_op = [op for row in picture["list"]["rows"] for op in row["ops"]]

    def colour_at(x, y):
        colour = PAGE_BLACK
        for op in every_op:  # later ones are drawn over earlier ones
            left, top, width, height = op["rect"]
            if left <= x < left + width and top <= y < top + height:
                text = op["colour"]
                colour = PAGE_BLACK if text == "transparent" else tuple(
                    int(text[i:i + 2], 16) for i in (1, 3, 5))
        return colour

    faults = []
    for row in picture["list"]["rows"]:
        fills = [op for op in row["ops"] if op["colour"] != "transparent"]
        if not fills:
            continue
        screen_y = math.ceil((list_y + min(op["rect"][1] for op in fills)) * scale + 0.01)
        board_y = (screen_y + 0.5) / scale - list_y
        row_x, _, row_width, _ = row["rect"]
        for screen_x in range(math.ceil((list_x + row_x) * scale),
                              math.floor((list_x + row_x + row_width) * scale)):
            board_x = (screen_x + 0.5) / scale - list_x
            want = colour_at(board_x, board_y)
            if (colour_at(board_x - 1 / scale, board_y) != want
                    or colour_at(board_x + 1 / scale, board_y) != want):
                continue
            got = pixels[screen_y][screen_x]
            if got != want:
                faults.append(("see-through colour painted" if want == PAGE_BLACK else "seam",
                               screen_x, screen_y, got))
    return faults


def run_browser(event, chromium, work):
    def chromium_run(budget_ms, size, *what):
        profile = tempfile.mkdtemp(dir=work, prefix="chromium-")
        return subprocess.run(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
             "--window-size=%d,%d" % size, "--virtual-time-budget=%d" % budget_ms, *what,
             "http://127.0.0.1:%d/" % event.port],
            capture_output=True, timeout=90, text=True)

    def dump(budget_ms):
        return chromium_run(budget_ms, (800, 800), "--dump-dom").stdout

    def shot(size):
        """A screenshot of the page at `size`, with the picture the page was showing."""
        path = os.path.join(work, "page.png")
        for _ in range(3):
            before = event.board_json()
            chromium_run(3000, size, "--screenshot=" + path)
            after = event.board_json()
            if HEAD.sub(b"", before) == HEAD.sub(b"", after):
                return read_png(path), json.loads(after)
        fail("the board kept changing while the page was photographed")

    dom = dump(3000)
    last = event.add_result()
    deadline = time.time() + 5
    while last not in event.board_json().decode() and time.time() < deadline:
        time.sleep(0.1)
    dom = dump(3000)
    if 'class="row"' not in dom or last not in dom:
        fail("the page does not show the board's rows with the newest result: " + dom[-1500:])
    escaped = HOSTILE.replace("<", "&lt;").replace(">", "&gt;")
    if escaped not in dom or "<img" in dom:
        fail("a name became markup: " + dom[-1500:])
    if not re.search(r'<div id="stale"[^>]*hidden', dom):
        fail("the page says the board is lost while it runs")
    # A TV's screen, at which the board's pixels fall between the screen's (a scale of 0.96).
    size = (1366, 768)
    pixels, picture = shot(size)
    faults = drawing_faults(pixels, picture, *size)
    if faults:
        fail("%d pixels of the rows drawn wrong, first: %s" % (len(faults), faults[:5]))
    # The board stops; the page keeps its last board and, 30 s on, says so.
    event.stop_board()
    dom = dump(40000)
    if re.search(r'<div id="stale"[^>]*hidden', dom) or "нет связи с табло" not in dom:
        fail("the page does not say the board is lost: " + dom[-1500:])
    if last not in dom:
        fail("the page does not keep the last board")
    # A page opened long after the board stopped knows it from the picture's own time.
    picture = json.loads(event.board_json())
    picture["made"] = (datetime.now(timezone.utc) - timedelta(minutes=2)).strftime(
        "%Y-%m-%dT%H:%M:%S.000Z")
    old = os.path.join(event.site, "board.json.old")
    with open(old, "w", encoding="utf-8") as out:
        json.dump(picture, out, ensure_ascii=False)
    os.replace(old, os.path.join(event.site, "board.json"))
    dom = dump(2000)
    if re.search(r'<div id="stale"[^>]*hidden', dom) or last not in dom:
        fail("a page opened on a board that stopped 2 minutes ago shows it as live: "
             + dom[-1500:])
    print("chromium shows the published board's rows, names as text, the see-through colour "
          "as the page's black with no seams, and the lost board, at once when it is old")


def measure_cpu(event, args):
    ticks = os.sysconf("SC_CLK_TCK")

    def cpu():
        fields = open("/proc/%d/stat" % event.board.pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / ticks

    async def idle(stop_at, add):
        next_result = time.time() + 1.0
        while time.time() < stop_at:
            if time.time() >= next_result:
                add()
                next_result += 1.5
            await asyncio.sleep(0.02)

    figures = []
    for count in (0, args.readers, 0, args.readers):
        before = cpu()
        readers = Readers(event.port, count, args.seconds)
        asyncio.run(readers.run(lambda stop_at: idle(stop_at, event.add_result)))
        figures.append((count, cpu() - before, readers.requests))
    for count, seconds, requests in figures:
        print("readers %5d: board CPU %.2f s in %d s (%d requests to nginx)"
              % (count, seconds, args.seconds, requests))
    quiet = sum(s for c, s, _ in figures if c == 0)
    busy = sum(s for c, s, _ in figures if c != 0)
    print("board CPU with %d readers / with none: %.2fx" % (args.readers, busy / quiet))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--guide", required=True, help="the publishing guide, docs/publishing.md")
    parser.add_argument("--check", choices=["readers", "browser", "cpu"], default="readers")
    parser.add_argument("--readers", type=int, default=1000)
    parser.add_argument("--seconds", type=float, default=25)
    args = parser.parse_args()
    nginx = shutil.which("nginx") or shutil.which("nginx", path="/usr/sbin:/sbin")
    if not nginx or not os.path.exists(MIME_TYPES):
        print("nginx is not installed: skipped")
        return SKIP
    chromium = shutil.which("chromium")
    if args.check == "browser" and not chromium:
        print("chromium is not installed: skipped")
        return SKIP
    work = tempfile.mkdtemp(prefix="published-board-")
    event = Event(args.board, work)
    try:
        event.start_nginx(nginx, args.guide)
        event.wait_until_served()
        check_site(event)
        if args.check == "readers":
            run_readers(event, args)
        elif args.check == "browser":
            run_browser(event, chromium, work)
        else:
            measure_cpu(event, args)
    finally:
        event.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
