"""Generates the benchmark document: a catalog of items with attributes,
child elements with text, and indentation."""

import random


def grown(head: str, tail: str, target_bytes: int, unit) -> bytes:
    """head, then unit(1), unit(2), ... until the target size is passed, then tail."""
    parts = [head]
    size = len(head)
    i = 0
    while size < target_bytes:
        i += 1
        piece = unit(i)
        parts.append(piece)
        size += len(piece)
    parts.append(tail)
    return "".join(parts).encode()


def catalog(target_bytes: int, seed: int = 7) -> bytes:
    rng = random.Random(seed)

    def item(i):
        price = rng.randint(1, 10000) / 100
        return (
            f'  <item id="{i}" category="c{rng.randint(0, 9)}" stock="{rng.randint(0, 500)}">\n'
            f'    <name>Item number {i} &amp; friends</name>\n'
            f'    <price currency="EUR">{price:.2f}</price>\n'
            f'    <description>A fine thing, made of {rng.choice(["wood", "steel", "glass", "wool"])}, '
            f'weighing {rng.randint(1, 900)} grams.</description>\n'
            f'    <tags><tag>t{rng.randint(0, 50)}</tag><tag>t{rng.randint(0, 50)}</tag></tags>\n'
            '  </item>\n'
        )

    return grown('<?xml version="1.0" encoding="UTF-8"?>\n<catalog>\n', '</catalog>\n', target_bytes, item)


def item_count(document: bytes) -> int:
    return document.count(b'<item ')


# ---- further workloads of the peer benchmark --------------------------------
# Each generator is deterministic (fixed seed) and stops at the first whole
# unit past the target size.

WORDS = (
    "the of and to in is was for on that with as by at from his her an which or be are this not but had it "
    "auction bid seller buyer price quality shipping market reserve item lot value offer trade rare mint old"
).split()


