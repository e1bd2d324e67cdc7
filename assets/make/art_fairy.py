"""The two fairies: four poses each (two idle, happy, sad), 300 x 300 frames."""
import math

from PIL import Image

import gfx
from gfx import Canvas

SKIN = (255, 232, 214)
SKIN_SHADE = (246, 196, 178)
LINE = (92, 48, 40)
WHITE = (255, 255, 255)

FAIRIES = [
    # Strawberry fairy: pink twin tails, berry dress, a star wand.
    dict(hair=(250, 140, 175), hair_dark=(214, 86, 128), dress=(236, 70, 110),
         dress_light=(255, 160, 185), eyes=(160, 40, 80), wing=(255, 200, 225),
         style="twintails", prop="wand"),
    # Mint fairy: caramel bob with a big ribbon, mint dress, a piece of chocolate.
    dict(hair=(240, 190, 110), hair_dark=(200, 140, 60), dress=(70, 190, 165),
         dress_light=(170, 236, 215), eyes=(40, 120, 110), wing=(200, 245, 240),
         style="bob", prop="choco"),
]


def ellipse_pts(cx, cy, rx, ry, angle=0.0, n=72):
    a = math.radians(angle)
    ca, sa = math.cos(a), math.sin(a)
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return pts


def outlined(cv, mask, paint, width=2.2, line=LINE):
    cv.fill(gfx.grow(mask, width), line)
    cv.fill(mask, paint)


