"""The installed command line, run as a user runs it: a table of invocations."""

import fcntl
import os
import pathlib
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

import pytest

import tarnwick
from tarnwick import cli

COMMAND = pathlib.Path(sys.executable).with_name("tarnwick")
DECL = '<?xml version="1.0" encoding="UTF-8"?>'
CATALOG = (pathlib.Path(__file__).parent.parent / "examples" / "catalog.xml").read_bytes()

FILES = {
    "catalog.xml": CATALOG,
    "small.xml": b'<a x="1"><b>one &amp; two</b><c/></a>',
    "other.xml": b"<a><b>three</b></a>",
    "broken.xml": b"<a><b></a>",
    "not-utf8.xml": b"<a>caf\xe9</a>",
    "words.xml": b"<a>word</a>",
    "split.xml": b"<a>&amp<![CDATA[;]]> &lt;<![CDATA[&lt;]]></a>",
}


@pytest.fixture
def workdir(tmp_path):
    for name, content in FILES.items():
        (tmp_path / name).write_bytes(content)
    (tmp_path / "folder").mkdir()
    return tmp_path


def run(workdir, *arguments, stdin=b"", command=(str(COMMAND),)):
    return subprocess.run(
        [*command, *arguments], cwd=workdir, input=stdin, capture_output=True, timeout=60
    )


NESTED = "a[" * 300

# (arguments, standard input, expected standard output, expected standard error, exit status)
INVOCATIONS = {
    "query elements as compact xml": (
        ["query", "//item/name", "catalog.xml"],
        b"",
        "<name>Tolerant Parsing &amp; You</name>\n<name>Byte Table</name>\n",
        "",
        0,
    ),
    "query names the files when there are several": (
        ["query", "//b", "small.xml", "other.xml"],
        b"",
        "small.xml: <b>one &amp; two</b>\nother.xml: <b>three</b>\n",
        "",
        0,
    ),
    "query a union in document order": (
        ["query", "//c | //b", "small.xml"],
        b"",
        "<b>one &amp; two</b>\n<c/>\n",
        "",
        0,
    ),
    "query with no match prints nothing": (["query", "//zzz", "small.xml"], b"", "", "", 0),
    "query count": (["query", "--count", "//item", "catalog.xml"], b"", "2\n", "", 0),
    "query count of several files": (
        ["query", "-c", "//b", "small.xml", "other.xml", "catalog.xml"],
        b"",
        "small.xml: 1\nother.xml: 1\ncatalog.xml: 0\n",
        "",
        0,
    ),
    "query string keeps references": (
        ["query", "--string", "//name", "catalog.xml"],
        b"",
        "Tolerant Parsing &amp; You\n",
        "",
        0,
    ),
    "query string of nothing is an empty line": (["query", "-s", "//zzz", "small.xml"], b"", "\n", "", 0),
    "query string of an attribute": (["query", "-s", "/a/@x", "small.xml"], b"", "1\n", "", 0),
    "query decode leaves elements as xml": (
        ["query", "--decode", "//b", "small.xml"],
        b"",
        "<b>one &amp; two</b>\n",
        "",
        0,
    ),
    "query standard input": (["query", "//b", "-"], b"<a><b>in</b></a>", "<b>in</b>\n", "", 0),
    "query standard input among files": (
        ["query", "-c", "//b", "-", "other.xml"],
        b"<b/><b/>",
        "<stdin>: 2\nother.xml: 1\n",
        "",
        0,
    ),
    "query jobs keep the order of the arguments": (
        ["query", "--jobs", "3", "//b", "other.xml", "small.xml", "other.xml", "small.xml"],
        b"",
        "other.xml: <b>three</b>\nsmall.xml: <b>one &amp; two</b>\n" * 2,
        "",
        0,
    ),
    "check a clean file": (["check", "small.xml"], b"", "", "", 0),
    "check reports problems with the file name": (
        ["check", "small.xml", "broken.xml"],
        b"",
        "broken.xml: Mismatched tags: expected </b>, got </a>\nbroken.xml: Unclosed tag: <a>\n",
        "",
        1,
    ),
    "check standard input": (
        ["check", "-"],
        b"</x>",
        "<stdin>: End tag </x> without matching start tag\n",
        "",
        1,
    ),
    "check with jobs": (
        ["check", "-j", "2", "broken.xml", "small.xml", "broken.xml"],
        b"",
        "broken.xml: Mismatched tags: expected </b>, got </a>\nbroken.xml: Unclosed tag: <a>\n" * 2,
        "",
        1,
    ),
    "format indents": (
        ["format", "small.xml"],
        b"",
        f'{DECL}\n<a x="1">\n  <b>one &amp; two</b>\n  <c/>\n</a>\n',
        "",
        0,
    ),
    "format compact": (
        ["format", "--compact", "small.xml"],
        b"",
        f'{DECL}<a x="1"><b>one &amp; two</b><c/></a>\n',
        "",
        0,
    ),
    "format standard input": (["format", "--compact", "-"], b"<a><b/></a>", f"{DECL}<a><b/></a>\n", "", 0),
    "a missing file": (
        ["query", "//a", "missing.xml"],
        b"",
        "",
        "tarnwick: missing.xml: No such file or directory\n",
        2,
    ),
    "a directory": (["check", "folder"], b"", "", "tarnwick: folder: Is a directory\n", 2),
    "a file that opens but cannot be read": (
        ["query", "//a", "/proc/self/mem"],
        b"",
        "",
        "tarnwick: /proc/self/mem: Input/output error\n",
        2,
    ),
    "the other files go on after a bad one": (
        ["query", "//b", "missing.xml", "other.xml"],
        b"",
        "other.xml: <b>three</b>\n",
        "tarnwick: missing.xml: No such file or directory\n",
        2,
    ),
    "a query nested too deeply is reported once": (
        ["query", NESTED, "small.xml", "other.xml"],
        b"",
        "",
        "tarnwick: XPath expression nested too deeply (more than 256 levels)\n",
        2,
    ),
    "a result that is not utf-8": (
        ["query", "//a", "not-utf8.xml"],
        b"",
        "",
        "tarnwick: not-utf8.xml: a result is not valid UTF-8 (invalid continuation byte at byte 6)\n",
        2,
    ),
    "number() on a word": (
        ["query", "//a[number() = 1]", "words.xml"],
        b"",
        "",
        "tarnwick: words.xml: the query failed: no number at the start of the text\n",
        2,
    ),
    "format a missing file": (["format", "missing.xml"], b"", "", "tarnwick: missing.xml: No such file or directory\n", 2),
    "format into a missing folder": (
        ["format", "small.xml", "-o", "nowhere/out.xml"],
        b"",
        "",
        "tarnwick: small.xml: cannot write nowhere/out.xml: No such file or directory\n",
        2,
    ),
    "version": (["--version"], b"", f"tarnwick {tarnwick.__version__}\n", "", 0),
}


