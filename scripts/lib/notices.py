#!/usr/bin/python3
"""The notices of what a statically linked urlcat carries, worked out from
its link map (ld -Map): each library that the link took members from, by
the Debian source package and version it came from, with the licence's
name and the text of that package's copyright file.

  notices.py write --map MAP --out FILE --title TEXT --root DIR [--windows]
                    [--sbom FILE --version VERSION]
  notices.py check --map MAP --notices FILE --root DIR
  notices.py copyright --out FILE --root DIR [--curl]

`check` fails when the notices file is missing or leaves out a source
package that the link used (by name: the version is the one the link took). The embedded libcurl (built from Debian's curl
source under third_party/curl) counts as the source package curl; urlcat's
own objects and libraries are urlcat's, under LICENSE.

With --sbom, `write` also writes the same list as a bill of materials,
CycloneDX 1.5 in JSON: urlcat, and each source package as a component with
its version, its Debian package URL and its licences (an SPDX identifier
where Debian's name is one, else Debian's name).
"""

import argparse
import datetime
import hashlib
import json
import os
import urllib.parse
import re
import subprocess
import sys
import uuid

RULE = "=" * 72


def used_inputs(map_path):
    """The archives the link took members from, and the objects it loaded."""
    archives, objects = set(), set()
    original = {}  # the real path -> the path as the link named it
    section = None
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Archive member included"):
                section = "members"
                continue
            if line.startswith(("Discarded input sections", "Memory Configuration",
                                "Linker script and memory map")):
                section = "map" if line.startswith("Linker script") else None
                continue
            if section == "members":
                match = re.match(r"^(\S+\.a)\(", line)
                if match:
                    archives.add(os.path.realpath(match.group(1)))
                    original[os.path.realpath(match.group(1))] = match.group(1)
            elif section == "map" and line.startswith("LOAD "):
                path = line[5:].strip()
                if path.endswith((".o", ".obj")):
                    objects.add(os.path.realpath(path))
                    original[os.path.realpath(path)] = path
    return archives, objects, original


def owner_of(path, named):
    """dpkg's line for the package that installed `path`, which the link
    may have named by another path (a symbolic link, "..")."""
    for candidate in (path, os.path.normpath(named)):
        try:
            return run("dpkg", "-S", candidate).splitlines()[0]
        except subprocess.CalledProcessError:
            continue
    raise SystemExit("notices: no package installed %s" % path)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


# Licences a copyright file in free form names in words, as their names.
FREE_FORM = [
    ("GCC RUNTIME LIBRARY EXCEPTION", "GPL-3+ with GCC Runtime Library Exception"),
    ("GNU Lesser General Public License", "LGPL-2.1+"),
    ("GNU LESSER GENERAL PUBLIC LICENSE", "LGPL-2.1+"),
    ("GNU Library General Public License", "LGPL-2+"),
    ("Apache License", "Apache-2.0"),
    ("Permission is hereby granted, free of charge, to any person", "MIT"),
]


def licence_names(text):
    """The licence of a copyright file's package, and those it names for
    some of its files. A machine-readable file says them in its License
    fields, the `Files: *` one first; one in free form, in its words."""
    if not text.startswith("Format:"):
        names = []
        flowing = " ".join(text.split()).lower()
        for words, name in FREE_FORM:
            if words.lower() in flowing and name not in names:
                names.append(name)
        return names[:1], names[1:]
    main, others = [], []
    for paragraph in re.split(r"\n\s*\n", text):
        files = re.search(r"^Files:[ \t]*(.*)$", paragraph, re.M)
        licence = re.search(r"^License:[ \t]*(.*)$", paragraph, re.M)
        if not files or not licence or not licence.group(1).strip():
            continue
        name = licence.group(1).strip()
        into = main if files.group(1).strip() == "*" else others
        if name not in main and name not in others:
            into.append(name)
    return main, others