def _sentence(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def attribute_heavy(target_bytes: int, seed: int = 11) -> bytes:
    """Flat records whose data is all in attributes: ten per element."""
    rng = random.Random(seed)

    def row(i):
        fields = " ".join(f'f{k}="{rng.choice(WORDS)}{rng.randint(0, 99999)}"' for k in range(8))
        return f'  <r id="{i}" kind="{rng.choice("abcde")}" {fields}/>\n'

    return grown('<?xml version="1.0"?>\n<records>\n', "</records>\n", target_bytes, row)


def text_heavy(target_bytes: int, seed: int = 13) -> bytes:
    """Articles of long paragraphs with an occasional reference or markup byte to escape."""
    rng = random.Random(seed)

    def article(i):
        paragraphs = []
        for _ in range(rng.randint(2, 6)):
            text = _sentence(rng, rng.randint(80, 400))
            if rng.random() < 0.5:
                text += " &amp; a > b"
            paragraphs.append(f"    <p>{text}.</p>\n")
        return f'  <article n="{i}">\n    <title>{_sentence(rng, 6)}</title>\n{"".join(paragraphs)}  </article>\n'

    return grown("<library>\n", "</library>\n", target_bytes, article)


def deep(target_bytes: int, levels: int = 200, seed: int = 17) -> bytes:
    """Chains of elements nested the given number of levels, one after another."""
    rng = random.Random(seed)
    opening = "".join(f'<l{k} d="{k}">' for k in range(levels))
    closing = "".join(f"</l{k}>" for k in reversed(range(levels)))
    return grown("<deep>", "</deep>", target_bytes, lambda i: opening + _sentence(rng, 3) + closing)


def wide(siblings: int = 10**6) -> bytes:
    """One element with a million empty children and nothing else."""
    return b"<wide>" + b"<e/>" * siblings + b"</wide>"


def auction(target_bytes: int, seed: int = 19) -> bytes:
    """An online auction site in the shape of the XMark benchmark: regions of
    items with marked-up descriptions, categories, people with profiles, open
    auctions with bid histories and closed auctions, cross-referenced by id."""
    rng = random.Random(seed)
    scale = max(1, target_bytes // 24_000)  # units of about 24 kB
    items, people, open_auctions, closed, categories = 10 * scale, 12 * scale, 6 * scale, 5 * scale, scale

    def text(words):
        out = []
        for _ in range(rng.randint(1, 3)):
            piece = _sentence(rng, words)
            tag = rng.choice(("bold", "keyword", "emph", None))
            out.append(f"<{tag}>{piece}</{tag}>" if tag else piece)
        return " ".join(out)

    def description():
        if rng.random() < 0.5:
            return f"<description><text>{text(20)}</text></description>"
        listed = "".join(f"<listitem><text>{text(8)}</text></listitem>" for _ in range(rng.randint(1, 3)))
        return f"<description><parlist>{listed}</parlist></description>"

    out = ['<?xml version="1.0" standalone="yes"?>\n<site>\n<regions>\n']
    regions = ("africa", "asia", "australia", "europe", "namerica", "samerica")
    for r, region in enumerate(regions):
        out.append(f"<{region}>\n")
        for i in range(r, items, len(regions)):
            mails = "".join(
                f"<mail><from>{_sentence(rng, 2)}</from><to>{_sentence(rng, 2)}</to>"
                f"<date>{rng.randint(1, 28):02d}/{rng.randint(1, 12):02d}/2001</date><text>{text(12)}</text></mail>"
                for _ in range(rng.randint(0, 2))
            )
            incategory = "".join(
                f'<incategory category="category{rng.randrange(categories)}"/>' for _ in range(rng.randint(1, 3))
            )
            out.append(
                f'<item id="item{i}"{" featured=\"yes\"" if rng.random() < 0.1 else ""}>\n'
                f"<location>{rng.choice(('United States', 'Germany', 'Japan', 'Kenya'))}</location>\n"
                f"<quantity>{rng.randint(1, 5)}</quantity>\n<name>{_sentence(rng, 3)}</name>\n"
                f"<payment>Creditcard, Cash</payment>\n{description()}\n"
                f"<shipping>Will ship internationally</shipping>\n{incategory}\n"
                f"<mailbox>{mails}</mailbox>\n</item>\n"
            )
        out.append(f"</{region}>\n")
    out.append("</regions>\n<categories>\n")
    for c in range(categories):
        out.append(f'<category id="category{c}">\n<name>{_sentence(rng, 2)}</name>\n{description()}\n</category>\n')
    out.append("</categories>\n<catgraph>\n")
    for _ in range(categories):
        out.append(f'<edge from="category{rng.randrange(categories)}" to="category{rng.randrange(categories)}"/>\n')
    out.append("</catgraph>\n<people>\n")
    for p in range(people):
        interests = "".join(f'<interest category="category{rng.randrange(categories)}"/>' for _ in range(3))
        watches = "".join(f'<watch open_auction="open_auction{rng.randrange(open_auctions)}"/>' for _ in range(2))
        out.append(
            f'<person id="person{p}">\n<name>{_sentence(rng, 2)}</name>\n'
            f"<emailaddress>mailto:p{p}@example.com</emailaddress>\n<phone>+0 ({rng.randint(10, 99)}) "
            f"{rng.randint(1000000, 9999999)}</phone>\n<address>\n<street>{rng.randint(1, 99)} {_sentence(rng, 1)} St"
            f"</street>\n<city>{_sentence(rng, 1)}</city>\n<country>United States</country>\n"
            f"<zipcode>{rng.randint(10000, 99999)}</zipcode>\n</address>\n"
            f'<creditcard>{rng.randint(1000, 9999)} {rng.randint(1000, 9999)}</creditcard>\n'
            f'<profile income="{rng.randint(10000, 99999)}.{rng.randint(10, 99)}">\n{interests}\n'
            f"<education>College</education>\n<business>Yes</business>\n<age>{rng.randint(18, 80)}</age>\n</profile>\n"
            f"<watches>{watches}</watches>\n</person>\n"
        )
    out.append("</people>\n<open_auctions>\n")
    for a in range(open_auctions):
        bids = "".join(
            f"<bidder>\n<date>{rng.randint(1, 28):02d}/{rng.randint(1, 12):02d}/2001</date>\n"
            f"<time>{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00</time>\n"
            f'<personref person="person{rng.randrange(people)}"/>\n<increase>{rng.randint(1, 50)}.00</increase>\n'
            "</bidder>\n"
            for _ in range(rng.randint(0, 6))
        )
        out.append(
            f'<open_auction id="open_auction{a}">\n<initial>{rng.randint(1, 200)}.00</initial>\n{bids}'
            f'<current>{rng.randint(1, 500)}.00</current>\n<itemref item="item{rng.randrange(items)}"/>\n'
            f'<seller person="person{rng.randrange(people)}"/>\n<annotation><author person="person'
            f'{rng.randrange(people)}"/>{description()}<happiness>{rng.randint(1, 10)}</happiness></annotation>\n'
            f"<quantity>1</quantity>\n<type>Regular</type>\n<interval><start>01/01/2000</start>"
            f"<end>01/01/2002</end></interval>\n</open_auction>\n"
        )
    out.append("</open_auctions>\n<closed_auctions>\n")
    for _ in range(closed):
        out.append(
            f'<closed_auction>\n<seller person="person{rng.randrange(people)}"/>\n'
            f'<buyer person="person{rng.randrange(people)}"/>\n<itemref item="item{rng.randrange(items)}"/>\n'
            f"<price>{rng.randint(1, 900)}.00</price>\n<date>01/01/2001</date>\n<quantity>1</quantity>\n"
            f'<type>Regular</type>\n<annotation><author person="person{rng.randrange(people)}"/>{description()}'
            "</annotation>\n</closed_auction>\n"
        )
    out.append("</closed_auctions>\n</site>\n")
    return "".join(out).encode()
