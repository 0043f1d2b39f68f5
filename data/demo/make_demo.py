#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the demonstration art of the library tool: demo.gsk / demo.gso (a shape file whose
shapes carry a hot spot) and demo.ktf (a 6x8 text font, its pixel rows shaded top to bottom).
All of it is drawn here, by these rules. Run it in this folder: python3 make_demo.py"""
import math
import struct

# ---------------------------------------------------------------------------------------------
# Shapes
# ---------------------------------------------------------------------------------------------

def bob(r):
    """A shaded ball: colours 32..47 (the ramp the tool loads), lit from the upper left."""
    n = 2 * r + 1
    px = []
    for y in range(n):
        for x in range(n):
            dx, dy = x - r, y - r
            if dx * dx + dy * dy > r * r - r * 0.6:   # no lone pixel at the four extremes
                px.append(0)
                continue
            light = 1.0 - math.hypot(dx + r * 0.4, dy + r * 0.4) / (1.6 * r)
            px.append(32 + max(0, min(15, int(light * 16))))
    return n, n, px

def star(r):
    """A five-pointed star in colour 14, outlined in 6."""
    n = 2 * r + 1
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.42
        pts.append((r + rr * math.cos(a), r + rr * math.sin(a)))

    def inside(x, y):
        c = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c

    grid = [[inside(x + 0.5, y + 0.5) for x in range(n)] for y in range(n)]
    px = []
    for y in range(n):
        for x in range(n):
            if not grid[y][x]:
                px.append(0)
                continue
            edge = any(not (0 <= x + dx < n and 0 <= y + dy < n and grid[y + dy][x + dx])
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            px.append(6 if edge else 14)
    return n, n, px

def icicle(w, h):
    """A narrowing icicle, light blue with a white edge on its left."""
    px = []
    for y in range(h):
        half = (w / 2) * (1 - y / h)
        for x in range(w):
            d = x + 0.5 - w / 2
            if abs(d) > half:
                px.append(0)
            elif d < -half + 1.2:
                px.append(15)
            else:
                px.append(11 if d < 0 else 9)
    return w, h, px

def frame(w, h):
    """A checkered frame, colours 2 and 10, with an empty middle."""
    px = []
    for y in range(h):
        for x in range(w):
            if 2 <= x < w - 2 and 2 <= y < h - 2:
                px.append(0)
            else:
                px.append(2 if (x + y) % 2 else 10)
    return w, h, px

def write_shapes():
    shapes = {1: bob(9), 2: star(10), 4: icicle(9, 24), 7: frame(24, 16)}
    header = bytearray(8)
    header[6] = 1                       # every shape carries a hot-spot prefix
    data = bytearray(struct.pack('<H', len(header)) + header)
    lines = []
    for num, (w, h, px) in sorted(shapes.items()):
        lines.append('@%d demo shape %dx%d : %d' % (num, w, h, len(data)))
        data += struct.pack('<hhhh', 0, 0, w, h) + bytes(px)
    banner = 'Pendulix demo shapes\r\n\x1a'
    with open('demo.gso', 'wb') as f:
        f.write(data)
    with open('demo.gsk', 'w', newline='\n') as f:
        f.write(banner + '\n'.join(lines) + '\n')

# ---------------------------------------------------------------------------------------------
# Font: 5x7 letters in a 6x8 cell, '#' ink
# ---------------------------------------------------------------------------------------------

GLYPHS = {
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'B': ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    'C': [" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"],
    'D': ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'F': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    'G': [" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ### "],
    'H': ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'I': [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    'J': ["  ###", "    #", "    #", "    #", "    #", "#   #", " ### "],
    'K': ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'M': ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    'N': ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'P': ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'U': ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'V': ["#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "],
    'W': ["#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"],
    'X': ["#   #", " # # ", "  #  ", "  #  ", "  #  ", " # # ", "#   #"],
    'Y': ["#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'Z': ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    '0': [" ### ", "#  ##", "# # #", "# # #", "# # #", "##  #", " ### "],
    '1': ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    '2': [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    '3': ["#### ", "    #", "    #", " ### ", "    #", "    #", "#### "],
    '4': ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    '5': ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    '6': [" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "],
    '7': ["#####", "    #", "   # ", "  #  ", "  #  ", "  #  ", "  #  "],
    '8': [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    '9': [" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "],
    ' ': ["     "] * 7,
    '.': ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    ':': ["     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "],
    '!': ["  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "],
    '-': ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    ',': ["     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "],
    '/': ["    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "],
    '=': ["     ", "     ", "#####", "     ", "#####", "     ", "     "],
}

def write_font():
    out = ['E Pendulix demo font: 6x8 cells, rows shaded 1 (top) to 7 (bottom)',
           'S6,8', 'P0', 'U1']
    for ch in sorted(GLYPHS, key=ord):
        rows = GLYPHS[ch]
        out.append('C%d,6,8' % ord(ch))
        for y, row in enumerate(rows + ["     "]):
            shade = str(min(7, y + 1))
            out.append('"' + ''.join(shade if c == '#' else '0' for c in row) + '0"')
    out.append('E end')
    with open('demo.ktf', 'w', newline='\n') as f:
        f.write('\n'.join(out) + '\n')

write_shapes()
write_font()
