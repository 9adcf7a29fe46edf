#!/usr/bin/env python3
"""Stamps the browser game's service worker, DIR/sw.js, with its release: the
name of the cache it keeps the release in, pigmentburgh-VERSION-HASH, and the
SHA-256 of every other file in DIR, which it checks each file against before
it keeps them. HASH covers every file, so any change makes a new release.
Used by scripts/package-web.sh, and by the web layer to make a release of its own.

Usage: scripts/web-release.py DIR VERSION
"""
import hashlib
import json
import os
import re
import sys

WORKER = "sw.js"
LINE = re.compile(r"^const kRelease = .*;$", re.M)


def stamp(folder, version):
    files = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            if relative != WORKER:
                with open(path, "rb") as f:
                    files[relative] = hashlib.sha256(f.read()).hexdigest()
    files = dict(sorted(files.items()))
    summary = "".join(f"{name}\0{digest}\n" for name, digest in files.items())
    release = {"name": f"pigmentburgh-{version}-{hashlib.sha256(summary.encode()).hexdigest()[:16]}", "files": files}
    worker = os.path.join(folder, WORKER)
    with open(worker, encoding="utf-8") as f:
        text = f.read()
    stamped, count = LINE.subn(lambda _: "const kRelease = " + json.dumps(release, separators=(",", ":")) + ";", text)
    if count != 1:
        sys.exit(f"{worker}: no single line 'const kRelease = ...;' to stamp")
    with open(worker, "w", encoding="utf-8") as f:
        f.write(stamped)
    return release["name"]


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: web-release.py DIR VERSION")
    print(stamp(sys.argv[1], sys.argv[2]))
