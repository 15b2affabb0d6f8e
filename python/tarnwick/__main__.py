"""``python -m tarnwick``: the same command line as ``tarnwick``."""

from tarnwick.cli import run

if __name__ == "__main__":
    run()
