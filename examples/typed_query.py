"""Lists the items of a catalog with their prices, and checks the file first.

A small program written against the package's types: `mypy --strict` accepts it.
Run it as `python examples/typed_query.py examples/catalog.xml`.
"""

from __future__ import annotations

import sys
from dataclasses import dataclass
from decimal import Decimal, InvalidOperation
from pathlib import Path

import tarnwick


@dataclass(frozen=True)
class Item:
    id: str
    name: str
    price: Decimal | None
    currency: str


def first_text(element: tarnwick.Element, path: str) -> str:
    matches = element.xpath(path)
    return matches[0].text if matches else ""


def read_price(text: str) -> Decimal | None:
    try:
        return Decimal(text.strip())
    except InvalidOperation:
        return None


def catalog_items(document: tarnwick.Document) -> list[Item]:
    items: list[Item] = []
    for element in document.xpath("//item"):
        prices = element.xpath("price")
        items.append(
            Item(
                id=element.attr("id"),
                name=first_text(element, "name"),
                price=read_price(prices[0].text) if prices else None,
                currency=prices[0].attr("currency") if prices else "",
            )
        )
    return items


def main(argv: list[str]) -> int:
    path = Path(argv[1]) if len(argv) > 1 else Path(__file__).with_name("catalog.xml")
    problems = tarnwick.validate(path.read_bytes())
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    items = catalog_items(tarnwick.parse_file(path))
    for item in items:
        price = "no price" if item.price is None else f"{item.price} {item.currency}"
        print(f"{item.id:>4}  {item.name}  ({price})")
    total = sum((item.price for item in items if item.price is not None), Decimal(0))
    print(f"{len(items)} items, {total} in all")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
