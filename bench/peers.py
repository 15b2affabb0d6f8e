"""Tarnwick beside pugixml, lxml and ElementTree on a corpus of workloads.

Run: python bench/peers.py [--quick] [--only NAME ...] [--no-plot]
Needs the bench extra (pip install ".[bench]": lxml, matplotlib), a C++
compiler and the Debian package libpugixml-dev, which the set-up installs with
apt-get when it runs as root and the package is missing; without it the
pugixml columns are left empty and the report says so.

All libraries run in this one process, in rounds: every round parses the same
buffer once with each library, in turn, so a burst of load on the shared
machine touches all of them alike; each figure is the best round, after one
untimed round that warms every library up, and the ratio of the medians is
shown beside the best one. Tarnwick is timed from Python
(`_tarnwick.parse(bytes)`, conversion of the argument included); pugixml 1.13
(`load_buffer` with `parse_default`) and the memchr scan run in a small C++
driver, bench/peer_driver.cpp, built here and loaded with ctypes, which times
its own work. Measures in a fresh process (the first
parse there, memory held) run this script again as a worker.

Writes bench/results.md and docs/benchmark.png.
"""

import argparse
import ctypes
import datetime
import gc
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import _tarnwick  # noqa: E402
import corpus  # noqa: E402

try:
    from lxml import etree
except ImportError:  # the comparison is optional, our own figures are not
    etree = None

CORPUS_DIR = os.path.join(ROOT, "build", "bench-corpus")
DRIVER_DIR = os.path.join(ROOT, "build", "bench-driver")
RESULTS = os.path.join(HERE, "results.md")
PLOT = os.path.join(ROOT, "docs", "benchmark.png")
MB = 1_000_000

# name, description, how to get the bytes: a generator of ours, or a file
# that a Debian package installs on this machine.
GENERATED = [
    ("catalog-1MB", "catalog of items, 1 MB", lambda: corpus.catalog(1 * MB)),
    ("catalog-20MB", "catalog of items, 20 MB", lambda: corpus.catalog(20 * MB)),
    ("catalog-200MB", "catalog of items, 200 MB", lambda: corpus.catalog(200 * MB)),
    ("attributes", "ten attributes per element, 20 MB", lambda: corpus.attribute_heavy(20 * MB)),
    ("text", "long paragraphs, 20 MB", lambda: corpus.text_heavy(20 * MB)),
    ("deep", "200 levels of nesting, 4 MB", lambda: corpus.deep(4 * MB)),
    ("wide", "10^6 siblings, 4 MB", corpus.wide),
    ("auction", "XMark-like auction site, 12 MB", lambda: corpus.auction(12 * MB)),
]
SYSTEM_FILES = [
    ("mime-types", "shared-mime-info", "/usr/share/mime/packages/freedesktop.org.xml"),
    ("iso-639-3", "iso-codes", "/usr/share/xml/iso-codes/iso_639-3.xml"),
    ("iso-3166-2", "iso-codes", "/usr/share/xml/iso-codes/iso_3166-2.xml"),
    ("xkb-rules", "xkb-data", "/usr/share/X11/xkb/rules/base.xml"),
]
QUICK_SKIP = {"catalog-200MB"}
# ElementTree needs seconds per megabyte of these; beyond this size it would
# dominate the run, so it is left out there.
ELEMENTTREE_MAX_BYTES = 25 * MB
# The workload on which the cost of the first parse in fresh memory is shown.
COLD_WORKLOAD = "catalog-20MB"
PAUSE_SECONDS = 3.0

TARGETS = {
    "parse vs pugixml, catalog-20MB": 2.5,
    "parse vs lxml, catalog-20MB": 8.0,
    "parse vs pugixml, every other workload": 2.0,
    "serialize vs pugixml save, every workload": 2.0,
    "validate time / memchr scan time, at most": 3.0,
    "catalog-200MB / catalog-20MB parse time, at most": 11.0,
    "first parse and after a pause / back-to-back, at most": 1.5,
    "memory held / input, catalog, at most": 3.0,
}


# ---- corpus --------------------------------------------------------------------


