#!/usr/bin/python3
"""Writes a copy of a TrueType font with another font's glyphs for the code
points above U+FFFF that it lacks (emoji and other symbols), under a new name.

Usage: scripts/font-add-symbols.py BASE.ttf SYMBOLS.ttf FAMILY OUT.ttf

Wine 8 links fallback fonts (FontLink\\SystemLink) for characters of the Basic
Multilingual Plane only: a character written as a surrogate pair is drawn from
the selected font itself, or as a box. So the base font has to carry such
glyphs. The base font's own glyphs, hinting, metrics and the OS/2 and hhea
tables that GDI's text metrics come from stay as they were, so text it can
draw looks the same; an added glyph is unhinted, one em wide (a full-width
cell), scaled down where it would not fit in the cell and centred in it.
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._g_l_y_f import Glyph, flagOnCurve
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

# Name records the new family replaces: family, subfamily, unique ID, full
# name, PostScript name, typographic family and subfamily.
NAME_IDS = (1, 2, 3, 4, 6, 16, 17)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write("usage: font-add-symbols.py BASE.ttf SYMBOLS.ttf FAMILY OUT.ttf\n")
        return 2
    base_path, symbols_path, family, out_path = argv[1:]
    base = TTFont(base_path, recalcBBoxes=False, recalcTimestamp=False)
    symbols = TTFont(symbols_path)
    if base["head"].unitsPerEm != symbols["head"].unitsPerEm:
        sys.stderr.write("font-add-symbols.py: the two fonts differ in units per em\n")
        return 1

    em = base["head"].unitsPerEm
    ascent = base["OS/2"].usWinAscent
    descent = base["OS/2"].usWinDescent
    base_map = base.getBestCmap()
    symbol_map = symbols.getBestCmap()
    glyf = base["glyf"]
    hmtx = base["hmtx"]
    vmtx = base["vmtx"] if "vmtx" in base else None
    added = {}
    for code in sorted(symbol_map):
        if code <= 0xFFFF or code in base_map:
            continue
        source = symbol_map[code]
        bounds = symbols["glyf"][source]
        if not hasattr(bounds, "xMin"):
            continue  # an empty glyph: nothing to draw
        width = bounds.xMax - bounds.xMin
        scale = min(1.0, em / max(width, 1), (ascent + descent) / max(bounds.yMax - bounds.yMin, 1))
        dx = (em - width * scale) / 2 - bounds.xMin * scale
        # Vertically: keep the glyph's own baseline unless it would leave the cell.
        dy = 0.0
        if bounds.yMax * scale > ascent:
            dy = ascent - bounds.yMax * scale
        elif bounds.yMin * scale < -descent:
            dy = -descent - bounds.yMin * scale
        # The outline with its components resolved, moved into the cell.
        coordinates, ends, flags = bounds.getCoordinates(symbols["glyf"])
        if not ends:
            continue
        coordinates = coordinates.copy()
        coordinates.scale((scale, scale))
        coordinates.translate((dx, dy))
        coordinates.toInt()
        glyph = Glyph()
        glyph.numberOfContours = len(ends)
        glyph.coordinates = coordinates
        glyph.endPtsOfContours = list(ends)
        glyph.flags = bytearray(f & flagOnCurve for f in flags)
        glyph.program = ttProgram.Program()
        glyph.program.fromBytecode(b"")
        name = "u%X" % code
        while name in glyf:
            name += ".symbol"
        glyph.recalcBounds(glyf)
        glyf[name] = glyph  # also appends the name to the glyph order
        hmtx[name] = (em, glyph.xMin)
        if vmtx is not None:
            vmtx[name] = (em, ascent - glyph.yMax)
        added[code] = name
    if not added:
        sys.stderr.write("font-add-symbols.py: the symbol font has nothing to add\n")
        return 1
    maxp = base["maxp"]
    maxp.numGlyphs = len(base.getGlyphOrder())
    for name in added.values():
        glyph = glyf[name]
        maxp.maxPoints = max(maxp.maxPoints, len(glyph.coordinates))
        maxp.maxContours = max(maxp.maxContours, glyph.numberOfContours)

    for table in base["cmap"].tables:
        if table.format == 12:
            table.cmap.update(added)
            break
    else:
        table = CmapSubtable.newSubtable(12)
        table.platformID, table.platEncID, table.language = 3, 10, 0
        table.cmap = dict(base["cmap"].getcmap(3, 1).cmap)
        table.cmap.update(added)
        base["cmap"].tables.append(table)

    names = base["name"]
    subfamily = names.getDebugName(2) or "Regular"
    names.names = [n for n in names.names if n.nameID not in NAME_IDS]
    postscript = family.replace(" ", "") + "-" + subfamily.replace(" ", "")
    for name_id, text in ((1, family), (2, subfamily), (3, postscript), (4, family),
                          (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)

    # OS/2 as it was: compiling it would recount its first and last character.
    os2 = DefaultTable("OS/2")
    os2.data = base.reader["OS/2"]
    base["OS/2"] = os2
    base.save(out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