def arc_pts(cx, cy, rx, ry, a0, a1, n=24):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def draw_fairy(f, pose):
    """pose: 0 idle, 1 idle (flap), 2 happy, 3 sad. Drawn facing right."""
    cv = Canvas(300, 300)
    dy = {0: 0, 1: -7, 2: -14, 3: 8}[pose]
    hx, hy = 150, 112 + dy          # head centre
    look = 5                        # features shifted toward the board

    # A soft shadow on the ground: smaller while floating higher.
    sw = 52 + dy * 1.2
    cv.fill(gfx.blur(cv.mask_ellipse((150 - sw, 280, 150 + sw, 292)), 3), (120, 60, 80), 0.22)

    # Wings: angle per pose (flap, spread, droop); lower pair first, each
    # wing outlined on its own so the four read separately.
    up_a, lo_a = {0: (-35, 25), 1: (-20, 38), 2: (-50, 15), 3: (10, 50)}[pose]
    rim = tuple(int(c * 0.62) for c in f["wing"])
    for (oy, rx, ry, ang_base, off) in ((205, 42, 24, lo_a, 0), (158, 62, 34, up_a, 10)):
        for side in (-1, 1):
            cx = 150 + side * (52 + off)
            rot = ang_base if side > 0 else -ang_base
            one = cv.mask_poly(ellipse_pts(cx, oy + dy, rx, ry, rot))
            cv.fill(gfx.grow(one, 1.8), rim, 0.95)
            cv.fill(one, cv.grad_radial(150, 180 + dy, 110, WHITE, f["wing"]), 0.9)
            # A lighter spot near the tip and a highlight line along the top.
            ca, sa = math.cos(math.radians(ang_base)), math.sin(math.radians(ang_base))
            tipx, tipy = cx + side * ca * rx * 0.45, oy + dy + sa * rx * 0.45
            spot = gfx.mask_mul(one, cv.mask_ellipse((tipx - rx * 0.3, tipy - ry * 0.35,
                                                      tipx + rx * 0.3, tipy + ry * 0.35)))
            cv.fill(gfx.blur(spot, 1.5), WHITE, 0.8)
            vein = gfx.mask_mul(one, cv.mask_line([(150, oy + dy), (cx + side * ca * rx, oy + dy + sa * rx)], 1.4))
            cv.fill(vein, rim, 0.45)

    # Hair behind the head.
    back = cv.mask_ellipse((hx - 64, hy - 60, hx + 64, hy + 58))
    if f["style"] == "twintails":
        sway = {0: 0, 1: 6, 2: -10, 3: 8}[pose]
        for side in (-1, 1):
            tx = hx + side * 66
            tail = ellipse_pts(tx + side * 6, hy + 38, 22, 50, side * (12 + sway))
            cv.mask_poly(tail, mask=back)
    else:
        cv.mask_ellipse((hx - 68, hy - 56, hx + 68, hy + 50), mask=back)
    outlined(cv, back, cv.grad_v(hy - 60, hy + 90, f["hair"], f["hair_dark"]))
    if f["style"] == "twintails":
        # A highlight down each tail and a tie where it starts.
        for side in (-1, 1):
            tx = hx + side * 72
            streak = gfx.mask_mul(back, cv.mask_line([(tx - side * 4, hy + 8), (tx + side * 2 + sway * side * 0.4, hy + 70)], 5))
            cv.fill(gfx.blur(streak, 1.2), WHITE, 0.45)
            tie = cv.mask_ellipse((tx - 9, hy - 12, tx + 9, hy + 2))
            outlined(cv, tie, (255, 236, 120), 1.6)

    # Body: legs, dress, arms.
    by = hy + 54
    feet = _feet(f, pose, by)
    for side, foot in zip((-1, 1), feet):
        leg = cv.mask_line([(150 + side * 12, by + 60), foot], 9)
        outlined(cv, leg, SKIN, 1.8)
        boot = cv.mask_ellipse((foot[0] - 9, foot[1] - 6, foot[0] + 10, foot[1] + 8))
        outlined(cv, boot, f["dress"], 1.8)
    dress = cv.mask_poly([(150 - 20, by), (150 + 20, by), (150 + 46, by + 66),
                          (150 - 46, by + 66)])
    dress = gfx.shrink(gfx.grow(dress, 4), 4)
    outlined(cv, dress, cv.grad_v(by, by + 66, f["dress_light"], f["dress"]))
    hem = gfx.mask_mul(dress, cv.mask_rrect((100, by + 56, 200, by + 70), 2))
    cv.fill(hem, WHITE, 0.85)
    collar = cv.mask_ellipse((150 - 18, by - 6, 150 + 18, by + 12))
    outlined(cv, collar, WHITE, 1.6)

    # Head.
    head = cv.mask_ellipse((hx - 56, hy - 52, hx + 56, hy + 50))
    outlined(cv, head, cv.grad_v(hy - 20, hy + 50, SKIN, (252, 220, 200)))
    # Ears peek out like a fairy's: small points.
    for side in (-1, 1):
        ear = cv.mask_poly([(hx + side * 50, hy - 2), (hx + side * 72, hy - 18), (hx + side * 52, hy + 16)])
        outlined(cv, ear, SKIN, 1.8)

    # Face.
    fx = hx + look
    ey = hy + 12
    blush = cv.new_mask()
    for side in (-1, 1):
        cv.mask_ellipse((fx + side * 32 - 11, ey + 14, fx + side * 32 + 11, ey + 23), mask=blush)
    cv.fill(gfx.blur(blush, 1.5), (255, 120, 140), 0.75 if pose == 2 else 0.5)
    for side in (-1, 1):
        ex = fx + side * 22
        if pose == 2 and (f["prop"] == "wand" or side < 0):
            # Happy: closed, upturned eyes (the mint fairy winks).
            cv.fill(cv.mask_line(arc_pts(ex, ey + 4, 10, 9, 200, 340), 4.0), LINE)
        elif pose == 3:
            # Sad: eyes looking down, brows raised in the middle, a tear.
            eye = cv.mask_ellipse((ex - 8, ey - 6, ex + 8, ey + 14))
            cv.fill(eye, cv.grad_v(ey - 6, ey + 14, (60, 30, 40), f["eyes"]))
            cv.fill(cv.mask_ellipse((ex - 5, ey - 2, ex + 1, ey + 4)), WHITE)
            cv.fill(cv.mask_ellipse((ex - 8, ey + 8, ex + 8, ey + 15)), (170, 215, 255), 0.8)
            cv.fill(cv.mask_line([(ex - side * 4, ey - 22), (ex + side * 10, ey - 15)], 2.6), LINE)
            tear = cv.mask_poly([(ex + side * 9, ey + 12)] + arc_pts(ex + side * 9, ey + 24, 5, 6, -10, 190)[::1])
            cv.fill(gfx.grow(tear, 1.2), (70, 130, 200))
            cv.fill(tear, (190, 230, 255))
        else:
            eye = cv.mask_ellipse((ex - 9, ey - 12, ex + 9, ey + 12))
            cv.fill(eye, cv.grad_v(ey - 12, ey + 12, (50, 25, 35), f["eyes"]))
            cv.fill(cv.mask_ellipse((ex - 6 + 2, ey - 9, ex + 2 + 2, ey - 1)), WHITE)
            cv.fill(cv.mask_ellipse((ex + 1, ey + 4, ex + 5, ey + 8)), WHITE, 0.9)
            lash = cv.mask_line(arc_pts(ex, ey, 10.5, 13, 200, 340), 2.6)
            cv.fill(lash, LINE)
    my = ey + 24
    if pose == 2:
        mouth = cv.mask_poly(arc_pts(fx, my - 4, 11, 12, 0, 180))
        outlined(cv, mouth, (200, 60, 70), 1.6)
        cv.fill(gfx.mask_mul(mouth, cv.mask_ellipse((fx - 7, my + 2, fx + 7, my + 12))), (255, 140, 150))
    elif pose == 3:
        cv.fill(cv.mask_line(arc_pts(fx, my + 6, 7, 5, 200, 340), 2.4), LINE)
    else:
        cv.fill(cv.mask_line(arc_pts(fx, my - 3, 6, 5, 20, 160), 2.4), LINE)

    # Bangs over the forehead: a cap with a scalloped lower edge.
    cap = [(hx - 60, hy - 2)]
    cap += arc_pts(hx, hy - 4, 61, 58, 180, 360)
    n = 7
    for i in range(n + 1):
        x = hx + 60 - 120 * i / n
        y = hy - 14 + (10 if i % 2 else -2) + (6 if i in (0, n) else 0)
        cap.append((x, y))
    cap_m = cv.mask_poly(cap)
    outlined(cv, cap_m, cv.grad_v(hy - 62, hy, f["hair"], f["hair_dark"]))
    shine = gfx.mask_mul(cap_m, cv.mask_poly(arc_pts(hx - 8, hy - 30, 36, 10, 180, 360)))
    cv.fill(gfx.mask_sub(shine, gfx.shift(shine, 0, 4)), WHITE, 0.7)
    cv.fill(cv.mask_line(arc_pts(hx - 8, hy - 34, 34, 12, 200, 330), 3), WHITE, 0.55)

    # Side locks framing the cheeks.
    for side in (-1, 1):
        lock = cv.mask_poly([(hx + side * 58, hy - 22), (hx + side * 40, hy - 14),
                             (hx + side * 44, hy + 22), (hx + side * 52, hy + 46 + (6 if f["style"] == "bob" else 0)),
                             (hx + side * 60, hy + 20)])
        outlined(cv, lock, cv.grad_v(hy - 20, hy + 50, f["hair"], f["hair_dark"]), 1.8)

    # Hair ornaments.
    if f["style"] == "twintails":
        for side in (-1, 1):
            bx, byy = hx + side * 56, hy - 34
            h = cv.mask_poly(gfx.heart_points(bx, byy, 26))
            outlined(cv, h, (230, 40, 90), 1.8)
            cv.fill(cv.mask_ellipse((bx - 7, byy - 8, bx - 1, byy - 3)), WHITE, 0.8)
    else:
        bx, byy = hx + 30, hy - 52
        for side in (-1, 1):
            loop = cv.mask_poly(ellipse_pts(bx + side * 18, byy, 20, 12, side * 20))
            outlined(cv, loop, (240, 80, 110), 1.8)
        knot = cv.mask_ellipse((bx - 7, byy - 7, bx + 7, byy + 7))
        outlined(cv, knot, (220, 60, 95), 1.6)

    # Arms, each from the shoulder through an elbow to the hand, in front of
    # the hair so a raised hand and its prop show; where they go, and how the
    # prop is held, is each fairy's own.
    arms, prop = _arms(f, pose, by)
    for arm_pts in arms:
        outlined(cv, cv.mask_line(arm_pts, 9), SKIN, 1.8)
        hx_, hy_ = arm_pts[-1]
        outlined(cv, cv.mask_ellipse((hx_ - 7, hy_ - 7, hx_ + 7, hy_ + 7)), SKIN, 1.8)
    if f["prop"] == "wand":
        _wand(cv, *prop)
    else:
        _choco(cv, *prop)

    # Reaction effects.
    if pose == 2:
        if f["prop"] == "wand":
            stars, heart = ((46, 70, 14), (270, 40, 10), (268, 126, 9), (36, 166, 10)), (62, 118)
        else:
            stars, heart = ((52, 60, 14), (262, 40, 11), (272, 188, 9), (38, 160, 10)), (260, 132)
        for (sx, sy, r) in stars:
            st = cv.mask_poly(gfx.star_points(sx, sy + dy, r, r * 0.42, 4, -90))
            outlined(cv, st, (255, 230, 90), 1.6, (210, 140, 30))
        h = cv.mask_poly(gfx.heart_points(heart[0], heart[1] + dy, 26))
        outlined(cv, h, (255, 110, 150), 1.6)
    elif pose == 3:
        for i in range(3):
            x = hx - 26 + 26 * i
            cv.fill(cv.mask_line([(x, hy - 80), (x, hy - 64)], 3), (110, 120, 200), 0.8)
        drop = cv.mask_poly([(hx + 66, hy - 44)] + arc_pts(hx + 66, hy - 30, 7, 8, -10, 190))
        outlined(cv, drop, (180, 225, 255), 1.4, (70, 130, 200))
    return cv.result()


