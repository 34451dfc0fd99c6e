"""Where the ink of a rendered frame is, measured against its plain background.

Reads 24- and 32-bit BMP files (top-down or bottom-up) with the standard
library only, and measures the pixels that differ from the background: their
box, centroid, principal angle, total weight and dominant colours.
"""
import math
import struct
from collections import Counter

# A pixel is ink when a channel differs from the background by more than this.
THRESHOLD = 24


def read_bmp(path):
    """(width, height, rows) with rows top-down lists of (r, g, b)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] != b'BM':
        raise ValueError(f'{path}: not a BMP file')
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    bits = struct.unpack_from('<H', data, 28)[0]
    if bits not in (24, 32):
        raise ValueError(f'{path}: {bits}-bit BMP')
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        row = data[start:start + width * step]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, width * step, step)])
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


def measure(path, background):
    """The ink's measures, or None when nothing differs from the background."""
    width, height, rows = read_bmp(path)
    br, bg, bb = background
    xs = ys = xx = yy = xy = 0.0
    count = 0
    weight = 0
    left, top, right, bottom = width, height, -1, -1
    ink = []
    for y, row in enumerate(rows):
        for x, (r, g, b) in enumerate(row):
            d = max(abs(r - br), abs(g - bg), abs(b - bb))
            if d <= THRESHOLD:
                continue
            count += 1
            weight += d
            xs += x
            ys += y
            xx += x * x
            yy += y * y
            xy += x * y
            left, right = min(left, x), max(right, x)
            top, bottom = min(top, y), max(bottom, y)
            ink.append((x, (r, g, b)))
    if count == 0:
        return None
    cx, cy = xs / count, ys / count
    mu20 = xx / count - cx * cx
    mu02 = yy / count - cy * cy
    mu11 = xy / count - cx * cy
    # The principal axis, counter-clockwise from the x axis as seen on screen.
    angle = -math.degrees(0.5 * math.atan2(2 * mu11, mu20 - mu02))
    spread = math.sqrt((mu20 - mu02) ** 2 + 4 * mu11 ** 2)
    major, minor = (mu20 + mu02 + spread) / 2, (mu20 + mu02 - spread) / 2
    w = right - left + 1
    third = w / 3

    def dominant(pixels):
        counted = Counter(colour for _, colour in pixels)
        return counted.most_common(1)[0][0] if counted else None

    return {
        'count': count,
        'box': (left, top, right + 1, bottom + 1),
        'width': w,
        'height': bottom - top + 1,
        'centre': (cx, cy),
        'angle': angle,
        'elongation': math.sqrt(major / minor) if minor > 1e-9 else float('inf'),
        'weight': weight,
        'colour': dominant(ink),
        'left_colour': dominant([p for p in ink if p[0] < left + third]),
        'right_colour': dominant([p for p in ink if p[0] >= right + 1 - third]),
    }