def workload_paths(quick, only):
    """(name, description, path) of every workload, generating what is missing."""
    os.makedirs(CORPUS_DIR, exist_ok=True)
    rows = []
    for name, description, make in GENERATED:
        if (quick and name in QUICK_SKIP) or (only and name not in only):
            continue
        path = os.path.join(CORPUS_DIR, name + ".xml")
        if not os.path.exists(path):
            print(f"generating {name} ...", flush=True)
            data = make()
            with open(path + ".part", "wb") as f:
                f.write(data)
            os.replace(path + ".part", path)
        rows.append((name, description, path))
    for name, package, path in SYSTEM_FILES:
        if only and name not in only:
            continue
        if os.path.exists(path):
            rows.append((name, f"{os.path.basename(path)} from Debian package {package}", path))
        else:
            print(f"skipping {name}: {path} is not installed (Debian package {package})")
    return rows


# ---- the C++ driver ------------------------------------------------------------


def pugixml_installed():
    return os.path.exists("/usr/include/pugixml.hpp")


def ensure_pugixml():
    """Installs libpugixml-dev with apt-get when it is missing and we may."""
    if pugixml_installed():
        return True
    if shutil.which("apt-get") and os.geteuid() == 0:
        print("installing libpugixml-dev with apt-get ...", flush=True)
        subprocess.run(["apt-get", "install", "-y", "-q", "libpugixml-dev"], check=False)
    if not pugixml_installed():
        print("pugixml is MISSING: install the Debian package libpugixml-dev; its columns stay empty")
        return False
    return True


def load_driver():
    if not ensure_pugixml():
        return None
    source = os.path.join(HERE, "peer_driver.cpp")
    library = os.path.join(DRIVER_DIR, "peer_driver.so")
    if not os.path.exists(library) or os.path.getmtime(library) < os.path.getmtime(source):
        os.makedirs(DRIVER_DIR, exist_ok=True)
        compiler = os.environ.get("CXX", "c++")
        subprocess.run([compiler, "-O2", "-std=c++17", "-shared", "-fPIC", "-o", library, source, "-lpugixml"],
                       check=True)
    driver = ctypes.CDLL(library)
    size_t_p = ctypes.POINTER(ctypes.c_size_t)
    driver.peer_parse.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int64)]
    driver.peer_parse.restype = ctypes.c_void_p
    driver.peer_free.argtypes = [ctypes.c_void_p]
    driver.peer_free.restype = None
    driver.peer_save.argtypes = [ctypes.c_void_p, size_t_p]
    driver.peer_save.restype = ctypes.c_int64
    driver.memchr_scan.argtypes = [ctypes.c_char_p, ctypes.c_size_t, size_t_p]
    driver.memchr_scan.restype = ctypes.c_int64
    return driver


def pugixml_version():
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libpugixml-dev"], capture_output=True, text=True)
        return out.stdout.strip() or "?"
    except OSError:
        return "?"


# ---- the libraries, each as (parse, free, serialize) over the same bytes ------------


class PythonLibrary:
    """A library called from Python: its parse and its compact writer."""

    def __init__(self, name, parse, serialize):
        self.name = name
        self._parse = parse
        self._serialize = serialize

    def parse(self, data):
        start = time.perf_counter()
        document = self._parse(data)
        return time.perf_counter() - start, document

    def free(self, document):
        del document

    def serialize(self, document):
        # The output is freed after the clock is read, as the C++ peer's is.
        start = time.perf_counter()
        output = self._serialize(document)
        elapsed = time.perf_counter() - start
        del output
        return elapsed


class Pugixml:
    name = "pugixml"

    def __init__(self, driver):
        self.driver = driver

    def parse(self, data):
        elapsed = ctypes.c_int64()
        handle = self.driver.peer_parse(data, len(data), ctypes.byref(elapsed))
        if not handle:
            raise RuntimeError("pugixml refused the document")
        return elapsed.value / 1e9, handle

    def free(self, handle):
        self.driver.peer_free(handle)

    def serialize(self, handle):
        length = ctypes.c_size_t()
        return self.driver.peer_save(handle, ctypes.byref(length)) / 1e9


def libraries(driver):
    libs = [PythonLibrary("tarnwick", _tarnwick.parse, lambda document: document.to_xml(False))]
    if driver is not None:
        libs.append(Pugixml(driver))
    if etree is not None:
        libs.append(PythonLibrary("lxml", etree.fromstring, etree.tostring))
    libs.append(PythonLibrary("ElementTree", ElementTree.fromstring, ElementTree.tostring))
    return libs