class Origin:
    """A source package and what the link took from it."""

    def __init__(self, source, version):
        self.source, self.version = source, version
        self.packages = {}  # binary package -> copyright file
        self.files = set()
        # A library taken from a pinned tarball, not a Debian source
        # package of its own: the tarball's SHA-256.
        self.sha256 = None

    def licences(self):
        """The package's licences, and those of some of its files."""
        main, others = [], []
        for copyright in self.packages.values():
            with open(copyright, encoding="utf-8", errors="replace") as text:
                package_main, package_others = licence_names(text.read())
            main += [name for name in package_main if name not in main]
            others += [name for name in package_others if name not in others]
        return main, [name for name in others if name not in main]

    def licence_line(self):
        main, others = self.licences()
        line = ", ".join(main) or "stated in free form; see the text below"
        if others:
            line += " (and, for some of its files, %s)" % ", ".join(others)
        return line


# The libraries built for Windows, by the start of their names, and the
# Debian source packages they are built from.
WINDOWS_SOURCES = [("ssl", "openssl"), ("crypto", "openssl"), ("nghttp2", "nghttp2"),
                   ("brotli", "brotli"), ("zstd", "libzstd")]


def origins(map_path, root):
    """Source package name -> Origin, for everything not urlcat's own."""
    archives, objects, original = used_inputs(map_path)
    root = os.path.realpath(root)
    found = {}
    for path in sorted(archives | objects):
        if os.path.basename(path).startswith("libcurl") and path.endswith(".a") and \
                "/curl-" in path:
            curl = os.path.join(root, "third_party", "curl")
            with open(os.path.join(curl, "VERSION")) as version:
                origin = found.setdefault("curl", Origin("curl", version.read().strip()))
            origin.packages["curl (embedded, from its source)"] = os.path.join(
                curl, "source", "debian", "copyright")
            origin.files.add(os.path.basename(path))
            continue
        if os.path.basename(path) == "libada.a":
            # ada, the URL parser, built from the tarball of Debian's nodejs
            # source that scripts/lib/fetch-ada-source pins (cmake/Ada.cmake).
            ada = os.path.join(root, "third_party", "ada")
            with open(os.path.join(ada, "VERSION")) as version:
                origin = found.setdefault("ada", Origin("ada", version.read().strip()))
            with open(os.path.join(ada, "SHA256")) as sha256:
                origin.sha256 = sha256.read().strip()
            origin.packages["ada (embedded, from Debian's nodejs source)"] = os.path.join(
                ada, "copyright")
            origin.files.add(os.path.basename(path))
            continue
        built = re.search(r"/windows-libraries-[0-9a-f]+/lib/lib([a-z0-9]+)", path)
        if built:
            # Built for Windows from Debian's source (cmake/WindowsLibraries.cmake).
            source = next(name for prefix, name in WINDOWS_SOURCES
                          if built.group(1).startswith(prefix))
            place = os.path.join(root, "third_party", "windows")
            with open(os.path.join(place, source + ".version")) as version:
                origin = found.setdefault(source, Origin(source, version.read().strip()))
            origin.packages["%s (built for Windows, from its source)" % source] = \
                os.path.join(place, source, "debian", "copyright")
            origin.files.add(os.path.basename(path))
            continue
        if not os.path.isabs(original[path]) or path.startswith(root + os.sep) or \
                path.startswith("/tmp/"):
            continue  # urlcat's own: the link names its build's files relatively
        owner = owner_of(path, original[path]).split(":")[0:2]
        # "libc6-dev:amd64: /usr/lib/..." or "libc6-dev: /usr/..."
        package = owner[0] if owner[1].startswith(" ") else owner[0] + ":" + owner[1]
        source, version = run("dpkg-query", "-W", "-f=${source:Package}\t${source:Version}",
                              package).split("\t")
        origin = found.setdefault(source, Origin(source, version))
        name = package.split(":")[0]
        origin.packages[name] = "/usr/share/doc/%s/copyright" % name
        origin.files.add(os.path.basename(path))
    return found


