"""Title screen pieces, the high-score background and the program icon."""
import math

import numpy as np
from PIL import Image, ImageDraw

import gfx
from gfx import SS, Canvas
from words import T, current, SOURCE
from art_game import CREAM, INK, backdrop, card, label, _block_pixels, weight_mark, _emboss

# The bar on the title, in screen pixels: 8 x 4 segments of 124 x 120.
BAR = (100, 104, 1092, 584)
SEG = (124, 120)
# The break, from top to bottom; it stays where both halves' rectangles overlap.
CRACK = [(566, 96), (548, 150), (572, 214), (530, 272), (560, 336), (516, 404),
         (552, 468), (526, 530), (546, 592)]


def _segment(w, h, seed):
    """A bar segment (w x h) as an SS-scaled float RGB array, like a block."""
    n = 100 * SS
    seg = _block_pixels(False, seed)
    img = Image.fromarray(np.clip(seg + 0.5, 0, 255).astype(np.uint8), "RGB")
    img = img.resize((w * SS, h * SS), Image.LANCZOS)
    return np.asarray(img, dtype=np.float32)


def _bar_image():
    """The whole unbroken bar on a transparent canvas the size of the screen."""
    W, H = 1200 * SS, 800 * SS
    x0, y0, x1, y1 = BAR
    sw, sh = SEG
    seg = _segment(sw, sh, 21)
    cv = Canvas(sw, sh)
    heart = cv.mask_poly(gfx.heart_points(sw / 2, sh / 2 + 2, 40))
    seg = _emboss(seg.copy(), heart, light=26, dark=26, fill_gain=1.04)
    tile = np.tile(seg, (4, 8, 1))
    rgb = np.zeros((H, W, 3), dtype=np.float32)
    rgb[y0 * SS:y1 * SS, x0 * SS:x1 * SS] = tile
    alpha = np.zeros((H, W), dtype=np.float32)
    bar_cv = Canvas(1200, 800)
    bar_mask = bar_cv.mask_rrect((x0, y0, x1, y1), 8)
    alpha = np.asarray(bar_mask, dtype=np.float32)
    return rgb, alpha


def _crack_masks(cv):
    """Masks of the left and right halves, split along CRACK with a thin gap."""
    rng = np.random.default_rng(77)
    pts = []
    for (a, b) in zip(CRACK, CRACK[1:]):
        for k in range(6):
            t = k / 6
            x = a[0] + (b[0] - a[0]) * t + (rng.uniform(-3, 3) if k else 0)
            y = a[1] + (b[1] - a[1]) * t
            pts.append((x, y))
    pts.append(CRACK[-1])
    left = cv.mask_poly([(0, 0)] + [(p[0] - 2, p[1]) for p in pts] + [(0, 800)] if False else
                        [(0, pts[0][1])] + [(p[0] - 2.2, p[1]) for p in pts] + [(0, pts[-1][1])])
    right = cv.mask_poly([(1200, pts[0][1])] + [(p[0] + 2.2, p[1]) for p in pts] + [(1200, pts[-1][1])])
    return left, right, pts


def make_title_choco():
    rgb, alpha = _bar_image()
    cv = Canvas(1200, 800)
    left, right, pts = _crack_masks(cv)
    bar = Image.fromarray(np.clip(rgb + 0.5, 0, 255).astype(np.uint8), "RGB").convert("RGBA")
    bar.putalpha(Image.fromarray(alpha.astype(np.uint8), "L"))
    sheet = Image.new("RGBA", (1128, 508), (0, 0, 0, 0))
    for i, half in enumerate((left, right)):
        piece_mask = gfx.mask_mul(half, Image.fromarray(alpha.astype(np.uint8), "L"))
        pc = Canvas(1200, 800)
        pc.fill(gfx.blur(gfx.shift(piece_mask, 5, 9), 5), (70, 30, 20), 0.45)
        pc.fill(gfx.grow(piece_mask, 2.2), (40, 18, 8))
        layer = bar.copy()
        layer.putalpha(piece_mask)
        pc.img.alpha_composite(layer)
        # The broken face: matte and a little lighter, with crumbs of grain.
        edge = gfx.mask_sub(piece_mask, gfx.shift(piece_mask, 7 if i == 0 else -7, 0))
        edge = gfx.mask_mul(edge, gfx.grow(pc.mask_line(pts, 1.0), 8))
        pc.fill(edge, (120, 72, 42), 0.9)
        pc.fill(gfx.mask_sub(edge, gfx.shift(edge, 0, 2)), (170, 118, 80), 0.5)
        img = pc.result()
        if i == 0:
            sheet.paste(img.crop((89, 97, 89 + 513, 97 + 508)), (0, 0))
        else:
            sheet.paste(img.crop((496, 97, 496 + 615, 97 + 507)), (513, 0))
    return gfx.avoid_key_colour(sheet)


