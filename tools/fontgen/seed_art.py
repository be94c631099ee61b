#!/usr/bin/python3
"""Lays out the first drafts of the hand-drawn fonts (digit fonts 3 and 4, symbol fonts 6, 7
and 9) as text art in tools/fontgen/art/. The art files are the sources: once written they are
touched up by hand and this helper is not run again (it refuses to overwrite a file unless
given --force). Needs python3-pil and fonts-dejavu-core.

Text art: one character per pixel, '.' transparent, '+' dark edge, 'o' half shade, '#' body.
Shapes are drawn eight times larger, reduced to coverage, and turned into the four levels the
same way fontgen turns rendered text glyphs into them.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

S = 8  # supersampling factor
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
HERE = os.path.dirname(os.path.abspath(__file__))


def ttf(bold, px):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(DEJAVU + name, px * S)


def levels(img, w, h):
    small = img.resize((w, h), Image.BOX)
    cov = [[small.getpixel((x, y)) for x in range(w)] for y in range(h)]
    out = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            c = cov[y][x]
            out[y][x] = 3 if c >= 150 else 2 if c >= 80 else 1 if c >= 30 else 0
    # Dark edge around the ink so the symbol stands out on any background.
    for y in range(h):
        for x in range(w):
            if out[y][x]:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < w and 0 <= ny < h and out[ny][nx] >= 2:
                    out[y][x] = -1
                    break
    return ["".join(".+o#"[1 if v < 0 else v] for v in row) for row in out]


class Glyph:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("L", (w * S, h * S), 0)
        self.d = ImageDraw.Draw(self.img)

    def p(self, x, y):
        return (x * S, y * S)

    def line(self, pts, width=2.0):
        self.d.line([self.p(x, y) for x, y in pts], fill=255, width=int(width * S), joint="curve")

    def poly(self, pts):
        self.d.polygon([self.p(x, y) for x, y in pts], fill=255)

    def ellipse(self, x0, y0, x1, y1, width=None):
        box = [x0 * S, y0 * S, x1 * S, y1 * S]
        if width is None:
            self.d.ellipse(box, fill=255)
        else:
            self.d.ellipse(box, outline=255, width=int(width * S))

    def arc(self, x0, y0, x1, y1, a0, a1, width=2.0):
        self.d.arc([x0 * S, y0 * S, x1 * S, y1 * S], a0, a1, fill=255, width=int(width * S))

    def rect(self, x0, y0, x1, y1, width=None):
        box = [x0 * S, y0 * S, x1 * S, y1 * S]
        if width is None:
            self.d.rectangle(box, fill=255)
        else:
            self.d.rectangle(box, outline=255, width=int(width * S))

    def text(self, x, y, s, px, bold=True, anchor="ls"):
        self.d.text(self.p(x, y), s, fill=255, font=ttf(bold, px), anchor=anchor)

    def art(self):
        return levels(self.img, self.w, self.h)


# ---- arrows ----------------------------------------------------------------------------------
def arrow_right(g, x0, x1, y, shaft=2.0, head=5.0):
    g.line([(x0, y), (x1 - head, y)], shaft)
    g.poly([(x1 - head - 0.5, y - head * 0.8), (x1, y), (x1 - head - 0.5, y + head * 0.8)])


def arrow_left(g, x0, x1, y, shaft=2.0, head=5.0):
    g.line([(x0 + head, y), (x1, y)], shaft)
    g.poly([(x0 + head + 0.5, y - head * 0.8), (x0, y), (x0 + head + 0.5, y + head * 0.8)])


def arrow_up(g, x, y0, y1, shaft=2.0, head=5.0):
    g.line([(x, y0 + head), (x, y1)], shaft)
    g.poly([(x - head * 0.8, y0 + head + 0.5), (x, y0), (x + head * 0.8, y0 + head + 0.5)])


def arrow_down(g, x, y0, y1, shaft=2.0, head=5.0):
    g.line([(x, y0), (x, y1 - head)], shaft)
    g.poly([(x - head * 0.8, y1 - head - 0.5), (x, y1), (x + head * 0.8, y1 - head - 0.5)])


def double_arrow(g, x0, x1, y, shaft=2.0, head=5.0):
    g.line([(x0 + head, y), (x1 - head, y)], shaft)
    g.poly([(x0 + head + 0.5, y - head * 0.8), (x0, y), (x0 + head + 0.5, y + head * 0.8)])
    g.poly([(x1 - head - 0.5, y - head * 0.8), (x1, y), (x1 - head - 0.5, y + head * 0.8)])


def stacked(g, top, bottom, px=8, y_top=10.5, y_bottom=18.5):
    g.text(g.w / 2, y_top, top, px, anchor="ms")
    g.text(g.w / 2, y_bottom, bottom, px, anchor="ms")


def turn_arrow(g, left, x0, x1, y0, y1, shaft=2.0, head=4.5):
    """A shaft up from the bottom centre that bends left or right into an arrow head."""
    xc = (x0 + x1) / 2
    r = (x1 - x0) / 2 - head
    g.line([(xc, y1), (xc, y0 + r + 2)], shaft)
    if left:
        g.arc(xc - 2 * r, y0 + 2, xc, y0 + 2 + 2 * r, 270, 360, shaft)
        g.poly([(xc - r, y0 + 2 - head * 0.8), (xc - r - head, y0 + 2), (xc - r, y0 + 2 + head * 0.8)])
    else:
        g.arc(xc, y0 + 2, xc + 2 * r, y0 + 2 + 2 * r, 180, 270, shaft)
        g.poly([(xc + r, y0 + 2 - head * 0.8), (xc + r + head, y0 + 2), (xc + r, y0 + 2 + head * 0.8)])


def racetrack(g, left, flown):
    w, h = g.w, g.h
    top, bot = 4.0, h - 4.0
    r = (bot - top) / 2
    x0, x1 = 3.0 + r, w - 3.0 - r
    width = 2.5 if flown else 1.5
    g.line([(x0, top), (x1, top)], width)
    g.line([(x0, bot), (x1, bot)], width)
    g.arc(x0 - r, top, x0 + r, bot, 90, 270, width)
    g.arc(x1 - r, top, x1 + r, bot, 270, 90, width)
    # Direction of flight on the inbound (bottom) leg: right turns fly the racetrack clockwise.
    if left:
        g.poly([(x0 + 6, bot - 3.5), (x0 + 1, bot), (x0 + 6, bot + 3.5)])
    else:
        g.poly([(x1 - 6, bot - 3.5), (x1 - 1, bot), (x1 - 6, bot + 3.5)])
    if flown:
        g.ellipse(w / 2 - 2.5, top + r - 2.5, w / 2 + 2.5, top + r + 2.5)


def arc_turn(g, left):
    w, h = g.w, g.h
    if left:
        g.arc(3, 3, w + 10, 2 * h - 8, 180, 260, 2.0)
        g.poly([(2, h - 3), (3.5, h - 9), (8.5, h - 5)])
    else:
        g.arc(-10, 3, w - 3, 2 * h - 8, 280, 360, 2.0)
        g.poly([(w - 2, h - 3), (w - 3.5, h - 9), (w - 8.5, h - 5)])
    g.ellipse(w / 2 - 1.5, h - 5, w / 2 + 1.5, h - 2)


def procedure_turn(g, left, stage):
    """Procedure-turn figure; the stage being flown (0 outbound, 1 the turn, 2 inbound) in body
    colour, the rest thin."""
    w, h = g.w, g.h
    y = h / 2 + 3 if left else h / 2 - 3
    sgn = -1 if left else 1
    widths = [1.2, 1.2, 1.2]
    widths[stage] = 2.6
    g.line([(2, y), (w - 12, y)], widths[0])
    bx, by = w - 16, y
    tip = (w - 5, y + sgn * 9)
    g.line([(bx, by), tip], widths[1])
    g.line([tip, (w - 9, y + sgn * 3)], widths[1])
    arrow_left(g, 2, 12, y - sgn * 5, widths[2], 4)


# ---- font tables -----------------------------------------------------------------------------
class FontArt:
    """Collects the glyphs of one symbol font: add(code, width, what it shows, drawing)."""

    def __init__(self, number, height):
        self.number, self.height, self.glyphs = number, height, []

    def add(self, code, w, what, draw):
        g = Glyph(w, self.height)
        draw(g)
        self.glyphs.append((code, what, g.art()))

    def result(self):
        return self.number, self.height, 0, self.glyphs


def font6():
    art = FontArt(6, 25)
    add = art.add

    add(33, 10, "radio status: receiving (idle)", lambda g: g.text(5, 14, "R", 9, anchor="ms"))
    add(34, 10, "monitor off; transponder mode O (ring)", lambda g: g.ellipse(1.5, 6.5, 8.5, 13.5, 1.6))
    add(35, 10, "transponder mode C", lambda g: g.text(5, 14, "C", 10, anchor="ms"))
    add(36, 10, "square mark (not used by the pages)", lambda g: g.rect(2, 7, 8, 13))
    add(37, 10, "monitor on (filled dot)", lambda g: g.ellipse(1.5, 6.5, 8.5, 13.5))
    add(38, 10, "radio status: transmitting", lambda g: g.text(5, 14, "T", 10, anchor="ms"))
    add(39, 9, "radio status: squelch on", lambda g: g.text(4.5, 14, "S", 9, anchor="ms"))
    add(40, 8, "bar mark (not used by the pages)", lambda g: g.rect(3, 5, 5, 15))
    add(41, 9, "transponder mode A", lambda g: g.text(4.5, 14, "A", 9, anchor="ms"))

    def boxed(label):
        def draw(g):
            g.rect(0.5, 4.5, 27.5, 16.5, 1.4)
            g.text(14, 14, label, 8, anchor="ms")
        return draw

    add(42, 28, "transponder reply indicator", boxed("RPLY"))
    add(43, 28, "transponder ident", boxed("IDNT"))
    add(44, 12, "unit nautical miles (nm)", lambda g: stacked(g, "n", "m"))
    add(45, 12, "unit statute miles (sm)", lambda g: stacked(g, "s", "m"))
    add(46, 12, "unit kilometres (km)", lambda g: stacked(g, "k", "m"))
    add(47, 13, "unit knots (kt)", lambda g: stacked(g, "k", "t"))
    add(48, 13, "unit kilometres per hour (km/h)", lambda g: stacked(g, "km", "h", 7))
    add(49, 15, "unit miles per hour (mph)", lambda g: stacked(g, "m", "ph", 8))
    add(50, 13, "unit feet (ft)", lambda g: stacked(g, "f", "t"))

    def to_mark(g):
        g.poly([(6.5, 5), (12, 14), (1, 14)])

    def from_mark(g):
        g.poly([(0.5, 6), (9.5, 6), (5, 14.5)])

    add(51, 13, "VOR TO mark (triangle up)", to_mark)
    add(52, 10, "VOR FROM mark (triangle down)", from_mark)
    add(53, 18, "unit metres per minute (m/min)", lambda g: stacked(g, "m", "min", 7))
    add(54, 18, "unit feet per minute (ft/min)", lambda g: stacked(g, "ft", "min", 7))
    return art.result()


def font7():
    art = FontArt(7, 18)
    add = art.add

    add(123, 20, "left-right arrow (not used by the pages)", lambda g: double_arrow(g, 1.5, 18.5, 9))
    add(124, 14, "up-down arrow (not used by the pages)",
        lambda g: (arrow_up(g, 7, 1.5, 9), arrow_down(g, 7, 9, 16.5)))
    add(125, 41, "FLIP key label: active/standby swap arrow", lambda g: double_arrow(g, 2, 39, 9, 2.2, 6))

    add(126, 8, "more below (small triangle down)", lambda g: g.poly([(0.5, 6), (7.5, 6), (4, 12)]))
    add(127, 8, "more above (small triangle up)", lambda g: g.poly([(0.5, 12), (7.5, 12), (4, 6)]))
    add(128, 10, "small pointer right (not used by the pages)", lambda g: g.poly([(2, 4), (8.5, 9), (2, 14)]))
    add(129, 10, "direct-to arrow head (after \"-D\")", lambda g: arrow_right(g, 0, 9.5, 9, 2.2, 5))
    add(130, 18, "arrow right (steering, next)", lambda g: arrow_right(g, 1, 17, 9, 3.0, 7))
    add(131, 18, "arrow left (steering, previous)", lambda g: arrow_left(g, 1, 17, 9, 3.0, 7))
    add(132, 11, "arrow up (north, scroll up)", lambda g: arrow_up(g, 5.5, 1, 17, 2.4, 5))
    add(133, 11, "arrow down (scroll down)", lambda g: arrow_down(g, 5.5, 1, 17, 2.4, 5))
    add(134, 17, "filled pointer right (not used by the pages)", lambda g: g.poly([(3, 3), (14.5, 9), (3, 15)]))
    add(135, 16, "filled pointer left (not used by the pages)", lambda g: g.poly([(13, 3), (1.5, 9), (13, 15)]))

    def make_active(g):
        double_arrow(g, 2, 39, 9, 2.2, 6)
        g.rect(19, 4, 22, 14)

    def standby(g):
        double_arrow(g, 1, 20, 9, 2.0, 5)
        g.text(33, 13.5, "SBY", 9, anchor="ms")

    add(136, 41, "make active: double arrow with centre mark", make_active)
    add(137, 45, "load as standby: double arrow and \"SBY\"", standby)
    add(138, 25, "turn advisory: straight ahead", lambda g: arrow_up(g, 12.5, 1, 17, 2.4, 6))

    def u_turn(g):
        g.line([(8, 17), (8, 8)], 2.2)
        g.arc(8, 2, 18, 12, 180, 360, 2.2)
        g.line([(18, 7), (18, 12)], 2.2)
        g.poly([(14, 11), (18, 17), (22, 11)])

    add(139, 25, "turn advisory: turn back", u_turn)
    add(140, 26, "turn advisory: turn left", lambda g: turn_arrow(g, True, 1, 25, 1, 17))
    add(141, 27, "turn advisory: turn right", lambda g: turn_arrow(g, False, 1, 26, 1, 17))
    return art.result()


def font9():
    art = FontArt(9, 17)
    add = art.add

    add(142, 16, "turn left into the next leg", lambda g: turn_arrow(g, True, 0.5, 15.5, 1, 16))
    add(143, 16, "turn right into the next leg", lambda g: turn_arrow(g, False, 0.5, 15.5, 1, 16))
    add(144, 21, "plain arrow (from / to / next separator)", lambda g: arrow_right(g, 1, 20, 8.5, 2.2, 6))
    add(145, 26, "hold, right turns", lambda g: racetrack(g, False, False))
    add(146, 26, "hold, right turns, being flown", lambda g: racetrack(g, False, True))
    add(147, 26, "hold, left turns", lambda g: racetrack(g, True, False))
    add(148, 26, "hold, left turns, being flown", lambda g: racetrack(g, True, True))
    add(149, 22, "arc / radius-to-fix, right turn", lambda g: arc_turn(g, False))
    add(150, 22, "arc / radius-to-fix, left turn", lambda g: arc_turn(g, True))
    add(151, 31, "procedure turn left: inbound", lambda g: procedure_turn(g, True, 2))
    add(152, 31, "procedure turn left: the turn", lambda g: procedure_turn(g, True, 1))
    add(153, 32, "procedure turn left: outbound", lambda g: procedure_turn(g, True, 0))
    add(154, 31, "procedure turn right: inbound", lambda g: procedure_turn(g, False, 2))
    add(155, 32, "procedure turn right: the turn", lambda g: procedure_turn(g, False, 1))
    add(156, 32, "procedure turn right: outbound", lambda g: procedure_turn(g, False, 0))
    add(157, 9, "true-course mark (raised T)", lambda g: g.text(4.5, 8, "T", 8, anchor="ms"))

    def direct(g):
        g.text(7, 13, "D", 12, anchor="ms")
        arrow_right(g, 1, 21, 8.5, 2.0, 5)

    add(158, 22, "direct-to arrow (D with arrow)", direct)
    add(159, 12, "feet mark (ft)", lambda g: stacked(g, "f", "t", 7, 8, 15))
    return art.result()


def digit_font(number, height, px, widths, baseline):
    chars = [".", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "@", "T"]
    glyphs = []
    for ch, w in zip(chars, widths):
        g = Glyph(w, height)
        if ch == "@":
            # The degree sign: a ring at the top of the digits.
            r = w * 0.36
            g.ellipse(w / 2 - r, baseline - px * 0.74, w / 2 + r, baseline - px * 0.74 + 2 * r, 2.2)
            what = "degree sign"
        else:
            g.text(w / 2, baseline, ch, px, anchor="ms")
            what = {".": "decimal point", "T": "true-reference T"}.get(ch, "digit " + ch)
        glyphs.append((ord(ch), what, g.art()))
    return number, height, 1, glyphs


def write(font, force):
    number, height, digit, glyphs = font
    path = os.path.join(HERE, "art", "font%d.txt" % number)
    if os.path.exists(path) and not force:
        print("kept", path)
        return
    with open(path, "w") as f:
        f.write("# Font %d, text art: '.' transparent, '+' dark edge, 'o' half shade, '#' body.\n" % number)
        f.write("font %d height %d digit %d\n" % (number, height, digit))
        for code, what, rows in glyphs:
            f.write("\nglyph %d width %d  # %s\n" % (code, len(rows[0]), what))
            for r in rows:
                f.write(r + "\n")
    print("wrote", path)


def main():
    force = "--force" in sys.argv
    os.makedirs(os.path.join(HERE, "art"), exist_ok=True)
    write(digit_font(3, 21, 19, [4, 11, 11, 11, 11, 12, 11, 11, 11, 11, 11, 9, 9], 17), force)
    write(digit_font(4, 24, 22, [5, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 11, 10], 20), force)
    write(font6(), force)
    write(font7(), force)
    write(font9(), force)


if __name__ == "__main__":
    main()