def _feet(f, pose, by):
    """Where the left and right boots are: standing, or kicked up in a cheer."""
    if pose == 2 and f["prop"] == "wand":
        return [(150 - 34, by + 84), (150 + 14, by + 92)]       # one heel kicked back
    if pose == 2:
        return [(150 - 30, by + 86), (150 + 32, by + 86)]       # a hop, both feet out
    return [(150 - 14, by + 92), (150 + 14, by + 92)]


def _arms(f, pose, by):
    """The two arms as point lists (shoulder, elbow, hand) and the prop's
    placement: for the wand its hand, direction in degrees and star turn; for
    the chocolate its centre, size and tilt."""
    sl, sr = (150 - 18, by + 12), (150 + 18, by + 12)
    if f["prop"] == "wand":
        if pose == 2:
            # Wand thrust up and out, the other hand on her hip.
            right = [sr, (150 + 42, by - 6), (150 + 62, by - 34)]
            left = [sl, (150 - 40, by + 24), (150 - 26, by + 42)]
            return [left, right], (right[-1], -70, 8)
        if pose == 3:
            # The wand hangs from a limp hand; the other hand at her chest.
            right = [sr, (150 + 32, by + 32), (150 + 36, by + 50)]
            left = [sl, (150 - 22, by + 32), (150 - 4, by + 34)]
            return [left, right], (right[-1], 70, 34)
        hand = (150 + 46, by + 20 - pose * 4)
        return [[sl, (150 - 40, by + 44)], [sr, hand]], (hand, -68, pose * 10)
    if pose == 2:
        # The chocolate held up high on the board side, the other fist up.
        right = [sr, (150 + 44, by - 4), (150 + 60, by - 34)]
        left = [sl, (150 - 40, by + 4), (150 - 50, by - 22)]
        return [left, right], ((150 + 64, by - 54), 32, -12)
    if pose == 3:
        # The chocolate held close to her chest in both hands.
        left = [sl, (150 - 30, by + 30), (150 - 12, by + 38)]
        right = [sr, (150 + 30, by + 30), (150 + 12, by + 38)]
        return [left, right], ((150, by + 30), 28, 6)
    hand = (150 + 46, by + 20 - pose * 4)
    return [[sl, (150 - 40, by + 44)], [sr, hand]], ((hand[0] + 12, hand[1] - 16), 28, 0)


