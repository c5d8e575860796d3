"""scripts/sbom on a stripped copy of the built executable, as a release holds it: the document
validates against the SPDX 2.3 schema beside this file (which must itself refuse the broken
documents below), names the program by its file and hash and every library built in with a
version, a licence, a download address and a SHA-256 (the pinned .dsc hashes for OpenSSL and
c-ares), the program CONTAINS each, and two runs give the same bytes, dated by
SOURCE_DATE_EPOCH.

Usage: sbom_test.py <build folder> <executable> <strip> <source dir>
"""
import copy
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

build, exe, strip, source_dir = sys.argv[1:5]
here = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def sbom(path, name, epoch):
    env = dict(os.environ, SOURCE_DATE_EPOCH=epoch)
    return subprocess.run([os.path.join(source_dir, "scripts/sbom"), build, path, name],
                          check=True, capture_output=True, env=env).stdout


with open(os.path.join(here, "spdx-2.3.schema.json")) as f:
    validator = jsonschema.Draft7Validator(json.load(f))

with tempfile.TemporaryDirectory() as work:
    stripped = os.path.join(work, "tallimo")
    subprocess.run([strip, "-o", stripped, exe], check=True)
    first = sbom(stripped, "tallimo-x-linux-y", "1700000000")
    if sbom(stripped, "tallimo-x-linux-y", "1700000000") != first:
        fail("two runs on the same executable give different documents")
    with open(stripped, "rb") as f:
        exe_sha = hashlib.sha256(f.read()).hexdigest()

doc = json.loads(first)
errors = sorted(validator.iter_errors(doc), key=str)
if errors:
    fail("the document does not validate: " + "; ".join(e.message for e in errors[:5]))

# The schema must catch what it exists for.
broken = []
for path, value in ((("spdxVersion",), "SPDX-2.2"),
                    (("creationInfo", "created"), "2023-11-14 22:13:20"),
                    (("packages", 1, "checksums", 0, "checksumValue"), "abc"),
                    (("relationships", 1, "relationshipType"), "HOLDS")):
    bad = copy.deepcopy(doc)
    node = bad
    for key in path[:-1]:
        node = node[key]
    node[path[-1]] = value
    if validator.is_valid(bad):
        broken.append("/".join(map(str, path)))
if broken:
    fail("the schema accepts a document broken at " + ", ".join(broken))

if doc["creationInfo"]["created"] != "2023-11-14T22:13:20Z":
    fail(f"created is {doc['creationInfo']['created']}, not SOURCE_DATE_EPOCH's date")
if not doc["documentNamespace"].endswith(exe_sha):
    fail(f"the namespace {doc['documentNamespace']} is not made of the executable's hash")
packages = {p["SPDXID"]: p for p in doc["packages"]}
program = packages[doc["documentDescribes"][0]]
if program["packageFileName"] != "tallimo-x-linux-y" or program["checksums"][0]["checksumValue"] != exe_sha:
    fail(f"the program's entry does not name the executable by name and hash: {program}")

pins = {}
for line in subprocess.run([os.path.join(source_dir, "scripts/libraries"), "pins"], check=True,
                           capture_output=True, text=True).stdout.splitlines():
    name, version, _, _, digest, _ = line.split()
    pins[name] = digest
contained = {r["relatedSpdxElement"] for r in doc["relationships"]
             if r["spdxElementId"] == program["SPDXID"] and r["relationshipType"] == "CONTAINS"}
components = [p for p in doc["packages"] if p is not program]
names = sorted(p["name"] for p in components)
want = sorted(["GNU C Library", "GCC runtime libraries", "zlib", "Boost", "OpenSSL", "c-ares"])
if names != want:
    fail(f"the components are {names}, not {want}")
for p in components:
    if p["SPDXID"] not in contained:
        fail(f"the program does not CONTAIN {p['name']}")
    sums = [c["checksumValue"] for c in p.get("checksums", []) if c["algorithm"] == "SHA256"]
    if not p.get("versionInfo") or p.get("licenseDeclared") in (None, "NOASSERTION") or not sums \
            or p["downloadLocation"] in ("NONE", "NOASSERTION"):
        fail(f"{p['name']} lacks a version, licence, SHA-256 or download address: {p}")
for name, source in (("OpenSSL", "openssl"), ("c-ares", "c-ares")):
    p = next(p for p in components if p["name"] == name)
    if p["checksums"][0]["checksumValue"] != pins[source]:
        fail(f"{name}'s checksum is not the .dsc hash scripts/libraries pins")
print(f"the SPDX document of tallimo validates and names its {len(components)} libraries")
