#!/usr/bin/python3
"""What scripts/release writes besides the builds, each the same, byte for
byte, from the same inputs: archives with their entries in name order,
owned by root, dated SOURCE_DATE_EPOCH; the .buildinfo; the checksums.

  release.py tar OUT.tar.xz FOLDER     FOLDER, by its name, as a tar.xz
  release.py zip OUT.zip FOLDER        FOLDER, by its name, as a zip
  release.py buildinfo OUT --version V --architecture A --files F... --notices N...
  release.py sums OUTDIR               SHA256SUMS over OUTDIR's files
  release.py readme IN OUT --version V [--public-key urlcat.pub]
                                       the archives' README.txt
  release.py notes CHANGELOG OUT --version V [--public-key urlcat.pub]
                                       the release's notes
  release.py inputs                    the installed packages a .buildinfo
                                       may name, one a line
"""

import argparse
import base64
import hashlib
import io
import lzma
import os
import subprocess
import sys
import tarfile
import time
import zipfile

import notices


def epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value or not value.isdigit():
        raise SystemExit("release.py: SOURCE_DATE_EPOCH is not set")
    return int(value)


def entries(folder):
    """(path in the archive, path on disk, is a folder), in name order."""
    base = os.path.basename(os.path.normpath(folder))
    found = [(base, folder, True)]
    for top, folders, files in os.walk(folder):
        folders.sort()
        inside = os.path.relpath(top, folder)
        for name in sorted(folders + files):
            path = os.path.join(top, name)
            if os.path.islink(path):
                raise SystemExit("release.py: %s is a symbolic link" % path)
            arcname = os.path.normpath(os.path.join(base, inside, name))
            found.append((arcname, path, os.path.isdir(path)))
    return sorted(found)


def mode_of(path, is_folder):
    return 0o755 if is_folder or os.stat(path).st_mode & 0o100 else 0o644


def write_tar(out, folder):
    when = epoch()
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for arcname, path, is_folder in entries(folder):
            info = tarfile.TarInfo(arcname)
            info.mtime, info.uid, info.gid = when, 0, 0
            info.uname = info.gname = "root"
            info.mode = mode_of(path, is_folder)
            if is_folder:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as content:
                    tar.addfile(info, content)
    with open(out, "wb") as archive:
        archive.write(lzma.compress(data.getvalue(), preset=9 | lzma.PRESET_EXTREME))


def write_zip(out, folder):
    # A zip's times are local times without a zone: they are written as UTC.
    stamp = time.gmtime(max(epoch(), 315532800))[:6]  # zip starts at 1980
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for arcname, path, is_folder in entries(folder):
            info = zipfile.ZipInfo(arcname + ("/" if is_folder else ""), stamp)
            info.create_system = 3  # Unix, so that the modes below count
            info.external_attr = (mode_of(path, is_folder) | (0o40000 if is_folder else 0o100000)) << 16
            if is_folder:
                info.external_attr |= 0x10
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as content:
                    archive.writestr(info, content.read(), compresslevel=9)


def digest(path):
    hashed = hashlib.sha256()
    with open(path, "rb") as content:
        for block in iter(lambda: content.read(1 << 20), b""):
            hashed.update(block)
    return hashed.hexdigest()


def artefacts(folder):
    return sorted(name for name in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, name))
                  and name != "SHA256SUMS" and not name.endswith(".minisig"))


def write_sums(folder):
    with open(os.path.join(folder, "SHA256SUMS"), "w", encoding="utf-8") as sums:
        for name in artefacts(folder):
            sums.write("%s  %s\n" % (digest(os.path.join(folder, name)), name))


def key_id(public_key):
    """The key id of a minisign public key file, as minisign prints it."""
    with open(public_key, encoding="utf-8") as text:
        lines = text.read().splitlines()
    if len(lines) < 2:
        raise SystemExit("release.py: %s is not a minisign public key" % public_key)
    key = base64.b64decode(lines[1])
    if len(key) != 42 or key[:2] != b"Ed":
        raise SystemExit("release.py: %s is not a minisign public key" % public_key)
    return key[2:10][::-1].hex().upper()


