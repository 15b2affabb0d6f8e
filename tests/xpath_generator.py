"""Random documents and random XPath queries that reach every rule of the
query grammar, its tolerance cases included: text left unread, names with
bytes of 0x80 and above, blanks and line breaks between tokens, unterminated
quotes and brackets, operators that are not operators ("==", "a / b", "./x").

The generator only builds text; what a query means is for the engine."""

import random

ELEMENT_NAMES = ["a", "b", "c", "x"] * 3 + ["r", "ns:item", "ελ", "a-b", "d.e"]
ATTRIBUTE_NAMES = ["id", "n", "k", "x", "ελ"]
TEXTS = ["1", "2", "2.5", " 7 ", "abc", "1e400", "", "  ", "x<y", "0x10", "-3", "t", "é", "5.0", "nan", "0", "-0"]
ATTRIBUTE_VALUES = ["1", "2", "01", "abc", "", " 3 ", "x", "5.0", "-0", "1e400", "c3", "|", "]", "0", "0.0", "x]/y"]

AXES = [
    "child",
    "descendant",
    "descendant-or-self",
    "parent",
    "self",
    "attribute",
    "ancestor",
    "ancestor-or-self",
    "following-sibling",
    "preceding-sibling",
    "foo",
]

FUNCTIONS = [
    "abs", "boolean", "ceiling", "concat", "contains", "count", "ends-with", "false", "floor", "last",
    "local-name", "name", "namespace-uri", "normalize-space", "not", "number", "position", "round",
    "starts-with", "string", "string-length", "substring", "substring-after", "substring-before", "sum",
    "text", "translate", "true",
]  # fmt: skip

BLANKS = [" ", "  ", "\t", "\n", "\r\n", ""]


def random_document(rng: random.Random, size: int = 30) -> str:
    counter = 0

    def element(depth: int) -> str:
        nonlocal counter
        counter += 1
        name = "r" if depth == 0 and rng.random() < 0.7 else rng.choice(ELEMENT_NAMES)
        attributes = [f' id="e{counter}"']
        for attribute in rng.sample(ATTRIBUTE_NAMES[1:], rng.randint(0, 3)):
            value = rng.choice(ATTRIBUTE_VALUES).replace('"', "")
            attributes.append(f' {attribute}="{value}"')
        # Last, a name of its own: an attribute node is known by the last
        # attribute after it (see identify in xpath_cases.py).
        attributes.append(f' u{counter}=""')
        content = []
        if depth < 4:
            for _ in range(rng.randint(0, 5)):
                roll = rng.random()
                if roll < 0.65 and counter < size:
                    content.append(element(depth + 1))
                elif roll < 0.85:
                    content.append(rng.choice(TEXTS).replace("<", "&lt;"))
                elif roll < 0.95:
                    content.append(f"<![CDATA[{rng.choice(TEXTS)}]]>")
                else:
                    content.append("<!-- c -->")
        if not content and rng.random() < 0.5:
            return f"<{name}{''.join(attributes)}/>"
        return f"<{name}{''.join(attributes)}>{''.join(content)}</{name}>"

    prefix = rng.choice(["", "", "<?xml version='1.0'?>", " lead "])
    suffix = rng.choice(["", "", " tail", '<z id="z" u0=""/>'])
    return prefix + element(0) + suffix


