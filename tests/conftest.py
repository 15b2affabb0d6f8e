import _tarnwick


def tree(element):
    """The shape of an element: name, attributes, text and element children."""
    return (
        element.name,
        element.attrs,
        element.text,
        [tree(child) for child in element.children],
    )