def signature_statement(public_key):
    """What a user can check of a release, in words: signed with the key
    whose public half urlcat's source holds, or plainly not signed."""
    if public_key:
        return (
            "SHA256SUMS lists the SHA-256 of every file of the release, and\n"
            "SHA256SUMS.minisig is its signature, by the key whose public half is\n"
            "urlcat.pub in urlcat's source (key id %s). Take urlcat.pub from the\n"
            "source repository, not from beside this download, then check both:\n"
            "\n"
            "    minisign -V -p urlcat.pub -m SHA256SUMS\n"
            "    sha256sum -c --ignore-missing SHA256SUMS\n" % key_id(public_key))
    return (
        "This release is not signed. SHA256SUMS lists the SHA-256 of every file\n"
        "of the release: it shows that a file arrived as the release lists it,\n"
        "not who made it, since whoever could change a file could change\n"
        "SHA256SUMS too. Check it against the SHA256SUMS of the release page,\n"
        "or rebuild the release from its source and compare (docs/release.md).\n")


def write_readme(args):
    with open(args.template, encoding="utf-8") as text:
        readme = text.read()
    readme = readme.replace("@VERSION@", args.version)
    readme = readme.replace("@SIGNATURE@\n", signature_statement(args.public_key))
    with open(args.out, "w", encoding="utf-8") as out:
        out.write(readme)


def write_notes(args):
    """The version's section of CHANGELOG.md, its heading dated by the
    release's commit, and then what a user can check of it."""
    section, inside = [], False
    with open(args.changelog, encoding="utf-8") as text:
        for line in text:
            if line.startswith("## "):
                inside = line.split()[1] == args.version
                if inside:
                    line = "## %s (%s)\n" % (args.version, time.strftime(
                        "%Y-%m-%d", time.gmtime(epoch())))
            if inside:
                section.append(line)
    if not section:
        raise SystemExit("release.py: %s has no section for %s" % (args.changelog, args.version))
    while section and not section[-1].strip():
        section.pop()
    section += ["\n", "### Checking the files\n", "\n",
                signature_statement(args.public_key)]
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("".join(section))


# The tools that make a release, as Debian packages (those installed).
TOOLCHAIN = [
    "binutils", "binutils-aarch64-linux-gnu", "binutils-mingw-w64-x86-64", "cmake",
    "dpkg-dev", "g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix",
    "gcc-mingw-w64-x86-64-posix-runtime", "groff-base", "libc6-dev",
    "libc6-dev-arm64-cross", "libz-mingw-w64-dev", "mingw-w64-x86-64-dev", "ninja-build",
    "python3", "python3-seccomp", "xz-utils",
] + ["%s-%d%s" % (tool, release, cross) for release in (12, 14)
     for tool in ("cpp", "g++", "gcc") for cross in ("", "-aarch64-linux-gnu")] + [
    "%s-%d-dev%s" % (library, release, cross) for release in (12, 14)
    for library in ("libgcc", "libstdc++") for cross in ("", "-arm64-cross")]


# Sources whose code urlcat builds from a copy of its own (third_party/):
# their Debian packages are not what the link takes; and the compilers' and
# C libraries' own, whose packages TOOLCHAIN names.
NOT_LIBRARIES = {"curl", "ada", "glibc", "gcc-12", "gcc-14", "gcc-mingw-w64", "mingw-w64"}


def libraries_of(sources):
    """The -dev packages installed from the source packages named
    (`sources`), for every architecture: the static libraries and headers
    that the link took."""
    wanted = set(sources) - NOT_LIBRARIES
    result = subprocess.run(
        ["dpkg-query", "-W", "-f=${db:Status-Status}\t${Package}:${Architecture}\t${source:Package}\n"],
        capture_output=True, text=True, check=True)
    found = set()
    for line in result.stdout.splitlines():
        status, package, source = line.split("\t")
        if status == "installed" and source in wanted and package.split(":")[0].endswith("-dev"):
            found.add(package)
    return sorted(found)


