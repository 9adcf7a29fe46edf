#!/usr/bin/env bash
# The documents' check: in README.md, CONTRIBUTING.md and docs/*.md every
# relative link names a file of the tree (and a heading of it after "#"), and
# every path of the tree in backticks exists; every command in the README's
# code blocks is one the tree has, with modes and options it accepts; the
# README's controls table lists the inputs of the players' README.txt template.
# Usage: tests/setup/docs_test.sh [ROOT]   (ROOT: the checkout, by default this one)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"
python3 - <<'EOF'
import glob, os, re, shlex, subprocess, sys

docs = ["README.md", "CONTRIBUTING.md"] + sorted(glob.glob("docs/*.md"))
# The tree: what git tracks, and new files not yet added that it would track.
tracked = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"], capture_output=True,
                         text=True, check=True).stdout.split("\n")
basenames = {os.path.basename(f) for f in tracked if f}
problems = []

FENCE = re.compile(r"^```.*?^```[ \t]*$", re.M | re.S)
COMMENT = re.compile(r"<!--.*?-->", re.S)

def prose(text):
    """The text outside code blocks and comments, lines kept in place."""
    blank = lambda m: "\n" * m.group(0).count("\n")
    return COMMENT.sub(blank, FENCE.sub(blank, text))

def slug(heading):
    heading = re.sub(r"[`*_]", "", heading.strip().lower())
    heading = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    return re.sub(r"[^\w\- ]", "", heading).replace(" ", "-")

def anchors(path):
    seen, found = {}, set()
    for heading in re.findall(r"^#+\s+(.*)$", prose(open(path, encoding="utf-8").read()), re.M):
        base = slug(heading)
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else f"{base}-{n}")
    return found

def line_of(text, index):
    return text.count("\n", 0, index) + 1

# ---- links -----------------------------------------------------------------
for doc in docs:
    text = prose(open(doc, encoding="utf-8").read())
    for m in re.finditer(r"\]\(([^)\s]+)\)", text):
        target = m.group(1)
        if re.match(r"[a-z]+:", target):
            continue  # an address, not a file of the tree
        file, _, anchor = target.partition("#")
        path = os.path.normpath(os.path.join(os.path.dirname(doc), file)) if file else doc
        where = f"{doc}:{line_of(text, m.start())}"
        if not os.path.exists(path):
            problems.append(f"{where}: the link {target} names no file of the tree")
        elif anchor and path.endswith(".md") and anchor not in anchors(path):
            problems.append(f"{where}: the link {target} names no heading of {path}")

# ---- paths in backticks ----------------------------------------------------
# A span is a path of the tree when it is one word of path characters that
# holds a "/" or ends in a source file's extension. Paths on a player's machine
# start with ~, $, % or /, or hold a \; commands typed in a folder start with
# "./"; names inside a download have no "/" and no source extension; a bare
# extension (`.wasm`) names no file.
SOURCE = (".sh", ".md", ".cpp", ".h", ".py", ".cmake", ".mjs", ".json", ".in", ".html")
candidates = []
for doc in docs:
    text = prose(open(doc, encoding="utf-8").read())
    for m in re.finditer(r"`([^`]+)`", text):
        span = m.group(1)
        if not re.fullmatch(r"[A-Za-z0-9._*+/-]+", span) or span.startswith(("/", "./", "-")):
            continue
        if "/" not in span and (span.startswith(".") or not span.endswith(SOURCE)):
            continue
        candidates.append((f"{doc}:{line_of(text, m.start())}", span))
# What the build or the tests write (build/, packages/, ...) is not in the tree.
spans = sorted({span for _, span in candidates})
ignored = set(subprocess.run(["git", "check-ignore", "--no-index", "--stdin"], input="\n".join(spans) + "\n",
                             capture_output=True, text=True).stdout.split("\n"))
for where, span in candidates:
    if span in ignored:
        continue
    if "/" in span:
        found = glob.glob(span.rstrip("/")) if "*" in span else os.path.exists(span)
    else:
        found = span in basenames
    if not found:
        problems.append(f"{where}: `{span}` is not in the tree")