class QueryGenerator:
    """noisy: blanks, line breaks and broken tokens everywhere; otherwise
    mostly queries a user would write, which select more nodes."""

    def __init__(self, rng: random.Random, noisy: bool):
        self.rng = rng
        self.noisy = noisy

    def chance(self, p: float) -> bool:
        return self.rng.random() < p

    def rare(self, p: float) -> bool:
        """A tolerance case: common in noisy queries, rare in the others."""
        return self.chance(p if self.noisy else p / 10)

    def blank(self, p: float = 0.3) -> str:
        if not self.noisy:
            return " " if self.chance(p) else ""
        return self.rng.choice(BLANKS) if self.chance(p) else ""

    def name(self) -> str:
        if self.rare(0.1):
            return self.rng.choice(["ελ", "é", "a:b", "ns:item", "a-b", "d.e", "_x", "1", "x1", "a::b::c"])
        return self.rng.choice(["a", "b", "c", "x", "r", "*"] if self.chance(0.8) else ELEMENT_NAMES + ["zz"])

    # ---- location paths ------------------------------------------------------

    def node_test_after_axis(self) -> str:
        return self.rng.choice(["*", "text()", "node()", "comment()", self.name(), self.name(), ""])

    def step(self, depth: int) -> str:
        rng = self.rng
        roll = rng.random()
        if roll < 0.3:
            text = self.name()
        elif roll < 0.4:
            text = "*" + ("x" if self.chance(0.05) else "")
        elif roll < 0.5:
            text = "@" + rng.choice(["*", self.name(), "", "id", "n", "k"])
        elif roll < 0.58:
            text = rng.choice([".", "..", "...", ". ", ".x"])
        elif roll < 0.66:
            text = rng.choice(["text()", "node()", "comment()", "text ()", "text()x", "node"])
        else:
            text = rng.choice(AXES) + "::" + self.node_test_after_axis()
        for _ in range(rng.choice([0, 0, 0, 1, 1, 2])):
            text += self.blank(0.05) + self.predicate(depth)
        return text

    def predicate(self, depth: int) -> str:
        body = self.blank(0.2) + self.expr(depth + 1) + self.blank(0.2)
        if self.rare(0.04):
            return "[" + body  # unterminated
        return "[" + body + "]"

    def path(self, depth: int) -> str:
        rng = self.rng
        text = self.blank(0.1)
        start = rng.random()
        if start < 0.2:
            text += "/" + self.blank(0.15)
        elif start < 0.65:
            text += "//"
        steps = [self.step(depth) for _ in range(rng.choice([1, 1, 2, 2, 3]))]
        separators = [
            rng.choice(["/", "/", "//", " / ", "/ ", "\t/", "\n/"]) if self.noisy else rng.choice(["/", "/", "//"])
            for _ in steps[1:]
        ]
        text += steps[0] + "".join(sep + step for sep, step in zip(separators, steps[1:]))
        if self.rare(0.05):
            text += rng.choice(["/", "//", " junk", "(", "]", "[", "'"])
        return text

    def query(self) -> str:
        if self.chance(0.25):
            parts = [self.path(0) for _ in range(self.rng.choice([2, 2, 3]))]
            if self.chance(0.1):
                parts.append(self.rng.choice(["", " ", "\n"]))
            return self.rng.choice(["|", " | ", "\n|", "| \r\n"]).join(parts)
        return self.path(0)

    # ---- predicate expressions ---------------------------------------------

    def expr(self, depth: int) -> str:
        rng = self.rng
        if depth > 3:
            return self.primary(depth)
        roll = rng.random()
        if roll < 0.35:
            return self.primary(depth)
        if roll < 0.55:
            op = rng.choice(["=", "!=", "<", "<=", ">", ">="])
            if self.rare(0.3):
                op = rng.choice(["==", "</", ">>", "!", "=>"])
            return self.operand(depth) + self.blank(0.6) + op + self.blank(0.6) + self.operand(depth)
        if roll < 0.7:
            op = rng.choice(["+", "-", "*", "div", "mod", " - "])
            if self.rare(0.3):
                op = rng.choice(["--", "modx"])
            return self.operand(depth) + self.blank(0.7) + op + self.blank(0.7) + self.operand(depth)
        if roll < 0.85:
            op = "order" if self.rare(0.1) else rng.choice(["and", "or"])
            terms = [self.expr(depth + 1) for _ in range(rng.choice([2, 2, 3]))]
            return (self.blank(0.8) + op + self.blank(0.8)).join(terms)
        if roll < 0.92:
            return "-" + self.blank(0.3) + self.primary(depth)
        return "(" + self.expr(depth + 1) + ("" if self.rare(0.1) else ")")

    def operand(self, depth: int) -> str:
        if self.chance(0.2) and depth <= 3:
            return self.expr(depth + 1)
        return self.primary(depth)

    def number(self) -> str:
        if self.rare(0.02):
            return "9" * 400  # beyond the range of a double: reads as 0
        return self.rng.choice(["1", "2", "3", "0", "1.5", ".5", "1.", "2.9", "1.2.3", "10", "0.5"])

    def string(self) -> str:
        quote = self.rng.choice(["'", '"'])
        content = self.rng.choice(["x", "1", "01", "abc", "", "[", "]", "|", "a/b", " 7 ", "it's", "5.0", "é", "c3"])
        content = content.replace(quote, "")
        closing = "" if self.rare(0.05) else quote
        return quote + content + closing

    def call(self, depth: int) -> str:
        rng = self.rng
        name = rng.choice(FUNCTIONS + ["foo", "fn:count", "TRUE"])
        arguments = [self.expr(depth + 1) for _ in range(rng.choice([0, 0, 1, 1, 2, 3]))]
        if name == "number" and not arguments and self.chance(0.6):
            arguments = [self.primary(depth + 1)]  # keep most number() calls from raising
        text = name + (" " if self.rare(0.05) else "") + "(" + ("," + self.blank()).join(arguments)
        return text + ("" if self.rare(0.07) else ")")

    def relative_path(self, depth: int) -> str:
        rng = self.rng
        text = self.name()
        for _ in range(rng.choice([0, 0, 1, 2])):
            text += rng.choice(["", "", " "]) + self.bracket_group(depth)
        for _ in range(rng.choice([0, 1, 1, 2])):
            text += self.separator()
            text += rng.choice(["", "", "", "@"]) + rng.choice(
                [self.name(), "*", "text()", "node()", "comment()", "..", ".", "child::" + self.name(), "text("]
            )
            if self.chance(0.3):
                text += rng.choice(["", " "]) + self.bracket_group(depth)
        return text

    def absolute_path(self, depth: int) -> str:
        rng = self.rng
        text = rng.choice(["/", "//", "/ "])
        for i in range(rng.choice([0, 1, 1, 2, 3])):
            if i:
                text += self.separator()
            text += rng.choice(["", "", "@"]) + rng.choice(
                [self.name(), self.name(), "*", "text()", "node()", "..", "child::" + self.name()]
            )
            for _ in range(rng.choice([0, 0, 1, 1, 2])):
                text += rng.choice(["", "", " ", self.blank()]) + self.bracket_group(depth)
        return text

    def separator(self) -> str:
        """Between the steps of a path inside a predicate: blanks and line
        breaks are skipped in absolute paths and end relative ones."""
        if self.rare(0.3):
            return self.rng.choice(["\n/", "/\n", "\t/ ", " /\r\n", " // ", "\n//\t"])
        return self.rng.choice(["/", "//", " / ", "/ "])

    def bracket_group(self, depth: int) -> str:
        """A predicate of a path inside a predicate. Its extent counts
        brackets without regard to quotes, its text does not: a quote or a
        bracket that the two read differently makes them disagree."""
        body = self.expr(depth + 1)
        if self.rare(0.15):
            body = self.rng.choice(
                ["'x]", "@k = 'x]", "'['", "[']'", "\"]\"", "@x=']' ", "'a' ]", "'[' ] | a", "'[' ] | //b", "'[' ]|*"]
            )
            body += self.blank()
        return "[" + body + self.rng.choice(["]", "]", "]", ""])

    def primary(self, depth: int) -> str:
        rng = self.rng
        roll = rng.random()
        if roll < 0.12:
            return self.number()
        if roll < 0.24:
            return self.string()
        if roll < 0.34:
            return "@" + rng.choice(["*", "id", "n", "k", "x", " n", "n.b", "", "ελ"])
        if roll < 0.5:
            return self.call(depth)
        if roll < 0.7 and depth <= 4:
            return self.relative_path(depth)
        if roll < 0.82 and depth <= 4:
            return self.absolute_path(depth)
        if roll < 0.9:
            return rng.choice([".", "..", "./x", ".5", "./..", "self::node()", "child::a", "a|b"])
        if self.rare(0.5):
            return rng.choice(["]", "$x", "*", ",", "|", "+", ":", ""])
        return self.name()