# The source packages of the libraries a release's binaries link in, for
# bringing their packages up to date before the build (which alone knows
# which it took).
LIBRARY_SOURCES = {"openssl", "zlib", "brotli", "libzstd", "nghttp2", "c-ares",
                   "libz-mingw-w64"}


def build_inputs(sources):
    """Every installed package of TOOLCHAIN and of the libraries of
    `sources`, as (NAME or NAME:ARCH, version), in name order."""
    host = host_arch()
    found = set()
    for package in TOOLCHAIN + libraries_of(sources):
        for name, version, arch in installed(package):
            found.add((name if arch in ("all", host) else "%s:%s" % (name, arch), version))
    return sorted(found)


def installed(package):
    result = subprocess.run(
        ["dpkg-query", "-W", "-f=${db:Status-Status}\t${Package}\t${Version}\t${Architecture}\n",
         package], capture_output=True, text=True)
    lines = [line.split("\t") for line in result.stdout.splitlines()]
    return [(name, version, arch) for status, name, version, arch in lines
            if status == "installed"]


def write_buildinfo(args):
    """A .buildinfo as Debian writes one: what was built, from which sources
    (Built-Using: every library linked in, by its source package), with
    which tools (Installed-Build-Depends), in which environment."""
    using = set()
    for path in args.notices:
        using |= notices.named_sources(path)
    host = host_arch()
    tools = ["%s (= %s)" % pair for pair in build_inputs(name for name, _ in using)]
    system = notices.os_release()
    sums = [" %s %d %s" % (digest(path), os.path.getsize(path), os.path.basename(path))
            for path in sorted(args.files, key=os.path.basename)]
    lines = [
        "Format: 1.0",
        "Source: urlcat",
        "Binary: urlcat",
        "Architecture: %s" % args.architecture,
        "Version: %s" % args.version,
        "Checksums-Sha256:",
        *sums,
        "Build-Origin: %s" % system.get("NAME", "unknown"),
        "Build-Architecture: %s" % host,
        "Build-Distribution: %s %s" % (system.get("ID", "unknown"),
                                       system.get("VERSION_ID", "")),
        "Built-Using: %s" % ", ".join("%s (= %s)" % pair for pair in sorted(using)),
        "Installed-Build-Depends:",
        *(" %s%s" % (tool, "," if i + 1 < len(tools) else "") for i, tool in enumerate(sorted(tools))),
        "Environment:",
        ' LANG="C.UTF-8"',
        ' LC_ALL="C.UTF-8"',
        ' SOURCE_DATE_EPOCH="%d"' % epoch(),
        ' TZ="UTC"',
        "",
    ]
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


def host_arch():
    return subprocess.run(["dpkg", "--print-architecture"], check=True,
                          capture_output=True, text=True).stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for kind in ("tar", "zip"):
        making = commands.add_parser(kind)
        making.add_argument("out")
        making.add_argument("folder")
    info = commands.add_parser("buildinfo")
    info.add_argument("out")
    info.add_argument("--version", required=True)
    info.add_argument("--architecture", required=True)
    info.add_argument("--files", nargs="+", required=True, help="the artefacts it names")
    info.add_argument("--notices", nargs="+", default=[])
    summing = commands.add_parser("sums")
    summing.add_argument("dir")
    for kind, source in (("readme", "template"), ("notes", "changelog")):
        text = commands.add_parser(kind)
        text.add_argument(source)
        text.add_argument("out")
        text.add_argument("--version", required=True)
        text.add_argument("--public-key", default="")
    commands.add_parser("inputs")
    args = parser.parse_args()
    if args.command == "tar":
        write_tar(args.out, args.folder)
    elif args.command == "zip":
        write_zip(args.out, args.folder)
    elif args.command == "buildinfo":
        write_buildinfo(args)
    elif args.command == "readme":
        write_readme(args)
    elif args.command == "notes":
        write_notes(args)
    elif args.command == "inputs":
        print("\n".join(name for name, _ in build_inputs(LIBRARY_SOURCES)))
    else:
        write_sums(args.dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
