"""Hostile inputs, each run in its own interpreter under a cap on address space
and CPU time: huge, deep, wide and broken documents, deep and long expressions,
quadratic shapes, lifetimes and memory held across many calls. A case passes
when its checks hold and the process ends normally; a crash, an abort or a
cap that kills it fails the case.

Under the sanitizers (TARNWICK_SANITIZED=1, or the ASan runtime loaded) the
sizes shrink and no address-space cap is set, since the sanitizer runtime
cannot live under one; the cases that need memory to run out are then left
out."""

import os
import re
import resource
import subprocess
import sys
import textwrap
from dataclasses import dataclass

import pytest


def sanitized():
    if os.environ.get("TARNWICK_SANITIZED") == "1":
        return True
    with open("/proc/self/maps") as maps:
        return "libasan" in maps.read()


SANITIZED = sanitized()
# Sizes are divided by this under the sanitizers, and times multiplied.
SHRINK = 20 if SANITIZED else 1
SLOWER = 6 if SANITIZED else 1

# Every case starts with these lines; size() shrinks a count under the sanitizers.
PRELUDE = f"""
import gc, os, random, time
import _tarnwick
SHRINK = {SHRINK}
def size(full):
    return max(1, full // SHRINK)
def best_time(call, rounds=3):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)
def grows_linearly(prepare, n):
    # prepare(n) gives the call to time at size n. Four times the size may take
    # at most eight times as long (quadratic would be sixteen).
    small_call, large_call = prepare(n), prepare(4 * n)
    small_call()  # warm-up
    small, large = best_time(small_call), best_time(large_call)
    assert large < 20, f"{{large:.1f}} s for size {{4 * n}}"
    assert large < 8 * small + 0.05, f"{{small:.3f}} s for {{n}}, {{large:.3f}} s for {{4 * n}}"
def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
"""


@dataclass
class Case:
    id: str
    body: str
    memory_mb: int  # address-space cap (release runs only)
    seconds: int  # CPU-time cap, multiplied under the sanitizers
    # Why the case cannot run under the sanitizers, if it cannot.
    unsanitized_only: str = ""
    # Added to ASAN_OPTIONS under the sanitizers.
    sanitizer_options: str = ""


def child_code(case):
    return PRELUDE + textwrap.dedent(case.body) + '\nprint("ok")\n'


def run_capped(case):
    memory = case.memory_mb * 2**20
    seconds = case.seconds * SLOWER

    def limit():
        if not SANITIZED:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 5))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    env = dict(os.environ)
    if SANITIZED and case.sanitizer_options:
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), case.sanitizer_options]))
    return subprocess.run(
        [sys.executable, "-c", child_code(case)],
        env=env,
        preexec_fn=limit,
        capture_output=True,
        text=True,
        timeout=2 * seconds + 30,
    )


MB = 2**20

