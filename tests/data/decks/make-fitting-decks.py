#!/usr/bin/env python3
"""Writes the one-slide decks that show how slides are fitted into another
slide size (the fit-*.pptx decks of this folder). Python standard library only;
the output is the same on every run.

usage: make-fitting-decks.py [FOLDER]   (default: the folder of this script)

fit-picture-background.pptx  16:9 (13.33 x 7.5 in), a stretched picture of round
                             balloons as the slide background
fit-tiled-background.pptx    4:3 (10 x 7.5 in), a tiled texture as the master
                             background, tiles at 166.667 % (5/3 in), under a title
fit-guide-path-shapes.pptx   16:9 (10 x 5.625 in), five filled shapes whose custom
                             paths are drawn with guides (l, t, r, b, hc, vc)
fit-default-tab-size.pptx    4:3 (20 x 15 in), a text box with a line of tabs that
                             just fits with the 1 in default tab size
fit-placeholder-insets.pptx  4:3 (40 x 30 in), a title placeholder of a layout
                             with no title on its master and no insets set
"""
import math
import os
import struct
import sys
import zipfile
import zlib

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
NS = 'xmlns:a="%s" xmlns:r="%s" xmlns:p="%s"' % (A, R, P)
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
EMU = 914400


# ------------------------------------------------------------------ pictures

