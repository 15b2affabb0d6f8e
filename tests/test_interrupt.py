"""Ctrl-C during a long parse, query or serialization.

Each case runs in a child process: a timer thread sends SIGINT to the main
thread while the call runs; the call must end in KeyboardInterrupt soon after,
and the process must then parse and query as before. The inputs are sized in
the child so that the uninterrupted call would take several times as long as
the signal waits, however fast the machine (or slow the sanitizer build) is.
"""

import json
import os
import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent(
    r"""
    import json, os, signal, sys, threading, time
    import _tarnwick

    case, work_dir = sys.argv[1], sys.argv[2]
    SIGNAL_AFTER = 0.1
    # A shell starts its background jobs with SIGINT ignored, and Python then
    # leaves it so: the child asks for the handler that raises KeyboardInterrupt.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    def sized(make, run):
        # Doubles the input until one uninterrupted call takes 1.5 times as
        # long as the signal waits, then takes four times that input: long
        # enough to be interrupted, and no larger, whatever the speed.
        scale = 1
        while True:
            subject = make(scale)
            start = time.perf_counter()
            run(subject)
            if time.perf_counter() - start > 1.5 * SIGNAL_AFTER:
                return make(scale * 4)
            scale *= 2

    def end_tags(scale):
        # End tags with nothing open leave no records: a long parse in little memory.
        return b"</a>" * (2_000_000 * scale)

    def siblings(scale):
        return _tarnwick.parse(b"<r>" + b"<a b='c'>t</a>" * (200_000 * scale) + b"</r>")

    def in_file(scale):
        path = os.path.join(work_dir, "long.xml")
        with open(path, "wb") as f:
            f.write(end_tags(scale))
        return path

    if case == "parse":
        subject = sized(end_tags, _tarnwick.parse)
        call = lambda: _tarnwick.parse(subject)
    elif case == "document":
        subject = sized(end_tags, _tarnwick.Document)
        call = lambda: _tarnwick.Document(subject)
    elif case == "parse-str":
        subject = sized(lambda scale: end_tags(scale).decode(), _tarnwick.parse)
        call = lambda: _tarnwick.parse(subject)
    elif case == "parse_file":
        subject = sized(in_file, _tarnwick.parse_file)
        call = lambda: _tarnwick.parse_file(subject)
    elif case == "validate":
        subject = sized(lambda scale: b"<a></a>" * (1_000_000 * scale), _tarnwick.validate)
        call = lambda: _tarnwick.validate(subject)
    elif case == "to_xml":
        subject = sized(siblings, lambda doc: doc.to_xml())
        call = lambda: subject.to_xml()
    elif case == "element-to_xml":
        subject = sized(siblings, lambda doc: doc.root.to_xml(False))
        call = lambda: subject.root.to_xml(False)
    elif case in ("xpath", "element-xpath", "xpath_string", "xpath-count"):
        # Quadratic, and stays so however the query is planned: every one of
        # 10^5 siblings tests each sibling that follows it.
        subject = _tarnwick.parse(b"<r>" + b"<a/>" * 100_000 + b"</r>")
        call = {
            "xpath": lambda: subject.xpath("/r/a/following-sibling::*[. = 'x']"),
            "element-xpath": lambda: subject.root.xpath("a/following-sibling::*[. = 'x']"),
            "xpath_string": lambda: subject.xpath_string("/r/a/following-sibling::*[. = 'x']"),
            # The same inside a predicate, where the count cannot stop early.
            "xpath-count": lambda: subject.xpath("//*[count(following-sibling::*) = -1]"),
        }[case]
    references = sys.getrefcount(subject)

    sent = []
    def interrupt():
        sent.append(time.perf_counter())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    timer = threading.Timer(SIGNAL_AFTER, interrupt)
    start = time.perf_counter()
    timer.start()
    try:
        call()
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "interrupted"
    ended = time.perf_counter()
    timer.join()

    doc = _tarnwick.parse('<r><a x="1">t</a><a x="2"/></r>')
    usable = (
        [a.attrs for a in doc.xpath("//a")] == [{"x": "1"}, {"x": "2"}]
        and doc.root.text == "t"
        and doc.to_xml(False) == '<?xml version="1.0" encoding="UTF-8"?><r><a x="1">t</a><a x="2"/></r>'
        and _tarnwick.validate("<a>") == ["Unclosed tag: <a>"]
    )
    print(json.dumps({
        "outcome": outcome,
        "latency": ended - sent[0] if sent else None,
        "references_kept": sys.getrefcount(subject) - references,
        "usable": usable,
    }))
    """
)

# The sanitizer runtime adds to the way out: releasing the parse's reserved
# node array means poisoning its shadow, some hundreds of milliseconds for
# the inputs here.
LATENCY_LIMIT = 1.0 if "asan" in os.environ.get("LD_PRELOAD", "") else 0.25

CASES = ["parse", "document", "parse-str", "parse_file", "validate", "to_xml", "element-to_xml", "xpath",
         "element-xpath", "xpath_string", "xpath-count"]


@pytest.mark.parametrize("case", CASES)
def test_sigint_raises_keyboard_interrupt_promptly(case, tmp_path):
    child = subprocess.run(
        [sys.executable, "-c", CHILD, case, str(tmp_path)], capture_output=True, text=True, timeout=300
    )
    assert child.returncode == 0, child.stderr
    result = json.loads(child.stdout.strip().splitlines()[-1])
    assert result["outcome"] == "interrupted"
    # The core asks for signals every 10 ms of its work; a loaded machine may
    # add to that, but not a quarter of a second.
    assert result["latency"] < LATENCY_LIMIT
    # Whatever the interrupted call held of its argument is released.
    assert result["references_kept"] == 0
    assert result["usable"]