CASES = [
    Case(
        "100MB_of_less_than_signs",
        """
        xml = "<" * size(100 * 2**20)
        doc = _tarnwick.parse(xml)
        assert doc.element_count == 0 and doc.xpath("//*") == [] and doc.root.xpath("..") == []
        # To the validator a start tag whose name runs to the end of the text.
        assert _tarnwick.validate(xml) == ["Unclosed tag: " + xml + ">"]
        """,
        memory_mb=1536,
        seconds=30,
    ),
    Case(
        "a_million_nested_elements",
        """
        n = size(10**6)
        xml = "<a>" * n + "x" + "</a>" * n
        doc = _tarnwick.parse(xml)
        assert doc.element_count == n and len(doc.xpath("//a")) == n
        assert doc.root.text == "x"
        written = doc.to_xml(False)
        assert _tarnwick.validate(written) == [] and _tarnwick.validate(xml) == []
        assert _tarnwick.parse(written).element_count == n
        """,
        memory_mb=2048,
        seconds=60,
    ),
    Case(
        "a_million_sibling_elements",
        """
        n = size(10**6)
        doc = _tarnwick.parse("<r>" + "<a/>" * n + "</r>")
        assert len(doc.root.children) == n and len(doc.xpath("/r/a")) == n
        assert len(doc.xpath("/r/a[last()]/preceding-sibling::a")) == n - 1
        assert _tarnwick.parse(doc.to_xml(True)).element_count == n + 1
        """,
        memory_mb=2048,
        seconds=60,
    ),
    Case(
        "a_million_attributes_on_one_element",
        """
        n = size(10**6)
        doc = _tarnwick.parse("<a " + " ".join(f"a{i}='{i}'" for i in range(n)) + "/>")
        attrs = doc.root.attrs
        assert len(attrs) == n and attrs[f"a{n - 1}"] == str(n - 1)
        assert doc.root.attr(f"a{n - 1}") == str(n - 1)
        assert len(doc.xpath("/a/@*")) == n
        assert doc.xpath_string(f"/a/@a{n // 2}") == str(n // 2)
        assert len(_tarnwick.parse(doc.to_xml(False)).root.attrs) == n
        """,
        memory_mb=2048,
        seconds=60,
    ),
    Case(
        "100MB_text_read_back_whole",
        """
        n = size(100 * 2**20)
        doc = _tarnwick.parse("<a>" + "t" * n + "</a>")
        assert len(doc.root.text) == n and len(doc.xpath_string("/a")) == n
        assert len(doc.to_xml(False)) == n + len('<?xml version="1.0" encoding="UTF-8"?><a></a>')
        """,
        memory_mb=2048,
        seconds=60,
    ),
    Case(
        "100MB_attribute_value_read_back_whole",
        """
        n = size(100 * 2**20)
        doc = _tarnwick.parse("<a v='" + "v" * n + "'/>")
        assert len(doc.root.attr("v")) == n and len(doc.root.attrs["v"]) == n
        assert len(doc.xpath_string("/a/@v")) == n
        assert len(doc.root.to_xml(False)) == n + len('<a v=""/>')
        """,
        memory_mb=2048,
        seconds=60,
    ),
    *[
        Case(
            f"unterminated_{kind}_over_50MB",
            f"""
            rest = "x<b/" * size(50 * 2**20 // 4)  # no ">": a declaration ends at its first one
            xml = "<r>" + {opening!r} + rest
            doc = _tarnwick.parse(xml)
            assert doc.element_count == 1 and doc.root.children == []
            assert len(doc.root.text) == {text_length}
            assert _tarnwick.validate(xml) == ["Unclosed tag: <r>"]
            """,
            memory_mb=1536,
            seconds=30,
        )
        for kind, opening, text_length in [
            ("comment", "<!--", 0),
            ("CDATA", "<![CDATA[", "len(rest)"),
            ("processing_instruction", "<?pi ", 0),
            ("DOCTYPE", "<!DOCTYPE r [", 0),
        ]
    ],
    Case(
        "50MB_of_random_bytes",
        """
        data = random.Random(11).randbytes(size(50 * 2**20))
        doc = _tarnwick.parse(data)
        elements = doc.xpath("//*")
        assert len(elements) == doc.element_count > 0
        for element in elements[:: max(1, len(elements) // 1000)]:
            for read in (lambda: element.name, lambda: element.text, lambda: element.attrs, element.to_xml):
                try:
                    read()
                except UnicodeDecodeError:  # names and values are bytes as found
                    pass
        try:
            doc.to_xml(True)
        except UnicodeDecodeError:
            pass
        _tarnwick.validate(data.decode("latin-1"))
        """,
        memory_mb=2048,
        seconds=60,
    ),
    *[
        Case(
            f"xpath_nested_100000_deep_in_{kind}",
            f"""
            doc = _tarnwick.parse("<x><b>1</b></x>")
            levels = 10**5
            query = {query}
            for run in (doc.xpath, doc.xpath_string, doc.root.xpath):
                try:
                    run(query)
                except RecursionError:
                    pass
                else:
                    raise AssertionError("no RecursionError")
            assert len(doc.xpath("/x/b")) == 1
            """,
            memory_mb=1024,
            seconds=60,
        )
        for kind, query in [
            ("parentheses", '"/x[" + "(" * levels + "1" + ")" * levels + " = 1]"'),
            ("calls", '"/x[" + "f(" * levels + ")" * levels + " = \'\']"'),
            ("paths", '"/x[" * levels + "b" + "]" * levels'),
        ]
    ],
    Case(
        "xpath_or_chain_of_100000_terms",
        """
        doc = _tarnwick.parse("<r>" + "".join(f"<i id='{i}'/>" for i in range(1, 21)) + "</r>")
        terms = " or ".join(f"@id='{i}'" for i in range(10**5, 0, -7))
        assert [e.attr("id") for e in doc.xpath(f"//i[{terms}]")] == ["5", "12", "19"]
        """,
        memory_mb=1024,
        seconds=60,
    ),
    Case(
        "xpath_plus_chain_of_100000_terms",
        """
        doc = _tarnwick.parse("<x/>")
        assert len(doc.xpath("/x[" + " + ".join(["1"] * 10**5) + " = 100000]")) == 1
        assert doc.xpath_string("/x[" + " + ".join(["1"] * 10**5) + " = 7]") == ""
        """,
        memory_mb=1024,
        seconds=60,
    ),
    *[
        Case(
            f"{name}_over_100000_nodes_is_linear",
            f"""
            def prepare(n):
                doc = _tarnwick.parse("<r>" + {unit!r} * n + "</r>")
                def query():
                    assert len(doc.xpath({query!r})) == 2 * n
                return query
            grows_linearly(prepare, size(25_000))
            """,
            memory_mb=2048,
            seconds=120,
        )
        for name, unit, query in [
            ("union", "<a/><b/>", "//a | //b"),
            ("ancestors", "<p><x/></p>", "//x/ancestor::*"),
        ]
    ],
    Case(
        "elements_outlive_100_dropped_documents",
        """
        kept = []
        for i in range(100):
            doc = _tarnwick.parse(f"<r{i} k='{i}'><c>text {i}</c><d/></r{i}>")
            kept.append((i, doc.root, doc.root.children[0], doc.xpath("//d")[0], doc.xpath(f"/r{i}/@k")[0]))
            del doc
        gc.collect()
        for j in range(200):  # let new documents take the memory the old ones would have freed
            _tarnwick.parse("<x>" + "y" * j * 97 + "</x>").xpath("//x")
        for i, root, child, d, attr in kept:
            assert root.name == f"r{i}" and root.attr("k") == str(i) and root.attrs == {"k": str(i)}
            assert child.text == f"text {i}" and d.name == "d" and attr.text == ""
            assert [e.name for e in root.xpath("*")] == ["c", "d"]
            assert child.to_xml(False) == f"<c>text {i}</c>"
        """,
        memory_mb=1024,
        seconds=60,
    ),
    Case(
        "ten_thousand_cycles_hold_flat_memory",
        """
        xml = "<r>" + "".join(f"<i id='{i}'>v{i}<b/></i>" for i in range(50)) + "</r>"
        def cycle():
            doc = _tarnwick.parse(xml)
            assert len(doc.xpath("//i[@id > 10]/b | //b")) == 50
            assert doc.root.xpath("i[3]")[0].text == "v2" and doc.xpath_string("//i[last()]") == "v49"
            assert len(doc.to_xml(True)) > len(doc.to_xml(False))
            assert _tarnwick.validate(xml) == []
        for _ in range(1000):
            cycle()
        gc.collect()
        warm = resident_bytes()
        for _ in range(size(10**4)):
            cycle()
        gc.collect()
        grown = resident_bytes() - warm
        assert grown < 4 * 2**20, f"resident memory grew by {grown} bytes"
        """,
        memory_mb=1024,
        seconds=120,
        # Freed blocks would otherwise wait in quarantine, counted as resident.
        sanitizer_options="quarantine_size_mb=0",
    ),
    *[
        Case(
            f"exponential_result_list_ends_in_MemoryError_{form}_{cap}MB",
            f"""
            doc = _tarnwick.parse("<r>" + "<a/>" * 10 + "</r>")
            path = {path!r}
            runs = [(path, doc.xpath)]
            if {every_entry}:
                runs += [(path, doc.xpath_string), (path.removeprefix("/*"), doc.root.xpath)]
            for query, run in runs:
                try:
                    run(query)
                except MemoryError:
                    pass
                else:
                    raise AssertionError("no MemoryError")
                # The process stays usable.
                assert len(doc.xpath("/*/*/../*")) == 100
            """,
            memory_mb=cap,
            seconds=120,
            unsanitized_only="AddressSanitizer aborts instead of throwing when operator new cannot allocate",
        )
        # Each ../* lists every node ten times over, so the list runs out of
        # memory at a point that moves with the cap.
        for form, path, every_entry in [
            ("plain", "/*/*" + "/../*" * 12, True),
            ("predicates", "/*/*[1 = 1]" + "/..[true()]/*[position() > 0]" * 12, False),
        ]
        for cap in (128, 256, 512)
    ],
]


@pytest.mark.parametrize("case", CASES, ids=[case.id for case in CASES])
def test_hostile_input(case):
    if SANITIZED and case.unsanitized_only:
        pytest.skip(case.unsanitized_only)
    result = run_capped(case)
    assert result.returncode == 0 and result.stdout.endswith("ok\n"), failure_report(case, result)


def failure_report(case, result):
    """The exit status, the end of the output and the lines the traceback names."""
    lines = child_code(case).splitlines()
    named = sorted({int(n) for n in re.findall(r'File "<string>", line (\d+)', result.stderr)})
    quoted = "\n".join(f"{n:4}: {lines[n - 1]}" for n in named if 0 < n <= len(lines))
    return f"exit status {result.returncode}\n{quoted}\n{result.stdout[-2000:]}\n{result.stderr[-4000:]}"