class TypicalQueryGenerator(QueryGenerator):
    """Queries of the form //name[predicate]: most select some of their
    candidates, so that predicates decide the result."""

    def __init__(self, rng: random.Random):
        super().__init__(rng, noisy=False)

    def simple_value(self) -> str:
        rng = self.rng
        return rng.choice(
            [
                "@" + rng.choice(["id", "n", "k", "x"]),
                rng.choice(["a", "b", "c", "x", "*", "text()", "."]),
                rng.choice(["a/@n", "*/@k", "../@id", "b/c", ".//x", "..", "a[1]", "*[last()]"]),
                rng.choice(["//a/@n", "/r/*", "//b", "//*[@k]/@n", "//x[2]", "//c/text()", "//@k", "//*/@n", "//text()"]),
                self.number(),
                self.string(),
                rng.choice(["position()", "last()", "count(*)", "count(//a)", "string-length()", "name()"]),
                rng.choice(["sum(*/@n)", "number(@n)", "string(.)", "normalize-space()", "concat(@k, 'x')"]),
                rng.choice(["number()", "text()", "local-name(..)", "substring(@k, 2)", "translate(., 'abc', 'AB')"]),
            ]
        )

    def simple_predicate(self, depth: int) -> str:
        rng = self.rng
        roll = rng.random()
        if roll < 0.5:
            op = rng.choice(["=", "!=", "<", "<=", ">", ">="])
            return f"{self.simple_value()} {op} {self.simple_value()}"
        if roll < 0.65:
            return self.simple_value()
        if roll < 0.8:
            op = rng.choice(["and", "or"])
            return f"{self.simple_predicate(depth + 1)} {op} {self.simple_predicate(depth + 1)}"
        if roll < 0.88 and depth < 3:
            return f"{rng.choice(['*', 'a', 'b', '//*', '/r/*', '..'])}[{self.simple_predicate(depth + 1)}]"
        if roll < 0.94:
            # number() on a text that is no number throws, maybe only for a later candidate.
            return rng.choice(
                [
                    "a[number() > 0]",
                    "*[number()]",
                    "text()[number() >= 1]",
                    "//x[number() = 1] | //a",
                    "//a | //x[number() = 1]",
                    ".//*[number() > 1]",
                    "not(*[number() < 3])",
                    "*[1][number() > 0]",
                ]
            )
        return self.expr(depth + 2)

    def query(self) -> str:
        rng = self.rng
        text = rng.choice(["//", "//", "/r//", "/*/", ""]) + rng.choice(["a", "b", "c", "x", "*", "*"])
        for _ in range(rng.choice([1, 1, 1, 2])):
            text += "[" + self.simple_predicate(1) + "]"
        if self.chance(0.2):
            text += rng.choice(["/*", "/@n", "/text()", "/..", "//x", "/following-sibling::*[1]", "/ancestor::*"])
        if self.chance(0.15):
            text += " | " + rng.choice(["//a", "//b[1]", "/r", "//*[@k]"])
        return text


def random_query(rng: random.Random) -> str:
    roll = rng.random()
    if roll < 0.35:
        return TypicalQueryGenerator(rng).query()
    return QueryGenerator(rng, noisy=roll < 0.7).query()