def _logo_text(cv, xy, text, size, fill_top, fill_bottom, rim, anchor="la", weight="black",
               max_width=None):
    f = gfx.font(weight, size) if max_width is None else gfx.fitted_font(weight, size, text, max_width)
    t = cv.mask_text(xy, text, f, anchor=anchor)
    cv.fill(gfx.blur(gfx.shift(gfx.grow(t, 9), 3, 6), 3), (40, 15, 10), 0.5)
    cv.fill(gfx.grow(t, 9), INK)
    cv.fill(gfx.grow(t, 6), (255, 255, 255))
    cv.fill(gfx.grow(t, 3), rim)
    bbox = t.getbbox()
    y0, y1 = bbox[1] / SS, bbox[3] / SS
    cv.fill(t, cv.grad_v(y0, y1, fill_top, fill_bottom))
    gl = gfx.mask_mul(t, cv.mask_rrect((0, y0, cv.w, y0 + (y1 - y0) * 0.42), 0))
    cv.fill(gl, (255, 255, 255), 0.45)
    return t


def make_title_logo():
    sheet = Image.new("RGBA", (1028, 166), (0, 0, 0, 0))
    # Left piece: the name.
    cv = Canvas(580, 166)
    # Largest size whose outline and shadow stay inside the piece.
    size = 140
    while True:
        f = gfx.font("black", size)
        x0, y0, x1, y1 = f.getbbox("Varnock", anchor="mm")
        if (x1 - x0) / SS + 2 * 18 <= 566 and (y1 - y0) / SS + 2 * 20 <= 166:
            break
        size -= 2
    _logo_text(cv, (288, 78 - (y0 + y1) / 2 / SS), "Varnock", size, (255, 246, 250),
               (255, 170, 200), (235, 70, 120), anchor="mm")
    for (x, y, r) in ((22, 24, 14), (560, 26, 12), (564, 142, 9)):
        st = cv.mask_poly(gfx.star_points(x, y, r, r * 0.4, 4, -90))
        cv.fill(gfx.grow(st, 2.2), INK)
        cv.fill(st, (255, 236, 120))
    sheet.paste(cv.result(), (0, 0))
    # Right piece: the Japanese subtitle on a ribbon.
    cv = Canvas(448, 154)
    rib = cv.mask_poly([(6, 62), (442, 62), (428, 100), (442, 138), (6, 138), (20, 100)])
    rib = gfx.shrink(gfx.grow(rib, 2), 2)
    cv.fill(gfx.blur(gfx.shift(rib, 3, 5), 3), (40, 15, 10), 0.5)
    cv.fill(gfx.grow(rib, 3), INK)
    cv.fill(rib, cv.grad_v(62, 138, (255, 130, 165), (220, 50, 100)))
    cv.fill(gfx.mask_sub(cv.mask_rrect((24, 68, 424, 132), 4), cv.mask_rrect((26, 70, 422, 130), 4)),
            (255, 255, 255), 0.75)
    t = cv.mask_text((224, 101), T("チョコ割りパズル"), gfx.fitted_font("black", 50, T("チョコ割りパズル"), 400),
                     anchor="mm")
    cv.fill(gfx.grow(t, 3), (150, 20, 60))
    cv.fill(t, cv.grad_v(78, 124, (255, 255, 255), (255, 230, 170)))
    small_text = T("おなじ重さで はんぶんこ！")
    _small = cv.mask_text((224, 30), small_text, gfx.fitted_font("black", 28, small_text, 420), anchor="mm")
    cv.fill(gfx.grow(_small, 6), INK)
    cv.fill(gfx.grow(_small, 3), (255, 255, 255))
    cv.fill(_small, (235, 70, 120))
    sheet.paste(cv.result(), (580, 0))
    return gfx.avoid_key_colour(sheet)


