#!/usr/bin/env python3
"""Writes the demo's inputs: a handheld flash-card database, Dudozod's card
file with some cards changed, and a marked product record file to install.

    make_demo_data.py OUT_DIR

OUT_DIR receives:
  Vocab.pdb     the handheld's "Vocab" database (creator MInd, type DATA)
  Vocab.kkt     Dudozod's card file: the same cards, three of them changed
                and one added on the desktop, last written after the handheld
  Phrases.dat   a product record file whose first byte is marked for
                installation on the handheld

Everything is fixed (texts, dates, file times), so two runs give the same
bytes. Numbers in Palm formats are most significant byte first; the card
file keeps its card value least significant byte first.
"""

import calendar
import os
import struct
import sys

# Seconds between 1904-01-01 (Palm dates) and 1970-01-01.
PALM_EPOCH_OFFSET = 2082844800

# Local wall-clock times of the demo's story (handheld dates are local).
HANDHELD_CHANGED = calendar.timegm((2026, 12, 1, 9, 30, 0))
CARDS_CREATED = calendar.timegm((2026, 11, 20, 18, 0, 0))
# The card file's last write, UTC: three weeks after the handheld's change.
DESKTOP_CHANGED = calendar.timegm((2026, 12, 20, 17, 45, 0))

CATEGORIES = ["Unfiled", "Animals", "Food", "Travel", "Verbs"]

# (category, front, back, card value)
CARDS = [
    (1, "der Hund", "the dog", 3),
    (1, "die Katze", "the cat", 2),
    (1, "das Pferd", "the horse", 1),
    (1, "der Vogel", "the bird", 0),
    (1, "die Maus", "the mouse", 4),
    (1, "der Fisch", "the fish", 2),
    (1, "die Kuh", "the cow", 1),
    (1, "das Schaf", "the sheep", 0),
    (2, "das Brot", "the bread", 5),
    (2, "der Käse", "the cheese", 3),
    (2, "die Milch", "the milk", 2),
    (2, "der Apfel", "the apple", 1),
    (2, "die Birne", "the pear", 0),
    (2, "das Ei", "the egg", 4),
    (2, "die Suppe", "the soup", 1),
    (2, "das Frühstück", "the breakfast", 0),
    (3, "der Bahnhof", "the railway station", 2),
    (3, "der Flughafen", "the airport", 1),
    (3, "die Fahrkarte", "the ticket", 0),
    (3, "das Gepäck", "the luggage", 3),
    (3, "die Straße", "the street", 2),
    (3, "links abbiegen", "to turn left", 1),
    (3, "geradeaus", "straight on", 0),
    (3, "die Grenze", "the border", 0),
    (4, "gehen", "to go\nto walk", 5),
    (4, "laufen", "to run", 4),
    (4, "essen", "to eat", 3),
    (4, "trinken", "to drink", 2),
    (4, "schlafen", "to sleep", 1),
    (4, "lesen", "to read", 0),
    (4, "schreiben", "to write", 0),
    (4, "sprechen", "to speak", 1),
    (0, "ja", "yes", 5),
    (0, "nein", "no", 5),
    (0, "vielleicht", "maybe", 2),
    (0, "danke", "thank you", 4),
]

# What the desktop user changed in Dudozod: index -> (front, back, value).
DESKTOP_CHANGES = {
    3: ("der Vogel", "the bird\nthe fowl", 1),
    11: ("der Apfel", "the apple", 5),
    20: ("die Straße", "the road\nthe street", 2),
}
DESKTOP_ADDED = [("der Regenschirm", "the umbrella", 0)]

PHRASES = [
    (0, "Guten Morgen!", "Good morning!", 1),
    (0, "Wie geht es dir?", "How are you?", 0),
    (1, "Wo ist der Bahnhof?", "Where is the station?", 0),
    (1, "Die Rechnung, bitte.", "The bill, please.", 2),
]


def cp1252(text):
    return text.encode("cp1252")


def category_area(names):
    """The 276-byte category area of an application-information block."""
    area = bytearray(276)
    struct.pack_into(">H", area, 0, 0)
    for index, name in enumerate(names):
        raw = cp1252(name)[:15]
        area[2 + 16 * index:2 + 16 * index + len(raw)] = raw
        area[258 + index] = index  # unique IDs 0..n-1, "Unfiled" is 0
    area[274] = len(names) - 1
    return bytes(area)


