#!/usr/bin/env python3
"""Figures for indi_velno_telescope beside INDI's own indi_lx200generic.

Both serve the same telescope-sim (LX200, on a pseudo-terminal) under a
loopback indiserver, one after the other. For each: the device process's
memory with a session open (VmRSS, and PSS from smaps_rollup), the rate of
EQUATORIAL_EOD_COORD updates a client receives during a long slew, and the
goto latency (from the client's goto to the update with state Ok). Run from
the build folder:

    python3 ../bench/indi/velno_device_figures.py [runs]
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath("bin")
SIM = os.path.join(BIN, "telescope-sim")
VELNO = os.path.join(BIN, "indi_velno_telescope")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Client:
    def __init__(self, port, device):
        self.device = device
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.buf = b""
        self.send('<getProperties version="1.7"/>')

    def send(self, xml):
        self.sock.sendall(xml.encode())

    def set_text(self, prop, elem, value):
        self.send(f'<newTextVector device="{self.device}" name="{prop}">'
                  f'<oneText name="{elem}">{value}</oneText></newTextVector>')

    def set_switch(self, prop, elem):
        self.send(f'<newSwitchVector device="{self.device}" name="{prop}">'
                  f'<oneSwitch name="{elem}">On</oneSwitch></newSwitchVector>')

    def set_numbers(self, prop, values):
        ones = "".join(f'<oneNumber name="{k}">{v}</oneNumber>' for k, v in values.items())
        self.send(f'<newNumberVector device="{self.device}" name="{prop}">{ones}</newNumberVector>')

    def wait(self, pattern, seconds):
        """Reads until `pattern` (regex over the stream) matches; returns the match time."""
        rx = re.compile(pattern.encode(), re.S)
        deadline = time.monotonic() + seconds
        self.sock.settimeout(0.05)
        while time.monotonic() < deadline:
            m = rx.search(self.buf)
            if m:
                self.buf = self.buf[m.end():]
                return time.monotonic()
            try:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                self.buf += chunk
            except socket.timeout:
                pass
        raise TimeoutError(pattern)

    def count(self, pattern, seconds):
        rx = re.compile(pattern.encode())
        end = time.monotonic() + seconds
        n = 0
        self.sock.settimeout(0.05)
        while time.monotonic() < end:
            try:
                self.buf += self.sock.recv(65536)
            except socket.timeout:
                pass
            n += len(rx.findall(self.buf))
            self.buf = b""
        return n

    def drain(self):
        self.sock.settimeout(0.2)
        try:
            while self.sock.recv(65536):
                pass
        except socket.timeout:
            pass
        self.buf = b""

    def position(self, seconds=10):
        self.drain()
        self.send(f'<getProperties version="1.7" device="{self.device}" name="EQUATORIAL_EOD_COORD"/>')
        rx = re.compile(rb'defNumberVector[^>]*name="EQUATORIAL_EOD_COORD".*?name="RA"[^>]*>\s*([-\d.e]+)'
                        rb'.*?name="DEC"[^>]*>\s*([-\d.e]+)', re.S)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            m = rx.search(self.buf)
            if m:
                self.buf = self.buf[m.end():]
                return float(m.group(1)), float(m.group(2))
            try:
                self.buf += self.sock.recv(65536)
            except socket.timeout:
                pass
        raise TimeoutError("position")


def memory_kib(pid):
    rss = pss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


def driver_pid(server_pid):
    out = subprocess.run(["pgrep", "-P", str(server_pid)], capture_output=True, text=True).stdout
    return int(out.split()[0])


def start_indiserver(driver, home):
    """indiserver on a free loopback port serving `driver`, in its own process
    group (killed with os.killpg); returns the process and the port."""
    port = free_port()
    server = subprocess.Popen(["indiserver", "-p", str(port), "-u", os.path.join(home, "sock"),
                               "-r", "0", driver], env=dict(os.environ, HOME=home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    return server, port


def connect_device(port, device, configure, pty):
    """A client of `device` once configure(client, pty) has set it up and its
    connection is Ok."""
    time.sleep(1.5)
    c = Client(port, device)
    c.wait(r'defSwitchVector[^>]*name="CONNECTION"', 10)
    configure(c, pty)
    time.sleep(0.5)
    c.set_switch("CONNECTION", "CONNECT")
    c.wait(r'setSwitchVector[^>]*name="CONNECTION"[^>]*state="Ok"', 30)
    return c


def measure(name, driver, device, configure, home):
    sim = subprocess.Popen([SIM, "--protocol", "lx200", "--slew-rate", "4"], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)
    pty = sim.stdout.readline().strip()
    server, port = start_indiserver(driver, home)
    try:
        c = connect_device(port, device, configure, pty)
        time.sleep(2)
        rss, pss = memory_kib(driver_pid(server.pid))
        c.set_numbers("POLLING_PERIOD", {"PERIOD_MS": 100})
        ra, dec = c.position()
        # A long slew (60 degrees at 4 deg/s): updates flow on every poll.
        c.set_numbers("EQUATORIAL_EOD_COORD", {"RA": (ra + 4) % 24, "DEC": dec - 30})
        time.sleep(1)
        updates = c.count(r'setNumberVector[^>]*name="EQUATORIAL_EOD_COORD"', 5) / 5
        c.wait(r'setNumberVector[^>]*name="EQUATORIAL_EOD_COORD"[^>]*state="Ok"', 60)
        time.sleep(1)
        # Goto latency on a short slew (2 degrees, 0.5 s of motion).
        ra, dec = c.position()
        start = time.monotonic()
        c.set_numbers("EQUATORIAL_EOD_COORD", {"RA": ra, "DEC": dec + 2})
        c.wait(r'setNumberVector[^>]*name="EQUATORIAL_EOD_COORD"[^>]*state="Busy"', 10)
        done = c.wait(r'setNumberVector[^>]*name="EQUATORIAL_EOD_COORD"[^>]*state="Ok"', 60)
        c.set_switch("CONNECTION", "DISCONNECT")
        return rss, pss, updates, done - start
    finally:
        os.killpg(server.pid, signal.SIGKILL)
        server.wait()
        sim.terminate()
        sim.wait()


def velno_configure(c, pty):
    c.set_text("VELNO_DRIVER", "FILE", "lx200.drv")
    c.set_numbers("VELNO_PORT", {"COM": 7})
    c.set_text("DEVICE_PORT", "PORT", pty)


def generic_configure(c, pty):
    c.set_switch("DEVICE_AUTO_SEARCH", "INDI_DISABLED")
    c.set_text("DEVICE_PORT", "PORT", pty)
    c.set_switch("DEVICE_BAUD_RATE", "9600")


def span(values, fmt):
    """The range of `values` as text, one value when all print alike."""
    low, high = fmt.format(min(values)), fmt.format(max(values))
    return low if low == high else f"{low}–{high}"


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 2
    cases = [("indi_velno_telescope + lx200.drv", VELNO, "Velno Telescope", velno_configure),
             ("indi_lx200generic (Standard LX200)", "indi_lx200generic", "Standard LX200", generic_configure)]
    print("| device | RSS / PSS with a session open | EQUATORIAL_EOD_COORD updates/s (100 ms poll, slewing) | goto latency, 2° at 4°/s |")
    print("|---|---|---|---|")
    for name, driver, device, configure in cases:
        results = []
        for _ in range(runs):
            with tempfile.TemporaryDirectory() as home:
                results.append(measure(name, driver, device, configure, home))
        rss = span([r[0] / 1024 for r in results], "{:.1f}")
        pss = span([r[1] / 1024 for r in results], "{:.1f}")
        rate = span([r[2] for r in results], "{:.1f}")
        lat = span([r[3] for r in results], "{:.2f}")
        print(f"| {name} | {rss} / {pss} MiB | {rate} | {lat} s |")


if __name__ == "__main__":
    main()