def library_by_name(name, driver):
    for lib in libraries(driver):
        if lib.name == name:
            return lib
    raise SystemExit(f"no library {name}")


# ---- measures ------------------------------------------------------------------------


def rounds_for(size):
    if size > 100 * MB:
        return 3
    return max(7, min(41, int(100 * MB / size)))


def interleaved_rounds(actions, rounds):
    """Best and median time of each action, after one untimed round that
    warms every library up (its first output buffer, its code); every round
    runs each action once, starting with a different one each round."""
    times = {label: [] for label in actions}
    labels = list(actions)
    for action in actions.values():
        gc.collect()
        action()
    for r in range(rounds):
        for k in range(len(labels)):
            label = labels[(r + k) % len(labels)]
            gc.collect()
            times[label].append(actions[label]())
    best = {label: min(t) for label, t in times.items()}
    median = {label: statistics.median(t) for label, t in times.items()}
    return best, median


def parse_action(lib, data):
    def run():
        seconds, document = lib.parse(data)
        lib.free(document)
        return seconds

    return run


def rejection(lib, data):
    """Why the library cannot take part, or None: ElementTree only runs below
    its size limit, and a library that rejects the document as malformed is
    left out of its row."""
    if lib.name == "ElementTree" and len(data) > ELEMENTTREE_MAX_BYTES:
        return "size"
    try:
        lib.free(lib.parse(data)[1])
    except Exception as error:  # lxml and ElementTree reject what is not well-formed
        message = str(error).splitlines()[0]
        print(f"  {lib.name} rejects it: {message}")
        return message
    return None


def measure_workload(name, path, libs, driver):
    with open(path, "rb") as f:
        data = f.read()
    size = len(data)
    rounds = rounds_for(size)
    refused = {lib.name: rejection(lib, data) for lib in libs}
    usable = [lib for lib in libs if refused[lib.name] is None]
    rejected = {name: why for name, why in refused.items() if why not in (None, "size")}
    parse, parse_median = interleaved_rounds({lib.name: parse_action(lib, data) for lib in usable}, rounds)

    # The same text as a str, made afresh for every round outside the timing,
    # so that each parse pays for the UTF-8 form a non-ASCII str must build.
    def run_from(make_argument):
        def run():
            argument = make_argument()
            start = time.perf_counter()
            document = _tarnwick.parse(argument)
            seconds = time.perf_counter() - start
            del document
            return seconds

        return run

    from_str, _ = interleaved_rounds({"bytes": run_from(lambda: data), "str": run_from(data.decode)}, rounds)

    documents = {lib.name: lib.parse(data)[1] for lib in usable if lib.name != "ElementTree"}
    serialize_actions = {
        lib.name: (lambda lib=lib, doc=documents[lib.name]: lib.serialize(doc)) for lib in usable if lib.name in documents
    }
    serialize, serialize_median = interleaved_rounds(serialize_actions, rounds)
    for lib in usable:
        if lib.name in documents:
            lib.free(documents.pop(lib.name))

    def run_validate():
        start = time.perf_counter()
        _tarnwick.validate(data)
        return time.perf_counter() - start

    check_actions = {"validate": run_validate}
    if driver is not None:
        found = ctypes.c_size_t()
        check_actions["memchr"] = lambda: driver.memchr_scan(data, size, ctypes.byref(found)) / 1e9
    check, _ = interleaved_rounds(check_actions, rounds)
    return {"size": size, "rounds": rounds, "libs": [lib.name for lib in usable], "parse": parse,
            "parse_median": parse_median, "from_str": from_str, "serialize": serialize, "serialize_median": serialize_median,
            "check": check, "rejected": rejected}


def run_worker(arguments):
    """Runs in a fresh process and prints one JSON result."""
    mode, lib_name, path = arguments
    driver = load_driver() if lib_name == "pugixml" else None
    lib = library_by_name(lib_name, driver)
    with open(path, "rb") as f:
        data = f.read()
    if mode == "first":
        seconds, document = lib.parse(data)
        print(json.dumps({"seconds": seconds}))
    elif mode == "held":
        gc.collect()
        before = resident_bytes()
        seconds, document = lib.parse(data)
        gc.collect()
        print(json.dumps({"held": resident_bytes() - before}))
    elif mode == "pause":
        after_pause, back_to_back = [], []
        for _ in range(3):
            lib.free(lib.parse(data)[1])
            time.sleep(PAUSE_SECONDS)
            seconds, document = lib.parse(data)
            lib.free(document)
            after_pause.append(seconds)
        for _ in range(7):
            seconds, document = lib.parse(data)
            lib.free(document)
            back_to_back.append(seconds)
        # Medians on both sides, like the first parse's median of processes.
        print(json.dumps({"pause": statistics.median(after_pause), "back_to_back": statistics.median(back_to_back)}))