def write(args):
    found = origins(args.map, args.root)
    with open(os.path.join(args.root, "LICENSE"), encoding="utf-8") as licence:
        own = licence.read()
    # Whole or in part: a library whose files are under the LGPL anywhere.
    lgpl = [o for o in sorted(found.values(), key=lambda o: o.source)
            if any("LGPL" in name for names in o.licences() for name in names)]
    out = [args.title, "",
           "urlcat itself is under the MIT licence (below). This binary also carries",
           "the libraries listed after it, each under its own licence, as the Debian",
           "source packages they came from state them.", ""]
    if lgpl:
        out += ["Under the LGPL, in whole or in part: " +
                ", ".join("%s %s" % (o.source, o.version) for o in lgpl) +
                ". Their exact sources:"]
        out += ["  apt-get source %s=%s" % (o.source, o.version) for o in lgpl]
        if args.windows:
            out += ["To relink urlcat.exe against a changed copy of one of them, build it",
                    "for mingw-w64 as the static library that cmake/WindowsLibraries.cmake",
                    "or its mingw-w64 package provides, put it in its place, and run",
                    "scripts/build-windows from urlcat's source, which is the work that",
                    "uses the library (see docs/design.md there).", ""]
        else:
            out += ["To relink urlcat against a changed copy of one of them, install it as",
                    "the static library that its -dev package provides and run",
                    "scripts/build-portable from urlcat's source, which is the work that",
                    "uses the library (see docs/design.md there).", ""]
    out += [RULE, "urlcat: MIT", RULE, own.rstrip(), ""]
    for origin in sorted(found.values(), key=lambda o: o.source):
        out += [RULE,
                "Source package: %s %s" % (origin.source, origin.version),
                "Licence: %s" % origin.licence_line(),
                "Taken from: %s" % ", ".join(sorted(origin.files)),
                RULE]
        seen = set()
        for package, copyright in sorted(origin.packages.items()):
            with open(copyright, encoding="utf-8", errors="replace") as text:
                body = text.read().rstrip()
            if body in seen:
                continue
            seen.add(body)
            out += ["-- the copyright file of %s --" % package, body, ""]
    # The licences' full texts, where a copyright file refers to the copy
    # that Debian keeps: a binary carried elsewhere has no such copy.
    referred = []
    for line in out:
        for name in re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+_-]*[A-Za-z0-9+])",
                               line):
            path = os.path.realpath("/usr/share/common-licenses/" + name)
            if os.path.isfile(path) and all(os.path.realpath(
                    "/usr/share/common-licenses/" + seen) != path for seen in referred):
                referred.append(name)
    for name in referred:
        with open("/usr/share/common-licenses/" + name, encoding="utf-8",
                  errors="replace") as text:
            out += [RULE, "/usr/share/common-licenses/%s, which the texts above refer to" % name,
                    RULE, text.read().rstrip(), ""]
    with open(args.out, "w", encoding="utf-8") as notices:
        notices.write("\n".join(out) + "\n")
    if args.sbom:
        write_sbom(args.sbom, found, args.version, args.binary, args.windows)


# Debian's names of licences (its copyright format's short names) as SPDX
# identifiers, and of the exceptions that go with them.
SPDX_NAMES = {"Apache-2.0": "Apache-2.0", "MIT": "MIT", "Expat": "MIT", "Zlib": "Zlib",
              "zlib": "Zlib", "curl": "curl", "LGPL-2.1+": "LGPL-2.1-or-later",
              "LGPL-2+": "LGPL-2.0-or-later", "GPL-2": "GPL-2.0-only",
              "GPL-2+": "GPL-2.0-or-later", "GPL-3+": "GPL-3.0-or-later",
              "ZPL-2.1": "ZPL-2.1", "BSD-3-clause": "BSD-3-Clause",
              "BSD-2-clause": "BSD-2-Clause", "ISC": "ISC"}
SPDX_EXCEPTIONS = {"GCC Runtime Library Exception": "GCC-exception-3.1"}


def spdx(name):
    """A Debian licence name as an SPDX expression ("BSD-3-clause or GPL-2":
    "BSD-3-Clause OR GPL-2.0-only"), or None where a part has no SPDX
    name."""
    choices = []
    for choice in re.split(r" or ", name):
        licence, _, exception = choice.partition(" with ")
        if licence not in SPDX_NAMES or (exception and exception not in SPDX_EXCEPTIONS):
            return None
        choices.append(SPDX_NAMES[licence] +
                       (" WITH " + SPDX_EXCEPTIONS[exception] if exception else ""))
    return " OR ".join(choices)


