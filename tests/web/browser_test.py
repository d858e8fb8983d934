#!/usr/bin/env python3
"""The show's page in headless Chromium, driven through the DevTools protocol.

Opens the page of build/web in a Chromium of its own (over
--remote-debugging-pipe, answering the page's requests itself), gives it show
folders, types real keys, and compares
the canvas at every key wait with `werbpic play --shots` of the same folder,
pixel for pixel. Prints `N passed, N failed` and exits 1 when any failed.

usage: browser_test.py WEB_BUILD NATIVE_BUILD
"""

import base64
import http.server
import io
import mimetypes
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

TIMEOUT = 30  # seconds for anything the page is waited for
# The page's files in the web build.
PAGE_FILES = ("index.html", "werbshow.js", "fflate.js", "werbshow-com.js")
# Where the page is opened from; the test answers its requests itself.
ORIGIN = "http://werbshow.test"
# ImageMagick's own convert, not whatever else is first on the path.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"

# --- Pictures ---------------------------------------------------------------


def picture(width, runs):
    """A picture file: the width, high byte first, then the run bytes."""
    return bytes([width >> 8, width & 0xFF]) + bytes(runs)


def runs_of(rows, width, colour_of):
    """Run bytes for `rows` rows of `width` pixels, each run of 1-16 pixels
    coloured by colour_of(row, x)."""
    out = []
    for y in range(rows):
        x = 0
        while x < width:
            n = min(16, width - x, 1 + (x * 7 + y * 3) % 16)
            out.append(colour_of(y, x) << 4 | (n - 1))
            x += n
    return out


def make_folder(path, pictures):
    os.makedirs(path, exist_ok=True)
    for number, data in pictures.items():
        with open(os.path.join(path, "WERB%03d.PIC" % number), "wb") as f:
            f.write(data)


# --- PNG reading (werbpic's shots) ------------------------------------------


