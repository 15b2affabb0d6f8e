"""Checks that a built wheel holds what a user needs: the extension, the
package with its marker for type checkers, the extension's stubs, the licence
and the console script.

Run: python .ci/check-wheel.py dist/tarnwick-*.whl
"""

import fnmatch
import sys
import zipfile

REQUIRED = [
    "_tarnwick.cpython-312-*.so",
    "tarnwick/__init__.py",
    "tarnwick/__main__.py",
    "tarnwick/_native.py",
    "tarnwick/cli.py",
    "tarnwick/dask.py",
    "tarnwick/py.typed",
    "_tarnwick-stubs/__init__.pyi",
    "tarnwick-*.dist-info/licenses/LICENSE",
    "tarnwick-*.dist-info/entry_points.txt",
]


def main(path):
    with zipfile.ZipFile(path) as wheel:
        names = wheel.namelist()
        missing = [pattern for pattern in REQUIRED if not fnmatch.filter(names, pattern)]
        entry_points = wheel.read(fnmatch.filter(names, "tarnwick-*.dist-info/entry_points.txt")[0]).decode()
    if "tarnwick = tarnwick.cli:run" not in entry_points:
        missing.append("the console script tarnwick = tarnwick.cli:run")
    stray = [name for name in names if "__pycache__" in name or name.endswith(".pyc")]
    for item in missing:
        print(f"{path}: missing {item}")
    for item in stray:
        print(f"{path}: should not hold {item}")
    if missing or stray:
        return 1
    print(f"{path}: {len(names)} files, all that is needed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