def licence_entries(names):
    """The licences of a CycloneDX component: one SPDX expression where the
    names make one, an identifier where it is a single licence, else the
    names as Debian words them."""
    expressions = [spdx(name) for name in names]
    if all(expressions) and len(names) == 1 and " " in expressions[0]:
        return [{"expression": expressions[0]}]
    return [{"license": {"id": expression}} if expression else {"license": {"name": name}}
            for name, expression in zip(names, expressions)]


def os_release():
    """/etc/os-release's fields."""
    fields = {}
    with open("/etc/os-release", encoding="utf-8") as text:
        for line in text:
            key, _, value = line.strip().partition("=")
            fields[key] = value.strip('"')
    return fields


def distribution():
    """The Debian release the build's packages come from ("debian", "12")."""
    fields = os_release()
    return fields.get("ID", "debian"), fields.get("VERSION_ID", "")


def write_sbom(path, found, version, binary=None, windows=False):
    system, release = distribution()
    components = []
    for origin in sorted(found.values(), key=lambda o: o.source):
        main, _ = origin.licences()
        component = {
            "type": "library",
            "bom-ref": "debian-source:" + origin.source,
            "name": origin.source,
            "version": origin.version,
            "purl": "pkg:deb/debian/%s@%s?arch=source&distro=%s-%s" % (
                origin.source, urllib.parse.quote(origin.version, safe=".~-_"),
                system, release),
            "properties": [{"name": "urlcat:taken-from",
                            "value": ", ".join(sorted(origin.files))}],
        }
        if origin.sha256:
            # Its own version, from a tarball that Debian ships in another
            # source package: named by its hash.
            component["bom-ref"] = "tarball:" + origin.source
            component["purl"] = "pkg:generic/%s@%s?checksum=sha256:%s" % (
                origin.source, urllib.parse.quote(origin.version, safe=".~-_"),
                origin.sha256)
            component["hashes"] = [{"alg": "SHA-256", "content": origin.sha256}]
        if main:
            component["licenses"] = licence_entries(main)
        components.append(component)
    # The system the libraries' packages come from (and, for a binary that
    # links them as shared libraries, the one it runs on).
    components.append({
        "type": "operating-system", "bom-ref": "os:%s-%s" % (system, release),
        "name": system, "version": release,
        "description": "the system whose packages the libraries above come from" +
                       ("" if windows else ", and whose libraries it loads"),
    })
    metadata = {
        "tools": {"components": [{"type": "application", "name": "notices.py",
                                  "group": "urlcat", "version": version}]},
        "component": {"type": "application", "bom-ref": "urlcat", "name": "urlcat",
                      "version": version, "licenses": [{"license": {"id": "MIT"}}]},
    }
    if os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
        metadata["timestamp"] = datetime.datetime.fromtimestamp(
            int(os.environ["SOURCE_DATE_EPOCH"]), datetime.timezone.utc).strftime(
                "%Y-%m-%dT%H:%M:%SZ")
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "version": 1,
        **({"serialNumber": serial_number(binary)} if binary else {}),
        "metadata": metadata,
        "components": components,
        "dependencies": [{"ref": "urlcat",
                          "dependsOn": [c["bom-ref"] for c in components]}],
    }
    with open(path, "w", encoding="utf-8") as out:
        json.dump(bom, out, indent=2, sort_keys=True)
        out.write("\n")


def serial_number(binary):
    """The bill's serial number, from the SHA-256 of the binary it
    describes, as linked: the same binary, the same number."""
    with open(binary, "rb") as content:
        digest = hashlib.sha256(content.read()).digest()
    return "urn:uuid:%s" % uuid.UUID(bytes=digest[:16], version=5)