def resident_bytes():
    """Anonymous resident memory: what the process allocated and touched. The
    pages of a library's code that its first parse brings in are left out,
    since they are shared with every other use of the library, not held by
    the document."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no RssAnon in /proc/self/status")


def worker(mode, lib_name, path):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--worker", mode, lib_name, path],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr)
    return json.loads(out.stdout.strip().splitlines()[-1])


def measure_cold(path, names):
    """First parse in a fresh process (median of five processes), a parse
    PAUSE_SECONDS after the previous one (median of three), and back-to-back
    parses (median of seven)."""
    rows = {}
    for name in names:
        first = statistics.median(worker("first", name, path)["seconds"] for _ in range(5))
        paused = worker("pause", name, path)
        rows[name] = {"first": first, "pause": paused["pause"], "back_to_back": paused["back_to_back"]}
    return rows


def measure_held(paths, names, results):
    return {
        workload: {name: worker("held", name, path)["held"] for name in names if name in results[workload]["libs"]}
        for workload, _, path in paths
    }


# ---- report --------------------------------------------------------------------------


def machine_description():
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, Linux {platform.release()}"


def ratio(a, b):
    return a / b if a and b else float("nan")


def times(a, b):
    """The ratio a / b as a table cell, or "-" where either is missing."""
    return f"{a / b:.2f}x" if a and b else "-"


def report(results, cold, held, lib_names, pugixml_note):
    lines = []
    out = lines.append
    date = datetime.date.today().isoformat()
    out("# Benchmark: Tarnwick beside pugixml, lxml and ElementTree")
    out("")
    out(f"Measured {date} on {machine_description()}, by `python bench/peers.py`.")
    out(f"Python {platform.python_version()}; pugixml {pugixml_note}; lxml "
        f"{'.'.join(map(str, etree.LXML_VERSION)) if etree else 'missing'}. Best of interleaved rounds "
        "(the count is in the table) after one untimed warm-up round, and the ratio of the medians beside it; MB/s are megabytes of input per second. Tarnwick is timed from Python, the "
        "conversion of its argument included; pugixml in C++ (bench/peer_driver.cpp) on the same buffer.")
    out("")
    out("## Parse (MB/s)")
    out("")
    names = [n for n in lib_names]
    out("| workload | MB | rounds | " + " | ".join(names) + " | vs pugixml | vs lxml | vs pugixml, medians |")
    out("|---|---:|---:|" + "---:|" * len(names) + "---:|---:|---:|")
    for workload, row in results.items():
        mb = row["size"] / MB
        speeds = {n: mb / row["parse"][n] for n in row["parse"]}
        cells = [f"{speeds[n]:.0f}" if n in speeds else "-" for n in names]
        vs_pugi = times(speeds.get("tarnwick"), speeds.get("pugixml"))
        vs_lxml = times(speeds.get("tarnwick"), speeds.get("lxml"))
        medians = row["parse_median"]
        vs_pugi_median = times(medians.get("pugixml"), medians.get("tarnwick"))
        out(f"| {workload} | {mb:.1f} | {row['rounds']} | " + " | ".join(cells)
            + f" | {vs_pugi} | {vs_lxml} | {vs_pugi_median} |")
    out("")
    for workload, row in results.items():
        for name, why in row.get("rejected", {}).items():
            out(f"- {name} rejects {workload}: {why}")
    if any(row.get("rejected") for row in results.values()):
        out("")
    out("## Serialize, compact (MB of input per second)")
    out("")
    ser_names = [n for n in names if n != "ElementTree"]
    out("| workload | " + " | ".join(ser_names) + " | vs pugixml save | vs lxml | vs pugixml save, medians |")
    out("|---|" + "---:|" * len(ser_names) + "---:|---:|---:|")
    for workload, row in results.items():
        mb = row["size"] / MB
        speeds = {n: mb / row["serialize"][n] for n in row["serialize"]}
        cells = [f"{speeds[n]:.0f}" if n in speeds else "-" for n in ser_names]
        medians = row["serialize_median"]
        out(f"| {workload} | " + " | ".join(cells)
            + f" | {times(speeds.get('tarnwick'), speeds.get('pugixml'))}"
            f" | {times(speeds.get('tarnwick'), speeds.get('lxml'))}"
            f" | {times(medians.get('pugixml'), medians.get('tarnwick'))} |")
    out("")
    out("## Parse from str beside bytes (ms)")
    out("")
    out("| workload | bytes | str | str / bytes |")
    out("|---|---:|---:|---:|")
    for workload, row in results.items():
        b, t = row["from_str"]["bytes"], row["from_str"]["str"]
        out(f"| {workload} | {b * 1e3:.2f} | {t * 1e3:.2f} | {t / b:.2f}x |")
    out("")
    out("## Validate beside a memchr scan for '<' (ms)")
    out("")
    out("| workload | validate | memchr scan | validate / scan |")
    out("|---|---:|---:|---:|")
    for workload, row in results.items():
        v, m = row["check"].get("validate"), row["check"].get("memchr")
        out(f"| {workload} | {v * 1000:.2f} | {m * 1000 if m else float('nan'):.2f} | {ratio(v, m):.2f}x |")
    out("")
    if "catalog-20MB" in results and "catalog-200MB" in results:
        out("## Cost that grows with the size")
        out("")
        small, large = results["catalog-20MB"], results["catalog-200MB"]
        for n in names:
            if n in small["parse"] and n in large["parse"]:
                out(f"- {n}: catalog-200MB takes {ratio(large['parse'][n], small['parse'][n]):.1f}x the time of "
                    f"catalog-20MB ({large['size'] / small['size']:.1f}x the bytes)")
        out("")
    if cold:
        out(f"## Fresh memory: {COLD_WORKLOAD} (ms)")
        out("")
        out(f"| library | first parse in a fresh process | parse {PAUSE_SECONDS:g} s after the previous one | "
            "back-to-back | first / back-to-back | after pause / back-to-back |")
        out("|---|---:|---:|---:|---:|---:|")
        for n, row in cold.items():
            out(f"| {n} | {row['first'] * 1000:.1f} | {row['pause'] * 1000:.1f} | {row['back_to_back'] * 1000:.1f} | "
                f"{ratio(row['first'], row['back_to_back']):.2f}x | {ratio(row['pause'], row['back_to_back']):.2f}x |")
        out("")
    if held:
        held_names = [n for n in lib_names if n != "ElementTree"]
        out("## Memory held by a parsed document (anonymous resident memory added while it is held; MB, x input)")
        out("")
        out("| workload | " + " | ".join(held_names) + " |")
        out("|---|" + "---:|" * len(held_names))
        for workload, row in held.items():
            size = results[workload]["size"] if workload in results else None
            cells = [f"{row[n] / MB:.1f} ({ratio(row[n], size):.2f}x)" if n in row else "-" for n in held_names]
            out(f"| {workload} | " + " | ".join(cells) + " |")
        out("")
    out("## Targets")
    out("")
    for line in check_targets(results, cold, held):
        out(f"- {line}")
    out("")
    return "\n".join(lines)


def check_targets(results, cold, held):
    verdicts = []

    def verdict(label, value, ok):
        verdicts.append(f"{label}: {value} {'met' if ok else 'MISSED'}")

    for workload, row in results.items():
        p = row["parse"]
        if "pugixml" in p:
            bar = TARGETS["parse vs pugixml, catalog-20MB"] if workload == "catalog-20MB" else \
                TARGETS["parse vs pugixml, every other workload"]
            r = p["pugixml"] / p["tarnwick"]
            verdict(f"parse {workload} vs pugixml >= {bar}x", f"{r:.2f}x", r >= bar)
        if workload == "catalog-20MB" and "lxml" in p:
            r = p["lxml"] / p["tarnwick"]
            verdict(f"parse {workload} vs lxml >= 8x", f"{r:.2f}x", r >= TARGETS["parse vs lxml, catalog-20MB"])
        r = row["from_str"]["str"] / row["from_str"]["bytes"]
        verdict(f"parse {workload} from str within 1.3x of bytes", f"{r:.2f}x", r <= 1.3)
        s = row["serialize"]
        if "pugixml" in s:
            r = s["pugixml"] / s["tarnwick"]
            verdict(f"serialize {workload} vs pugixml save >= 2x", f"{r:.2f}x", r >= 2.0)
        c = row["check"]
        if "memchr" in c:
            r = c["validate"] / c["memchr"]
            verdict(f"validate {workload} within 3x of memchr", f"{r:.2f}x", r <= 3.0)
    if "catalog-20MB" in results and "catalog-200MB" in results:
        r = results["catalog-200MB"]["parse"]["tarnwick"] / results["catalog-20MB"]["parse"]["tarnwick"]
        verdict("catalog-200MB within 11x of catalog-20MB", f"{r:.1f}x", r <= 11.0)
    if cold and "tarnwick" in cold:
        row = cold["tarnwick"]
        for key, label in (("first", "first parse in a fresh process"), ("pause", "parse after a pause")):
            r = row[key] / row["back_to_back"]
            verdict(f"{label} within 1.5x of back-to-back", f"{r:.2f}x", r <= 1.5)
    if held:
        for workload, row in held.items():
            if workload.startswith("catalog") and workload in results and "tarnwick" in row:
                r = row["tarnwick"] / results[workload]["size"]
                verdict(f"memory held {workload} at most 3x the input", f"{r:.2f}x", r <= 3.0)
    return verdicts


def plot(results, lib_names):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is missing: no plot (pip install '.[bench]')")
        return
    workloads = list(results)
    width = 0.8 / len(lib_names)
    fig, ax = plt.subplots(figsize=(13, 5.5))
    for k, name in enumerate(lib_names):
        xs, ys = [], []
        for i, workload in enumerate(workloads):
            row = results[workload]
            if name in row["parse"]:
                xs.append(i + (k - (len(lib_names) - 1) / 2) * width)
                ys.append(row["size"] / MB / row["parse"][name])
        ax.bar(xs, ys, width, label=name)
    ax.set_xticks(range(len(workloads)))
    ax.set_xticklabels(workloads, rotation=25, ha="right")
    ax.set_ylabel("parse throughput, MB/s (higher is better)")
    ax.set_yscale("log")
    ax.grid(axis="y", which="both", alpha=0.3)
    ax.legend()
    ax.set_title(f"Parse throughput per workload, measured {datetime.date.today().isoformat()}\n"
                 f"{machine_description()}", fontsize=10)
    fig.tight_layout()
    os.makedirs(os.path.dirname(PLOT), exist_ok=True)
    fig.savefig(PLOT, dpi=110)
    print(f"plot written to {os.path.relpath(PLOT, ROOT)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="leave out the 200 MB catalog and fresh-memory runs")
    parser.add_argument("--only", nargs="*", default=None, help="workloads to run")
    parser.add_argument("--no-plot", action="store_true")
    parser.add_argument("--no-write", action="store_true", help="print only; keep results.md and the plot")
    parser.add_argument("--worker", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        run_worker(args.worker)
        return

    driver = load_driver()
    libs = libraries(driver)
    lib_names = [lib.name for lib in libs]
    paths = workload_paths(args.quick, set(args.only) if args.only else None)
    results = {}
    for name, description, path in paths:
        print(f"measuring {name} ({description}) ...", flush=True)
        results[name] = measure_workload(name, path, libs, driver)
    held_names = [n for n in lib_names if n != "ElementTree"]
    cold = None
    held = None
    if not args.quick:
        cold_path = next((p for n, _, p in paths if n == COLD_WORKLOAD), None)
        if cold_path:
            print("measuring fresh-memory parses ...", flush=True)
            cold = measure_cold(cold_path, held_names)
        print("measuring memory held ...", flush=True)
        held = measure_held(paths, held_names, results)
    text = report(results, cold, held, lib_names, pugixml_version() if driver else "MISSING")
    print(text)
    if not args.no_write:
        with open(RESULTS, "w") as f:
            f.write(text + "\n")
        print(f"results written to {os.path.relpath(RESULTS, ROOT)}")
        if not args.no_plot:
            plot(results, lib_names)


if __name__ == "__main__":
    main()
