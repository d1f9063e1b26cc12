"""Helpers shared by the build's code generators (tuning modules, register records)."""

import os


def write_if_changed(path, text):
    """Writes `text` to `path` unless it already holds it, so that an unchanged output keeps its
    time stamp and nothing that includes it recompiles. Returns whether the file was written."""
    try:
        with open(path, encoding="utf-8") as handle:
            if handle.read() == text:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(tmp, path)
    return True
