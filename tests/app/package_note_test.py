"""The executable's .note.package note, read back through readelf as a user would read it, in
the built executable and in a stripped copy (as the packages and release files hold it): the
program's name, release and architecture, and the embedded libraries, the OpenSSL and c-ares
ones as scripts/libraries pins them. The release version must also be found by strings.

Usage: package_note_test.py <executable> <strip> <version> <source dir> <library build>
"""
import json
import os
import re
import subprocess
import sys
import tempfile

exe, strip, version, source_dir, library_build = sys.argv[1:6]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def notes(path):
    out = subprocess.run(["readelf", "-nW", path], check=True, capture_output=True, text=True).stdout
    section = None
    found = []
    for line in out.splitlines():
        m = re.match(r"Displaying notes found in: (\S+)", line)
        if m:
            section = m.group(1)
        m = re.match(r"\s+FDO\s+0x[0-9a-f]+\s+FDO_PACKAGING_METADATA\s+Packaging Metadata: (.*)$", line)
        if m:
            found.append((section, m.group(1)))
    return found


# The Debian architecture of the ELF machine.
header = subprocess.run(["readelf", "-hW", exe], check=True, capture_output=True, text=True).stdout
machine = re.search(r"^\s*Machine:\s*(.*?)\s*$", header, re.M).group(1)
arch = {"Advanced Micro Devices X86-64": "amd64", "ARM": "armhf", "AArch64": "arm64"}[machine]

paths = subprocess.run([os.path.join(source_dir, "scripts/libraries"), "paths", library_build],
                       check=True, capture_output=True, text=True).stdout
pins = dict(re.findall(r"^(\w+)_source=(.*)$", paths, re.M))

with tempfile.TemporaryDirectory() as work:
    stripped = os.path.join(work, "tallimo")
    subprocess.run([strip, "-o", stripped, exe], check=True)
    for path, what in ((exe, "built"), (stripped, "stripped")):
        found = notes(path)
        if len(found) != 1 or found[0][0] != ".note.package":
            fail(f"the {what} executable has {len(found)} package notes: {found}")
        note = json.loads(found[0][1])
        for key, want in (("type", "deb"), ("name", "tallimo"), ("version", version),
                          ("architecture", arch)):
            if note.get(key) != want:
                fail(f"the {what} executable's note has {key} {note.get(key)!r}, not {want!r}")
        if not note.get("os"):
            fail(f"the {what} executable's note names no os")
        components = {c["name"]: c for c in note.get("components", [])}
        for name in ("GNU C Library", "GCC runtime libraries", "zlib", "Boost", "OpenSSL", "c-ares"):
            if not components.get(name, {}).get("version"):
                fail(f"the {what} executable's note has no version of {name}: {note}")
        for name, pin in (("OpenSSL", pins["openssl"]), ("c-ares", pins["cares"])):
            if components[name]["source"] != pin:
                fail(f"the note says {name} came from {components[name]['source']}, "
                     f"scripts/libraries pins {pin}")
    words = subprocess.run(["strings", stripped], check=True, capture_output=True, text=True).stdout
    if f'"version":"{version}"' not in words:
        fail(f"strings finds no {version} in the stripped executable")
print(f"the package note names tallimo {version} for {arch} and its {len(components)} libraries")
