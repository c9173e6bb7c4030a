#!/usr/bin/python3
"""Draws the wizard's pictures and the application icon.

Run with Debian's Python (python3-pil) and its CJK fonts (fonts-noto-cjk,
fonts-wqy-microhei):

    /usr/bin/python3 tools/artwork/make_artwork.py [OUTPUT_FOLDER]

Writes banner.png, slide-meals.png, slide-finance.png, slide-safety.png and
slide-badge.png (PNG, 8-bit RGBA) into OUTPUT_FOLDER (resources/images by
default) and QorInt.ico beside it in resources/. Everything is drawn from
code with a fixed random seed, so a run gives the same pictures again.
Pictures are drawn at twice their size and reduced, which smooths edges.
"""

import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BOLD_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
REGULAR_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FALLBACK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
SCALE = 2  # drawing resolution over output resolution
PRODUCT = "Zomo营养餐"


def font(size, bold=False):
    path = BOLD_FONT if bold else REGULAR_FONT
    if not os.path.exists(path):
        path = FALLBACK_FONT
    # Index 2 of the Noto collection is its Simplified-Chinese face.
    index = 2 if "Noto" in path else 0
    return ImageFont.truetype(path, size * SCALE, index=index)


def s(value):
    return int(round(value * SCALE))


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def vertical_gradient(size, top, bottom):
    w, h = size
    column = Image.new("RGBA", (1, h))
    for y in range(h):
        column.putpixel((0, y), lerp(top, bottom, y / max(1, h - 1)) + (255,))
    return column.resize((w, h))


