"""The command line: ``tarnwick query``, ``tarnwick check`` and ``tarnwick format``.

Every problem with the input (a file that cannot be read, a query the engine
refuses, a result that is not UTF-8) becomes one line on standard error and a
non-zero exit status, never a traceback.
"""

from __future__ import annotations

import argparse
import io
import os
import signal
import sys
from collections.abc import Callable, Iterator, Sequence
from contextlib import contextmanager
from typing import TYPE_CHECKING, NoReturn, TextIO

import tarnwick
from tarnwick import _native

if TYPE_CHECKING:
    from concurrent.futures import Future

    from tqdm import tqdm

PROGRAM = "tarnwick"
STDIN_NAME = "<stdin>"

# Exit statuses.
OK = 0
PROBLEMS_FOUND = 1  # check: some file has tag problems
BAD_INPUT = 2  # a file, a query or an argument could not be used
INTERRUPTED = 130  # as a shell reports a process ended by Ctrl-C

# A run shorter than this shows no progress bar at all.
PROGRESS_DELAY_SECONDS = 0.5


class InputError(Exception):
    """A problem with one input, reported as one line and the run goes on."""


class Outcome:
    """What one input gave: lines for standard output, problems for standard error."""

    __slots__ = ("lines", "problems", "status")

    def __init__(self, lines: Sequence[str] = (), problems: Sequence[str] = (), status: int = OK) -> None:
        self.lines = lines
        self.problems = problems
        self.status = status


class Source:
    """One input named on the command line."""

    __slots__ = ("argument",)

    def __init__(self, argument: str) -> None:
        self.argument = argument

    @property
    def name(self) -> str:
        return STDIN_NAME if self.is_stdin else self.argument

    @property
    def is_stdin(self) -> bool:
        return self.argument == "-"

    def read_bytes(self, limit: int = -1) -> bytes:
        if self.is_stdin:
            if sys.stdin is None:
                raise InputError("standard input is closed")
            return sys.stdin.buffer.read(limit)
        try:
            with open(self._path(), "rb") as file:
                return file.read(limit)
        except OSError as error:
            raise InputError(error.strerror or str(error)) from None

    def parse(self) -> tarnwick.Document:
        try:
            if self.is_stdin:
                return tarnwick.parse(self.read_bytes())
            return tarnwick.parse_file(self._path())
        except RuntimeError:
            # The parser says only that it could not open or read the file;
            # reading it here meets the system's reason.
            self.read_bytes(1)
            raise InputError("the file cannot be read") from None
        except ValueError as error:  # an input of 4 GiB or more
            raise InputError(str(error)) from None

    def _path(self) -> bytes:
        if "\0" in self.argument:
            raise InputError("the path contains a NUL byte")
        # The name's own bytes, so that a name that is not UTF-8 is still found.
        return os.fsencode(self.argument)


def guarded(source: Source, work: Callable[[Source], Outcome]) -> Outcome:
    """Runs the work for one input and turns every failure into a reported problem."""
    try:
        return work(source)
    except InputError as error:
        message = str(error)
    except UnicodeDecodeError as error:
        message = f"a result is not valid UTF-8 ({error.reason} at byte {error.start})"
    except RecursionError as error:
        message = str(error)
    except (ValueError, IndexError) as error:
        message = f"the query failed: {error}"
    except MemoryError:
        message = "out of memory"
    return Outcome(problems=[f"{source.name}: {message}"], status=BAD_INPUT)


# ---- the three commands ----------------------------------------------------------


def match_line(match: tarnwick.Element, decode: bool) -> str:
    if _native.is_element(match):
        return match.to_xml(pretty=False)
    return _native.string_value(match, decode)


def string_result(document: tarnwick.Document, xpath: str, decode: bool) -> str:
    if not decode:
        return document.xpath_string(xpath)
    # xpath_string is the string value of the first match of the same query.
    matches = document.xpath(xpath)
    return _native.string_value(matches[0], decode=True) if matches else ""


