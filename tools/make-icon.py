#!/usr/bin/env python3
"""Draws the program's icon, 32 x 32 at 32 bits per pixel: a dark screen with a
play triangle and two subtitle lines. Writes app/subplayer.ico.

    tools/make-icon.py [OUTPUT]
"""
import os
import struct
import sys

SIZE = 32


def pixel(x, y):
    """BGRA, straight alpha, for the pixel centre (x, y), y from the top."""
    cx, cy = x + 0.5, y + 0.5
    # Rounded screen, 1 px margin, corner radius 5.
    r, left, top, right, bottom = 5.0, 1.0, 3.0, 31.0, 29.0
    qx = max(left + r - cx, 0.0, cx - (right - r))
    qy = max(top + r - cy, 0.0, cy - (bottom - r))
    if qx * qx + qy * qy > r * r:
        return (0, 0, 0, 0)
    # Play triangle, pointing right.
    if 11.0 <= cx <= 21.0 and abs(cy - 13.0) <= (21.0 - cx) * 0.55:
        return (255, 255, 255, 255)
    # Subtitle lines, pale yellow.
    if (20.0 <= cy <= 22.0 and 7.0 <= cx <= 25.0) or (24.0 <= cy <= 26.0 and 10.0 <= cx <= 22.0):
        return (120, 230, 255, 255)
    return (90, 50, 30, 255)


def icon_bytes():
    rows = []
    for y in reversed(range(SIZE)):  # DIBs are stored bottom-up
        rows.append(b"".join(bytes(pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    mask_rows = []
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if pixel(x, y)[3] == 0:
                bits |= 1 << (31 - x)
        mask_rows.append(struct.pack(">I", bits))
    and_mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "app", "subplayer.ico")
    with open(out, "wb") as f:
        f.write(icon_bytes())


if __name__ == "__main__":
    main()
