#!/usr/bin/python3
"""Writes colr_test.ttf, the small COLR font the colour glyph tests read.

Needs python3-fonttools (not needed to build or test; run by hand when the font must change).
Glyphs, each mapped to a private-use character from U+E000 in this order:
  v0        COLR version 0: a red square under a half-transparent blue circle
  linear    a square filled with a red-to-blue linear gradient
  radial    a circle filled with a radial gradient
  sweep     a circle filled with a sweep gradient
  layers    a rotated square over a scaled circle, through PaintColrLayers
  composite a circle cut out of a square with destination-out
  selfref   paints itself again (a cycle)
  deep      a chain of 70 colour glyphs, each painting the next
  shallow   a chain of 40
  bomb      24 nested composites
"""
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.ttLib.tables.otTables import PaintFormat, CompositeMode

UPEM = 1000


def square(pen, x0=100, y0=0, x1=900, y1=800):
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def circle(pen, cx=500, cy=400, r=350):
    k = 0.5523 * r
    pen.moveTo((cx + r, cy))
    pen.curveTo((cx + r, cy + k), (cx + k, cy + r), (cx, cy + r))
    pen.curveTo((cx - k, cy + r), (cx - r, cy + k), (cx - r, cy))
    pen.curveTo((cx - r, cy - k), (cx - k, cy - r), (cx, cy - r))
    pen.curveTo((cx + k, cy - r), (cx + r, cy - k), (cx + r, cy))
    pen.closePath()


def solid(index, alpha=1.0):
    return {"Format": PaintFormat.PaintSolid, "PaletteIndex": index, "Alpha": alpha}


def glyph(name, paint):
    return {"Format": PaintFormat.PaintGlyph, "Glyph": name, "Paint": paint}


def colr_glyph(name):
    return {"Format": PaintFormat.PaintColrGlyph, "Glyph": name}


def line(*stops):
    return {"Extend": "pad", "ColorStop": [{"StopOffset": o, "PaletteIndex": i, "Alpha": 1.0} for o, i in stops]}


colored = ["v0", "linear", "radial", "sweep", "layers", "composite", "selfref", "deep", "shallow", "bomb"]
chain = ["deep%d" % i for i in range(70)] + ["shallow%d" % i for i in range(40)]
order = [".notdef", "square", "circle"] + colored + chain

outlines = {".notdef": None, "square": square, "circle": circle}
pens = {}
for name in order:
    tt = TTGlyphPen(None)
    draw = outlines.get(name, square)
    if draw is not None:
        draw(Cu2QuPen(tt, 1.0))
    pens[name] = tt.glyph()

color_glyphs = {
    "v0": [("square", 0), ("circle", 2)],
    "linear": glyph("square", {"Format": PaintFormat.PaintLinearGradient, "ColorLine": line((0.0, 0), (1.0, 1)),
                               "x0": 100, "y0": 0, "x1": 900, "y1": 0, "x2": 100, "y2": 100}),
    "radial": glyph("circle", {"Format": PaintFormat.PaintRadialGradient, "ColorLine": line((0.0, 3), (1.0, 1)),
                               "x0": 500, "y0": 400, "r0": 0, "x1": 500, "y1": 400, "r1": 350}),
    "sweep": glyph("circle", {"Format": PaintFormat.PaintSweepGradient, "ColorLine": line((0.0, 0), (0.5, 3), (1.0, 1)),
                              "centerX": 500, "centerY": 400, "startAngle": 0, "endAngle": 360}),
    "layers": {"Format": PaintFormat.PaintColrLayers, "Layers": [
        {"Format": PaintFormat.PaintScaleAroundCenter, "scaleX": 1.2, "scaleY": 0.8, "centerX": 500, "centerY": 400,
         "Paint": glyph("circle", solid(3))},
        {"Format": PaintFormat.PaintRotateAroundCenter, "angle": 45, "centerX": 500, "centerY": 400,
         "Paint": glyph("square", solid(0, 0.75))},
    ]},
    "composite": {"Format": PaintFormat.PaintComposite, "CompositeMode": CompositeMode.DEST_OUT,
                  "SourcePaint": glyph("circle", solid(1)), "BackdropPaint": glyph("square", solid(0))},
    "selfref": colr_glyph("selfref"),
    "deep": colr_glyph("deep0"),
    "shallow": colr_glyph("shallow0"),
}
for prefix, count in (("deep", 70), ("shallow", 40)):
    for i in range(count):
        name = "%s%d" % (prefix, i)
        color_glyphs[name] = colr_glyph("%s%d" % (prefix, i + 1)) if i + 1 < count else glyph("square", solid(1))
bomb = glyph("square", solid(0))
for _ in range(24):
    bomb = {"Format": PaintFormat.PaintComposite, "CompositeMode": CompositeMode.SRC_OVER,
            "SourcePaint": bomb, "BackdropPaint": glyph("circle", solid(1))}
color_glyphs["bomb"] = bomb

fb = FontBuilder(UPEM, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0xE000 + i: name for i, name in enumerate(colored)})
fb.setupGlyf(pens)
fb.setupHorizontalMetrics({name: (1000, getattr(fb.font["glyf"][name], "xMin", 0)) for name in order})
fb.setupHorizontalHeader(ascent=1000, descent=-250)
fb.setupNameTable({"familyName": "Colr Test", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=1000, usWinAscent=1000, usWinDescent=250)
fb.setupPost()
fb.font["COLR"] = buildCOLR(color_glyphs, glyphMap=fb.font.getReverseGlyphMap())
# Red, blue, half-transparent blue, green; records are stored blue, green, red, alpha.
fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0), (0.0, 0.0, 1.0, 0.5), (0.0, 0.6, 0.0, 1.0)]])
fb.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "colr_test.ttf"))