def query_command(arguments: argparse.Namespace) -> Callable[[Source], Outcome]:
    xpath: str = arguments.xpath
    decode: bool = arguments.decode

    def query(source: Source) -> Outcome:
        document = source.parse()
        if arguments.count:
            return Outcome(lines=[str(len(document.xpath(xpath)))])
        if arguments.string:
            return Outcome(lines=[string_result(document, xpath, decode)])
        return Outcome(lines=[match_line(match, decode) for match in document.xpath(xpath)])

    return query


def check_command(arguments: argparse.Namespace) -> Callable[[Source], Outcome]:
    def check(source: Source) -> Outcome:
        messages = tarnwick.validate(source.read_bytes())
        return Outcome(
            lines=[f"{source.name}: {message}" for message in messages],
            status=PROBLEMS_FOUND if messages else OK,
        )

    return check


def format_command(arguments: argparse.Namespace) -> Callable[[Source], Outcome]:
    pretty = not arguments.compact
    output: str | None = arguments.output

    def format_one(source: Source) -> Outcome:
        text = source.parse().to_xml(pretty=pretty)
        if not text.endswith("\n"):
            text += "\n"
        if output is None or output == "-":
            return Outcome(lines=[text.removesuffix("\n")])
        try:
            with open(output, "w", encoding="utf-8", newline="") as file:
                file.write(text)
        except ValueError:
            raise InputError(f"cannot write {output}: the path contains a NUL byte") from None
        except OSError as error:
            raise InputError(f"cannot write {output}: {error.strerror or error}") from None
        return Outcome()

    return format_one


def check_query(xpath: str) -> str | None:
    """Why the engine refuses the query, or None: asked once, not once per file."""
    try:
        tarnwick.parse(b"").xpath(xpath)
    except RecursionError as error:
        return str(error)
    return None


# ---- running over many inputs ----------------------------------------------------


class Progress:
    """A bar on standard error for a terminal, shown once a run lasts a moment."""

    def __init__(self, total: int) -> None:
        self._bar: tqdm[NoReturn] | None = None
        self._visible = False
        stream = sys.stderr
        if stream is not None and stream.isatty():
            # Imported only for a terminal: the import alone costs a command
            # about a tenth of a second.
            from tqdm import tqdm

            self._bar = tqdm(total=total, file=stream, delay=PROGRESS_DELAY_SECONDS, leave=False, unit="file")

    def advance(self) -> None:
        if self._bar is not None and self._bar.update():
            self._visible = True

    @contextmanager
    def writing(self) -> Iterator[None]:
        """While output goes to the same terminal, a bar on the screen steps aside."""
        if self._bar is None or not self._visible or not sys.stdout.isatty():
            yield
            return
        with self._bar.external_write_mode(file=sys.stdout):
            yield

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()


def outcomes(
    sources: Sequence[Source], work: Callable[[Source], Outcome], jobs: int, progress: Progress
) -> Iterator[Outcome]:
    """The outcome of each source in the order given, worked on by jobs threads."""
    if jobs == 1 or len(sources) == 1:
        for source in sources:
            outcome = guarded(source, work)
            progress.advance()
            yield outcome
        return
    from concurrent.futures import ThreadPoolExecutor

    executor = ThreadPoolExecutor(max_workers=jobs)
    try:
        futures: list[Future[Outcome]] = []
        for source in sources:
            future = executor.submit(guarded, source, work)
            future.add_done_callback(lambda _: progress.advance())
            futures.append(future)
        for future in futures:
            yield future.result()
    finally:
        executor.shutdown(wait=False, cancel_futures=True)


def write_lines(stream: TextIO, lines: Sequence[str], prefix: str) -> None:
    if lines:
        stream.write("".join(f"{prefix}{line}\n" for line in lines))