def png(width, height, pixel):
    """A PNG of width x height whose colour at (x, y) is pixel(x, y) (r, g, b)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def balloons(x, y):
    """320 x 180: three round balloons on a sky blue ground."""
    for cx, cy, r, colour in ((70, 80, 45, (220, 40, 40)), (170, 95, 55, (250, 200, 30)), (265, 70, 38, (40, 150, 60))):
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
            return colour
    if y > 150:
        return (60, 120, 40)  # a strip of grass along the bottom edge
    return (150, 200, 240)


def texture(x, y):
    """96 x 96 (1 in): soft dark spots on a light ground, a seamless tile."""
    shade = (1 - math.cos(2 * math.pi * x / 96)) * (1 - math.cos(2 * math.pi * y / 96)) / 4  # 0 .. 1
    return tuple(int(round(light - (light - dark) * shade)) for light, dark in ((245, 150), (235, 120), (220, 90)))


# ------------------------------------------------------------------ parts

THEME = DECL + ('<a:theme %s name="Fit"><a:themeElements>'
    '<a:clrScheme name="Fit"><a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>'
    '<a:dk2><a:srgbClr val="1F3864"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>'
    '<a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2>'
    '<a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>'
    '<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6>'
    '<a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme>'
    '<a:fontScheme name="Fit"><a:majorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
    '<a:minorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>'
    '<a:fmtScheme name="Fit"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst>'
    '<a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
    '<a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
    '<a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>'
    '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>'
    '<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>'
    '<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>'
    '</a:themeElements></a:theme>') % NS

TREE_START = ('<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
              '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
              '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>')

WHITE = '<p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>'


def levels(size):
    return "".join('<a:lvl%dpPr marL="0" indent="0"><a:buNone/><a:defRPr sz="%d"/></a:lvl%dpPr>' % (n, size, n)
                   for n in range(1, 4))


def frame(x, y, cx, cy):
    return '<a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>' % (x, y, cx, cy)


def placeholder(sid, name, ph, xfrm, text, body="<a:bodyPr/>", size=None):
    sz = ' sz="%d"' % size if size else ""
    paragraph = '<a:p><a:r><a:rPr lang="en-US"%s/><a:t>%s</a:t></a:r></a:p>' % (sz, text) if text else '<a:p/>'
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="%s"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>'
            '<p:nvPr>%s</p:nvPr></p:nvSpPr><p:spPr>%s</p:spPr><p:txBody>%s<a:lstStyle/>%s</p:txBody></p:sp>'
            % (sid, name, ph, xfrm, body, paragraph))


def master(size, background, title=True):
    cx, cy = size
    shapes = ""
    if title:
        shapes += placeholder(2, "Title", '<p:ph type="title"/>', frame(cx // 20, cy // 20, cx * 9 // 10, cy // 6), "",
                              '<a:bodyPr anchor="ctr"/>')
    shapes += placeholder(3, "Body", '<p:ph type="body" idx="1"/>', frame(cx // 20, cy // 4, cx * 9 // 10, cy * 2 // 3), "",
                          '<a:bodyPr/>')
    return DECL + ('<p:sldMaster %s><p:cSld>%s%s%s</p:spTree></p:cSld>'
        '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
        'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
        '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>'
        '<p:txStyles><p:titleStyle>%s</p:titleStyle><p:bodyStyle>%s</p:bodyStyle><p:otherStyle>%s</p:otherStyle></p:txStyles>'
        '</p:sldMaster>') % (NS, background, TREE_START, shapes, levels(max(100, cy * 44 // 6858000 * 100)),
                             levels(max(100, cy * 28 // 6858000 * 100)), levels(max(100, cy * 18 // 6858000 * 100)))


def layout(shapes=""):
    return DECL + ('<p:sldLayout %s type="obj" preserve="1"><p:cSld name="Fit">%s%s</p:spTree></p:cSld>'
                   '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>') % (NS, TREE_START, shapes)


def slide(shapes, background=""):
    return DECL + ('<p:sld %s><p:cSld>%s%s%s</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>'
                   % (NS, background, TREE_START, shapes))


def rels(*items):
    return DECL + ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
                   % "".join('<Relationship Id="rId%d" Type="%s%s" Target="%s"/>' % (n, REL, kind, target)
                             for n, (kind, target) in enumerate(items, 1)))


def deck(path, size, slide_xml, master_xml, layout_xml, slide_picture=None, master_picture=None):
    """Writes a one-slide deck of `size` (cx, cy in EMU)."""
    cx, cy = size
    types = DECL + ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
        '<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>'
        '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>'
        '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>'
        '<Override PartName="/ppt/slides/slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>'
        '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>'
        '</Types>')
    presentation = DECL + ('<p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
        '<p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="%d" cy="%d"/><p:notesSz cx="6858000" cy="9144000"/>'
        '<p:defaultTextStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr>'
        '<a:lvl1pPr marL="0" algn="l"><a:defRPr sz="1800"><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr>'
        '</p:defaultTextStyle></p:presentation>') % (NS, cx, cy)
    files = [
        ("[Content_Types].xml", types),
        ("_rels/.rels", rels(("officeDocument", "ppt/presentation.xml"))),
        ("ppt/presentation.xml", presentation),
        ("ppt/_rels/presentation.xml.rels", rels(("slideMaster", "slideMasters/slideMaster1.xml"), ("slide", "slides/slide1.xml"),
                                                 ("theme", "theme/theme1.xml"))),
        ("ppt/theme/theme1.xml", THEME),
        ("ppt/slideMasters/slideMaster1.xml", master_xml),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
         rels(("slideLayout", "../slideLayouts/slideLayout1.xml"), ("theme", "../theme/theme1.xml"),
              *([("image", "../media/image2.png")] if master_picture else []))),
        ("ppt/slideLayouts/slideLayout1.xml", layout_xml),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels(("slideMaster", "../slideMasters/slideMaster1.xml"))),
        ("ppt/slides/slide1.xml", slide_xml),
        ("ppt/slides/_rels/slide1.xml.rels",
         rels(("slideLayout", "../slideLayouts/slideLayout1.xml"), *([("image", "../media/image1.png")] if slide_picture else []))),
    ]
    if slide_picture:
        files.append(("ppt/media/image1.png", slide_picture))
    if master_picture:
        files.append(("ppt/media/image2.png", master_picture))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


def text_box(sid, xfrm, paragraphs, body='<a:bodyPr wrap="square" lIns="0" tIns="0" rIns="0" bIns="0"/>'):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="Text %d"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            '<p:spPr>%s<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>'
            '<p:txBody>%s<a:lstStyle/>%s</p:txBody></p:sp>' % (sid, sid, xfrm, body, paragraphs))


def run(text, size):
    return '<a:r><a:rPr lang="en-US" sz="%d"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:rPr><a:t>%s</a:t></a:r>' % (size, text)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

    # A stretched picture filling the slide: the balloons are round on the 16:9 page.
    size = (12192000, 6858000)
    background = ('<p:bg><p:bgPr><a:blipFill dpi="0" rotWithShape="1"><a:blip r:embed="rId2"/><a:srcRect/>'
                  '<a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr></p:bg>')
    shapes = text_box(2, frame(EMU // 2, EMU // 4, 8 * EMU, EMU), '<a:p>%s</a:p>' % run("Balloons over the field", 3600))
    deck(os.path.join(folder, "fit-picture-background.pptx"), size, slide(shapes, background), master(size, WHITE), layout(),
         slide_picture=png(320, 180, balloons))

    # A tiled texture on the master under the title. Fitted into a 16:9 slide of 10 in the tiles become
    # 1.25 in, and the fit's offset of 1.25 in is a whole tile: LibreOffice 7.4 takes a tile's offset
    # as a share of the unscaled picture, so any other offset would be drawn elsewhere by it.
    size = (9144000, 6858000)
    tiled = ('<p:bg><p:bgPr><a:blipFill dpi="0" rotWithShape="1"><a:blip r:embed="rId3"/><a:srcRect/>'
             '<a:tile tx="0" ty="0" sx="166667" sy="166667" flip="none" algn="tl"/></a:blipFill>'
             '<a:effectLst/></p:bgPr></p:bg>')
    shapes = placeholder(2, "Title", '<p:ph type="title"/>', "", "Texture under the title")
    shapes += placeholder(3, "Body", '<p:ph idx="1"/>', "", "First bullet just below the title band")
    deck(os.path.join(folder, "fit-tiled-background.pptx"), size, slide(shapes), master(size, tiled), layout(),
         master_picture=png(96, 96, texture))

    # Filled shapes whose paths are drawn from guides only.
    size = (9144000, 5143500)
    paths = {
        "rectangle": '<a:moveTo><a:pt x="l" y="t"/></a:moveTo><a:lnTo><a:pt x="r" y="t"/></a:lnTo>'
                     '<a:lnTo><a:pt x="r" y="b"/></a:lnTo><a:lnTo><a:pt x="l" y="b"/></a:lnTo><a:close/>',
        "diamond": '<a:moveTo><a:pt x="hc" y="t"/></a:moveTo><a:lnTo><a:pt x="r" y="vc"/></a:lnTo>'
                   '<a:lnTo><a:pt x="hc" y="b"/></a:lnTo><a:lnTo><a:pt x="l" y="vc"/></a:lnTo><a:close/>',
        "triangle": '<a:moveTo><a:pt x="hc" y="t"/></a:moveTo><a:lnTo><a:pt x="r" y="b"/></a:lnTo>'
                    '<a:lnTo><a:pt x="l" y="b"/></a:lnTo><a:close/>',
        "left half": '<a:moveTo><a:pt x="l" y="t"/></a:moveTo><a:lnTo><a:pt x="hc" y="t"/></a:lnTo>'
                     '<a:lnTo><a:pt x="hc" y="b"/></a:lnTo><a:lnTo><a:pt x="l" y="b"/></a:lnTo><a:close/>',
        "inset": '<a:moveTo><a:pt x="x1" y="y1"/></a:moveTo><a:lnTo><a:pt x="x2" y="y1"/></a:lnTo>'
                 '<a:lnTo><a:pt x="x2" y="y2"/></a:lnTo><a:lnTo><a:pt x="x1" y="y2"/></a:lnTo><a:close/>',
    }
    guides = ('<a:gd name="x1" fmla="*/ w 1 4"/><a:gd name="x2" fmla="*/ w 3 4"/>'
              '<a:gd name="y1" fmla="*/ h 1 4"/><a:gd name="y2" fmla="*/ h 3 4"/>')
    colours = ["C00000", "0070C0", "00B050", "7030A0", "FF9900"]
    shapes = ""
    for n, (name, path) in enumerate(paths.items()):
        shapes += ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="%s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>%s'
                   '<a:custGeom><a:avLst/><a:gdLst>%s</a:gdLst><a:ahLst/><a:cxnLst/><a:rect l="l" t="t" r="r" b="b"/>'
                   '<a:pathLst><a:path>%s</a:path></a:pathLst></a:custGeom>'
                   '<a:solidFill><a:srgbClr val="%s"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>'
                   % (n + 2, name, frame(457200 + n * 1700000, 1600000, 1400000, 1900000), guides if name == "inset" else "",
                      path, colours[n]))
    shapes += text_box(10, frame(457200, 300000, 8000000, 600000), '<a:p>%s</a:p>' % run("Five shapes drawn from guides", 2800))
    deck(os.path.join(folder, "fit-guide-path-shapes.pptx"), size, slide(shapes), master(size, WHITE), layout())

    # A line of tabs at the default tab size (1 in): it fits the box on the 20 in slide.
    size = (18288000, 13716000)
    line = "\t".join(str(n) for n in range(1, 15))
    paragraphs = ('<a:p>%s</a:p>' % "".join(run(part, 4000) + ('<a:r><a:rPr lang="en-US" sz="4000"/><a:t>\t</a:t></a:r>' if i < 13 else "")
                                            for i, part in enumerate(line.split("\t")))
                  + '<a:p>%s</a:p>' % run("Below the numbered tab line", 4000))
    shapes = text_box(2, frame(EMU, 2 * EMU, 16 * EMU, 4 * EMU), paragraphs)
    deck(os.path.join(folder, "fit-default-tab-size.pptx"), size, slide(shapes), master(size, WHITE), layout())

    # A title placeholder on the layout that its master does not have, insets left to the renderer.
    size = (36576000, 27432000)
    title = placeholder(2, "Title", '<p:ph type="title"/>', frame(2 * EMU, 2 * EMU, 24 * EMU, 5 * EMU), "",
                        '<a:bodyPr anchor="t"/>')
    shapes = placeholder(2, "Title", '<p:ph type="title"/>', "", "Title placed by the layout", size=16000)
    deck(os.path.join(folder, "fit-placeholder-insets.pptx"), size, slide(shapes), master(size, WHITE, title=False),
         layout(title))


if __name__ == "__main__":
    main()
