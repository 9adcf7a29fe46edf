"""Prints, one a line, the words a desktop would run for a launcher's Exec key:
the file's own escapes undone, then the quoting of the launcher format, and
%% read as %. Usage: python3 desktop_exec.py FILE.desktop"""
import sys


def key_value(path, key):
    for line in open(path, encoding="utf-8").read().split("\n"):
        if line.startswith(key + "="):
            return line[len(key) + 1:]
    raise SystemExit(f"{path}: no {key} key")


def unescape_value(value):
    out, i = [], 0
    plain = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in plain:
            out.append(plain[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def split_exec(value):
    words, word, i, quoted, started = [], [], 0, False, False
    while i < len(value):
        c = value[i]
        if quoted:
            if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
                word.append(value[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                word.append(c)
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                words.append("".join(word))
            word, started = [], False
        else:
            if c in "\"`$\\'<>~|&;*?#()" or c in "\t\n":
                raise SystemExit(f"reserved character {c!r} outside quotes")
            word.append(c)
            started = True
        i += 1
    if quoted:
        raise SystemExit("a quote is never closed")
    if started:
        words.append("".join(word))
    return [w.replace("%%", "%") for w in words]


for word in split_exec(unescape_value(key_value(sys.argv[1], "Exec"))):
    print(word)
