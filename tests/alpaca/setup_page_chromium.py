#!/usr/bin/env python3
"""velno-alpaca's setup page in headless Chromium (Debian's package).

Runs velno-alpaca from a private folder whose drivers/ holds simulator.drv
and a driver with a Chinese description, opens the setup form in Chromium
(driven over the DevTools protocol on a pipe, standard library only), picks
the Chinese driver and COM7, submits, and reads the profile back: it must
hold what the selection dialog stores. Also checks the refusals (no form
token, a driver that is not listed, a connected telescope, the form sent
by another origin's page in the browser) and writes a screenshot of the form.

    python3 tests/alpaca/setup_page_chromium.py --build build --screenshot setup.png
"""
import argparse
import base64
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-first-run",
                  "--remote-debugging-pipe", "--window-size=900,700", "--lang=en-US"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Chromium:
    """The DevTools protocol over --remote-debugging-pipe (fd 3 in, fd 4 out)."""

    def __init__(self, executable, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        def wire():
            # Through high numbers first: either pipe end may itself be 3 or 4
            # (3 and 4 are the ones kept open for the child).
            high_r, high_w = os.dup(to_child_r) + 100, os.dup(from_child_w) + 100
            os.dup2(to_child_r, high_r)
            os.dup2(from_child_w, high_w)
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)
        self.process = subprocess.Popen([executable, *CHROMIUM_FLAGS, f"--user-data-dir={profile}",
                                         "about:blank"], pass_fds=(3, 4),
                                        preexec_fn=wire, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def call(self, method, params=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                answer = json.loads(raw)
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise RuntimeError(f"{method}: {answer['error']}")
                    return answer.get("result", {})
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium went away")
            self.buffer += chunk
        raise TimeoutError(method)

    def open(self, url):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable")
        self.go(url)

    def go(self, url):
        self.call("Page.navigate", {"url": url})
        self.wait_loaded()

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result["result"].get("value")

    def wait_loaded(self, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.evaluate("document.readyState") == "complete" and \
                    self.evaluate("document.getElementById('driver') !== null || "
                                  "document.getElementById('notice') !== null || "
                                  "document.body.innerText.length > 0"):
                return
            time.sleep(0.1)
        raise TimeoutError("page load")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.process.kill()
        self.process.wait()


def read_profile(path):
    values = {}
    section = ""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]").lower()
            elif "=" in line:
                name, value = line.split("=", 1)
                values[(section, name.strip().lower())] = value.strip()
    return values


def post(url, fields):
    data = urllib.parse.urlencode(fields).encode()
    try:
        with urllib.request.urlopen(urllib.request.Request(url, data=data), timeout=30) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


class ForeignPage:
    """Another origin's page (127.0.0.1 on another port) whose form posts
    itself to `action` as soon as it is loaded, as a hostile site would."""

    def __init__(self, action, fields):
        inputs = "".join(f'<input type="hidden" name="{name}" value="{value}">'
                         for name, value in fields.items())
        page = (f'<!DOCTYPE html><html><body><form id="f" method="post" action="{action}">'
                f'{inputs}</form><script>document.getElementById("f").submit()</script>'
                '</body></html>').encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def put(url, fields):
    data = urllib.parse.urlencode(fields).encode()
    request = urllib.request.Request(url, data=data, method="PUT")
    with urllib.request.urlopen(request, timeout=30) as r:
        return json.loads(r.read())


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print("ok:", what)


def run(build, fixtures, screenshot, chromium):
    work = tempfile.mkdtemp(prefix="velno-alpaca-setup-")
    server = None
    browser = None
    try:
        bin_dir = os.path.join(work, "bin")
        os.makedirs(os.path.join(bin_dir, "drivers"))
        shutil.copy(os.path.join(build, "bin", "velno-alpaca"), bin_dir)
        # The copy finds libvelno as the built program does: in ../lib.
        os.symlink(os.path.join(build, "lib"), os.path.join(work, "lib"))
        shutil.copy(os.path.join(build, "bin", "drivers", "simulator.drv"),
                    os.path.join(bin_dir, "drivers"))
        shutil.copy(os.path.join(fixtures, "described_chinese.drv"), os.path.join(bin_dir, "drivers"))
        config = os.path.join(work, "config")
        os.makedirs(config)
        port = free_port()
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        server = subprocess.Popen([os.path.join(bin_dir, "velno-alpaca"), "--listen",
                                   f"127.0.0.1:{port}", "--no-discovery"], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = server.stdout.readline()
        check("Alpaca telescope 0 at" in line, "the server listens: " + line.strip())
        base = f"http://127.0.0.1:{port}"
        form_url = base + "/setup/v1/telescope/0/setup"

        browser = Chromium(chromium, os.path.join(work, "chromium"))
        browser.open(base + "/setup")
        check(browser.evaluate("document.querySelector('a').href") == form_url,
              "/setup links to the telescope's form")
        browser.go(form_url)
        options = browser.evaluate(
            "Array.from(document.querySelectorAll('#driver option')).map(o => [o.value, o.text])")
        names = [value for value, _ in options]
        check(sorted(names) == ["described_chinese.drv", "simulator.drv"],
              f"the form lists the installed drivers: {names}")
        chinese = [text for value, text in options if value == "described_chinese.drv"][0]
        check(any("\u4e00" <= c <= "\u9fff" for c in chinese),
              f"the Chinese description is shown as such: {chinese}")
        browser.evaluate("document.getElementById('driver').value = 'described_chinese.drv';"
                         "document.getElementById('port').value = '7'; true")
        browser.evaluate("document.getElementById('save').click(); true")
        time.sleep(0.5)
        browser.wait_loaded()
        notice = browser.evaluate("document.getElementById('notice').textContent")
        check(notice.startswith("Saved"), f"the page says it saved: {notice}")
        if screenshot:
            browser.screenshot(screenshot)
            with open(screenshot, "rb") as f:
                check(f.read(8) == b"\x89PNG\r\n\x1a\n", f"screenshot written to {screenshot}")
        profile = read_profile(os.path.join(config, "velno-alpaca.ini"))
        check(profile.get(("telescope", "driver")) == "described_chinese.drv" and
              profile.get(("telescope", "port")) == "7",
              f"the profile holds the choice as the dialog stores it: {profile}")

        token = browser.evaluate("document.querySelector('input[name=token]').value")
        foreign = ForeignPage(form_url, {"token": token, "driver": "simulator.drv", "port": "5"})
        try:
            browser.go(foreign.url)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and \
                    not browser.evaluate("location.href").startswith(form_url):
                time.sleep(0.1)
            browser.wait_loaded()
            refusal = browser.evaluate("document.body.innerText")
        finally:
            foreign.close()
        profile = read_profile(os.path.join(config, "velno-alpaca.ini"))
        check("another site" in refusal and
              profile.get(("telescope", "driver")) == "described_chinese.drv" and
              profile.get(("telescope", "port")) == "7",
              f"the form posted by another origin's page is refused: {refusal.strip()}")
        status, _ = post(form_url, {"driver": "simulator.drv", "port": "3"})
        check(status == 403, "a post without the form's token is refused")
        status, page = post(form_url, {"token": token, "driver": "../../etc/passwd", "port": "3"})
        check(status == 400 and "not installed" in page, "a driver that is not listed is refused")
        status, page = post(form_url, {"token": token, "driver": "simulator.drv", "port": "100"})
        check(status == 400 and "between 1 and 99" in page,
              "the dialog's own port check refuses COM100")
        profile = read_profile(os.path.join(config, "velno-alpaca.ini"))
        check(profile.get(("telescope", "driver")) == "described_chinese.drv",
              "refused posts leave the profile alone")

        status, _ = post(form_url, {"token": token, "driver": "simulator.drv", "port": "3"})
        check(status == 200, "simulator.drv chosen")
        answer = put(base + "/api/v1/telescope/0/connected", {"Connected": "true"})
        check(answer["ErrorNumber"] == 0, "connected through the chosen driver")
        status, page = post(form_url, {"token": token, "driver": "described_chinese.drv",
                                       "port": "3"})
        check(status == 409 and "disconnect it" in page, "the form is refused while connected")
        profile = read_profile(os.path.join(config, "velno-alpaca.ini"))
        check(profile.get(("telescope", "driver")) == "simulator.drv",
              "the profile is unchanged while connected")
    finally:
        if browser:
            browser.close()
        if server:
            server.send_signal(2)
            try:
                server.wait(30)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--fixtures", default=None, help="folder of the fixture drivers")
    parser.add_argument("--screenshot", default=None)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    args = parser.parse_args()
    fixtures = args.fixtures or os.path.join(args.build, "tests", "fixture-drivers")
    run(os.path.abspath(args.build), os.path.abspath(fixtures), args.screenshot, args.chromium)
    return 0


if __name__ == "__main__":
    sys.exit(main())
