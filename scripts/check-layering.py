#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks the include graph of src/: folders include each other one way only,
and the dependencies' headers (mbed TLS, OpenSSL) appear only in the files that
hide a backend.  With --objects, also the call graph read from the library's
object files of one build: calls between folders run one way only too.

    scripts/check-layering.py [--objects BUILD_DIR] [ROOT]

A public header (include/hostcrypt/*.h) belongs to the folders whose
exports.txt lists a name it declares; including it from any other folder is an
edge to them.

Exits 1 and prints one line per finding; prints nothing and exits 0 when clean.
"""
import fnmatch
import os
import re
import subprocess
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
# An exported declaration in a public header: the last name before "(".
EXPORT_DECLARATION = re.compile(r"HOSTCRYPT_API[^;(]*?\b(\w+)\s*\(")
# The library's objects in a CMake build: <build>/.../hostcrypt_obj.dir/src/<folder>/<file>.o
LIBRARY_OBJECT = re.compile(r"hostcrypt_obj\.dir/src/([^/]+)/")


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


def public_header_owners(root, src):
    """{"hostcrypt/cipher.h": {folders whose exports.txt lists a name that the
    header declares, itself or through the public headers it includes}}."""
    owner = {}
    for folder in sorted(os.listdir(src)) if os.path.isdir(src) else []:
        listed = os.path.join(src, folder, "exports.txt")
        if os.path.isfile(listed):
            with open(listed, encoding="utf-8") as f:
                for name in f.read().split():
                    owner[name] = folder
    include = os.path.join(root, "include")
    declared, included = {}, {}
    for folder, _, names in os.walk(include):
        for name in names:
            path = os.path.join(folder, name)
            header = os.path.relpath(path, include).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            declared[header] = {owner[n] for n in EXPORT_DECLARATION.findall(text) if n in owner}
            included[header] = set(re.findall(r'#\s*include\s*"([^"]+)"', text))

    def owners(header, seen):
        found = set(declared.get(header, ()))
        for inner in included.get(header, ()):
            if inner not in seen:
                seen.add(inner)
                found |= owners(inner, seen)
        return found

    return {header: owners(header, {header}) for header in declared}


def is_backend_file(rel):
    rel = rel.replace(os.sep, "/")
    return any(fnmatch.fnmatchcase(rel, pattern) for pattern in BACKEND_FILES + NOT_YET_HIDDEN)


def scan(src, headers):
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
                    # A public header counts as its owners, unless it is one of
                    # this folder's own (it defines one of the names).
                    owners = headers.get(m.group(1), set())
                    if here and here not in owners:
                        for there in sorted(owners):
                            edges.setdefault(here, {}).setdefault(there, where)
                    continue
                there = folder_of(src, target)
                if there and here and there != here:
                    edges.setdefault(here, {}).setdefault(there, where)
    if os.path.isdir(src):
        for rel in NOT_YET_HIDDEN:
            if rel not in with_dependency:
                findings.append(f"src/{rel}: includes no dependency header any more; remove it "
                                "from NOT_YET_HIDDEN in scripts/check-layering.py")
    return edges, findings


def call_edges(build, src):
    """{folder: {called folder: "file.o: symbol"}} from `nm` over the library's
    objects in `build`: a symbol defined (strong) in one folder and undefined in
    an object of another is a call from the second folder to the first.  Weak
    definitions (inline functions, templates) belong to the header that holds
    them, which the include graph sees.  Objects whose source is gone (left by
    an earlier build) are skipped."""
    defined, wanted = {}, []
    for folder, _, names in os.walk(build):
        for name in sorted(names):
            path = os.path.join(folder, name)
            m = LIBRARY_OBJECT.search(path.replace(os.sep, "/"))
            if not m or not name.endswith((".o", ".obj")):
                continue
            source = os.path.join(src, m.group(1), os.path.splitext(name)[0])
            if not os.path.isfile(source):
                continue
            listing = subprocess.run(["nm", "-P", path], capture_output=True, text=True,
                                     check=True).stdout
            for line in listing.splitlines():
                fields = line.split()
                if len(fields) < 2:
                    continue
                symbol, kind = fields[0], fields[1]
                if kind == "U":
                    wanted.append((m.group(1), name, symbol))
                elif kind in "TDBRGS":
                    defined.setdefault(symbol, m.group(1))
    edges = {}
    for here, name, symbol in wanted:
        there = defined.get(symbol)
        if there is not None and there != here:
            edges.setdefault(here, {}).setdefault(there, f"{name}: {demangle(symbol)}")
    return edges


def demangle(symbol):
    try:
        return subprocess.run(["c++filt", symbol], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return symbol


def cycle_findings(edges, what):
    findings = []
    for component in cycles(edges):
        inner = [f"{a} -> {b} ({edges[a][b]})" for a in component
                 for b in sorted(edges.get(a, {})) if b in component]
        findings.append(f"{what} cycle between src/" + ", src/".join(component) + ": " +
                        "; ".join(inner))
    return findings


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


def lower_layer_findings(edges, verb):
    findings = []
    for folder, allowed in sorted(LOWER_LAYERS.items()):
        for there, where in sorted(edges.get(folder, {}).items()):
            if there not in allowed:
                findings.append(f"{where}: src/{folder} {verb} src/{there} "
                                f"(src/{folder} may {verb[:-1]} only: "
                                f"{', '.join('src/' + a for a in allowed) or 'nothing'})")
    return findings


def main():
    args = sys.argv[1:]
    build = None
    if args[:1] == ["--objects"] and len(args) >= 2:
        build, args = os.path.abspath(args[1]), args[2:]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    src = os.path.join(root, "src")
    edges, findings = scan(src, public_header_owners(root, src))
    findings += cycle_findings(edges, "include")
    findings += lower_layer_findings(edges, "includes")
    if build is not None:
        calls = call_edges(build, src)
        if not calls:
            findings.append(f"{build}: no library objects (hostcrypt_obj.dir/src/...) to read")
        findings += cycle_findings(calls, "call")
        findings += lower_layer_findings(calls, "calls")
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