def make_title_back():
    cv = Canvas(1200, 800)
    backdrop(cv, (255, 214, 226), (255, 244, 230), 9)
    # Sun rays from behind the bar.
    rays = cv.new_mask()
    for i in range(24):
        a0 = math.radians(i * 15)
        a1 = math.radians(i * 15 + 7)
        cx, cy = 600, 340
        cv.mask_poly([(cx, cy), (cx + 1400 * math.cos(a0), cy + 1400 * math.sin(a0)),
                      (cx + 1400 * math.cos(a1), cy + 1400 * math.sin(a1))], mask=rays)
    glow = cv.grad_radial(600, 340, 700, (255, 255, 255, 255), (255, 255, 255, 0))
    cv.fill(rays, glow, 0.35)
    cv.fill(Image.new("L", cv.img.size, 255), cv.grad_radial(600, 340, 520, (255, 255, 240, 150), (255, 255, 255, 0)))
    # Table-cloth band along the bottom.
    band = cv.mask_rrect((-20, 700, 1220, 830), 0)
    cv.fill(band, (255, 250, 244))
    checks = cv.new_mask()
    dc = ImageDraw.Draw(checks)
    for i in range(0, 1200, 40):
        for j, y in enumerate(range(700, 800, 40)):
            if (i // 40 + j) % 2 == 0:
                dc.rectangle(cv.s([i, y, i + 40, y + 40]), fill=255)
    cv.fill(checks, (250, 160, 185), 0.55)
    cv.fill(cv.mask_rrect((-10, 696, 1210, 704), 0), (230, 90, 130))
    # A soft plate behind the menu keeps the labels readable.
    plate = cv.mask_rrect((300, 616, 900, 690), 37)
    cv.fill(gfx.blur(gfx.shift(plate, 2, 4), 3), (120, 50, 60), 0.25)
    cv.fill(gfx.grow(plate, 2), (240, 170, 190))
    cv.fill(plate, cv.grad_v(616, 690, (255, 255, 255), (255, 240, 244)))
    # The game draws two grey bands across the plate (x 310-375 and 827-892,
    # y 658-662); painted blades and handles around them make them the edges
    # of two little chocolate knives pointing at the menu.
    for side in (-1, 1):
        _knife(cv, side)
    img = cv.result().convert("RGB")
    _menu_bands(img)
    return gfx.avoid_key_colour(img.convert("RGBA"))


def _menu_bands(img):
    """The grey bands the menu draws over the knives, painted in with the same
    pixels, so the blades look the same before the menu appears."""
    px = img.load()
    for (x1, x2) in ((310, 375), (827, 892)):
        for k in range(3):
            g = 50 + 30 * k
            for y in (660 - k, 660 + k):
                for x in range(x1, x2):      # the line leaves out its last point
                    px[x, y] = (g, g, g)


def _knife(cv, side):
    """A knife lying on the plate: side -1 on the left pointing right, 1 mirrored."""
    def px(x):
        return x if side < 0 else 1200 - x + 1   # mirrors 310..375 onto 827..892 give or take a pixel

    def pts(points):
        return [(px(x), y) for x, y in points]
    blade = cv.mask_poly(pts([(306, 652), (372, 652), (382, 654), (390, 659), (382, 665),
                              (370, 668), (306, 668)]))
    cv.fill(gfx.blur(gfx.shift(blade, 1.5, 2.5), 1.5), (120, 50, 60), 0.25)
    cv.fill(gfx.grow(blade, 1.3), (104, 104, 116))
    cv.fill(blade, cv.grad_v(652, 668, (246, 248, 252), (176, 180, 192)))
    shine = gfx.mask_mul(blade, cv.mask_rrect((min(px(316), px(366)), 653, max(px(316), px(366)), 655.5), 1))
    cv.fill(shine, (255, 255, 255), 0.8)
    handle = cv.mask_rrect((min(px(258), px(304)), 649, max(px(258), px(304)), 671), 8)
    cv.fill(gfx.blur(gfx.shift(handle, 1.5, 2.5), 1.5), (90, 40, 30), 0.3)
    cv.fill(gfx.grow(handle, 1.5), (60, 30, 16))
    cv.fill(handle, cv.grad_v(649, 671, (170, 104, 64), (104, 58, 32)))
    hl = gfx.mask_mul(handle, cv.mask_rrect((min(px(262), px(300)), 651, max(px(262), px(300)), 656), 2))
    cv.fill(hl, (255, 230, 200), 0.35)
    for rx in (270, 290):
        cv.fill(cv.mask_ellipse((px(rx) - 2.2, 657.8, px(rx) + 2.2, 662.2)), (235, 225, 210))
    bolster = cv.mask_rrect((min(px(302), px(310)), 650, max(px(302), px(310)), 670), 2)
    cv.fill(gfx.grow(bolster, 1), (96, 96, 108))
    cv.fill(bolster, cv.grad_h(min(px(302), px(310)), max(px(302), px(310)), (236, 238, 244), (160, 164, 176)))


def _tracked_text(cv, cx, cy, text, fnt, gap, max_width):
    """A text mask centred on its ink at (cx, cy): the glyphs set ink to ink
    gap pixels apart, the line narrowed only as far as it must to fit
    max_width."""
    size = fnt.size / SS
    tmp = Canvas(int(size * 2), int(size * 2))
    glyphs = []
    for ch in text:
        g = tmp.mask_text((size / 2, size * 1.4), ch, fnt, anchor="ls")
        x0, _, x1, _ = g.getbbox()
        glyphs.append(g.crop((x0, 0, x1, g.height)))
    width = sum(g.width for g in glyphs) + int(round(gap * SS)) * (len(glyphs) - 1)
    line = Image.new("L", (width, tmp.img.height), 0)
    x = 0
    for g in glyphs:
        line.paste(g, (x, 0))
        x += g.width + int(round(gap * SS))
    line = line.crop(line.getbbox())
    if line.width > max_width * SS:
        line = line.resize((int(max_width * SS), line.height), Image.LANCZOS)
    m = cv.new_mask()
    m.paste(line, (int(round(cx * SS - line.width / 2)), int(round(cy * SS - line.height / 2))))
    return m


# How far the highlighted button stands above its resting place.
MENU_LIFT = 3


def make_title_menu():
    """Three buttons: cream with a chocolate rim at rest; the highlighted form
    a pink pill lifted off the plate with a shadow under it. The labels are
    as large as the fixed pictures allow, one size for all three."""
    cv = Canvas(270, 120)
    items = [(T("スタート"), 0, 90), (T("ハイスコア"), 90, 123), (T("終了"), 213, 57)]
    f = gfx.font("black", 27)
    if current() != SOURCE:
        # Latin words keep their own spacing and kerning, one size for all
        # three, as large as the narrowest button allows.
        size = 27
        while any(gfx.font("black", size).getbbox(text)[2] - gfx.font("black", size).getbbox(text)[0]
                  > (w - 16) * SS for (text, x, w) in items):
            size -= 0.5
        f = gfx.font("black", size)
    for (text, x, w) in items:
        for row in (0, 1):
            lift = MENU_LIFT if row else 0
            y = 60 * row - lift
            cx, cy = x + w / 2, y + 30
            btn = cv.mask_rrect((x + 2.5, y + 5, x + w - 2.5, y + 54), 15)
            if current() == SOURCE:
                t = _tracked_text(cv, cx, cy, text, f, 1.5, w - 14)
            else:
                t = cv.mask_text((cx, cy), text, f, anchor="mm")
            if row == 0:
                cv.fill(gfx.shift(btn, 0, 2.5), (170, 110, 80))
                cv.fill(gfx.grow(btn, 2), (120, 70, 48))
                cv.fill(btn, cv.grad_v(y + 6, y + 54, (255, 253, 246), (250, 226, 200)))
                cv.fill(gfx.mask_mul(btn, cv.mask_rrect((x + 6, y + 8, x + w - 6, y + 19), 8)),
                        (255, 255, 255), 0.6)
                cv.fill(t, (96, 50, 32))
            else:
                # The shadow stays where the button rests, softened by the lift.
                rest = gfx.shift(btn, 0, lift + 1.5)
                cv.fill(gfx.blur(rest, 1.6), (110, 30, 60), 0.55)
                cv.fill(gfx.shift(btn, 0, 2.5), (130, 20, 60))
                cv.fill(gfx.grow(btn, 2), (150, 30, 70))
                cv.fill(btn, cv.grad_v(y + 6, y + 54, (255, 158, 188), (228, 56, 108)))
                cv.fill(gfx.mask_mul(btn, cv.mask_rrect((x + 6, y + 8, x + w - 6, y + 19), 8)),
                        (255, 255, 255), 0.35)
                cv.fill(gfx.grow(t, 1.8), (150, 30, 70))
                cv.fill(t, (255, 255, 255))
                # A little heart on the chosen button's shoulder.
                h = cv.mask_poly(gfx.heart_points(x + w - 9, y + 9, 11))
                cv.fill(gfx.grow(h, 1.2), (150, 30, 70))
                cv.fill(h, (255, 200, 215))
    return gfx.avoid_key_colour(cv.result())


def make_hiscore_back():
    cv = Canvas(1200, 800)
    backdrop(cv, (255, 226, 214), (255, 240, 226), 13)
    # Heading with a crown.
    # No wider than the Japanese, between the crown and the heart.
    _logo_text(cv, (600, 92), T("ハイスコア"), 66, (255, 250, 235), (255, 200, 110),
               (230, 120, 40), anchor="mm", max_width=330)
    label(cv, (600, 150), T("HIGH SCORE"), 24, anchor="mm", colour=(200, 80, 120), weight="black")
    crown = cv.mask_poly([(358, 112), (350, 64), (370, 82), (384, 56), (398, 82), (418, 64), (410, 112)])
    cv.fill(gfx.grow(crown, 2.5), INK)
    cv.fill(crown, cv.grad_v(54, 110, (255, 240, 140), (240, 170, 40)))
    h = cv.mask_poly(gfx.heart_points(806, 72, 36))
    cv.fill(gfx.grow(h, 2.5), INK)
    cv.fill(h, (255, 120, 160))
    # The table: one chocolate bar centred on the digits (x 505-695), a
    # segment per row with a groove between rows, rank and unit at its ends.
    card(cv, (392, 170, 808, 708), r=22)
    rank_cols = [(255, 215, 70), (215, 220, 235), (225, 150, 90)]
    bar = cv.mask_rrect((428, 184, 772, 696), 12)
    cv.fill(gfx.blur(gfx.shift(bar, 2, 4), 3), (90, 40, 30), 0.35)
    cv.fill(gfx.grow(bar, 2.5), INK)
    for r in range(10):
        y = 190 + 50 * r
        top, bottom = (184 if r == 0 else y + 1.5), (696 if r == 9 else y + 48.5)
        seg = gfx.mask_mul(bar, cv.mask_rrect((428, top, 772, bottom), 0))
        cv.fill(seg, cv.grad_v(top, bottom, (128, 76, 52), (92, 50, 32)))
        cv.fill(gfx.mask_mul(seg, cv.mask_rrect((428, top, 772, top + 2.5), 0)), (170, 112, 78), 0.8)
        cv.fill(gfx.mask_mul(seg, cv.mask_rrect((428, bottom - 2.5, 772, bottom), 0)), (62, 32, 18), 0.8)
        if r > 0:
            cv.fill(gfx.mask_mul(bar, cv.mask_rrect((428, y - 1.5, 772, y + 1.5), 0)), (44, 22, 12))
        cx, cy = 452, y + 25
        if r < 3:
            med = cv.mask_ellipse((cx - 16, cy - 16, cx + 16, cy + 16))
            cv.fill(gfx.grow(med, 1.5), (50, 25, 14))
            cv.fill(med, cv.grad_v(cy - 16, cy + 16, (255, 255, 255), rank_cols[r]))
            t = cv.mask_text((cx, cy + 1), str(r + 1), gfx.font("black", 26), anchor="mm")
            cv.fill(t, INK)
            label(cv, (cx + 17, cy + 3), (T("位", "1"), T("位", "2"), T("位", "3"))[r], 20, anchor="lm", halo=None, colour=(255, 236, 200),
                  weight="black")
        else:
            t = cv.mask_text((cx + 13, cy + 1), str(r + 1), gfx.font("black", 27), anchor="rm")
            cv.fill(t, (255, 244, 220))
            label(cv, (cx + 15, cy + 3), T("位", "4-10"), 20, anchor="lm", halo=None, colour=(255, 236, 200),
                  weight="black")
        label(cv, (740, cy + 3), T("点"), 22, anchor="mm", halo=None, colour=(255, 236, 200), weight="black")
    label(cv, (600, 748), T("クリック または Z キーで タイトルへ"), 22, anchor="mm",
          colour=(150, 50, 80), weight="black")
    # Chocolate pieces in the corners.
    seg = _block_pixels(False, 31)
    blk = Image.fromarray(np.clip(seg + 0.5, 0, 255).astype(np.uint8), "RGB").convert("RGBA")
    for (x, y, s, ang) in ((70, 200, 150, 12), (1000, 230, 130, -10), (110, 540, 120, -16), (990, 560, 150, 8)):
        piece = blk.resize((s * SS, s * SS), Image.LANCZOS).rotate(ang, resample=Image.BICUBIC, expand=True)
        sh = Image.new("RGBA", piece.size, (70, 30, 20, 0))
        sh.putalpha(piece.getchannel("A").point(lambda v: v * 100 // 255))
        cv.img.alpha_composite(sh, (int(x + 6) * SS, int(y + 10) * SS))
        cv.img.alpha_composite(piece, (x * SS, y * SS))
    return gfx.avoid_key_colour(cv.result().convert("RGB").convert("RGBA"))


def make_icon(large=False):
    """A square of chocolate with a heavy piece and a red cut, 256 x 256, or
    with large at the size it is drawn at (SS times that), for bigger icons."""
    cv = Canvas(256, 256)
    light = _block_pixels(False, 41)
    dark = _block_pixels(True, 42)
    m = Canvas(100, 100)
    dark = _emboss(dark, weight_mark(m, 50, 52, 1.0), 70, 40, 1.55)
    quad = np.concatenate([np.concatenate([light, dark], axis=1),
                           np.concatenate([light, light], axis=1)], axis=0)
    img = Image.fromarray(np.clip(quad + 0.5, 0, 255).astype(np.uint8), "RGB").convert("RGBA")
    img = img.resize((208 * SS, 208 * SS), Image.LANCZOS)
    body = cv.mask_rrect((24, 20, 232, 228), 22)
    cv.fill(gfx.blur(gfx.shift(body, 3, 6), 4), (60, 20, 10), 0.5)
    cv.fill(gfx.grow(body, 5), INK)
    layer = Image.new("RGBA", cv.img.size, (0, 0, 0, 0))
    layer.alpha_composite(img, (24 * SS, 20 * SS))
    layer.putalpha(gfx.mask_mul(layer.getchannel("A"), body))
    cv.img.alpha_composite(layer)
    # The cut: a red band along the grooves.
    cut = cv.mask_line([(128, 12), (128, 124), (232, 124)], 12)
    cv.fill(gfx.grow(cut, 2.5), (255, 255, 255))
    cv.fill(cut, (230, 30, 60))
    for (x, y) in ((128, 14), (128, 124), (230, 124)):
        dot = cv.mask_ellipse((x - 14, y - 14, x + 14, y + 14))
        cv.fill(gfx.grow(dot, 2.5), (255, 255, 255))
        cv.fill(dot, cv.grad_radial(x - 4, y - 4, 20, (255, 140, 150), (200, 20, 50)))
    return cv.img.copy() if large else cv.result()
