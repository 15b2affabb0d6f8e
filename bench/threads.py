"""Threads: what releasing the interpreter lock gives, on the catalog.

Run: python bench/threads.py [size in MB per document, default 20]

Prints, best of several interleaved rounds:
- 4 threads (of a pool that lives across rounds) each parsing its own copy
  of the document, against one thread parsing the same 4 in sequence, and
  beside it the same work in plain C++ threads calling the core directly (a
  driver built here with g++ from the sources in src/; skipped when g++ is
  missing);
- 4 threads querying one shared document, against one thread running the
  same queries in sequence, and beside it the same in plain C++ threads
  (queries are short, so they take more rounds: a burst of load from other
  processes on a shared machine would otherwise decide the best time);
- the longest pause of the main thread while another thread parses (and
  drops) a document of 200 MB.
"""

import concurrent.futures
import gc
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import _tarnwick  # noqa: E402
from corpus import catalog  # noqa: E402

THREADS = 4
ROUNDS = 5
QUERY_ROUNDS = 15
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What the parse and the queries need of the core; the replacement of operator new is for
# fault-injection builds alone.
DRIVER_FOLDERS = ["document", "memory", "runtime", "text", "xpath"]
DRIVER_LEFT_OUT = {"replaced_operator_new.cpp"}

# Threads that live across rounds, as a program's pool would: the core keeps
# node memory per thread, which a thread made afresh for every round never
# gets to reuse (the sequential runs on the main thread would).
POOL = concurrent.futures.ThreadPoolExecutor(max_workers=THREADS)


def in_threads(jobs):
    """Seconds to run every job on a thread of its own, all at once."""
    start = time.perf_counter()
    for future in [POOL.submit(job) for job in jobs]:
        future.result()
    return time.perf_counter() - start


def in_sequence(jobs):
    start = time.perf_counter()
    for job in jobs:
        job()
    return time.perf_counter() - start


def best_pair(jobs, rounds=ROUNDS):
    """Best sequential and best threaded time, the two taking turns."""
    sequential = threaded = float("inf")
    for _ in range(rounds):
        gc.collect()
        sequential = min(sequential, in_sequence(jobs))
        gc.collect()
        threaded = min(threaded, in_threads(jobs))
    return sequential, threaded


def parse_scaling(data):
    copies = [bytes(bytearray(data)) for _ in range(THREADS)]
    # Each job drops its document where it made it, as the plain C++ threads
    # do; the core then reuses that thread's node memory in the next round.
    jobs = [lambda text=text: _tarnwick.parse(text) and None for text in copies]
    sequential, threaded = best_pair(jobs)
    print(f"parse: {THREADS} documents in sequence {sequential * 1000:8.1f} ms, "
          f"on {THREADS} threads {threaded * 1000:8.1f} ms: {sequential / threaded:.2f}x")


class NativeDriver:
    """The plain C++ driver (bench/threads_driver.cpp), built once in a
    temporary folder with the document written beside it; None of it when
    g++ is missing."""

    def __init__(self, data):
        self.compiler = shutil.which("g++")
        self.work = tempfile.TemporaryDirectory()
        self.driver = os.path.join(self.work.name, "threads_driver")
        self.document = os.path.join(self.work.name, "catalog.xml")
        if self.compiler is None:
            return
        sources = [path for folder in DRIVER_FOLDERS for path in sorted(glob.glob(os.path.join(ROOT, "src", folder, "*.cpp")))
                   if os.path.basename(path) not in DRIVER_LEFT_OUT]
        subprocess.run([self.compiler, "-O3", "-std=c++17", "-pthread", "-I", os.path.join(ROOT, "src"),
                        os.path.join(ROOT, "bench", "threads_driver.cpp"), *sources, "-o", self.driver], check=True)
        with open(self.document, "wb") as f:
            f.write(data)

    def available(self):
        return self.compiler is not None

    def run(self, mode, rounds, *expression):
        """Best sequential and best threaded seconds."""
        output = subprocess.run([self.driver, mode, self.document, str(THREADS), str(rounds), *expression],
                                check=True, capture_output=True, text=True).stdout
        sequential, threaded = map(float, output.split())
        return sequential, threaded

    def close(self):
        self.work.cleanup()


def native_parse_scaling(native):
    if not native.available():
        print("parse in plain C++ threads: skipped (no g++)")
        return
    sequential, threaded = native.run("parse", ROUNDS)
    print(f"parse in plain C++ threads: in sequence {sequential * 1000:8.1f} ms, "
          f"on {THREADS} threads {threaded * 1000:8.1f} ms: {sequential / threaded:.2f}x")


def query_scaling(data, native):
    doc = _tarnwick.parse(data)
    items = data.count(b"<item ")
    queries = [
        ("xpath", f"//item[@id='{items // 2}']"),
        ("xpath", "//item[price > 99]"),
        ("xpath", "//item[@category='c3']/name"),
        ("xpath_string", f"//item[@id='{items // 3}']/description"),
    ]
    for method, expression in queries:
        query = getattr(doc, method)
        expected = query(expression)
        jobs = [lambda: query(expression) for _ in range(THREADS)]
        sequential, threaded = best_pair(jobs, QUERY_ROUNDS)
        found = len(expected) if isinstance(expected, list) else repr(expected)
        native_figure = ""
        if native.available():
            mode = "query" if method == "xpath" else "string"
            native_sequential, native_threaded = native.run(mode, QUERY_ROUNDS, expression)
            native_figure = f" (plain C++: {native_sequential / native_threaded:.2f}x)"
        print(f"query {method}({expression!r}) -> {found}: {THREADS} in sequence {sequential * 1000:8.1f} ms, "
              f"on {THREADS} threads {threaded * 1000:8.1f} ms: {sequential / threaded:.2f}x{native_figure}")


def longest_pause(data):
    """Longest gap between two turns of a loop on the main thread while
    another thread parses data and then drops the document."""
    done = threading.Event()

    def parse_and_drop():
        _tarnwick.parse(data)
        done.set()

    worker = threading.Thread(target=parse_and_drop)
    longest = 0.0
    last = time.perf_counter()
    start = last
    # The loop runs from before the worker starts to after it has dropped
    # the document, so that no pause of either end escapes it.
    worker.start()
    while not done.is_set():
        now = time.perf_counter()
        longest = max(longest, now - last)
        last = now
    worker.join()
    return longest, time.perf_counter() - start


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    data = catalog(int(size_mb * 1_000_000))
    print(f"document: {len(data) / 1e6:.1f} MB; best of {ROUNDS} interleaved rounds ({QUERY_ROUNDS} for the queries); "
          f"{os.cpu_count()} processors")
    native = NativeDriver(data)
    try:
        parse_scaling(data)
        native_parse_scaling(native)
        query_scaling(data, native)
    finally:
        native.close()
    del data
    large = catalog(200_000_000)
    pauses = [longest_pause(large) for _ in range(3)]
    pause, took = min(pauses)
    print(f"main thread's longest pause while another thread parses {len(large) / 1e6:.0f} MB "
          f"(in {took * 1000:.0f} ms): {pause * 1000:.1f} ms (of 3 runs: "
          f"{', '.join(f'{p * 1000:.1f}' for p, _ in pauses)} ms)")


if __name__ == "__main__":
    main()
