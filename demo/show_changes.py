#!/usr/bin/env python3
"""Shows what a HotSync changed on each side.

    show_changes.py snapshot HANDHELD_DIR DESKTOP_DIR... > state.json
    show_changes.py diff BEFORE.json AFTER.json

A snapshot holds the cards of every handheld database (.pdb), of every card
file (.kkt) and of every product record file (.dat) below the folders; the
diff prints, side by side, which databases and files appeared and which
cards were added, removed or changed.
"""

import json
import os
import struct
import sys

ENTRY = 838


def card_from_record(data):
    if len(data) < 7:
        return {"raw": data.hex()}
    value, l1, l2 = data[4], data[5], data[6]
    front = data[7:7 + max(l1 - 1, 0)].decode("cp1252", "replace")
    back = data[7 + l1:7 + l1 + max(l2 - 1, 0)].decode("cp1252", "replace")
    return {"front": front, "back": back, "value": value}


def read_pdb(path):
    with open(path, "rb") as f:
        data = f.read()
    name = data[0:32].split(b"\0")[0].decode("latin-1")
    attributes = struct.unpack_from(">H", data, 32)[0]
    db_type, creator = data[60:64].decode("latin-1"), data[64:68].decode("latin-1")
    count = struct.unpack_from(">H", data, 76)[0]
    if attributes & 1:
        return {"name": name, "type": db_type, "creator": creator,
                "resources": count, "cards": []}
    offsets = []
    for i in range(count):
        offset, attr = struct.unpack_from(">IB", data, 78 + 8 * i)
        uid = int.from_bytes(data[78 + 8 * i + 5:78 + 8 * i + 8], "big")
        offsets.append((offset, attr, uid))
    cards = []
    for i, (offset, attr, uid) in enumerate(offsets):
        end = offsets[i + 1][0] if i + 1 < len(offsets) else len(data)
        card = card_from_record(data[offset:end]) if creator == "MInd" else {
            "bytes": end - offset}
        card["category"] = attr & 0x0F
        if attr & 0x80:
            card["deleted"] = True
        cards.append(card)
    return {"name": name, "type": db_type, "creator": creator, "cards": cards}


def read_card_file(path):
    with open(path, "rb") as f:
        data = f.read()
    cards = []

    def text(off):
        return data[off + 1:off + 1 + data[off]].decode("cp1252", "replace").replace("\r", "")

    for off in range(ENTRY, len(data) - ENTRY + 1, ENTRY):
        cards.append({"front": text(off), "back": text(off + 256),
                      "value": min(struct.unpack_from("<I", data, off + 768)[0], 255)})
    return {"cards": cards}


def read_record_file(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        count = struct.unpack_from(">I", data, 0)[0] & 0x7FFFFFFF
        words = struct.unpack_from(">%dI" % count, data, 4)
        pos = 4 + 4 * count + 276 + 16
        cards = []
        for word in words:
            value = data[pos + 4]
            pos += 5
            texts = []
            for _ in range(2):
                n = struct.unpack_from(">H", data, pos)[0]
                texts.append(data[pos + 2:pos + 2 + n].decode("utf-8", "replace"))
                pos += 2 + n
            cards.append({"front": texts[0], "back": texts[1], "value": value,
                          "category": (word >> 24) & 0x0F})
        return {"marked": bool(data[0] & 0x80), "cards": cards}
    except struct.error:
        return {"unreadable": True, "cards": []}


def snapshot(dirs):
    state = {}
    for top in dirs:
        for folder, _, names in sorted(os.walk(top)):
            for name in sorted(names):
                path = os.path.join(folder, name)
                key = os.path.relpath(path, os.path.dirname(top.rstrip("/")))
                lower = name.lower()
                if lower.endswith(".pdb") or lower.endswith(".prc"):
                    state[key] = read_pdb(path)
                elif name.endswith(".kkt"):
                    state[key] = read_card_file(path)
                elif name.endswith(".dat"):
                    state[key] = read_record_file(path)
    return state


def describe(card):
    if "front" not in card:
        return json.dumps(card)
    return "%s = %s (%d)" % (card["front"], card["back"].replace("\n", " / "),
                             card["value"])


def diff(before, after):
    lines = []
    for key in sorted(set(before) | set(after)):
        old, new = before.get(key), after.get(key)
        if old == new:
            continue
        if old is None:
            lines.append("+ %s: new, %d cards" % (key, len(new["cards"])))
            continue
        if new is None:
            lines.append("- %s: gone" % key)
            continue
        old_cards, new_cards = old["cards"], new["cards"]
        changes = []
        moved = {}
        for i in range(max(len(old_cards), len(new_cards))):
            a = old_cards[i] if i < len(old_cards) else None
            b = new_cards[i] if i < len(new_cards) else None
            if a == b:
                continue
            if a is None:
                changes.append("    card %d added: %s" % (i + 1, describe(b)))
            elif b is None:
                changes.append("    card %d removed: %s" % (i + 1, describe(a)))
            else:
                if a.get("category") != b.get("category"):
                    moved[b.get("category")] = moved.get(b.get("category"), 0) + 1
                same = {k: v for k, v in a.items() if k != "category"} == \
                    {k: v for k, v in b.items() if k != "category"}
                if not same:
                    changes.append("    card %d: %s  ->  %s" % (i + 1, describe(a), describe(b)))
        lines.append("* %s: %d cards changed" % (key, len(changes)))
        lines.extend(changes)
        for category, count in sorted(moved.items(), key=lambda x: str(x[0])):
            lines.append("    %d cards now in category %s" % (count, category))
    if not lines:
        lines.append("  nothing changed")
    return lines


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "snapshot":
        json.dump(snapshot(sys.argv[2:]), sys.stdout, indent=1, sort_keys=True)
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "diff":
        with open(sys.argv[2]) as f:
            before = json.load(f)
        with open(sys.argv[3]) as f:
            after = json.load(f)
        print("\n".join(diff(before, after)))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