def curl_paragraphs(root):
    """The embedded libcurl's paragraphs, from its source package's own
    machine-readable copyright file: the one for its files, and the text
    of its licence."""
    with open(os.path.join(root, "third_party", "curl", "source", "debian",
                           "copyright"), encoding="utf-8") as text:
        paragraphs = re.split(r"\n\s*\n", text.read().strip())
    files = next(p for p in paragraphs if re.search(r"^Files: \*$", p, re.M))
    licence = re.search(r"^License:[ \t]*(\S+)", files, re.M).group(1)
    text = next(p for p in paragraphs
                if p.startswith("License: %s" % licence) and "\n " in p)
    files = files.replace("Files: *", "Files: third_party/curl/*", 1)
    return [files, text]


def ada_paragraphs(root):
    """ada's paragraphs: its files, under MIT or Apache-2.0 (the MIT text
    is urlcat's own paragraph), and where Debian keeps the Apache licence."""
    with open(os.path.join(root, "third_party", "ada", "copyright"), encoding="utf-8") as text:
        paragraphs = re.split(r"\n\s*\n", text.read().strip())
    files = next(p for p in paragraphs if re.search(r"^Files: \*$", p, re.M))
    files = files.replace("Files: *", "Files: third_party/ada/*", 1)
    apache = ("License: Apache-2.0\n On Debian systems, the complete text of the Apache\n"
              " License 2.0 can be found in /usr/share/common-licenses/Apache-2.0.")
    return [files, apache]


def copyright(args):
    with open(os.path.join(args.root, "docs", "copyright"), encoding="utf-8") as text:
        paragraphs = [text.read().strip()]
    # Every build carries ada, the URL parser.
    paragraphs += ada_paragraphs(args.root)
    if args.curl:
        paragraphs += curl_paragraphs(args.root)
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("\n\n".join(paragraphs) + "\n")


def named_sources(path):
    """The (source package, version) pairs that a notices file names."""
    with open(path, encoding="utf-8", errors="replace") as notices:
        return set(re.findall(r"^Source package: (\S+) (\S+)$", notices.read(), re.M))


def named_licences(path):
    """Source package -> the licences its notices entry names for the
    package ("Licence: A, B (and, for some of its files, C)": [A, B])."""
    with open(path, encoding="utf-8", errors="replace") as text:
        entries = re.findall(r"^Source package: (\S+) \S+\n(?:.*\n)*?Licence: (.*)$",
                             text.read(), re.M)
    found = {}
    for source, line in entries:
        main = line.split(" (and, for some of its files, ")[0]
        if not main.startswith("stated in free form"):
            found[source] = main.split(", ")
    return found


def check(args):
    if not os.path.isfile(args.notices):
        print("notices: %s is missing" % args.notices, file=sys.stderr)
        return 1
    # By source package, not version: the notices name the versions that
    # the link took, and a package upgraded since (as installing another
    # architecture's libc6 does) does not change what the binary carries.
    named = {source for source, _ in named_sources(args.notices)}
    missing = sorted("%s %s" % (o.source, o.version)
                     for o in origins(args.map, args.root).values()
                     if o.source not in named)
    for entry in missing:
        print("notices: %s leaves out %s, which the link used" % (args.notices, entry),
              file=sys.stderr)
    return 1 if missing else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    writing = commands.add_parser("write")
    writing.add_argument("--map", required=True)
    writing.add_argument("--out", required=True)
    writing.add_argument("--title", required=True)
    writing.add_argument("--root", required=True)
    writing.add_argument("--windows", action="store_true",
                         help="the notices of urlcat.exe, built by scripts/build-windows")
    writing.add_argument("--sbom", help="also the bill of materials, into this file")
    writing.add_argument("--version", help="urlcat's version, for the bill of materials")
    writing.add_argument("--binary", help="the binary, whose hash the bill's serial number is")
    checking = commands.add_parser("check")
    checking.add_argument("--map", required=True)
    checking.add_argument("--notices", required=True)
    checking.add_argument("--root", required=True)
    copying = commands.add_parser("copyright")
    copying.add_argument("--out", required=True)
    copying.add_argument("--root", required=True)
    copying.add_argument("--curl", action="store_true")
    args = parser.parse_args()
    if args.command == "write":
        write(args)
        return 0
    if args.command == "copyright":
        copyright(args)
        return 0
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
