#!/usr/bin/python3
"""A same-user process that floods the single-instance socket (used by socket_flood.py).

Usage: socket_flooder.py SOCKET SUMMARY_FILE PLAN_JSON

PLAN_JSON names how many connections of each kind to make:
  garbage      a few KiB of random bytes, then close
  text         a few KiB of random text with zero bytes in it (valid UTF-8), then close
  oversized    --oversized-mib MiB of random bytes, then close
  long_text    --oversized-mib MiB of one letter (valid UTF-8, no separator), then close
  half_closed  the start of a hand-over (no link), then shut the writing side; stays
               open, never reads
  silent       connects and never sends or closes
  slow         sends one byte a second and never finishes
and "workers" (how many connections are made at a time), "oversized_mib", "send_timeout"
(seconds a blocked send may wait before it counts as stalled).

The kinds are made in a shuffled order by the workers. Connections that stay open are held
until this process is ended. Once every connection that is meant to end has ended (or
stalled), SUMMARY_FILE gets the outcome of each kind as JSON: how many were sent whole,
refused or cut off by the listener ("reset"), stalled, or are being held open.
"""
import collections
import json
import os
import random
import socket
import sys
import threading
import time

KINDS = ("garbage", "text", "oversized", "long_text", "half_closed", "silent", "slow")


def connect(path, timeout):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    sock.connect(path)
    return sock


def random_text(rng, size):
    alphabet = "abcdefghijklmnopqrstuvwxyz/:#?=\u00e9\u4e2d\0"
    return "".join(rng.choice(alphabet) for _ in range(size)).encode("utf-8")


def send_stream(sock, chunk, total):
    sent = 0
    while sent < total:
        sock.sendall(chunk[:total - sent])
        sent += min(len(chunk), total - sent)


class Flooder:
    def __init__(self, path, plan):
        self.path = path
        self.plan = plan
        self.timeout = float(plan.get("send_timeout", 20))
        self.mib = int(plan.get("oversized_mib", 64))
        self.outcomes = collections.defaultdict(collections.Counter)
        self.held = []
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.rng = random.Random(7)
        self.big_random = os.urandom(1 << 20)
        self.big_text = b"A" * (1 << 20)

    def note(self, kind, outcome):
        with self.lock:
            self.outcomes[kind][outcome] += 1

    def hold(self, sock):
        with self.lock:
            self.held.append(sock)

    def one(self, kind):
        try:
            sock = connect(self.path, self.timeout)
        except OSError as error:
            self.note(kind, f"connect failed: {error.strerror or error}")
            return
        try:
            if kind == "garbage":
                sock.sendall(os.urandom(self.rng.randint(1, 8192)))
            elif kind == "text":
                sock.sendall(random_text(self.rng, self.rng.randint(1, 4096)))
            elif kind == "oversized":
                send_stream(sock, self.big_random, self.mib << 20)
            elif kind == "long_text":
                send_stream(sock, self.big_text, self.mib << 20)
            elif kind == "half_closed":
                # The start of a hand-over, cut short of any link: a link would be opened.
                sock.sendall(b"/tmp\0\0/usr/bin/dovra\0--wi")
                sock.shutdown(socket.SHUT_WR)
                self.hold(sock)
                self.note(kind, "held open")
                return
            elif kind == "silent":
                self.hold(sock)
                self.note(kind, "held open")
                return
            elif kind == "slow":
                self.hold(sock)
                self.note(kind, "held open")
                threading.Thread(target=self.trickle, args=(sock,), daemon=True).start()
                return
            sock.close()
            self.note(kind, "sent whole")
        except socket.timeout:
            self.note(kind, "stalled")
            self.hold(sock)  # closing would let the listener go on: keep the pressure
        except OSError as error:
            self.note(kind, "reset" if isinstance(error, (ConnectionError, BrokenPipeError))
                      else f"error: {error}")
            sock.close()

    def trickle(self, sock):
        while not self.stop.wait(1.0):
            try:
                sock.send(b"x")
            except OSError:
                return

    def run(self, summary_path):
        work = [kind for kind in KINDS for _ in range(int(self.plan.get(kind, 0)))]
        self.rng.shuffle(work)
        queue = collections.deque(work)
        queue_lock = threading.Lock()

        def worker():
            while True:
                with queue_lock:
                    if not queue:
                        return
                    kind = queue.popleft()
                self.one(kind)

        started = time.monotonic()
        workers = [threading.Thread(target=worker, daemon=True)
                   for _ in range(int(self.plan.get("workers", 8)))]
        for thread in workers:
            thread.start()
        for thread in workers:
            thread.join()
        summary = {"seconds": time.monotonic() - started,
                   "outcomes": {kind: dict(counts) for kind, counts in self.outcomes.items()}}
        with open(summary_path + ".part", "w") as f:
            json.dump(summary, f)
        os.rename(summary_path + ".part", summary_path)
        # Hold what is open until this process is ended.
        while True:
            time.sleep(3600)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    Flooder(sys.argv[1], json.loads(sys.argv[3])).run(sys.argv[2])


if __name__ == "__main__":
    main()
