"""Composes preview screens from the generated pictures at the places the
game draws them, for looking at the art in context. Not part of the output."""
import os
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMG = os.path.join(ROOT, "img")


def load(name):
    return Image.open(os.path.join(IMG, name)).convert("RGBA")


def frames(img, w, h, across, down):
    return [img.crop(((i % across) * w, (i // across) * h, (i % across) * w + w, (i // across) * h + h))
            for i in range(across * down)]


def put(screen, img, x, y):
    screen.alpha_composite(img, (0, 0)) if False else None
    layer = Image.new("RGBA", screen.size, (0, 0, 0, 0))
    layer.paste(img, (x, y))
    screen.alpha_composite(layer)


def number(screen, digits, x, y, value, count):
    for i in range(count):
        d = (value // 10 ** i) % 10
        put(screen, digits[d], x + 32 * (count - 1 - i), y)


def game_frame(fairy_row=0, banner=True):
    s = load("Back.png")
    blocks = frames(load("Block.png"), 100, 100, 2, 1)
    points = frames(load("Point.png"), 60, 60, 1, 5)
    digits = frames(load("Number.png"), 30, 50, 10, 1)
    board = [[1, 1, 2, 1, 0, 0], [1, 2, 1, 1, 1, 0], [1, 1, 1, 2, 1, 1],
             [0, 1, 1, 1, 1, 1], [0, 1, 2, 1, 1, 0], [0, 0, 1, 1, 0, 0]]
    for c in range(6):
        for r in range(6):
            if board[c][r]:
                s.paste(blocks[board[c][r] - 1].convert("RGB"), (300 + 100 * c, 100 + 100 * r))
    path = [(3, 0), (3, 2), (2, 2), (2, 4), (3, 4), (3, 6)]
    d = ImageDraw.Draw(s)
    for (a, b) in zip(path, path[1:]):
        x1, y1 = 300 + 100 * a[0], 100 + 100 * a[1]
        x2, y2 = 300 + 100 * b[0], 100 + 100 * b[1]
        nx, ny = (0, 1) if y1 == y2 else (1, 0)
        for k in range(4):
            col = (255, 50 * k, 50 * k)
            d.line((x1 + k * nx, y1 + k * ny, x2 + k * nx, y2 + k * ny), fill=col)
            d.line((x1 - k * nx, y1 - k * ny, x2 - k * nx, y2 - k * ny), fill=col)
    for i, (c, r) in enumerate(path):
        put(s, points[min(4, i)], 100 * c + 270, 100 * r + 70)
    number(s, digits, 185, 205, 7, 2)
    number(s, digits, 45, 380, 12480, 6)
    if banner:
        put(s, load("System.png"), 130, 268)
    if os.path.exists(os.path.join(IMG, "Fairy.png")):
        fz = load("Fairy.png")
        put(s, fz.crop((0, 300 * fairy_row, 300, 300 * fairy_row + 300)), 0, 430)
        put(s, fz.crop((300, 300 * fairy_row, 600, 300 * fairy_row + 300)), 900, 430)
    number(s, digits, 1025, 115, 3, 2)
    put(s, digits[7], 1091, 115)
    number(s, digits, 993, 230, 47, 3)
    put(s, digits[2], 1091, 230)
    return s


def title_frame(e=None, highlight=-1):
    """The title at rest (e None) or e ms into the exit animation (negative: intro)."""
    s = load("Title_Back.png")
    logo = load("Title_Logo.png")
    choco = load("Title_Choco.png")
    cl, cr = choco.crop((0, 0, 513, 508)), choco.crop((513, 0, 1128, 507))
    ll, lr = logo.crop((0, 0, 580, 166)), logo.crop((580, 0, 1028, 154))
    if e is None:
        put(s, cl, 89, 97)
        put(s, cr, 496, 97)
        fz = load("Fairy.png")
        put(s, fz.crop((0, 0, 300, 300)), 0, 430)
        put(s, fz.crop((300, 0, 600, 300)), 900, 430)
        put(s, ll, 150, 165)
        put(s, lr, 561, 359)
        menu = load("Title_Menu.png")
        rects = [(0, 90), (90, 123), (213, 57)]
        for i, (x, w) in enumerate(rects):
            row = 60 if highlight == i else 0
            put(s, menu.crop((x, row, x + w, row + 60)), (395, 543, 735)[i], 622)
        d = ImageDraw.Draw(s)
        for (x1, x2) in ((310, 375), (827, 892)):
            for k in range(3):
                g = 50 + 30 * k
                d.line((x1, 660 + k, x2, 660 + k), fill=(g, g, g))
                d.line((x1, 660 - k, x2, 660 - k), fill=(g, g, g))
    elif e < 0:
        t = -e / 1000
        put(s, cl, 89 - int(630 * t), 97)
        put(s, cr, 496 + int(630 * t), 97)
        dd = -int(400 * t)
        put(s, ll, 150, 165 + dd)
        put(s, lr, 561, 359 + dd)
    else:
        t = max(0, (e - 200) / 1000)
        put(s, cl, 89 - int(630 * t), 97)
        put(s, cr, 496 + int(630 * t), 97)
        u = e / 1200
        put(s, ll, 150 - int(800 * u), 165)
        put(s, lr, 561 + int(800 * u), 359)
    return s


def hiscore_frame():
    s = load("HiScore_Back.png")
    digits = frames(load("Number.png"), 30, 50, 10, 1)
    scores = [500, 450, 400, 350, 300, 250, 200, 150, 100, 50]
    scores[0] = 123456
    for r, v in enumerate(scores):
        for i in range(6):
            put(s, digits[(v // 10 ** i) % 10], 665 - 32 * i, 190 + 50 * r)
    return s


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    what = sys.argv[2:] or ["game", "title", "hiscore"]
    if "game" in what:
        for row in range(4):
            game_frame(row, banner=row == 0).convert("RGB").save(os.path.join(out, f"game{row}.png"))
    if "title" in what:
        title_frame().convert("RGB").save(os.path.join(out, "title_rest.png"))
        title_frame(highlight=1).convert("RGB").save(os.path.join(out, "title_hl.png"))
        title_frame(e=-500).convert("RGB").save(os.path.join(out, "title_intro.png"))
        title_frame(e=600).convert("RGB").save(os.path.join(out, "title_exit.png"))
    if "hiscore" in what:
        hiscore_frame().convert("RGB").save(os.path.join(out, "hiscore.png"))
