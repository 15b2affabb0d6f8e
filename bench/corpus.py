"""Generates the benchmark document: a catalog of items with attributes,
child elements with text, and indentation."""

import random


def catalog(target_bytes: int, seed: int = 7) -> bytes:
    rng = random.Random(seed)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<catalog>\n']
    size = len(parts[0])
    i = 0
    while size < target_bytes:
        i += 1
        price = rng.randint(1, 10000) / 100
        item = (
            f'  <item id="{i}" category="c{rng.randint(0, 9)}" stock="{rng.randint(0, 500)}">\n'
            f'    <name>Item number {i} &amp; friends</name>\n'
            f'    <price currency="EUR">{price:.2f}</price>\n'
            f'    <description>A fine thing, made of {rng.choice(["wood", "steel", "glass", "wool"])}, '
            f'weighing {rng.randint(1, 900)} grams.</description>\n'
            f'    <tags><tag>t{rng.randint(0, 50)}</tag><tag>t{rng.randint(0, 50)}</tag></tags>\n'
            '  </item>\n'
        )
        parts.append(item)
        size += len(item)
    parts.append('</catalog>\n')
    return ''.join(parts).encode()


def item_count(document: bytes) -> int:
    return document.count(b'<item ')