def _wand(cv, hand, angle, turn):
    """A star wand held at hand, pointing at angle (degrees, 0 = right, y down)."""
    a = math.radians(angle)
    px, py = hand
    tip = (px + 38 * math.cos(a), py + 38 * math.sin(a))
    stick = cv.mask_line([(px - 6 * math.cos(a), py - 6 * math.sin(a)), tip], 3.5)
    outlined(cv, stick, (255, 230, 140), 1.4)
    sx, sy = px + 45 * math.cos(a), py + 45 * math.sin(a)
    st = cv.mask_poly(gfx.star_points(sx, sy, 15, 6.5, 5, -90 + turn))
    outlined(cv, st, cv.grad_v(sy - 15, sy + 15, (255, 250, 190), (255, 200, 60)), 1.8)


def _choco(cv, centre, size, tilt):
    """A square of chocolate of side size, turned by tilt degrees."""
    cx, cy = centre
    a = math.radians(tilt)

    def square(half):
        return [(cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a))
                for x, y in ((-half, -half), (half, -half), (half, half), (-half, half))]
    sq = gfx.shrink(gfx.grow(cv.mask_poly(square(size / 2)), 2), 2)
    outlined(cv, sq, (130, 78, 45), 1.8)
    cv.fill(gfx.shrink(cv.mask_poly(square(size / 2 - 4)), 1), (150, 95, 58))
    hl = cv.mask_poly([(cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a))
                       for x, y in ((-size * 0.36, -size * 0.36), (0, -size * 0.36),
                                    (0, -size * 0.22), (-size * 0.36, -size * 0.22))])
    cv.fill(hl, (200, 150, 110), 0.8)


def make_fairy():
    sheet = Image.new("RGBA", (600, 1200), (0, 0, 0, 0))
    for col, f in enumerate(FAIRIES):
        for pose in range(4):
            im = draw_fairy(f, pose)
            if col == 1:
                im = im.transpose(Image.FLIP_LEFT_RIGHT)
            sheet.paste(im, (300 * col, 300 * pose))
    return gfx.avoid_key_colour(sheet)
