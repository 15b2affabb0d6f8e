"""Parses an XML file (or a built-in sample) and walks its elements."""

import sys

import tarnwick


def walk(element, depth=0):
    attrs = " ".join(f'{k}="{v}"' for k, v in element.attrs.items())
    text = element.text.strip() if not element.children else ""
    print("  " * depth + element.name + (f" [{attrs}]" if attrs else "") + (f": {text}" if text else ""))
    for child in element.children:
        walk(child, depth + 1)


def main():
    if len(sys.argv) > 1:
        doc = tarnwick.parse_file(sys.argv[1])
    else:
        doc = tarnwick.parse('<a x="1">hi<b/></a>')
    print(f"{doc.element_count} elements")
    walk(doc.root)


if __name__ == "__main__":
    main()
