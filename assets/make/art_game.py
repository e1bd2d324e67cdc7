"""Pictures of the game screen: blocks, board background, HUD pieces."""
import math

import numpy as np
from PIL import Image, ImageDraw

import gfx
from words import T
from gfx import SS, Canvas

# Palette shared with the other screens.
CREAM = (255, 248, 236)
INK = (74, 40, 24)          # dark chocolate outline colour
PINK = (240, 110, 150)
PINK_LIGHT = (255, 214, 226)
MINT = (150, 220, 200)


# ---------------------------------------------------------------- blocks

def _block_pixels(heavy, seed):
    """One 100 x 100 chocolate segment as an SS-scaled RGB float array."""
    n = 100 * SS
    c = (np.arange(n, dtype=np.float32) + 0.5) / SS
    v, u = np.meshgrid(c, c, indexing="ij")
    d = np.stack([v, u, 100 - u, 100 - v])          # top, left, right, bottom
    near = np.argmin(d, axis=0)
    dist = np.min(d, axis=0)
    if heavy:
        groove, bevel = 4.0, 17.0
        face = np.array([70, 38, 25])
        sides = np.array([[120, 74, 50], [96, 57, 38], [46, 23, 14], [34, 16, 9]])
        groove_c = np.array([22, 10, 5])
    else:
        groove, bevel = 3.5, 11.0
        face = np.array([136, 82, 48])
        sides = np.array([[186, 128, 86], [160, 104, 66], [98, 56, 31], [80, 44, 23]])
        groove_c = np.array([48, 25, 12])

    out = np.zeros((n, n, 3), dtype=np.float32)
    # Face: light from the top left, with a faint cocoa grain.
    t = (u + v) / 200.0
    face_img = face[None, None, :] * (1.12 - 0.22 * t)[..., None]
    rng = np.random.default_rng(seed)
    grain = rng.normal(0, 1, (n // SS, n // SS)).astype(np.float32)
    grain = np.kron(grain, np.ones((SS, SS), dtype=np.float32))
    face_img += grain[..., None] * 1.6
    out[:] = face_img
    # Bevels: each side has its own light, darkening toward the groove.
    in_bevel = (dist >= groove) & (dist < groove + bevel)
    tb = np.clip((dist - groove) / bevel, 0, 1)
    side_c = sides[near].astype(np.float32)
    shade = (0.82 + 0.18 * tb)[..., None]
    bev = side_c * shade
    out[in_bevel] = bev[in_bevel]
    # Soft crease where the bevel meets the face.
    crease = np.exp(-((dist - groove - bevel) ** 2) / 1.2)
    out *= (1 - 0.10 * crease)[..., None]
    out[dist < groove] = groove_c
    # Gloss on the face: a soft oblique streak.
    gx = (u - 30) * 0.8 + (v - 30) * 0.6
    gy = -(u - 30) * 0.6 + (v - 30) * 0.8
    gloss = np.exp(-(gx / 26) ** 2 - (gy / 7) ** 2) * (dist > groove + bevel)
    out += gloss[..., None] * (38 if heavy else 46)
    return out


def _emboss(arr, mask, light, dark, fill_gain):
    """Raise a mask out of the surface: lighter rim top-left, darker bottom-right."""
    m = np.asarray(mask, dtype=np.float32) / 255.0
    up = np.asarray(gfx.shift(mask, 1.6, 1.6), dtype=np.float32) / 255.0
    dn = np.asarray(gfx.shift(mask, -1.6, -1.6), dtype=np.float32) / 255.0
    hi = np.clip(m - up, 0, 1)
    lo = np.clip(m - dn, 0, 1)
    arr *= (1 + (fill_gain - 1) * m)[..., None]
    arr += hi[..., None] * light
    arr -= lo[..., None] * dark
    return arr


def weight_mark(cv, cx, cy, s):
    """A classic weight with a handle and a '2' cut out, as a mask."""
    m = cv.new_mask()
    d = ImageDraw.Draw(m)
    # Handle ring.
    r_out, r_in = 9 * s, 4.6 * s
    d.ellipse(cv.s([cx - r_out, cy - 19 * s - r_out, cx + r_out, cy - 19 * s + r_out]), fill=255)
    d.ellipse(cv.s([cx - r_in, cy - 19 * s - r_in, cx + r_in, cy - 19 * s + r_in]), fill=0)
    # Body: rounded trapezoid.
    body = [(cx - 13 * s, cy - 12 * s), (cx + 13 * s, cy - 12 * s),
            (cx + 21 * s, cy + 18 * s), (cx - 21 * s, cy + 18 * s)]
    body_m = cv.mask_poly(body)
    body_m = gfx.shrink(gfx.grow(body_m, 3 * s), 3 * s)
    m = gfx.mask_max(m, body_m)
    two = cv.mask_text((cx, cy + 4.5 * s), "2", gfx.font("black", 25 * s), anchor="mm")
    return gfx.mask_sub(m, two)


def make_block():
    normal = _block_pixels(False, 11)
    heavy = _block_pixels(True, 12)
    cv = Canvas(100, 100)
    mark = weight_mark(cv, 50, 52, 1.0)
    heavy = _emboss(heavy, mark, light=70, dark=40, fill_gain=1.55)
    both = np.concatenate([normal, heavy], axis=1)
    img = Image.fromarray(np.clip(both + 0.5, 0, 255).astype(np.uint8), "RGB")
    img = img.resize((200, 100), Image.LANCZOS).convert("RGBA")
    return gfx.avoid_key_colour(img)


# ---------------------------------------------------------------- cut point

def make_point():
    """Five frames of a candy-like dot popping in, centred in 60 x 60."""
    scales = [0.30, 0.62, 0.92, 1.16, 1.0]
    cv = Canvas(60, 300)
    for i, k in enumerate(scales):
        cx, cy = 30, 30 + 60 * i
        r = 12.5 * k
        if i in (2, 3):
            # A brief ring of light as the dot lands.
            ring_r = 20 * (1.0 if i == 3 else 0.8)
            ring = cv.mask_ellipse((cx - ring_r, cy - ring_r, cx + ring_r, cy + ring_r))
            ring = gfx.mask_sub(ring, gfx.shrink(ring, 2.0))
            cv.fill(ring, (255, 250, 210), 0.85 if i == 2 else 0.5)
        body = cv.mask_ellipse((cx - r, cy - r, cx + r, cy + r))
        # The cut band's own reds: pure red with pale edges, a darker red rim.
        cv.fill(gfx.grow(body, 2.4), (150, 0, 0))
        cv.fill(gfx.grow(body, 1.2), (255, 235, 235))
        cv.fill(body, cv.grad_radial(cx - r * 0.35, cy - r * 0.4, r * 1.5,
                                     (255, 150, 150), (225, 0, 0)))
        hl = cv.mask_ellipse((cx - r * 0.6, cy - r * 0.7, cx + r * 0.05, cy - r * 0.15))
        cv.fill(gfx.blur(hl, 0.5), (255, 255, 255), 0.8)
    return cv.result()


# ---------------------------------------------------------------- banner

# The banner is drawn at (130, 268), in the gap the left column keeps free
# between the レベル card and the score card's tab; its visible pixels keep
# inside this box (in its own coordinates): clear of the cards' text and the
# score digits below, and of the cut points on the board's left edge.
BANNER_SIZE = (160, 112)
BANNER_BOX = (4, 2, 154, 108)


def make_system():
    """The level-up banner: LEVEL / UP! in large letters on a pink badge,
    the kana below on a white ribbon, sparkles on the corners."""
    w, h = BANNER_SIZE
    x0, y0, x1, y1 = BANNER_BOX
    cv = Canvas(w, h)
    body = cv.mask_rrect((x0 + 3, y0 + 3, x1 - 4, y1 - 5), 16)
    cv.fill(gfx.blur(gfx.shift(body, 2, 2), 1), (60, 20, 30), 0.45)
    cv.fill(gfx.grow(body, 3), INK)
    cv.fill(gfx.grow(body, 1.5), (255, 255, 255))
    cv.fill(body, cv.grad_v(y0 + 3, y1 - 5, (255, 132, 172), (218, 40, 104)))
    # Rays from the words' centre give the badge some burst.
    cx, cy = (x0 + x1) / 2, y0 + 40
    rays = cv.new_mask()
    for i in range(16):
        a0, a1 = math.radians(i * 22.5), math.radians(i * 22.5 + 10)
        cv.mask_poly([(cx, cy), (cx + 160 * math.cos(a0), cy + 160 * math.sin(a0)),
                      (cx + 160 * math.cos(a1), cy + 160 * math.sin(a1))], mask=rays)
    cv.fill(gfx.mask_mul(body, rays), cv.grad_radial(cx, cy, 90, (255, 236, 150), (255, 200, 220)), 0.28)
    shine = gfx.mask_mul(body, cv.mask_rrect((x0 + 8, y0 + 6, x1 - 9, y0 + 18), 8))
    cv.fill(shine, (255, 255, 255), 0.3)
    # The words, as large as the badge allows.
    for text, size, ty in (("LEVEL", 34, y0 + 25), ("UP!", 36, y0 + 54)):
        t = cv.mask_text((cx, ty), text, gfx.font("black", size), anchor="mm")
        cv.fill(gfx.blur(gfx.shift(gfx.grow(t, 3), 1, 2), 0.8), (90, 0, 40), 0.5)
        cv.fill(gfx.grow(t, 3), (140, 10, 60))
        cv.fill(t, cv.grad_v(ty - 13, ty + 13, (255, 255, 255), (255, 226, 120)))
    # Up arrows on either side of "UP!".
    for ax in (x0 + 22, x1 - 26):
        arrow = cv.mask_poly([(ax, y0 + 42), (ax + 10, y0 + 54), (ax + 4, y0 + 54), (ax + 4, y0 + 66),
                              (ax - 4, y0 + 66), (ax - 4, y0 + 54), (ax - 10, y0 + 54)])
        cv.fill(gfx.grow(arrow, 2), (140, 10, 60))
        cv.fill(arrow, cv.grad_v(y0 + 42, y0 + 66, (255, 250, 200), (255, 200, 60)))
    # The kana on a white ribbon across the foot.
    rib = gfx.mask_mul(body, cv.mask_rrect((x0 + 2, y0 + 74, x1 - 3, y0 + 98), 0))
    cv.fill(rib, (255, 250, 252))
    cv.fill(gfx.mask_mul(body, cv.mask_rrect((x0 + 2, y0 + 73, x1 - 3, y0 + 75), 0)), (150, 20, 70), 0.6)
    ribbon_text = T("レベルアップ")
    t2 = cv.mask_text((cx, y0 + 86.5), ribbon_text, gfx.fitted_font("black", 19, ribbon_text, x1 - x0 - 16),
                      anchor="mm")
    cv.fill(t2, (210, 30, 95))
    # Sparkles on the badge's corners, inside the box.
    for (sx, sy, r) in ((x0 + 9, y0 + 9, 8), (x1 - 10, y0 + 10, 6.5)):
        st = cv.mask_poly(gfx.star_points(sx, sy, r, r * 0.42, 4, -90))
        cv.fill(gfx.grow(st, 1.4), (200, 120, 20))
        cv.fill(st, (255, 240, 130))
    return cv.result()


# ---------------------------------------------------------------- digits, squeezed

# Height of the digit glyphs without their outline; with it they stand about
# 42 px tall, centred in their 50 px frames.
DIGIT_HEIGHT = 35


def digit_mask(cv, cx, cy, dgt, height=DIGIT_HEIGHT, squeeze=0.74):
    """A digit glyph mask centred at (cx, cy) on its ink, narrowed so digits
    keep gaps."""
    tmp = Canvas(60, 80)
    g = tmp.mask_text((30, 40), "0", gfx.font("black", 50), anchor="mm")
    scale = height * SS / (g.getbbox()[3] - g.getbbox()[1])    # every digit as tall as 0
    g = tmp.mask_text((30, 40), str(dgt), gfx.font("black", 50 * scale / SS * SS), anchor="mm")
    x0, y0, x1, y1 = g.getbbox()
    g = g.crop((x0, y0, x1, y1))
    W = max(1, int(round(g.width * squeeze)))
    g = g.resize((W, g.height), Image.LANCZOS)
    m = cv.new_mask()
    m.paste(g, (int(round(cx * SS - W / 2)), int(round(cy * SS - g.height / 2))))
    return m


def make_number():
    """Cream digits with a dark outline, readable on light and dark ground."""
    cv = Canvas(300, 50)
    for dgt in range(10):
        cx, cy = 15 + 30 * dgt, 25
        glyph = digit_mask(cv, cx, cy - 0.5, dgt)
        outline = gfx.grow(glyph, 2.6)
        shadow = gfx.shift(outline, 0.8, 1.0)
        cv.fill(gfx.blur(shadow, 0.6), (40, 18, 8), 0.5)
        cv.fill(outline, INK)
        cv.fill(glyph, cv.grad_v(cy - 18, cy + 18, (255, 255, 250), (255, 214, 140)))
        top = gfx.mask_mul(glyph, cv.mask_rrect((cx - 15, cy - 19, cx + 15, cy - 6), 2))
        cv.fill(top, (255, 255, 255), 0.5)
    return cv.result()


# ---------------------------------------------------------------- background

def backdrop(cv, c_top, c_bottom, seed, motif=(255, 255, 255)):
    """Pastel ground with soft diagonal stripes and scattered small hearts/dots."""
    cv.fill(Image.new("L", cv.img.size, 255), cv.grad_v(0, cv.h, c_top, c_bottom))
    W, H = cv.img.size
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    stripes = ((xx + yy) / SS) % 48 < 24
    cv.fill(Image.fromarray((stripes * 255).astype(np.uint8), "L"), motif, 0.12)
    rng = np.random.default_rng(seed)
    motifs = cv.new_mask()
    for i in range(70):
        x, y = rng.uniform(0, cv.w), rng.uniform(0, cv.h)
        s = rng.uniform(7, 15)
        if i % 3 == 0:
            cv.mask_poly(gfx.heart_points(x, y, s), mask=motifs)
        elif i % 3 == 1:
            cv.mask_poly(gfx.star_points(x, y, s * 0.6, s * 0.25, 4, rng.uniform(0, 90)), mask=motifs)
        else:
            cv.mask_ellipse((x - s * 0.3, y - s * 0.3, x + s * 0.3, y + s * 0.3), mask=motifs)
    cv.fill(motifs, motif, 0.45)


def card(cv, box, fill=CREAM, r=16, border=INK):
    return card_mask(cv, cv.mask_rrect(box, r), box[1], box[3], fill, border)


def card_mask(cv, m, top, bottom, fill=CREAM, border=INK):
    """A card of any outline: shadow, border and a cream face."""
    cv.fill(gfx.blur(gfx.shift(m, 2, 4), 3), (90, 40, 30), 0.30)
    cv.fill(gfx.grow(m, 3), border)
    cv.fill(m, cv.grad_v(top, bottom, (255, 253, 248), fill))
    return m


def label(cv, xy, text, size, colour=INK, anchor="la", halo=(255, 255, 255), weight="xbold"):
    t = cv.mask_text(xy, text, gfx.font(weight, size), anchor=anchor)
    if halo is not None:
        cv.fill(gfx.grow(t, 2.2), halo)
    cv.fill(t, colour)


def digit_well(cv, x, y, n, tenths=False):
    """A soft dark well behind n digits at (x, y) so the cream digits pop."""
    x2 = x + 32 * n - 2
    if tenths:
        x2 = 1091 + 30
    m = cv.mask_rrect((x - 5, y - 2, x2 + 5, y + 52), 10)
    cv.fill(gfx.grow(m, 2), (214, 170, 140))
    cv.fill(m, cv.grad_v(y, y + 50, (120, 70, 50), (86, 46, 30)))


def make_back(block_img):
    cv = Canvas(1200, 800)
    backdrop(cv, (255, 238, 232), (250, 222, 210), 5)

    # Board tray: a strawberry-pink frame around a pale baking sheet.
    tray = cv.mask_rrect((278, 78, 921, 721), 22)
    cv.fill(gfx.blur(gfx.shift(tray, 4, 8), 6), (110, 40, 40), 0.35)
    cv.fill(gfx.grow(tray, 3), INK)
    cv.fill(tray, cv.grad_v(78, 721, (250, 160, 180), (222, 100, 135)))
    piping = gfx.mask_sub(cv.mask_rrect((285, 85, 914, 714), 16),
                          cv.mask_rrect((288, 88, 911, 711), 13))
    cv.fill(piping, (255, 255, 255), 0.85)
    inner = cv.mask_rrect((296, 96, 903, 703), 4)
    cv.fill(inner, (150, 70, 85))
    plate = cv.new_mask()
    ImageDraw.Draw(plate).rectangle(cv.s([300, 100, 900, 700]), fill=255)
    cv.fill(plate, (252, 249, 242))
    checks = cv.new_mask()
    dc = ImageDraw.Draw(checks)
    for c in range(6):
        for r in range(6):
            if (c + r) % 2:
                dc.rectangle(cv.s([300 + 100 * c, 100 + 100 * r, 400 + 100 * c, 200 + 100 * r]), fill=255)
    cv.fill(checks, (240, 232, 245))
    grid = cv.new_mask()
    dg = ImageDraw.Draw(grid)
    for k in range(1, 6):
        dg.line(cv.s([300 + 100 * k, 100, 300 + 100 * k, 700]), fill=255, width=SS)
        dg.line(cv.s([300, 100 + 100 * k, 900, 100 + 100 * k]), fill=255, width=SS)
    cv.fill(grid, (205, 190, 215))
    for c in range(7):
        for r in range(7):
            x, y = 300 + 100 * c, 100 + 100 * r
            cv.fill(cv.mask_ellipse((x - 3.5, y - 3.5, x + 3.5, y + 3.5)), (180, 150, 190))

    # Header line and controls, above and below the board.
    label(cv, (600, 44), T("ブロックを おなじ重さの 2つに 切り分けよう！"), 26, anchor="mm",
          colour=(150, 50, 80), weight="black")
    label(cv, (600, 760), T("クリック：点を打つ　　Z：決定　　X：ひとつ戻す"), 22, anchor="mm",
          colour=INK)

    # Left panel: level and score. The score card carries its label on a tab
    # at its left end, which leaves the gap right of the tab (x 130 on, down
    # to the score digits) to the level-up banner (System.png at 130, 268).
    card(cv, (28, 182, 268, 262))
    label(cv, (40, 222), T("レベル"), 30, anchor="lm", halo=None, weight="black")
    digit_well(cv, 185, 205, 2)
    score = gfx.mask_max(cv.mask_rrect((28, 334, 126, 392), 14), cv.mask_rrect((28, 368, 268, 446), 16))
    # The inner corner where the tab meets the card's top edge is rounded too.
    score = gfx.shrink(gfx.grow(score, 4), 4)
    card_mask(cv, score, 334, 446)
    label(cv, (77, 352), T("スコア"), 26, anchor="mm", halo=None, weight="black")
    digit_well(cv, 45, 380, 6)

    # Right panel: bonus clock and main clock, on cards of their own.
    for (y, text, x0, box) in ((115, T("ボーナス"), 1025, (928, 58, 1188, 169)),
                               (230, T("タイム"), 993, (928, 186, 1188, 292))):
        card(cv, box)
        label(cv, (944, y - 22), text, 28, anchor="lm", halo=None, weight="black")
        digit_well(cv, x0, y, 0, tenths=True)
        # Decimal point between the seconds and the tenths digit.
        cx, cy = 1088.5, y + 41
        dot = cv.mask_ellipse((cx - 3, cy - 3, cx + 3, cy + 3))
        cv.fill(gfx.grow(dot, 1.6), INK)
        cv.fill(dot, (255, 236, 170))
        label(cv, (1128, y + 42), T("秒"), 24, anchor="ls", halo=None, colour=INK)
    # Weight legend.
    card(cv, (928, 312, 1188, 420))
    small = block_img.resize((120, 60), Image.LANCZOS)
    for i, (txt, bx) in enumerate(((T("重さ 1"), 944), (T("重さ 2"), 1068))):
        piece = small.crop((60 * i, 0, 60 * i + 60, 60)).resize((60 * SS, 60 * SS), Image.LANCZOS)
        cv.img.alpha_composite(piece, (int(bx + 20) * SS, 324 * SS))
        label(cv, (bx + 50, 401), txt, 23, anchor="mm", halo=None)
    return gfx.avoid_key_colour(cv.result())