def run_over(sources: Sequence[Source], work: Callable[[Source], Outcome], jobs: int, prefix_names: bool) -> int:
    status = OK
    progress = Progress(len(sources))
    try:
        for source, outcome in zip(sources, outcomes(sources, work, jobs, progress)):
            with progress.writing():
                write_lines(sys.stdout, outcome.lines, f"{source.name}: " if prefix_names else "")
                if outcome.problems:
                    # On a terminal the problem then stands after the lines of earlier files.
                    sys.stdout.flush()
                    write_lines(sys.stderr, outcome.problems, f"{PROGRAM}: ")
            status = max(status, outcome.status)
    finally:
        progress.close()
    sys.stdout.flush()
    return status


# ---- arguments -------------------------------------------------------------------


def positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a whole number of at least 1, got {text!r}")
    return value


def add_many_files(command: argparse.ArgumentParser) -> None:
    command.add_argument("files", nargs="+", metavar="FILE", help="XML files to read")
    command.add_argument(
        "-j", "--jobs", type=positive_int, default=1, metavar="N", help="read N files at a time (threads)"
    )


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Query, check and format XML files with a fast, tolerant parser.",
        epilog="A FILE of - reads standard input. Exit status: 0 when all went well, "
        "1 when check found problems, 2 when an input or the query could not be used.",
    )
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {tarnwick.__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    query = commands.add_parser(
        "query",
        help="print what an XPath query selects",
        description="Print each match of the query on its own line: an element as compact XML, "
        "an attribute or text as its value. With several files each line starts with the file's name.",
    )
    query.add_argument("xpath", metavar="XPATH", help="a location path, or a union of them with |")
    add_many_files(query)
    query.set_defaults(make_work=query_command)
    mode = query.add_mutually_exclusive_group()
    mode.add_argument("-c", "--count", action="store_true", help="print the number of matches")
    mode.add_argument("-s", "--string", action="store_true", help="print the string value of the first match")
    query.add_argument(
        "-d", "--decode", action="store_true", help="decode entity and character references in values"
    )

    check = commands.add_parser(
        "check",
        help="report tag-pairing problems",
        description="Print each problem the validator finds as FILE: message.",
    )
    add_many_files(check)
    check.set_defaults(make_work=check_command)

    format_ = commands.add_parser(
        "format",
        help="write a file back as indented XML",
        description="Write FILE back through the serializer: indented, or compact with --compact.",
    )
    format_.add_argument("file", metavar="FILE", help="the XML file to rewrite")
    format_.add_argument("--compact", action="store_true", help="write without indentation")
    format_.add_argument("-o", "--output", metavar="OUT", help="write to OUT instead of standard output")
    format_.set_defaults(make_work=format_command)
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    """Runs the command line on argv (sys.argv[1:] by default); returns the exit status."""
    arguments = build_parser().parse_args(argv)
    if arguments.command == "query":
        refusal = check_query(arguments.xpath)
        if refusal is not None:
            sys.stderr.write(f"{PROGRAM}: {refusal}\n")
            return BAD_INPUT
    files: list[str] = [arguments.file] if arguments.command == "format" else arguments.files
    sources = [Source(argument) for argument in files]
    work = arguments.make_work(arguments)
    jobs: int = getattr(arguments, "jobs", 1)
    return run_over(sources, work, jobs, prefix_names=arguments.command == "query" and len(sources) > 1)


def run() -> None:
    """The console script: main() with the process-wide settings a command needs."""
    # Output cut short by a closed pipe (| head) ends the program quietly, as
    # it does any other command of the system.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    # File names that are not UTF-8 are written back as the bytes they were.
    if isinstance(sys.stdout, io.TextIOWrapper):
        sys.stdout.reconfigure(errors="surrogateescape")
    try:
        status = main()
    except KeyboardInterrupt:
        sys.stderr.write("\n")  # ends the line where the terminal echoed ^C
        # What was printed before Ctrl-C still reaches the reader.
        for stream in (sys.stdout, sys.stderr):
            try:
                stream.flush()
            except (OSError, ValueError):
                pass
        # Worker threads may still be inside a long parse; nothing they hold
        # needs cleaning up, so the process ends without waiting for them.
        os._exit(INTERRUPTED)
    sys.exit(status)
