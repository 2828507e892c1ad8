#!/usr/bin/env python3
"""Bounded load through the host: every page, configuration saves and event saves at once.

    bench/load_test.py [--connections 64] [--seconds 30] [--build build]

Makes a demo terminal with `panelo-serve init`, adds one event and one
configuration value per connection, starts `panelo-serve` and runs that many
connections for a bounded time. Each connection mixes every page with saves
of its own configuration value and its own event, each save carrying a new
number. It fails when any response is not 200, is cut short (no footer), ends
in an alert, or when the server dies; afterwards the database must pass
PRAGMA integrity_check and hold the last acknowledged value of every save.
"""
import argparse
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

FOOTER = b"</div></body></html>"
ALERT = b"<script> alert(\""
CONFIG_SAVED = b"The parameters have been updated successfully."
EVENT_SAVED = b"Event saved succesfully."

# Every page as a browser asks for it (reading requests only; the saves come apart).
PAGES = [
    "",
    "?page=CONFIGURATION",
    "?page=CONFIGURATION&section=Load",
    "?page=TABLE_INSPECTOR",
    "?page=TABLE_INSPECTOR&table=TRANSACTIONS&AJAX=1",
    "?page=TABLE_MAINTENANCE",
    "?page=SCHEDULED_EVENTS",
    "?page=SCHEDULED_EVENTS&event=load_00&AJAX=1",
    "?page=SYSTEM_TASKS",
    "?page=SYSTEM_TASKS&option=restart_app",
    "?page=K7_CONFIGURATION",
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def prepare_terminal(serve, folder, connections):
    out = subprocess.run([serve, "init", folder], check=True, capture_output=True, text=True).stdout
    user = re.search(r"^user: (\S+)", out, re.M).group(1)
    password = re.search(r"^password: (\S+)", out, re.M).group(1)
    name = open(os.path.join(folder, "Library", "database.txt")).readline().rstrip("\n")
    db = sqlite3.connect(os.path.join(folder, "DB", name))
    with db:
        for i in range(connections):
            db.execute("INSERT INTO scheduled_events(event, crontab_enabled, minute, hour, day_of_month, month, "
                       "day_of_week, on_startup_order) VALUES (?, 1, '0', '*', '*', '*', '*', 0)", (f"load_{i:02d}",))
            db.execute("INSERT INTO configuration(section, key, value, editsource) VALUES ('Load', ?, '0', 'QVVuda')",
                       (f"Counter{i:02d}",))
            db.execute("INSERT INTO static_config_values(section, key, measure, type, options, validation_rule, "
                       "read_min_level, write_min_level, orderby) VALUES ('Load', ?, NULL, 'Integer', NULL, "
                       "'[0,999999999]', '1', '1', ?)", (f"Counter{i:02d}", i))
    db.close()
    return user, password, os.path.join(folder, "DB", name)


class Connection(threading.Thread):
    def __init__(self, index, base, user, password, deadline):
        super().__init__(daemon=True)
        self.index = index
        self.base = base
        self.deadline = deadline
        manager = urllib.request.HTTPPasswordMgrWithDefaultRealm()
        manager.add_password(None, base, user, password)
        self.opener = urllib.request.build_opener(urllib.request.HTTPDigestAuthHandler(manager))
        self.requests = 0
        self.failures = []
        self.last_config = None
        self.last_event = None

    def fetch(self, path, body=None):
        self.requests += 1
        try:
            data = body.encode() if body is not None else None
            with self.opener.open(self.base + path, data=data, timeout=60) as response:
                status, page = response.status, response.read()
        except urllib.error.HTTPError as error:
            status, page = error.code, error.read()
        except Exception as error:  # a refused or broken connection
            self.failures.append(f"{path}: {error!r}")
            return None
        if status != 200:
            self.failures.append(f"{path}: status {status}")
        elif not page.endswith(FOOTER):
            self.failures.append(f"{path}: cut short ({len(page)} bytes)")
        elif ALERT in page:
            self.failures.append(f"{path}: alert {page[page.find(ALERT):][:120]!r}")
        else:
            return page
        return None

    def run(self):
        counter = 0
        step = self.index
        while time.monotonic() < self.deadline:
            step += 1
            if step % 4 == 0:
                counter += 1
                page = self.fetch("/QVPanelo?page=CONFIGURATION&section=Load", f"Counter{self.index:02d}={counter}")
                if page is not None and CONFIG_SAVED in page:
                    self.last_config = str(counter)
                elif page is not None:
                    self.failures.append("configuration save not confirmed")
            elif step % 4 == 2:
                counter += 1
                form = (f"crontab_enabled=on&minute={counter}&hour=*&day_of_month=*&month=*&day_of_week=*"
                        f"&on_startup_order={self.index}")
                page = self.fetch(f"/QVPanelo?page=SCHEDULED_EVENTS&event=load_{self.index:02d}&AJAX=1", form)
                if page is not None and EVENT_SAVED in page:
                    self.last_event = str(counter)
                elif page is not None:
                    self.failures.append("event save not confirmed")
            else:
                self.fetch("/QVPanelo" + PAGES[(step // 2) % len(PAGES)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--connections", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--build", default="build")
    parser.add_argument("--threads", type=int, default=16, help="worker threads of panelo-serve")
    args = parser.parse_args()

    serve = os.path.abspath(os.path.join(args.build, "host", "panelo-serve"))
    work = tempfile.mkdtemp(prefix="panelo-load-")
    folder = os.path.join(work, "terminal")
    server = None
    try:
        user, password, database = prepare_terminal(serve, folder, args.connections)
        port = free_port()
        # Every connection of the test comes from 127.0.0.1, more than the
        # host lets one address hold by default.
        server = subprocess.Popen([serve, "--terminal", folder, "--listen", f"127.0.0.1:{port}",
                                   "--threads", str(args.threads),
                                   "--connections-per-address", str(max(32, 2 * args.connections))],
                                  stdout=subprocess.DEVNULL)
        base = f"http://127.0.0.1:{port}"
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)

        started = time.monotonic()
        deadline = started + args.seconds
        connections = [Connection(i, base, user, password, deadline) for i in range(args.connections)]
        for connection in connections:
            connection.start()
        for connection in connections:
            connection.join()
        elapsed = time.monotonic() - started

        failures = [f for c in connections for f in c.failures]
        if server.poll() is not None:
            failures.append(f"panelo-serve ended during the run (exit {server.returncode})")
        server.send_signal(signal.SIGTERM)
        if server.wait(timeout=30) != 0:
            failures.append(f"panelo-serve stopped with exit code {server.returncode}")

        db = sqlite3.connect(database)
        integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
        if integrity != "ok":
            failures.append(f"integrity_check: {integrity}")
        for c in connections:
            key, event = f"Counter{c.index:02d}", f"load_{c.index:02d}"
            stored = db.execute("SELECT value FROM configuration WHERE section = 'Load' AND key = ?", (key,)).fetchone()
            if c.last_config is not None and (stored is None or stored[0] != c.last_config):
                failures.append(f"{key}: stored {stored}, last saved {c.last_config}")
            stored = db.execute("SELECT minute FROM scheduled_events WHERE event = ?", (event,)).fetchone()
            if c.last_event is not None and (stored is None or stored[0] != c.last_event):
                failures.append(f"{event}: stored {stored}, last saved {c.last_event}")
        db.close()

        total = sum(c.requests for c in connections)
        saves = sum(1 for c in connections if c.last_config) + sum(1 for c in connections if c.last_event)
        print(f"{args.connections} connections, {elapsed:.1f} s: {total} requests ({total / elapsed:.0f}/s), "
              f"every connection's saves checked ({saves} values), integrity_check {integrity}")
        for failure in failures[:20]:
            print("FAILED:", failure)
        if failures:
            print(f"{len(failures)} failures")
            return 1
        print("no failed or truncated response")
        return 0
    finally:
        if server is not None and server.poll() is None:
            server.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