@pytest.mark.parametrize(
    ("arguments", "stdin", "stdout", "stderr", "status"), INVOCATIONS.values(), ids=INVOCATIONS.keys()
)
def test_invocation(workdir, arguments, stdin, stdout, stderr, status):
    result = run(workdir, *arguments, stdin=stdin)
    assert (result.stdout.decode(), result.stderr.decode(), result.returncode) == (stdout, stderr, status)


USAGE_ERRORS = {
    "no command": [],
    "query without a file": ["query", "//a"],
    "jobs of zero": ["query", "--jobs", "0", "//a", "small.xml"],
    "jobs not a number": ["check", "--jobs", "many", "small.xml"],
    "count and string together": ["query", "--count", "--string", "//a", "small.xml"],
    "format of two files": ["format", "small.xml", "other.xml"],
    "an unknown command": ["frobnicate", "small.xml"],
}


@pytest.mark.parametrize("arguments", USAGE_ERRORS.values(), ids=USAGE_ERRORS.keys())
def test_usage_error(workdir, arguments):
    result = run(workdir, *arguments)
    assert result.returncode == 2
    assert result.stdout == b""
    assert b"usage: tarnwick" in result.stderr
    assert b"Traceback" not in result.stderr


def test_format_writes_the_output_file(workdir):
    result = run(workdir, "format", "small.xml", "-o", "out.xml")
    assert (result.stdout, result.stderr, result.returncode) == (b"", b"", 0)
    assert (workdir / "out.xml").read_text(encoding="utf-8") == tarnwick.parse_file(workdir / "small.xml").to_xml()


def test_compact_format_in_place_is_a_fixed_point(workdir):
    assert run(workdir, "format", "--compact", "catalog.xml", "-o", "catalog.xml").returncode == 0
    once = (workdir / "catalog.xml").read_bytes()
    assert run(workdir, "format", "--compact", "catalog.xml", "-o", "catalog.xml").returncode == 0
    assert (workdir / "catalog.xml").read_bytes() == once
    assert tarnwick.parse(once).root.to_xml(False) == tarnwick.parse(CATALOG).root.to_xml(False)


def test_python_dash_m_is_the_same_command(workdir):
    result = run(workdir, "query", "-c", "//b", "small.xml", command=(sys.executable, "-m", "tarnwick"))
    assert (result.stdout, result.returncode) == (b"1\n", 0)


def test_jobs_give_the_order_of_the_arguments(workdir):
    names = []
    for i in range(40):
        name = f"doc{i}.xml"
        # Sizes vary, so that the threads finish in another order than they start.
        (workdir / name).write_text(f"<r>{'<x/>' * ((i * 7919) % 5000)}<id>{i}</id></r>")
        names.append(name)
    result = run(workdir, "query", "--jobs", "8", "-s", "//id", *names)
    assert result.stdout.decode().splitlines() == [f"doc{i}.xml: {i}" for i in range(40)]