def radial_gradient(size, centre, inner, outer, radius):
    w, h = size
    small = Image.new("RGBA", (w // 4, h // 4))
    cx, cy = centre[0] / 4, centre[1] / 4
    for y in range(small.height):
        for x in range(small.width):
            t = min(1.0, math.hypot(x - cx, y - cy) / (radius / 4))
            small.putpixel((x, y), lerp(inner, outer, t) + (255,))
    return small.resize((w, h), Image.BICUBIC)


def bottom_shade(img, start, alpha):
    """Darkens the lower band where the wizard lays white text over the picture."""
    w, h = img.size
    shade = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(shade)
    y0 = int(h * start)
    for y in range(y0, h):
        a = int(alpha * ((y - y0) / max(1, h - y0)) ** 1.4)
        d.line([(0, y), (w, y)], fill=(0, 40, 10, a))
    return Image.alpha_composite(img, shade)


def glow_text(img, xy, text, fnt, fill, glow, radius, anchor="la"):
    """Text with a soft halo around it."""
    halo = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(halo).text(xy, text, font=fnt, fill=glow, anchor=anchor)
    halo = halo.filter(ImageFilter.GaussianBlur(radius * SCALE))
    out = Image.alpha_composite(img, halo)
    out = Image.alpha_composite(out, halo)
    ImageDraw.Draw(out).text(xy, text, font=fnt, fill=fill, anchor=anchor)
    return out


def shadow(img, box, radius, offset=(0, 6), alpha=90):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    x0, y0, x1, y1 = box
    ImageDraw.Draw(layer).rounded_rectangle(
        (x0 + s(offset[0]), y0 + s(offset[1]), x1 + s(offset[0]), y1 + s(offset[1])), radius, fill=(0, 30, 0, alpha))
    return Image.alpha_composite(img, layer.filter(ImageFilter.GaussianBlur(s(8))))


def client_screen(d, box, accent):
    """A miniature of the client's window: title bar, side menu, rows and tiles."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    d.rectangle(box, fill=(250, 252, 248, 255))
    d.rectangle((x0, y0, x1, y0 + h * 0.11), fill=accent + (255,))
    d.rectangle((x0, y0 + h * 0.11, x0 + w * 0.2, y1), fill=(232, 242, 226, 255))
    for i in range(5):
        yy = y0 + h * (0.18 + i * 0.13)
        d.rounded_rectangle((x0 + w * 0.03, yy, x0 + w * 0.17, yy + h * 0.06), s(2), fill=(196, 220, 184, 255))
    for col in range(3):
        for row in range(2):
            tx = x0 + w * (0.25 + col * 0.25)
            ty = y0 + h * (0.18 + row * 0.3)
            colour = [(122, 190, 84), (246, 178, 64), (94, 170, 210)][(col + row) % 3]
            d.rounded_rectangle((tx, ty, tx + w * 0.21, ty + h * 0.24), s(3), fill=colour + (255,))
            d.ellipse((tx + w * 0.07, ty + h * 0.05, tx + w * 0.14, ty + h * 0.05 + w * 0.07), fill=(255, 255, 255, 200))
    for i in range(3):
        yy = y0 + h * (0.8 + i * 0.06)
        d.rectangle((x0 + w * 0.25, yy, x1 - w * 0.05, yy + h * 0.025), fill=(220, 228, 216, 255))


def laptop(img, x, y, w):
    h = w * 0.62
    img = shadow(img, (s(x), s(y), s(x + w), s(y + h + w * 0.06)), s(8))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((s(x), s(y), s(x + w), s(y + h)), s(6), fill=(48, 52, 56, 255))
    client_screen(d, (s(x + w * 0.04), s(y + w * 0.04), s(x + w * 0.96), s(y + h - w * 0.03)), (64, 150, 60))
    d.polygon([(s(x - w * 0.08), s(y + h + w * 0.05)), (s(x + w * 1.08), s(y + h + w * 0.05)),
               (s(x + w), s(y + h)), (s(x), s(y + h))], fill=(196, 200, 204, 255))
    d.rectangle((s(x - w * 0.08), s(y + h + w * 0.05), s(x + w * 1.08), s(y + h + w * 0.065)), fill=(150, 154, 158, 255))
    return img


def phone(img, x, y, w):
    h = w * 2.0
    img = shadow(img, (s(x), s(y), s(x + w), s(y + h)), s(10))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((s(x), s(y), s(x + w), s(y + h)), s(9), fill=(36, 38, 42, 255))
    sx0, sy0, sx1, sy1 = s(x + w * 0.07), s(y + w * 0.18), s(x + w * 0.93), s(y + h - w * 0.18)
    d.rectangle((sx0, sy0, sx1, sy1), fill=(250, 252, 248, 255))
    d.rectangle((sx0, sy0, sx1, sy0 + (sy1 - sy0) * 0.1), fill=(64, 150, 60, 255))
    for i in range(4):
        yy = sy0 + (sy1 - sy0) * (0.16 + i * 0.2)
        d.rounded_rectangle((sx0 + s(4), yy, sx1 - s(4), yy + (sy1 - sy0) * 0.15), s(3),
                            fill=[(122, 190, 84), (246, 178, 64), (94, 170, 210), (122, 190, 84)][i] + (255,))
    return img


def chart_card(img, box, kind, seed):
    rnd = random.Random(seed)
    x0, y0, x1, y1 = [s(v) for v in box]
    img = shadow(img, (x0, y0, x1, y1), s(6))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((x0, y0, x1, y1), s(5), fill=(255, 255, 255, 255))
    d.rectangle((x0 + s(8), y0 + s(8), x0 + s(70), y0 + s(14)), fill=(120, 140, 110, 255))
    px0, py0, px1, py1 = x0 + s(12), y0 + s(26), x1 - s(12), y1 - s(12)
    for i in range(4):
        yy = py0 + (py1 - py0) * i / 3
        d.line((px0, yy, px1, yy), fill=(230, 234, 226, 255), width=s(1))
    if kind == "bars":
        n = 7
        bw = (px1 - px0) / (n * 1.6)
        for i in range(n):
            v = rnd.uniform(0.3, 0.95)
            bx = px0 + i * bw * 1.6 + bw * 0.3
            d.rectangle((bx, py1 - (py1 - py0) * v, bx + bw, py1), fill=(92, 170, 70, 255))
            v2 = v * rnd.uniform(0.5, 0.9)
            d.rectangle((bx + bw * 0.55, py1 - (py1 - py0) * v2, bx + bw, py1), fill=(246, 178, 64, 255))
    else:
        for colour, base in (((92, 170, 70), 0.35), ((246, 150, 64), 0.6)):
            pts = []
            for i in range(9):
                v = base + 0.25 * math.sin(i * 0.9 + base * 7) + rnd.uniform(-0.06, 0.06)
                pts.append((px0 + (px1 - px0) * i / 8, py1 - (py1 - py0) * v))
            d.line(pts, fill=colour + (255,), width=s(2), joint="curve")
            for p in pts:
                d.ellipse((p[0] - s(2.5), p[1] - s(2.5), p[0] + s(2.5), p[1] + s(2.5)), fill=colour + (255,))
    return img


def facets(img, colours, cell, jitter, alpha, seed):
    """A faint low-poly pattern of triangles over the picture."""
    rnd = random.Random(seed)
    w, h = img.size
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    cols, rows = w // cell + 2, h // cell + 2
    pts = [[(c * cell + rnd.uniform(-jitter, jitter), r * cell + rnd.uniform(-jitter, jitter))
            for c in range(cols)] for r in range(rows)]
    for r in range(rows - 1):
        for c in range(cols - 1):
            a, b, cc, dd = pts[r][c], pts[r][c + 1], pts[r + 1][c], pts[r + 1][c + 1]
            for tri in ((a, b, dd), (a, dd, cc)):
                colour = rnd.choice(colours)
                d.polygon(tri, fill=colour + (rnd.randint(alpha // 3, alpha),))
    return Image.alpha_composite(img, layer)


def finish(img, size):
    return img.resize(size, Image.LANCZOS).convert("RGBA")


def banner():
    size = (927, 400)
    img = vertical_gradient((s(size[0]), s(size[1])), (150, 196, 58), (98, 160, 44))
    img = facets(img, [(255, 255, 255), (230, 246, 150), (60, 120, 30)], s(90), s(34), 34, 11)
    return finish(img, size)


def slide_meals():
    size = (640, 330)
    img = vertical_gradient((s(size[0]), s(size[1])), (58, 150, 70), (28, 104, 48))
    img = facets(img, [(255, 255, 255), (120, 200, 110)], s(80), s(26), 18, 21)
    img = laptop(img, 352, 56, 200)
    img = phone(img, 528, 112, 64)
    img = glow_text(img, (s(40), s(52)), "营养餐 · 智慧食谱", font(34, True), (255, 255, 255, 255), (200, 255, 160, 230), 7)
    d = ImageDraw.Draw(img)
    for i, line in enumerate(["标准菜品库，菜谱营养一目了然", "团餐标准化预算", "团餐标准化核算"]):
        y = s(118 + i * 30)
        d.ellipse((s(42), y + s(8), s(50), y + s(16)), fill=(250, 214, 90, 255))
        d.text((s(58), y), line, font=font(16), fill=(240, 250, 236, 255))
    return finish(bottom_shade(img, 0.62, 120), size)


def slide_finance():
    size = (640, 330)
    img = vertical_gradient((s(size[0]), s(size[1])), (226, 240, 170), (170, 208, 96))
    img = facets(img, [(255, 255, 255), (200, 226, 120)], s(80), s(26), 26, 31)
    img = chart_card(img, (330, 40, 560, 170), "bars", 1)
    img = chart_card(img, (400, 120, 620, 240), "lines", 2)
    img = glow_text(img, (s(40), s(56)), "财务内控", font(40, True), (255, 255, 255, 255), (46, 120, 30, 240), 6)
    d = ImageDraw.Draw(img)
    for i, line in enumerate(["数据真实、可比、准确", "财务流程化管理，账目清晰可追溯"]):
        d.text((s(44), s(128 + i * 32)), line, font=font(17, True), fill=(44, 100, 30, 255))
    return finish(bottom_shade(img, 0.6, 215), size)


def slide_safety():
    size = (641, 330)
    W, H = s(size[0]), s(size[1])
    img = vertical_gradient((W, H), (64, 164, 80), (30, 112, 54))
    arcs = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(arcs)
    for i in range(7):
        r = s(120 + i * 46)
        d.arc((s(470) - r, s(150) - r, s(470) + r, s(150) + r), 150, 330, fill=(220, 255, 210, 70 - i * 8), width=s(2))
    img = Image.alpha_composite(img, arcs.filter(ImageFilter.GaussianBlur(s(0.6))))
    # The shield: a flat top with rounded corners, straight sides that curve
    # into a point at the bottom.
    cx, top, half, height = s(478), s(44), s(84), s(196)

    def shield(scale):
        h, w = height * scale, half * scale
        t0 = top + (height - h) * 0.45
        pts = []
        for i in range(13):  # rounded top-left corner to top-right corner
            a = math.pi * (1 + i / 24)
            pts.append((cx - w + s(16) * scale + s(16) * scale * math.cos(a), t0 + s(16) * scale + s(16) * scale * math.sin(a)))
        pts.append((cx, t0 - s(6) * scale))
        pts += [(2 * cx - x, y) for x, y in reversed(pts[:-1])]
        for i in range(1, 21):  # right side down to the point
            t = i / 20
            pts.append((cx + w * (1 - t ** 2.2), t0 + s(16) * scale + (h - s(16) * scale) * (0.45 + 0.55 * t)))
        pts.append((cx, t0 + h))
        for i in range(20, 0, -1):  # and up the left side
            t = i / 20
            pts.append((cx - w * (1 - t ** 2.2), t0 + s(16) * scale + (h - s(16) * scale) * (0.45 + 0.55 * t)))
        return pts

    img = shadow(img, (cx - half, top, cx + half, top + height), s(30), alpha=70)
    d = ImageDraw.Draw(img)
    d.polygon(shield(1.0), fill=(200, 255, 190, 255))
    d.polygon(shield(0.94), fill=(46, 160, 70, 255))
    d.polygon(shield(0.8), fill=(80, 196, 96, 255))
    # A tick inside it.
    d.line([(cx - s(38), top + s(100)), (cx - s(8), top + s(130)), (cx + s(42), top + s(70))], fill=(255, 255, 255, 255),
           width=s(14), joint="curve")
    for i, line in enumerate(["营养价值分析", "出入库管理", "安全检查"]):
        img = glow_text(img, (s(48), s(50 + i * 52)), line, font(30, True), (255, 255, 255, 255),
                        (190, 255, 150, 220), 6)
    return finish(bottom_shade(img, 0.64, 120), size)


def cook(d, cx, cy, r):
    """A cook's figure in white: toque, head, shoulders, a ladle."""
    white = (255, 255, 255, 255)
    d.ellipse((cx - r * 0.22, cy - r * 0.28, cx + r * 0.22, cy + r * 0.16), fill=white)
    for dx in (-0.2, 0, 0.2):
        d.ellipse((cx + r * (dx - 0.16), cy - r * 0.72, cx + r * (dx + 0.16), cy - r * 0.4), fill=white)
    d.rectangle((cx - r * 0.26, cy - r * 0.52, cx + r * 0.26, cy - r * 0.32), fill=white)
    d.pieslice((cx - r * 0.5, cy + r * 0.2, cx + r * 0.5, cy + r * 1.1), 180, 360, fill=white)
    d.line((cx + r * 0.42, cy + r * 0.02, cx + r * 0.6, cy + r * 0.5), fill=white, width=max(2, int(r * 0.07)))
    d.ellipse((cx + r * 0.32, cy - r * 0.1, cx + r * 0.52, cy + r * 0.08), outline=white, width=max(2, int(r * 0.06)))


def slide_badge():
    size = (640, 330)
    W, H = s(size[0]), s(size[1])
    img = radial_gradient((W, H), (W / 2, H * 0.42), (40, 120, 56), (8, 44, 22), s(360))
    lines = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(lines)
    for i in range(26):
        pts = []
        for k in range(41):
            x = W * k / 40
            y = H * (0.05 + i * 0.04) + s(38) * math.sin(k / 40 * math.pi * 2 + i * 0.35)
            pts.append((x, y))
        d.line(pts, fill=(140, 220, 140, 28), width=s(1))
    img = Image.alpha_composite(img, lines)
    # The wizard writes its completion text under the name, from y 241 on.
    cx, cy, r = W / 2, s(100), s(68)
    halo = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    ImageDraw.Draw(halo).ellipse((cx - r - s(14), cy - r - s(14), cx + r + s(14), cy + r + s(14)),
                                 fill=(150, 240, 120, 120))
    img = Image.alpha_composite(img, halo.filter(ImageFilter.GaussianBlur(s(14))))
    d = ImageDraw.Draw(img)
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(64, 168, 72, 255), outline=(220, 255, 200, 255), width=s(4))
    d.ellipse((cx - r * 0.86, cy - r * 0.86, cx + r * 0.86, cy + r * 0.86), outline=(200, 250, 180, 160), width=s(2))
    cook(d, cx, cy + r * 0.02, r * 0.85)
    img = glow_text(img, (cx, s(196)), PRODUCT, font(30, True), (255, 255, 255, 255), (120, 230, 110, 200), 6,
                    anchor="mm")
    return finish(img, size)


def icon(path):
    """The application's mark: a white bowl under a leaf on the product green."""
    big = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle((16, 16, 496, 496), 110, fill=(56, 150, 62, 255))
    d.pieslice((96, 200, 416, 440), 0, 180, fill=(255, 255, 255, 255))
    d.rounded_rectangle((80, 304, 432, 336), 16, fill=(255, 255, 255, 255))
    d.rectangle((200, 430, 312, 444), fill=(255, 255, 255, 255))
    leaf = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    ld = ImageDraw.Draw(leaf)
    ld.ellipse((176, 120, 336, 200), fill=(250, 214, 90, 255))
    ld.line((190, 160, 322, 160), fill=(56, 150, 62, 255), width=8)
    leaf = leaf.rotate(28, center=(256, 160), resample=Image.BICUBIC)
    big = Image.alpha_composite(big, leaf)
    ImageDraw.Draw(big).line((256, 200, 262, 286), fill=(250, 214, 90, 255), width=10)
    sizes = [(256, 256), (48, 48), (32, 32), (16, 16)]
    big.resize((256, 256), Image.LANCZOS).save(path, format="ICO", sizes=sizes)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources", "images")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "banner.png": banner,
        "slide-meals.png": slide_meals,
        "slide-finance.png": slide_finance,
        "slide-safety.png": slide_safety,
        "slide-badge.png": slide_badge,
    }
    for name, draw in pictures.items():
        draw().save(os.path.join(out, name), format="PNG", optimize=True)
        print(name)
    icon(os.path.join(os.path.dirname(out.rstrip("/")), "QorInt.ico"))
    print("QorInt.ico")


if __name__ == "__main__":
    main()