def card_record(front, back, value, time_value):
    """A card record: time, value, the two lengths with terminators, texts."""
    a, b = cp1252(front), cp1252(back)
    assert len(a) <= 254 and len(b) <= 254
    return (struct.pack(">IBBB", time_value, value, len(a) + 1, len(b) + 1)
            + a + b"\0" + b + b"\0" + b"\0")


def palm_date(local_unix):
    return local_unix + PALM_EPOCH_OFFSET


def write_pdb(path, name, creator, db_type, app_info, records, modified):
    """A Palm record database: header, record list, gap, blocks."""
    header_size = 78
    count = len(records)
    list_size = 8 * count + 2  # the customary two-byte gap after the list
    app_offset = header_size + list_size
    offset = app_offset + len(app_info)
    entries = bytearray()
    body = bytearray()
    for unique_id, attributes, data in records:
        entries += struct.pack(">IB", offset + len(body), attributes)
        entries += unique_id.to_bytes(3, "big")
        body += data
    head = bytearray(header_size)
    raw_name = name.encode("ascii")
    head[0:len(raw_name)] = raw_name
    struct.pack_into(">HHIIIIII4s4sIIH", head, 32,
                     0x0008,             # backup bit
                     0,                  # version
                     palm_date(CARDS_CREATED), palm_date(modified), 0,
                     count,              # modification number
                     app_offset, 0,
                     db_type.encode("ascii"), creator.encode("ascii"),
                     0x00100000 + count, 0, count)
    with open(path, "wb") as f:
        f.write(bytes(head) + bytes(entries) + b"\0\0" + app_info + bytes(body))
    os.utime(path, (modified, modified))


def text_field(raw, size):
    raw = raw[:size]
    return bytes([len(raw)]) + raw + bytes(size - len(raw))


def crlf(text):
    return cp1252(text.replace("\n", "\r\n"))


def card_entry(front, back, note, value, word_class, level):
    entry = (text_field(crlf(front), 255) + text_field(crlf(back), 255)
             + text_field(crlf(note), 255) + struct.pack("<I", value)
             + text_field(cp1252(word_class), 32) + text_field(cp1252(level), 32))
    assert len(entry) == 838
    return entry


def header_entry():
    notice = (b"\xff" + cp1252(" Diesen Eintrag NICHT löschen! Er dient der der "
                               "Formatierung ab Version 4.0. - Download unter ")
              + b"www.dudozod.de/dl")
    fonts = b"Times New Roman\xffTimes New Roman"
    entry = text_field(notice, 255) + text_field(fonts, 255) + bytes(838 - 512)
    assert len(entry) == 838
    return entry


def write_card_file(path):
    cards = list(CARDS)
    for index, (front, back, value) in DESKTOP_CHANGES.items():
        cards[index] = (cards[index][0], front, back, value)
    cards += [(0, front, back, value) for front, back, value in DESKTOP_ADDED]
    data = header_entry()
    for number, (category, front, back, value) in enumerate(cards):
        word_class = "Verb" if category == 4 else "Nomen"
        data += card_entry(front, back, "Beispiel %d" % (number + 1), value,
                           word_class, "A1")
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (DESKTOP_CHANGED, DESKTOP_CHANGED))


def write_product_file(path):
    """A product record file; the top bit of the count marks it for
    installation on the handheld."""
    count = len(PHRASES)
    data = bytearray(struct.pack(">I", 0x80000000 | count))
    for index, (category, _, _, _) in enumerate(PHRASES):
        data += struct.pack(">I", (category << 24) | (0x200001 + index))
    data += category_area(["Unfiled", "Greetings"])
    data += struct.pack(">IIII", 0, 0, 0, 0)  # both texts in code page 1252
    for _, front, back, value in PHRASES:
        a, b = front.encode("utf-8"), back.encode("utf-8")
        data += struct.pack(">IB", CARDS_CREATED, value)
        data += struct.pack(">H", len(a)) + a + struct.pack(">H", len(b)) + b
    with open(path, "wb") as f:
        f.write(bytes(data))
    os.utime(path, (DESKTOP_CHANGED, DESKTOP_CHANGED))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_demo_data.py OUT_DIR\n")
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    app_info = category_area(CATEGORIES) + bytes(16)
    records = []
    for index, (category, front, back, value) in enumerate(CARDS):
        records.append((0x100001 + index, category,
                        card_record(front, back, value, CARDS_CREATED)))
    write_pdb(os.path.join(out, "Vocab.pdb"), "Vocab", "MInd", "DATA",
              app_info, records, HANDHELD_CHANGED)
    write_card_file(os.path.join(out, "Vocab.kkt"))
    write_product_file(os.path.join(out, "Phrases.dat"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