def test_a_path_with_a_nul_byte(workdir, capsys, monkeypatch):
    # No process can be handed such an argument, so the command runs in this one.
    monkeypatch.chdir(workdir)
    assert cli.main(["query", "//b", "bad\0name.xml", "other.xml"]) == 2
    captured = capsys.readouterr()
    assert captured.out == "other.xml: <b>three</b>\n"
    assert captured.err == "tarnwick: bad\0name.xml: the path contains a NUL byte\n"
    assert cli.main(["check", "bad\0name.xml"]) == 2
    assert capsys.readouterr().err == "tarnwick: bad\0name.xml: the path contains a NUL byte\n"


def wait_until_reading_standard_input(pid, seconds=60):
    """Waits until some thread of the process sits in read(0, ...): past start-up, busy for certain."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
            try:
                call = (task / "syscall").read_text().split()
            except OSError:
                continue
            if call[:2] == ["0", "0x0"]:  # read, on file descriptor 0
                return
        time.sleep(0.02)
    raise AssertionError("the command never read its standard input")


def read_line(fd, seconds=30):
    line = b""
    deadline = time.monotonic() + seconds
    while not line.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            chunk = os.read(fd, 1)
            if not chunk:
                break
            line += chunk
    return line


@pytest.mark.parametrize("jobs", ["1", "2"], ids=["in the main thread", "on threads"])
def test_ctrl_c_ends_the_command_without_a_traceback(workdir, jobs):
    # In the main thread the file is done before standard input is read, and
    # its line waits in the output buffer when the signal comes. On threads
    # both are read at once: the signal waits for the file's line, written
    # at once with the output unbuffered.
    env = dict(os.environ, PYTHONUNBUFFERED="1") if jobs != "1" else None
    # Standard input held open keeps the command busy until the signal comes.
    process = subprocess.Popen(
        [str(COMMAND), "query", "--jobs", jobs, "//b", "small.xml", "-"],
        cwd=workdir,
        env=env,
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )
    try:
        wait_until_reading_standard_input(process.pid)
        written = read_line(process.stdout.fileno()) if env is not None else b""
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=30)
    finally:
        process.stdin.close()
    assert (process.returncode, stderr) == (130, b"\n")
    # What was done before the signal is not lost.
    assert written + stdout == b"small.xml: <b>one &amp; two</b>\n"


def test_no_progress_bar_when_standard_error_is_no_terminal(workdir):
    result = run(workdir, "query", "-c", "//b", *["small.xml"] * 50)
    assert result.stderr == b""


def read_until_exit(process, fd, seconds):
    output = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        elif process.poll() is not None:
            break
    return output


def test_progress_bar_on_a_terminal_once_the_run_takes_a_moment(workdir):
    # Standard input is one of the files and stays open past the bar's delay,
    # so the run is slow for certain; the bar shows when that file is done.
    leader, follower = pty.openpty()
    # A terminal of no width would show a bar of no characters.
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    process = subprocess.Popen(
        [str(COMMAND), "query", "-c", "//b", "small.xml", "-", "other.xml"],
        cwd=workdir,
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=follower,
    )
    os.close(follower)
    try:
        wait_until_reading_standard_input(process.pid)
        time.sleep(cli.PROGRESS_DELAY_SECONDS + 0.3)
        process.stdin.write(b"<b/>")
        process.stdin.close()
        stdout = process.stdout.read()
        assert process.wait(timeout=60) == 0
        bar = read_until_exit(process, leader, 5).decode(errors="replace")
    finally:
        os.close(leader)
    assert stdout == b"small.xml: 1\n<stdin>: 1\nother.xml: 1\n"
    # The bar first shows when the second file is done, past the delay.
    assert re.search(r"\b2/3 ", bar), bar


VALUE_INVOCATIONS = {
    "attribute values": (["query", "//item/@id", "catalog.xml"], "1\n2\n"),
    "text as written": (["query", "//name/text()", "catalog.xml"], "Tolerant Parsing &amp; You\nByte Table\n"),
    "text decoded": (["query", "--decode", "//name/text()", "catalog.xml"], "Tolerant Parsing & You\nByte Table\n"),
    "cdata stays as written when decoded": (
        ["query", "-d", "//note/text()", "catalog.xml"],
        "<fragile> & handle with care\n",
    ),
    "string decoded": (["query", "-d", "-s", "//name", "catalog.xml"], "Tolerant Parsing & You\n"),
    "no reference across a cdata boundary": (["query", "-d", "-s", "/a", "split.xml"], "&amp; <&lt;\n"),
}


@pytest.mark.parametrize(("arguments", "stdout"), VALUE_INVOCATIONS.values(), ids=VALUE_INVOCATIONS.keys())
def test_value_invocation(workdir, arguments, stdout):
    result = run(workdir, *arguments)
    assert (result.stdout.decode(), result.stderr.decode(), result.returncode) == (stdout, "", 0)
