"""The parser against a small reference model of its tolerance rules, on
random token soup: both must build the same tree for every input."""

import random

import pytest

import _tarnwick
from conftest import tree

NAME_START = set(b":_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") | set(range(0x80, 0x100))
NAME_CHAR = NAME_START | set(b"-.0123456789")
SPACE = set(b"\t\n\r ")


class Node:
    def __init__(self, name):
        self.name, self.attrs, self.parts = name, [], []


def model_parse(s: bytes):
    """Returns the root element of the model's tree, or None."""
    n, pos = len(s), 0
    document = Node(b"")
    stack = [document]
    root = None

    def find(needle, start):
        at = s.find(needle, start) if start < n else -1
        return n if at < 0 else at

    def past(needle, start):
        at = find(needle, start)
        return n if at == n else at + len(needle)

    while True:
        lt = find(b"<", pos)
        if lt > pos:
            stack[-1].parts.append(s[pos:lt])
        if lt + 1 >= n:
            break
        c = s[lt + 1]
        if c in NAME_START:
            end = lt + 2
            while end < n and s[end] in NAME_CHAR:
                end += 1
            element = Node(s[lt + 1 : end])
            stack[-1].parts.append(element)
            if len(stack) == 1 and root is None:
                root = element
            pos = end
            while pos < n and s[pos] in SPACE:
                pos += 1
            while pos < n and s[pos] in NAME_START:
                start = pos
                pos += 1
                while pos < n and s[pos] in NAME_CHAR:
                    pos += 1
                name, value = s[start:pos], b""
                while pos < n and s[pos] in SPACE:
                    pos += 1
                if pos < n and s[pos] == ord("="):
                    pos += 1
                    while pos < n and s[pos] in SPACE:
                        pos += 1
                    if pos < n and s[pos] in b"\"'":
                        close = find(s[pos : pos + 1], pos + 1)
                        value = s[pos + 1 : close]
                        pos = n if close == n else close + 1
                element.attrs.append((name, value))
                while pos < n and s[pos] in SPACE:
                    pos += 1
            closing = pos < n and s[pos] == ord("/")
            pos += closing
            if pos < n and s[pos] == ord(">"):
                pos += 1
            if not closing and len(stack) <= 255:
                stack.append(element)
            continue
        if c == ord("!") and lt + 3 < n and s[lt + 2 : lt + 4] == b"--":
            pos = past(b"-->", lt + 4)
        elif c == ord("!") and lt + 8 < n and s[lt + 2 : lt + 9] == b"[CDATA[":
            end = find(b"]]>", lt + 9)
            stack[-1].parts.append(s[lt + 9 : end])
            pos = n if end == n else end + 3
        elif c == ord("!") and lt + 8 < n and s[lt + 2 : lt + 9] in (b"DOCTYPE", b"doctype"):
            depth, p = 0, lt + 1
            while p < n:
                if s[p] == ord("["):
                    depth += 1
                elif s[p] == ord("]"):
                    depth = max(0, depth - 1)
                elif s[p] == ord(">") and depth == 0:
                    break
                p += 1
            if p >= n:
                break
            pos = p + 1
        elif c == ord("?"):
            pos = n if lt + 3 >= n else past(b"?>", lt + 2)
        elif c == ord("/"):
            pos = past(b">", lt + 2)
            if len(stack) > 1:
                stack.pop()
        elif c == ord(">"):
            pos = lt + 2
        else:
            pos = past(b">", lt + 2)
    return root


def model_tree(node):
    if node is None:
        return ("", {}, "", [])
    decode = lambda b: b.decode("utf-8", "surrogateescape")  # noqa: E731
    text = []

    def collect(n):
        for part in n.parts:
            if isinstance(part, bytes):
                text.append(part)
            else:
                collect(part)

    collect(node)
    return (
        decode(node.name),
        {decode(k): decode(v) for k, v in node.attrs},
        decode(b"".join(text)),
        [model_tree(p) for p in node.parts if isinstance(p, Node)],
    )


TOKENS = [
    b"<a", b"<b", b"<ns:c", b"</a>", b"</b>", b"</", b">", b"/>", b"/", b" ", b"\n", b"=", b'"', b"'",
    b' x="1"', b" y='v>w'", b" z", b"<!--", b"-->", b"<![CDATA[", b"]]>", b"<?", b"?>", b"<!DOCTYPE r",
    b"<!doctype", b"[", b"]", b"<!", b"text", b"&amp;", b"<", b"<1", b"<>", "é".encode(), b"\xce\xb1",
]


def soup(rng):
    return b"".join(rng.choice(TOKENS) for _ in range(rng.randint(0, 40)))


def soup_with_runs(rng):
    """Token soup with runs of one byte long enough to cross the widths that
    the parser's searches step by (8, 16 and 32 bytes), at every offset."""
    parts = []
    for _ in range(rng.randint(0, 40)):
        if rng.random() < 0.15:
            parts.append(bytes([rng.choice(b"x <>'\"=/-]?!")]) * rng.randint(1, 100))
        else:
            parts.append(rng.choice(TOKENS))
    return b"".join(parts)


@pytest.mark.parametrize("seed", range(40))
@pytest.mark.parametrize("make", [soup, soup_with_runs], ids=["tokens", "tokens-and-long-runs"])
def test_parser_matches_model_on_token_soup(make, seed):
    rng = random.Random(seed)
    for _ in range(100):
        xml = make(rng)
        assert tree(_tarnwick.parse(xml).root) == model_tree(model_parse(xml)), xml


def test_parser_matches_model_past_the_nesting_limit():
    xml = b"".join(b"<e%d>t" % (i % 7) for i in range(400)) + b"</x>" * 150 + b"tail<f/>"
    assert tree(_tarnwick.parse(xml).root) == model_tree(model_parse(xml))