# ---- the README's commands -------------------------------------------------
def accepted_modes(script):
    """The words of a script's usage line: "usage: $0 a|b|c"."""
    m = re.search(r"usage: \$0 ([a-z|]+)", open(script, encoding="utf-8").read())
    return set(m.group(1).split("|")) if m else set()

def layers():
    m = re.search(r"PIGMENT_LAYERS:-([a-z0-9 ]+)\}", open("test.sh", encoding="utf-8").read())
    return set(m.group(1).split())

def cmake_variables():
    names = set()
    for f in ["CMakeLists.txt"] + glob.glob("cmake/*.cmake"):
        source = open(f, encoding="utf-8").read()
        names |= set(re.findall(r"option\((\w+)", source))
        names |= set(re.findall(r"set\((\w+)\b[^)]*\bCACHE\b", source))
    return names

# Programs of the system that the README may name beside the tree's own.
SYSTEM_PROGRAMS = {"cmake", "ctest", "sudo", "apt", "sha256sum", "cd", "mkdir", "unzip", "python3"}
readme = open("README.md", encoding="utf-8").read()
for block in re.finditer(r"^```(?:sh|bash)?\n(.*?)^```", readme, re.M | re.S):
    body = block.group(1).replace("\\\n", " ")
    first = line_of(readme, block.start()) + 1
    for offset, line in enumerate(body.split("\n")):
        for command in re.split(r"&&|\|\||;|\|", line):
            words = shlex.split(command, comments=True)
            where = f"README.md:{first + offset}"
            env = {}
            while words and re.fullmatch(r"[A-Z_]+=.*", words[0]):
                name, _, value = words.pop(0).partition("=")
                env[name] = value
            if not words:
                continue
            program, args = words[0], words[1:]
            if "/" in program:
                if not (os.path.isfile(program) and os.access(program, os.X_OK) and
                        os.path.relpath(program) in tracked):
                    problems.append(f"{where}: {program} is no program of the tree")
                    continue
                modes = accepted_modes(program)
                for arg in args:
                    if modes and arg not in modes:
                        problems.append(f"{where}: {program} takes {'|'.join(sorted(modes))}, not {arg}")
                if "PIGMENT_LAYERS" in env:
                    for layer in env["PIGMENT_LAYERS"].split():
                        if layer not in layers():
                            problems.append(f"{where}: test.sh has no layer {layer}")
            elif program not in SYSTEM_PROGRAMS:
                problems.append(f"{where}: {program} is neither the tree's nor a program the README may name")
            if program == "cmake":
                known = cmake_variables()
                for arg in args:
                    m = re.match(r"-D(\w+)=", arg)
                    if m and not m.group(1).startswith("CMAKE_") and m.group(1) not in known:
                        problems.append(f"{where}: the build declares no option {m.group(1)}")

# ---- one controls table ----------------------------------------------------
table = re.search(r"^\| Input \| What it does \|\n\|[-|]+\|\n((?:\|.*\n)+)", readme, re.M)
template = open("dist/README.txt.in", encoding="utf-8").read()
listing = re.search(r"^Controls\n-+\n\n[^\n]*\n\n((?:  [^\n]*\n)+)", template, re.M)
if not table or not listing:
    problems.append("README.md's controls table or dist/README.txt.in's Controls section was not found")
else:
    readme_inputs = [row.split("|")[1].strip() for row in table.group(1).splitlines()]
    template_inputs = [m.group(1) for m in re.finditer(r"^  (\S.*?)\s{2,}\S", listing.group(1), re.M)]
    if readme_inputs != template_inputs:
        problems.append("the controls of README.md and dist/README.txt.in differ:\n    "
                        + "\n    ".join(f"{a!r:40} {b!r}" for a, b in
                                       zip(readme_inputs + [""] * 20, template_inputs + [""] * 20) if a or b))

for problem in problems:
    print(f"docs: {problem}")
print(f"docs: {len(docs)} documents, {len(candidates)} paths, "
      f"{'1 problem' if len(problems) == 1 else f'{len(problems)} problems'}")
sys.exit(1 if problems else 0)
EOF