def read_png_rgb(path):
    """The pixels of one of werbpic's shots as RGB bytes: an 8-bit RGB PNG,
    or a 4-bit palette PNG, which is how werbpic writes screens."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height, depth, colour, palette = 8, b"", 0, 0, 0, 0, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) in ((8, 2), (4, 3)), "RGB8 or 4-bit palette shots expected"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    # Bytes a pixel (at least one) and bytes a row, as the filters see them.
    bpp, stride = (3, width * 3) if colour == 2 else (1, (width + 1) // 2)
    rows = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 0xFF
        rows += line
        prev = line
    if colour == 2:
        return width, height, bytes(rows)
    out = bytearray()
    for y in range(height):
        for x in range(width):
            byte = rows[y * stride + x // 2]
            index = byte >> 4 if x % 2 == 0 else byte & 0x0F
            out += palette[index * 3 : index * 3 + 3]
    return width, height, bytes(out)


# --- Chromium over the DevTools pipe ----------------------------------------


class Browser:
    def __init__(self, profile):
        chromium = os.environ.get("WERB_CHROMIUM") or shutil.which("chromium") or shutil.which(
            "chromium-browser")
        if not chromium:
            raise RuntimeError("chromium not found (set WERB_CHROMIUM)")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        args = [
            "timeout", "300", chromium, "--headless", "--remote-debugging-pipe",
            "--user-data-dir=" + profile, "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
            "--disable-gpu", "--no-default-browser-check", "--mute-audio",
            "--window-size=800,700", "about:blank",
        ]
        if os.geteuid() == 0:
            args.insert(3, "--no-sandbox")

        def child_fds():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=child_fds,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        self.root = None
        # Paths answered with another status, and paths held back until
        # release(): the requests the page made for them, unanswered.
        self.statuses = {}
        self.holding = set()
        self.held = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from chromium")
            chunk = os.read(self.from_child, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium went away")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def _send(self, method, params, session):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        return self.next_id

    def call(self, method, params=None, session=True):
        wanted = self._send(method, params, session)
        deadline = time.time() + TIMEOUT
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == wanted:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if reply.get("method") == "Fetch.requestPaused":
                self._answer(reply["params"])
            elif "method" in reply:
                self.events.append(reply)

    def serve(self, root):
        """Answers the page's requests to ORIGIN from the files under `root`,
        inside the browser: no server, no port, no network."""
        self.root = root
        self.call("Fetch.enable", {"patterns": [{"urlPattern": ORIGIN + "/*"}]})

    def release(self):
        """Answers the requests held back, and holds none from now on."""
        self.holding = set()
        held, self.held = self.held, []
        for paused in held:
            self._answer(paused)

    def _answer(self, paused):
        path = paused["request"]["url"][len(ORIGIN):].split("?")[0].split("#")[0]
        if path in self.holding:
            self.held.append(paused)
            return
        file = os.path.normpath(os.path.join(self.root, path.lstrip("/")))
        params = {"requestId": paused["requestId"], "responseCode": 404, "body": ""}
        if path in self.statuses:
            params["responseCode"] = self.statuses[path]
        elif file.startswith(self.root + os.sep) and os.path.isfile(file):
            with open(file, "rb") as f:
                body = f.read()
            kind = mimetypes.guess_type(file)[0] or "application/octet-stream"
            if file.endswith(".wasm"):
                kind = "application/wasm"
            params = {"requestId": paused["requestId"], "responseCode": 200,
                      "responseHeaders": [{"name": "Content-Type", "value": kind},
                                          {"name": "Content-Length", "value": str(len(body))}],
                      "body": base64.b64encode(body).decode()}
        self._send("Fetch.fulfillRequest", params, True)

    def open_page(self):
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", {"targetId": page["targetId"],
                                                          "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": await_promise})
        if "exceptionDetails" in result:
            raise RuntimeError("page: %s" % json.dumps(result["exceptionDetails"])[:400])
        return result["result"].get("value")

    def wait_for(self, expression, what):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.02)
        raise TimeoutError("waited for " + what)

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_child)
        os.close(self.from_child)


class LocalServer:
    """A real HTTP server on 127.0.0.1 for what the browser's own answering
    cannot give: bodies without end. Serves the files under `root`, and
    /endless/WERB001.PIC as endless zeros in chunks, /gzip/WERB001.PIC as an
    endless gzip stream of zeros (a kilobyte of it decodes to a megabyte). It
    counts the bytes it wrote of each endless body and notes when the reader
    went away."""

    def __init__(self, root):
        server = self
        self.sent = {}
        self.closed = {}
        zeros = zlib.compressobj(9, zlib.DEFLATED, 31)
        self.gzip_head = zeros.compress(b"\0" * (1 << 20)) + zeros.flush(zlib.Z_FULL_FLUSH)
        # After a full flush the same megabyte of zeros gives the same bytes.
        self.gzip_block = zeros.compress(b"\0" * (1 << 20)) + zeros.flush(zlib.Z_FULL_FLUSH)

        class Handler(http.server.SimpleHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=root, **kwargs)

            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?")[0]
                if path not in ("/endless/WERB001.PIC", "/gzip/WERB001.PIC"):
                    return super().do_GET()
                gzip_body = path.startswith("/gzip/")
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Transfer-Encoding", "chunked")
                if gzip_body:
                    self.send_header("Content-Encoding", "gzip")
                self.end_headers()
                server.sent[path] = 0
                first = True
                try:
                    while True:
                        body = (server.gzip_head if first else server.gzip_block) if gzip_body \
                            else b"\0" * (1 << 16)
                        first = False
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(body), body))
                        server.sent[path] += len(body)
                except OSError:
                    server.closed[path] = True
                    self.close_connection = True

        class Quiet(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a reader that went away: as it should

        self.httpd = Quiet(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.origin = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# Keys as the DevTools protocol types them: code, key, Windows key code.
KEYS = {
    "space": ("Space", " ", 32),
    "esc": ("Escape", "Escape", 27),
    "a": ("KeyA", "a", 65),
    "enter": ("Enter", "Enter", 13),
    "f1": ("F1", "F1", 112),
    "f13": ("F13", "F13", 124),
}


# --- The test -----------------------------------------------------------------


class Test:
    def __init__(self, web, native):
        self.web = web
        self.werbpic = os.path.join(native, "werbpic")
        self.dos_program = os.path.join(native, "dos", "WERBSHOW.COM")
        self.passed = 0
        self.failed = 0
        self.work = tempfile.mkdtemp(prefix="werb-web-")
        for name in PAGE_FILES:
            shutil.copy(os.path.join(web, name), self.work)
        self.url = ORIGIN + "/index.html"
        self.browser = Browser(os.path.join(self.work, "profile"))
        self.browser.open_page()
        self.browser.serve(self.work)
        self.figures = {}

    def check(self, ok, what):
        if ok:
            self.passed += 1
            print("ok   " + what)
        else:
            self.failed += 1
            print("FAIL " + what)
        return ok

    def load(self, query=""):
        b = self.browser
        start = time.time()
        b.call("Page.navigate", {"url": self.url + query})
        b.wait_for("window.werbshowPage !== undefined && werbshowPage.ready", "the page")
        return start

    def give_folder(self, folder, taken="!document.getElementById('start').disabled"):
        b = self.browser
        document = b.call("DOM.getDocument")["root"]["nodeId"]
        node = b.call("DOM.querySelector", {"nodeId": document, "selector": "#folder"})["nodeId"]
        # The folder itself, as a person picks it.
        b.call("DOM.setFileInputFiles", {"nodeId": node, "files": [folder]})
        b.wait_for(taken, "the pictures to be taken")

    def screens_shown(self):
        return self.browser.evaluate("werbshowPage.screensShown")

    def click(self, selector):
        """A real click of the mouse in the middle of the element, which
        must be in sight."""
        x, y = self.browser.evaluate(
            "(() => { const r = document.querySelector('%s').getBoundingClientRect();"
            " if (r.bottom > innerHeight || r.right > innerWidth) throw new Error('out of sight');"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                           "button": "left", "clickCount": 1})

    def start_show(self):
        self.click("#start")

    def wait_screen(self, count):
        """Waits until the page has shown `count` screens (or the show ended)."""
        self.browser.wait_for("werbshowPage.screensShown >= %d || werbshowPage.exitCode !== null"
                              % count, "screen %d" % count)

    def canvas_rgb(self):
        data = self.browser.evaluate(
            "(() => { const d = document.getElementById('screen').getContext('2d')"
            ".getImageData(0, 0, 640, 480).data; let s = '';"
            " for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i+1], d[i+2]);"
            " return btoa(s); })()")
        return base64.b64decode(data)

    def type_key(self, name, timestamp=None, modifiers=0):
        code, key, vk = KEYS[name]
        params = {"type": "keyDown", "code": code, "key": key, "windowsVirtualKeyCode": vk,
                  "modifiers": modifiers}
        if len(key) == 1:
            params["text"] = key
        if timestamp is not None:
            params["timestamp"] = timestamp
        self.browser.call("Input.dispatchKeyEvent", params)
        params = dict(params, type="keyUp")
        params.pop("text", None)
        self.browser.call("Input.dispatchKeyEvent", params)

    def exit_code(self):
        return self.browser.wait_for(
            "werbshowPage.exitCode === null ? null : String(werbshowPage.exitCode)",
            "the end of the show")

    def play_shots(self, folder, keys):
        shots = os.path.join(self.work, "shots-" + os.path.basename(folder))
        result = subprocess.run(["timeout", "120", self.werbpic, "play", folder, "--keys", keys,
                                 "--shots", shots], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        return result.returncode, shots

    # A show of several pictures against werbpic play, key by key.
    def test_show_against_play(self):
        folder = os.path.join(self.work, "show")
        pics = {
            1: picture(640, runs_of(480, 640, lambda y, x: (x // 8 + y // 8) % 16)),
            2: picture(300, runs_of(200, 300, lambda y, x: (y // 3) % 16)),
            3: picture(16, runs_of(480, 16, lambda y, x: (x + y) % 16)),
            4: picture(640, runs_of(100, 640, lambda y, x: 15 - (x * y) % 16)[:-7]),
            5: picture(626, []),
        }
        make_folder(folder, pics)
        # A picture in a folder inside is not the show's.
        make_folder(os.path.join(folder, "old"), {6: pics[1]})
        code, shots = self.play_shots(folder, "space,a,enter,f1,space")
        self.check(code == 3, "werbpic play ends the five-picture show with 3 (got %d)" % code)
        opened = self.load()
        self.give_folder(folder)
        self.start_show()
        self.wait_screen(1)
        self.figures["first_picture_ms"] = self.browser.evaluate(
            "werbshowPage.firstPictureMs - performance.timing.navigationStart + "
            "performance.timeOrigin - performance.timeOrigin")
        self.figures["open_to_first_s"] = time.time() - opened
        keys = ["space", "a", "enter", "f1", "space"]
        for i, key in enumerate(keys, start=1):
            expected = os.path.join(shots, "%03d.png" % i)
            _, _, want = read_png_rgb(expected)
            got = self.canvas_rgb()
            differ = sum(1 for j in range(0, len(want), 3) if want[j:j + 3] != got[j:j + 3])
            self.check(differ == 0, "picture %d on the canvas as werbpic play shows it (%d pixels "
                       "differ)" % (i, differ))
            before = time.time()
            self.type_key(key)
            self.wait_screen(i + 1)
            if i == 1:
                self.figures["key_to_picture_s"] = time.time() - before
        code = self.exit_code()
        self.check(code == "3", "the show ends with 3 after picture 5 (got %s)" % code)
        text = self.browser.evaluate("document.getElementById('endText').textContent")
        self.check(text.startswith("The show is over (exit code 3).") and
                   "could not" not in text,
                   "the page tells the usual end in words, with its code: " + text)
        self.figures["stats"] = self.browser.evaluate("werbshowPage.stats")
        # Start again: the same pictures from the first.
        shown = self.screens_shown()
        self.click("#again")
        self.wait_screen(shown + 1)
        _, _, want = read_png_rgb(os.path.join(shots, "001.png"))
        self.check(self.canvas_rgb() == want and self.browser.evaluate(
                   "document.fullscreenElement") is None,
                   "started again, picture 1 is shown again (not full screen)")
        self.type_key("esc")
        code = self.exit_code()
        self.check(code == "1", "Esc ends the show with 1 (got %s)" % code)

    # Exit 4 (a bad width) and 255 (the page left), from pictures fetched by
    # URL; a gap in the numbers ends the fetching as it ends the show.
    def test_endings(self):
        bad = os.path.join(self.work, "bad")
        make_folder(bad, {1: picture(64, runs_of(10, 64, lambda y, x: 9)), 2: picture(641, [0x1F])})
        code_play, shots = self.play_shots(bad, "space")
        self.check(code_play == 4, "werbpic play ends with 4 at a width of 641 (got %d)" % code_play)
        _, _, shot = read_png_rgb(os.path.join(shots, "001.png"))
        # With a blank delay of 0 every picture comes after a black frame.
        self.load("?pics=bad/&blank=0")
        self.wait_screen(1)
        self.check(self.browser.evaluate("werbshowPage.blackFrames") == 1 and
                   self.canvas_rgb() == shot,
                   "with ?blank=0 a black frame, then picture 1 as werbpic play shows it")
        self.type_key("space")
        code = self.exit_code()
        self.check(code == "4" and self.end_text().startswith(
                   "The show stopped at WERB002.PIC: the width in its first two bytes is outside "
                   "16 to 640 (exit code 4)."),
                   "a width of 641 ends the show with 4, the file named (got %s: %s)" %
                   (code, self.end_text()))

        gap = os.path.join(self.work, "gap")
        make_folder(gap, {n: picture(32, runs_of(n, 32, lambda y, x: 12)) for n in
                          (1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12)})
        self.load("?pics=gap")
        self.wait_screen(1)
        self.browser.wait_for("!werbshowPage.fetching", "the end of the fetching")
        taken = self.browser.evaluate("werbshowPage.pictureNames()")
        self.check(taken == ["WERB001.PIC", "WERB002.PIC", "WERB003.PIC"],
                   "?pics=gap fetches WERB001.PIC to WERB003.PIC and stops at the missing 4: %s"
                   % taken)
        for _ in range(3):
            self.type_key("space")
        code = self.exit_code()
        self.check(code == "3", "that show ends with 3 at picture 4 (got %s)" % code)

        self.load("?pics=bad/")
        self.wait_screen(1)
        self.browser.evaluate("window.dispatchEvent(new PageTransitionEvent('pagehide')); true")
        code = self.exit_code()
        self.check(code == "255", "leaving the page ends the show with 255 (got %s)" % code)

        self.load("?pics=javascript:alert(1)")
        text = self.browser.wait_for("document.getElementById('status').textContent.includes('pics')"
                                     " && document.getElementById('status').textContent",
                                     "the refusal")
        self.check("only http and https" in text, "a pics address that is not http is refused")

    # A key typed while a picture was drawn is lost; one typed after the last
    # row end's flush is kept. The key's time stamp (set through the protocol)
    # places it in the drawing; the page judges it when the show waits.
    def test_key_during_drawing(self):
        folder = os.path.join(self.work, "keys")
        # Picture 2 is as long to draw as a picture gets: 200 blocks of
        # one-pixel runs, a row end every 640 of them, down past the screen.
        slow = picture(640, [(1 + i % 15) << 4 for i in range(200 * 4096)])
        make_folder(folder, {1: picture(64, [0x1F] * 40), 2: slow, 3: picture(64, [0x2F] * 40)})
        self.load()
        self.give_folder(folder)
        self.start_show()
        self.wait_screen(1)
        self.type_key("space")
        self.wait_screen(2)
        stats = self.browser.evaluate("werbshowPage.stats")
        origin = self.browser.evaluate("performance.timeOrigin")
        last = stats[-1]
        self.check(last["number"] == 2 and last["lastFlushMs"] - last["firstFlushMs"] >= 1,
                   "picture 2 was drawn with its row-end flushes timed, %.1f ms apart (the "
                   "page's clock has 0.1 ms steps)" % (last["lastFlushMs"] - last["firstFlushMs"]))
        # The protocol takes a key's time as seconds since the epoch, the page
        # sees it on its own clock: keys the show ignores (F13) tell the
        # difference between the two. With one such reading and a key placed
        # 0.5 ms after the last flush, that key was now and then dropped on a
        # loaded machine, so the median of several readings is taken, the two
        # keys are placed half the drawing's length before and after the last
        # flush, and where the page saw them is checked as well.
        self.browser.evaluate("window.werbProbes = []; window.werbSeen = {};"
                              " document.addEventListener('keydown', (e) => {"
                              " if (e.code === 'F13') werbProbes.push(e.timeStamp);"
                              " else werbSeen[e.code] = e.timeStamp; }, true); true")
        skews = []
        for n in range(1, 6):
            sent = time.time()
            self.type_key("f13", timestamp=sent)
            seen = self.browser.wait_for("werbProbes.length >= %d && werbProbes[%d]" % (n, n - 1),
                                         "probe key %d" % n)
            skews.append(seen - (sent * 1000 - origin))
        skew = sorted(skews)[len(skews) // 2]
        margin = (last["lastFlushMs"] - last["firstFlushMs"]) / 2
        during = (origin - skew + last["lastFlushMs"] - margin) / 1000
        after = (origin - skew + last["lastFlushMs"] + margin) / 1000
        shown = self.screens_shown()
        self.type_key("esc", timestamp=during)
        time.sleep(0.3)
        self.check(self.screens_shown() == shown and
                   self.browser.evaluate("werbshowPage.exitCode") is None,
                   "an Esc typed while picture 2 was drawn is dropped: the show still waits")
        self.type_key("a", timestamp=after)
        seen = self.browser.wait_for("werbSeen.KeyA !== undefined && werbSeen", "the key A")
        self.check(seen["Escape"] < last["lastFlushMs"] <= seen["KeyA"],
                   "the page saw the Esc %.1f ms before picture 2's last flush and A %.1f ms after"
                   " it (placed %.1f ms each side)" % (last["lastFlushMs"] - seen["Escape"],
                                                      seen["KeyA"] - last["lastFlushMs"], margin))
        self.wait_screen(shown + 1)
        self.check(self.browser.evaluate("werbshowPage.stats.length") == len(stats) + 1,
                   "a key typed after picture 2's last row end moves on to picture 3")
        self.type_key("esc")
        code = self.exit_code()
        self.check(code == "1", "Esc at picture 3 ends with 1 (got %s)" % code)

    # An ordinary image dropped on the page becomes the picture that werbpic
    # encode makes of the same pixels (as the browser decoded them).
    def test_dropped_jpeg(self):
        images = os.path.join(self.work, "images")
        os.makedirs(images)
        scenes = os.path.join(os.path.dirname(self.werbpic), "werb-scenes")
        subprocess.run(["timeout", "120", scenes, images], check=True, stdout=subprocess.DEVNULL)
        jpeg = os.path.join(images, "landscape.jpg")
        subprocess.run(["timeout", "60", CONVERT, os.path.join(images, "landscape.png"),
                        "-quality", "85", jpeg], check=True)
        broken = os.path.join(images, "broken.png")
        with open(broken, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n not really")
        self.load()
        data = {"items": [], "files": [broken, jpeg], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.browser.call("Input.dispatchDragEvent", {"type": kind, "x": 300, "y": 200,
                                                          "data": data})
        self.browser.wait_for("werbshowPage.encoded.length === 1", "the dropped image's picture")
        width, height = self.browser.evaluate(
            "[werbshowPage.encoded[0].width, werbshowPage.encoded[0].height]")
        rgba = base64.b64decode(self.browser.evaluate(
            "werbshowPage.base64(werbshowPage.encoded[0].rgba)"))
        made = base64.b64decode(self.browser.evaluate(
            "werbshowPage.base64(werbshowPage.encoded[0].bytes)"))
        pam = os.path.join(self.work, "dropped.pam")
        with open(pam, "wb") as f:
            f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                    % (width, height) + rgba)
        want = os.path.join(self.work, "dropped.pic")
        subprocess.run(["timeout", "60", self.werbpic, "encode", pam, "-o", want], check=True)
        with open(want, "rb") as f:
            want_bytes = f.read()
        self.check((width, height) == (960, 720), "the page decoded the 960 x 720 JPEG")
        self.check(made == want_bytes, "the page's picture of the dropped JPEG is werbpic "
                   "encode's of the same pixels (%d and %d bytes)" % (len(made), len(want_bytes)))
        link = self.browser.evaluate("(() => { const a = document.querySelector('#dropped a');"
                                     " return a ? a.download : null; })()")
        self.check(link == "WERB001.PIC", "the page offers the picture as WERB001.PIC")
        status = self.browser.evaluate("document.getElementById('status').textContent")
        self.check("broken.png: not an image" in status and
                   self.browser.evaluate("werbshowPage.pictureNames()") == ["WERB001.PIC"],
                   "a dropped file that is no image is told and skipped: " + status)
        # The show shows it as werbpic play does.
        folder = os.path.join(self.work, "dropped-show")
        make_folder(folder, {1: want_bytes})
        _, shots = self.play_shots(folder, "esc")
        _, _, shot = read_png_rgb(os.path.join(shots, "001.png"))
        self.wait_screen(1)
        self.check(self.canvas_rgb() == shot, "the show starts with the dropped image's picture")

    # A folder of images becomes, in the page, the pictures werbpic encode
    # makes of it, byte for byte and in the same order: names in several
    # scripts and cases, digits in them, PNGs with transparency, photos with
    # colour profiles (Adobe RGB in a JPEG, ProPhoto in a PNG) and one turned
    # by its EXIF orientation.
    def test_folder_of_images(self):
        folder = os.path.join(self.work, "photos")
        os.makedirs(folder)
        images = [  # name, ImageMagick's making of it
            ("IMG_2.png", ["-size", "48x36", "gradient:red-blue"]),
            ("photo 10.png", ["-size", "40x40", "plasma:fractal", "-seed", "3"]),
            ("photo 9.png", ["-size", "64x16", "gradient:yellow-black"]),
            ("b.PNG", ["-size", "30x50", "radial-gradient:white-green"]),
            ("Äpfel.png", ["-size", "20x20", "xc:orange"]),
            ("日本 の 写真.png", ["-size", "36x24", "gradient:#00000000-#ff00ffff"]),
            ("a.png", ["-size", "32x32", "radial-gradient:#ffffffff-#0000ff00"]),
        ]
        # 8 bits, without gAMA and cHRM chunks, which the browser's decoder
        # takes in its own way.
        for name, making in images:
            subprocess.run(["timeout", "60", CONVERT] + making +
                           ["-depth", "8", "-define", "png:exclude-chunk=all",
                            os.path.join(folder, name)],
                           check=True)
        scenes = os.path.join(self.work, "photo-scenes")
        os.makedirs(scenes)
        subprocess.run(["timeout", "120", os.path.join(os.path.dirname(self.werbpic), "werb-scenes"),
                        scenes], check=True, stdout=subprocess.DEVNULL)
        landscape = os.path.join(scenes, "landscape.png")
        profiles = "/usr/share/color/icc/ghostscript/"
        photos = [  # name, ImageMagick's making of it from the landscape
            ("Küste.jpg", ["-resize", "50%", "-profile", profiles + "a98.icc", "-quality", "88"]),
            ("IMG_0010.JPG", ["-resize", "40%", "-orient", "RightTop", "-quality", "80"]),
            ("Ωmega.png", ["-resize", "30%", "-depth", "8", "-profile", profiles + "rommrgb.icc",
                           "-define", "png:exclude-chunk=gAMA,cHRM,sRGB"]),
        ]
        for name, making in photos:
            subprocess.run(["timeout", "60", CONVERT, landscape] + making +
                           [os.path.join(folder, name)], check=True)
        images += photos
        made = os.path.join(self.work, "photos-made")
        subprocess.run(["timeout", "120", self.werbpic, "encode", folder, "-o", made], check=True,
                       stdout=subprocess.DEVNULL)
        want = []
        for n in range(1, len(images) + 1):
            with open(os.path.join(made, "WERB%03d.PIC" % n), "rb") as f:
                want.append(f.read())
        self.load()
        self.give_folder(folder, "werbshowPage.encoded.length === %d" % len(images))
        sources = self.browser.evaluate("werbshowPage.encoded.map((e) => e.source)")
        got = [base64.b64decode(self.browser.evaluate(
            "werbshowPage.base64(werbshowPage.encoded[%d].bytes)" % i)) for i in range(len(images))]
        same = [i + 1 for i in range(len(images)) if got[i] == want[i]]
        self.check(len(same) == len(images),
                   "the page's pictures of the folder are werbpic encode's, in its order "
                   "(the same: %s; the page's order: %s)" % (same, sources))
        self.type_key("esc")
        self.exit_code()

    # A click on the picture makes it full screen: the largest 4:3 area of
    # the screen, black around it; Esc still reaches the show.
    def test_full_screen(self):
        self.load("?pics=bad/")
        self.wait_screen(1)
        self.click("#stage")
        self.browser.wait_for("document.fullscreenElement && document.fullscreenElement.id",
                              "full screen")
        w, h, vw, vh, rendering, background = self.browser.evaluate(
            "(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
            " return [r.width, r.height, innerWidth, innerHeight,"
            " getComputedStyle(c).imageRendering,"
            " getComputedStyle(document.getElementById('stage')).backgroundColor]; })()")
        want_w, want_h = min(vw, vh * 4 / 3), min(vh, vw * 3 / 4)
        self.check(abs(w - want_w) < 1 and abs(h - want_h) < 1 and rendering == "pixelated" and
                   background == "rgb(0, 0, 0)",
                   "full screen: the canvas %gx%g (%gx%g wanted) in %gx%g, %s, on %s" %
                   (w, h, want_w, want_h, vw, vh, rendering, background))
        self.type_key("esc")
        code = self.exit_code()
        self.check(code == "1", "Esc in full screen ends the show with 1 (got %s)" % code)

    def status_text(self):
        return self.browser.evaluate("document.getElementById('status').textContent")

    def end_text(self):
        return self.browser.evaluate("document.getElementById('endText').textContent")

    # The show starts as soon as WERB001.PIC has come; a picture asked for
    # before it has come is waited for.
    def test_fetched_as_the_show_goes(self):
        folder = os.path.join(self.work, "slow")
        make_folder(folder, {n: picture(64, runs_of(8 * n, 64, lambda y, x, n=n: n + 8))
                             for n in (1, 2, 3, 4)})
        _, shots = self.play_shots(folder, "space,space,space,esc")
        b = self.browser
        b.holding = {"/slow/WERB003.PIC"}
        self.load("?pics=slow/")
        self.wait_screen(1)
        _, _, want = read_png_rgb(os.path.join(shots, "001.png"))
        self.check(self.canvas_rgb() == want and b.evaluate("werbshowPage.fetching"),
                   "picture 1 is shown while WERB003.PIC has not come yet")
        self.type_key("space")
        self.wait_screen(2)
        self.type_key("space")
        time.sleep(0.5)
        self.check(self.screens_shown() == 2 and b.evaluate("werbshowPage.exitCode") is None,
                   "the show waits for WERB003.PIC (%d screens, exit code %s)" %
                   (self.screens_shown(), b.evaluate("werbshowPage.exitCode")))
        b.release()
        for n in (3, 4):
            self.wait_screen(n)
            _, _, want = read_png_rgb(os.path.join(shots, "%03d.png" % n))
            self.check(self.canvas_rgb() == want, "picture %d once it has come" % n)
            self.type_key("space")
        code = self.exit_code()
        self.check(code == "3" and self.end_text().startswith("The show is over"),
                   "the show ends as usual after picture 4: " + self.end_text())

    # A chosen folder's names are found as the show finds them on disk (the
    # exact name, else the first in byte order equal ignoring case); a file
    # too large is not taken and named; a fetched one that cannot be had is
    # named with the server's answer.
    def test_names_and_failures(self):
        b = self.browser
        folder = os.path.join(self.work, "cases")
        os.makedirs(folder)
        files = {"WERB001.PIC": 10, "werb001.pic": 12, "werb002.pic": 12, "Werb002.PIC": 10}
        for name, colour in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(picture(64, runs_of(20, 64, lambda y, x, c=colour: c)))
        # 1.1 GB without writing it: a sparse file.
        with open(os.path.join(folder, "WERB003.PIC"), "wb") as f:
            f.truncate(1100 << 20)
        code, shots = self.play_shots(folder, "space,space")
        self.load()
        self.give_folder(folder)
        status = self.status_text()
        self.check("WERB003.PIC: 1.1 GB, more than the 16 MB" in status,
                   "a chosen 1.1 GB WERB003.PIC is refused and named: " + status)
        self.start_show()
        for n in (1, 2):
            self.wait_screen(n)
            _, _, want = read_png_rgb(os.path.join(shots, "%03d.png" % n))
            self.check(self.canvas_rgb() == want,
                       "picture %d from the file the Linux show opens (of both cases)" % n)
            self.type_key("space")
        code = self.exit_code()
        self.check(code == "3" and "WERB003.PIC: 1.1 GB" in self.end_text(),
                   "the show ends before the refused file, and says why: " + self.end_text())

        make_folder(os.path.join(self.work, "err"), {1: picture(64, [0x1F]), 2: picture(64, [0x2F])})
        cases = [  # query, what the status line or the end must name
            ("?pics=nothing/", "WERB001.PIC: the server answered 404"),
            ("?pics=err/", "WERB002.PIC: the server answered 500"),
        ]
        b.statuses = {"/err/WERB002.PIC": 500}
        for query, told in cases:
            self.load(query)
            b.wait_for("!werbshowPage.fetching", "the fetching of " + query)
            if b.evaluate("werbshowPage.screensShown") > 0 or query == "?pics=err/":
                self.wait_screen(1)
                self.type_key("space")
                self.exit_code()
                text = self.end_text()
            else:
                text = self.status_text()
                # With no show at all, said where the show would have been.
                if not self.end_text().startswith("No show: " + told):
                    text = "not over the screen: " + self.end_text()
            self.check(told in text and ORIGIN in text, "%s: %s" % (query, text))
        b.statuses = {}

        # Bodies without end, plain and gzip: the reading stops at the limit
        # and the page names the file and why.
        server = LocalServer(self.work)
        try:
            for kind in ("endless", "gzip"):
                b.call("Page.navigate", {"url": server.origin + "/index.html?pics=%s/" % kind})
                text = b.wait_for("window.werbshowPage && werbshowPage.ready && "
                                  "!werbshowPage.fetching && "
                                  "document.getElementById('status').textContent.includes('PIC')"
                                  " && document.getElementById('status').textContent",
                                  "the refusal of " + kind)
                path = "/%s/WERB001.PIC" % kind
                deadline = time.time() + TIMEOUT
                while not server.closed.get(path) and time.time() < deadline:
                    time.sleep(0.05)
                self.check("WERB001.PIC: over 16 MB arrived, more than a picture file may have; the "
                           "reading stopped there" in text and
                           server.closed.get(path) and server.sent[path] < 64 << 20,
                           "an endless %s body: the page stops reading (%d bytes were sent) and "
                           "says: %s" % (kind, server.sent.get(path, 0), text))
            # Names in either case from a server that lists its folders: found
            # in the listing as the show finds them on disk.
            mixed = os.path.join(self.work, "mixed")
            os.makedirs(mixed)
            for name, colour in {"WERB001.PIC": 10, "Werb002.PIC": 11, "werb002.pic": 12,
                                 "werb003.pic": 13}.items():
                with open(os.path.join(mixed, name), "wb") as f:
                    f.write(picture(64, runs_of(20, 64, lambda y, x, c=colour: c)))
            _, shots = self.play_shots(mixed, "space,space,space")
            b.call("Page.navigate", {"url": server.origin + "/index.html?pics=mixed/"})
            b.wait_for("window.werbshowPage !== undefined && werbshowPage.ready", "the page")
            for n in (1, 2, 3):
                self.wait_screen(n)
                _, _, want = read_png_rgb(os.path.join(shots, "%03d.png" % n))
                self.check(self.canvas_rgb() == want,
                           "from a folder listing, picture %d as werbpic play shows it" % n)
                self.type_key("space")
            self.check(self.exit_code() == "3", "that show ends with 3 after picture 3")
        finally:
            server.close()

    # Opened from disk the page works as served; the show saved as one zip
    # holds the pictures as the show finds them, under their DOS names, and
    # the DOS program.
    def test_from_disk_and_saved(self):
        b = self.browser
        folder = os.path.join(self.work, "disk")
        os.makedirs(folder)
        given = {"WERB001.PIC": picture(64, runs_of(30, 64, lambda y, x: 14)),
                 "werb002.pic": picture(640, runs_of(480, 640, lambda y, x: (x // 40 + y // 30) % 16)),
                 "Werb003.Pic": picture(32, runs_of(5, 32, lambda y, x: 3)),
                 "WERB005.PIC": picture(32, [0x1F])}
        for name, data in given.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        _, shots = self.play_shots(folder, "space,space,space")
        b.call("Page.navigate", {"url": "file://" + os.path.join(self.work, "index.html")})
        b.wait_for("window.werbshowPage !== undefined && werbshowPage.ready", "the page from disk")
        self.give_folder(folder)
        self.start_show()
        for n in (1, 2, 3):
            self.wait_screen(n)
            _, _, want = read_png_rgb(os.path.join(shots, "%03d.png" % n))
            self.check(self.canvas_rgb() == want, "from file://, picture %d as werbpic play "
                       "shows it" % n)
            self.type_key("space")
        self.check(self.exit_code() == "3", "from file://, the show ends with 3 at picture 4")
        made = base64.b64decode(b.evaluate("werbshowPage.save().then((z) => werbshowPage.base64(z))",
                                           await_promise=True))
        with zipfile.ZipFile(io.BytesIO(made)) as z:
            names = z.namelist()
            contents = {n: z.read(n) for n in names}
        with open(self.dos_program, "rb") as f:
            program = f.read()
        want = {"WERB001.PIC": given["WERB001.PIC"], "WERB002.PIC": given["werb002.pic"],
                "WERB003.PIC": given["Werb003.Pic"], "WERBSHOW.COM": program}
        self.check(sorted(names) == sorted(want) and contents == want,
                   "the saved show holds WERB001.PIC to WERB003.PIC as the show found them, "
                   "and WERBSHOW.COM: %s" % names)
        b.call("Page.navigate", {"url": "file://" + os.path.join(self.work, "index.html") +
                                 "?pics=disk/"})
        text = b.wait_for("window.werbshowPage && werbshowPage.ready && "
                          "document.getElementById('status').textContent.includes('pics')"
                          " && document.getElementById('status').textContent", "the refusal")
        self.check("opened from disk" in text, "?pics= on a page from disk says what to do: " + text)

    def run(self):
        tests = [self.test_show_against_play, self.test_endings, self.test_key_during_drawing]
        tests += [self.test_dropped_jpeg, self.test_full_screen, self.test_fetched_as_the_show_goes]
        tests += [self.test_names_and_failures, self.test_from_disk_and_saved]
        tests += [self.test_folder_of_images]
        for test in tests:
            try:
                test()
            except Exception as e:  # a test that cannot go on counts as one failure
                self.check(False, "%s: %s" % (test.__name__, e))
        self.browser.close()
        shutil.rmtree(self.work, ignore_errors=True)
        figures = os.environ.get("WERB_WEB_FIGURES")
        if figures:
            with open(figures, "w") as f:
                json.dump(self.figures, f, indent=1)
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 1 if self.failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(Test(sys.argv[1], sys.argv[2]).run())
