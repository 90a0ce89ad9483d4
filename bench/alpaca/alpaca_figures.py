#!/usr/bin/env python3
"""Figures for velno-alpaca, side by side in one run.

1. Request latency and position reads per second of velno-alpaca, with
   simulator.drv (in-process) and with lx200.drv against telescope-sim (LX200
   on a pseudo-terminal, unpaced): one client on one keep-alive connection
   reading rightascension back to back.
2. The time from a goto request to the first motion at the simulator (the
   ":MS#" line in telescope-sim's own traffic log, whose UTC milliseconds
   share this machine's clock), and to the end of the goto as the client sees
   it, for velno-alpaca (lx200.drv), indi_velno_telescope (lx200.drv) and
   INDI's indi_lx200generic, each against its own telescope-sim.

Run from the build folder:

    python3 ../bench/alpaca/alpaca_figures.py [runs]
"""
import datetime
import http.client
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "indi"))
from velno_device_figures import (connect_device, free_port,  # noqa: E402
                                  generic_configure, span, start_indiserver,
                                  velno_configure)

BIN = os.path.abspath("bin")
SIM = os.path.join(BIN, "telescope-sim")
ALPACA = os.path.join(BIN, "velno-alpaca")
VELNO_INDI = os.path.join(BIN, "indi_velno_telescope")


def start_sim(log):
    sim = subprocess.Popen([SIM, "--protocol", "lx200", "--slew-rate", "4", "--log", log],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return sim, sim.stdout.readline().strip()


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGINT)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def first_motion_utc(log, after):
    """UTC seconds of the first ':MS#' the simulator received after `after`."""
    with open(log) as f:
        for line in f:
            if ":MS#" in line and "client -> mount" in line:
                stamp = re.match(r"(\S+)", line).group(1)
                when = datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp()
                if when >= after - 0.001:
                    return when
    raise RuntimeError("no :MS# in the simulator's log")


class Alpaca:
    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)

    def get(self, member):
        self.connection.request("GET", "/api/v1/telescope/0/" + member)
        return __import__("json").loads(self.connection.getresponse().read())

    def put(self, member, body=""):
        self.connection.request("PUT", "/api/v1/telescope/0/" + member, body,
                                {"Content-Type": "application/x-www-form-urlencoded"})
        return __import__("json").loads(self.connection.getresponse().read())


def start_alpaca(home, arguments, profile=""):
    os.makedirs(home, exist_ok=True)
    if profile:
        with open(os.path.join(home, "velno-alpaca.ini"), "w") as f:
            f.write(profile)
    port = free_port()
    server = subprocess.Popen([ALPACA, *arguments, "--listen", f"127.0.0.1:{port}",
                               "--no-discovery"], env=dict(os.environ, XDG_CONFIG_HOME=home),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    server.stdout.readline()
    client = Alpaca(port)
    answer = client.put("connected", "Connected=true")
    if answer["ErrorNumber"] != 0:
        raise RuntimeError(answer["ErrorMessage"])
    return server, client


def read_figures(client, reads=400):
    client.get("rightascension")
    latencies = []
    start = time.perf_counter()
    for _ in range(reads):
        t = time.perf_counter()
        client.get("rightascension")
        latencies.append(time.perf_counter() - t)
    elapsed = time.perf_counter() - start
    latencies.sort()
    return statistics.median(latencies) * 1000, latencies[int(len(latencies) * 0.95)] * 1000, \
        reads / elapsed


def lx200_profile(pty):
    return f"[Telescope]\nDriver=lx200.drv\nPort=7\n[Ports]\nCOM7={pty}\n"


def alpaca_reads(kind):
    with tempfile.TemporaryDirectory() as home:
        sim = None
        if kind == "simulator.drv":
            server, client = start_alpaca(home, ["--driver", "simulator.drv"])
        else:
            sim, pty = start_sim(os.path.join(home, "sim.log"))
            server, client = start_alpaca(home, [], lx200_profile(pty))
        try:
            return read_figures(client)
        finally:
            stop(server)
            if sim:
                sim.terminate()
                sim.wait()


def alpaca_goto():
    with tempfile.TemporaryDirectory() as home:
        log = os.path.join(home, "sim.log")
        sim, pty = start_sim(log)
        server, client = start_alpaca(home, [], lx200_profile(pty))
        try:
            ra = client.get("rightascension")["Value"]
            dec = client.get("declination")["Value"]
            time.sleep(0.5)
            start = time.time()
            t0 = time.monotonic()
            client.put("slewtocoordinatesasync", f"RightAscension={ra}&Declination={dec + 2}")
            while client.get("slewing")["Value"]:
                time.sleep(0.05)
            done = time.monotonic() - t0
            return first_motion_utc(log, start) - start, done
        finally:
            stop(server)
            sim.terminate()
            sim.wait()


def indi_goto(driver, device, configure):
    with tempfile.TemporaryDirectory() as home:
        log = os.path.join(home, "sim.log")
        sim, pty = start_sim(log)
        server, port = start_indiserver(driver, home)
        try:
            c = connect_device(port, device, configure, pty)
            time.sleep(1)
            c.set_numbers("POLLING_PERIOD", {"PERIOD_MS": 100})
            time.sleep(0.5)
            ra, dec = c.position()
            c.drain()
            start = time.time()
            t0 = time.monotonic()
            c.set_numbers("EQUATORIAL_EOD_COORD", {"RA": ra, "DEC": dec + 2})
            c.wait(r'setNumberVector[^>]*name="EQUATORIAL_EOD_COORD"[^>]*state="Busy"', 10)
            c.wait(r'setNumberVector[^>]*name="EQUATORIAL_EOD_COORD"[^>]*state="Ok"', 60)
            done = time.monotonic() - t0
            if os.environ.get("ALPACA_FIGURES_TRACE"):
                with open(log) as f:
                    lines = f.readlines()
                print("".join(lines[-40:]), file=sys.stderr)
            return first_motion_utc(log, start) - start, done
        finally:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()
            sim.terminate()
            sim.wait()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    print("| velno-alpaca with | median latency | 95th percentile | position reads/s |")
    print("|---|---|---|---|")
    for kind in ["simulator.drv", "lx200.drv + telescope-sim"]:
        results = [alpaca_reads(kind) for _ in range(runs)]
        print(f"| {kind} | {span([r[0] for r in results], '{:.2f}')} ms | "
              f"{span([r[1] for r in results], '{:.2f}')} ms | "
              f"{span([r[2] for r in results], '{:.0f}')} |")
    print()
    print("| server (lx200 protocol, telescope-sim) | goto request → first motion | goto request → end seen by the client (2° at 4°/s) |")
    print("|---|---|---|")
    cases = [("velno-alpaca + lx200.drv", alpaca_goto),
             ("indi_velno_telescope + lx200.drv",
              lambda: indi_goto(VELNO_INDI, "Velno Telescope", velno_configure)),
             ("indi_lx200generic", lambda: indi_goto("indi_lx200generic", "Standard LX200",
                                                      generic_configure))]
    for name, measure in cases:
        results = [measure() for _ in range(runs)]
        print(f"| {name} | {span([r[0] * 1000 for r in results], '{:.0f}')} ms | "
              f"{span([r[1] for r in results], '{:.2f}')} s |")


if __name__ == "__main__":
    main()
