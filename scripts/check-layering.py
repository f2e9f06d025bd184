#!/usr/bin/env python3
"""Checks the include graph of src/: folders include each other one way only,
and the dependencies' headers (mbed TLS, OpenSSL) appear only in the files that
hide a backend.

    scripts/check-layering.py [ROOT]

Exits 1 and prints one line per finding; prints nothing and exits 0 when clean.
"""
import fnmatch
import os
import re
import sys

# The files that may include an mbed TLS or OpenSSL header, relative to src/:
# the backend implementation of each key, digest and RSA class, the X.509
# adapter, hostcrypt's own OpenSSL library context, the SM2/SM3 arithmetic and
# the random generator.  Everything else reaches a dependency through them.
BACKEND_FILES = [
    "cipher/*_key.cpp",          # AES, DES/3DES, RC2, RC4 key classes
    "digest/*_backend.cpp",      # MD2 behind the digest classes
    "digest/*_backends.cpp",     # MD5, SHA-1, SHA-2 behind the digest classes
    "rsa/rsa_key_context.cpp",   # the RSA key context behind CRSAPubKey/CRSAPriKey
    "rsa/rsa_generate_mbedtls.cpp",  # RSA key-pair generation
    "x509/*",                    # the X.509 adapter with its md5/sha1 exports
    "util/openssl_context.cpp",  # hostcrypt's own OSSL_LIB_CTX
    "util/openssl_own_library.cpp",  # start and end of the Windows DLL's own libcrypto
    "util/wipe.cpp",             # zeroing that the compiler may not drop
    "sm2/*",                     # SM2 curve arithmetic
    "random/random.cpp",         # the random generator
]

# Files that still show a backend type to their callers and are due to hide it
# behind a private implementation object.  Each entry is debt: the check fails
# once a listed file no longer includes a dependency header, so that the entry
# goes with the debt.
NOT_YET_HIDDEN = [
]

# Folders below the subsystems: each may include only the folders listed with it,
# so that nothing at the bottom reaches up into a subsystem.
LOWER_LAYERS = {
    "util": [],
    "platform": ["util"],
    "core": ["util", "platform"],
}

DEPENDENCY_HEADER = re.compile(r"^\s*#\s*include\s*<(mbedtls|openssl|psa)/")
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")


def source_files(src):
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def folder_of(src, path):
    """The src folder a file belongs to ("core" for src/core/context.h)."""
    rel = os.path.relpath(path, src)
    return rel.split(os.sep)[0] if os.sep in rel else ""


def resolve(src, including, target):
    """The file that `#include "target"` names: beside the including file first,
    then relative to src/ (the library's include root); None for anything else."""
    for base in (os.path.dirname(including), src):
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(candidate) and candidate.startswith(src + os.sep):
            return candidate
    return None


def is_backend_file(rel):
    rel = rel.replace(os.sep, "/")
    return any(fnmatch.fnmatchcase(rel, pattern) for pattern in BACKEND_FILES + NOT_YET_HIDDEN)


def scan(src):
    """Returns ({folder: {included folder: first "file:line"}}, findings)."""
    edges = {}
    findings = []
    with_dependency = set()
    for path in source_files(src):
        rel = os.path.relpath(path, src)
        here = folder_of(src, path)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                where = f"src/{rel}:{number}"
                if DEPENDENCY_HEADER.match(line):
                    with_dependency.add(rel.replace(os.sep, "/"))
                    if not is_backend_file(rel):
                        findings.append(f"{where}: {line.strip()} outside the backend files "
                                        "(BACKEND_FILES in scripts/check-layering.py)")
                m = LOCAL_INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(src, path, m.group(1))
                if target is None:
                    continue  # a public header (include/hostcrypt) or not ours
                there = folder_of(src, target)
                if there and here and there != here:
                    edges.setdefault(here, {}).setdefault(there, where)
    if os.path.isdir(src):
        for rel in NOT_YET_HIDDEN:
            if rel not in with_dependency:
                findings.append(f"src/{rel}: includes no dependency header any more; remove it "
                                "from NOT_YET_HIDDEN in scripts/check-layering.py")
    return edges, findings


def cycles(edges):
    """The strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    src = os.path.join(root, "src")
    edges, findings = scan(src)
    for component in cycles(edges):
        inner = [f"{a} -> {b} ({edges[a][b]})" for a in component
                 for b in sorted(edges.get(a, {})) if b in component]
        findings.append("include cycle between src/" + ", src/".join(component) + ": " +
                        "; ".join(inner))
    for folder, allowed in sorted(LOWER_LAYERS.items()):
        for there, where in sorted(edges.get(folder, {}).items()):
            if there not in allowed:
                findings.append(f"{where}: src/{folder} includes src/{there} "
                                f"(src/{folder} may include only: "
                                f"{', '.join('src/' + a for a in allowed) or 'nothing'})")
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
