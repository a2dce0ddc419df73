"""Writes 1k.txt, 4m.txt, 256m.txt and 1g.txt of mixed-script UTF-8 text
(mostly ASCII, with Latin accents, Cyrillic, CJK and emoji) into a folder,
each ending on a character boundary; and 128 MiB of French text three ways:
fr-utf8.txt, fr-latin1.txt (as a legacy server sends it: its accented
letters are ill-formed UTF-8) and fr-utf16le.txt (with a byte-order mark);
and 1g-stray.txt, 1g.txt with one stray byte (FF) in the middle, between
two characters. Files of the right size are kept."""

import os
import sys

UNIT = ("The quick brown fox jumps over the lazy dog, again and again. "
        "Caf\u00e9, na\u00efve, r\u00e9sum\u00e9. "
        "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451. "
        "\u654f\u6377\u7684\u68d5\u8272\u72d0\u72f8. \U0001F98A\U0001F436\n").encode()
SIZES = {"1k.txt": 1 << 10, "4m.txt": 4 << 20, "256m.txt": 256 << 20,
         "1g.txt": 1 << 30}
# Ordinary French prose: about 4 % of its bytes are accented letters.
FRENCH = ("Le vieux pêcheur regardait la mer depuis le port, comme chaque matin "
          "de l'été. Les bateaux rentraient lentement, chargés de poissons, et "
          "les élèves couraient sur le quai en criant. Il pensait à sa jeunesse, "
          "aux voyages qu'il avait faits et à ceux qu'il ne ferait plus. Le vent "
          "venait du large, où l'océan était agité, et portait l'odeur du sel. "
          "Déçu mais ému, il rêvait d'une île où l'on dînerait près du château.\n")
FRENCH_SIZE = 128 << 20


def write(path, size):
    block = UNIT * ((1 << 20) // len(UNIT) + 1)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            out.write(block[:left])
            left -= min(left, len(block))
    # Cut on a character boundary: pad a split character's bytes with spaces.
    with open(path, "r+b") as out:
        out.seek(-8, os.SEEK_END)
        tail = out.read()
        # Skip the end of a character that began before the window.
        start = 0
        while start < len(tail) and tail[start] & 0xC0 == 0x80:
            start += 1
        try:
            tail[start:].decode()
        except UnicodeDecodeError as error:
            cut = start + error.start
            out.seek(-8 + cut, os.SEEK_END)
            out.write(b" " * (8 - cut))


def write_french(folder):
    text = FRENCH * (FRENCH_SIZE // len(FRENCH.encode("latin-1")))
    forms = {"fr-utf8.txt": text.encode("utf-8"),
             "fr-latin1.txt": text.encode("latin-1"),
             "fr-utf16le.txt": b"\xff\xfe" + text.encode("utf-16-le")}
    for name, data in forms.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path) or os.path.getsize(path) != len(data):
            with open(path, "wb") as out:
                out.write(data)


def main(folder):
    write_french(folder)
    for name, size in SIZES.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            write(path, size)
        with open(path, "rb") as text:
            text.seek(-64, os.SEEK_END) if size > 64 else None
            text.read().decode()  # raises if the file does not end cleanly
    write_stray(folder)


def write_stray(folder):
    source = os.path.join(folder, "1g.txt")
    path = os.path.join(folder, "1g-stray.txt")
    size = os.path.getsize(source) + 1
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open(source, "rb") as text:
        head = text.read(size // 2)
        # Back to a character boundary.
        while head and head[-1] & 0xC0 == 0x80:
            text.seek(-1, os.SEEK_CUR)
            head = head[:-1]
        if head and head[-1] >= 0xC0:
            text.seek(-1, os.SEEK_CUR)
            head = head[:-1]
        with open(path, "wb") as out:
            out.write(head)
            out.write(b"\xff")
            while True:
                block = text.read(1 << 24)
                if not block:
                    break
                out.write(block)


if __name__ == "__main__":
    main(sys.argv[1])
