#!/usr/bin/python3
"""Writes every picture, sound and the delivered score file of the game.

Run from anywhere: `/usr/bin/python3 assets/make/make_assets.py [GROUP...]`,
where the optional groups are img, icon, marker, web, se, bgm and score (default:
all); web writes the web page's icons into web/icons/ beside the assets.
The output is byte-identical from run to run.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
ROOT = os.path.dirname(HERE)          # the assets folder

from PIL import Image  # noqa: E402

import gfx        # noqa: E402
import art_game   # noqa: E402
import art_fairy  # noqa: E402
import art_title  # noqa: E402
import art_marker  # noqa: E402
import audio      # noqa: E402
import music      # noqa: E402
import sfx        # noqa: E402
import words      # noqa: E402


def out(*parts):
    path = os.path.join(ROOT, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def main():
    only = set(a for a in sys.argv[1:] if not a.startswith("-"))

    def want(name):
        return not only or name in only

    block = art_game.make_block()
    if want("img"):
        gfx.save_png(block, out("img", "Block.png"))
        gfx.save_png(art_game.make_number(), out("img", "Number.png"))
        gfx.save_png(art_game.make_point(), out("img", "Point.png"))
        gfx.save_png(art_fairy.make_fairy(), out("img", "Fairy.png"))
        gfx.save_png(art_title.make_title_back(), out("img", "Title_Back.png"))
        gfx.save_png(art_title.make_title_choco(), out("img", "Title_Choco.png"))
        # The pictures with words: Japanese in img/, each catalogue's
        # language in img/<language>/ (the game's twins of them).
        for language in words.languages():
            words.use(language)
            folder = ("img",) if language == words.SOURCE else ("img", language)
            for name, make in WORDED.items():
                gfx.save_png(make(block), out(*folder, name))
        words.use(words.SOURCE)
    if want("icon"):
        icon = art_title.make_icon()
        gfx.save_png(icon, out("icon", "varnock.png"))
        for n in (16, 24, 32, 48, 64, 128):
            gfx.save_png(icon.resize((n, n), Image.LANCZOS), out("icon", "hicolor", f"{n}x{n}.png"))
    if want("marker"):
        gfx.save_png(art_marker.make_marker(), out("kit", "pointer_marker.png"))
    if want("web"):
        write_web_icons(art_title.make_icon(large=True))
    if want("se"):
        for name, make in sfx.EFFECTS.items():
            audio.encode_mp3(make(), out("se", name + ".mp3"))
    if want("bgm"):
        for k, (name, make) in enumerate(music.TUNES.items()):
            loop, wet = make()
            audio.encode_ogg(music.finish(name, loop, wet), out("bgm", name + ".ogg"),
                             quality=music.MASTERING[name]["quality"], serial=4100 + k)
    if want("score"):
        with open(out("score.dat"), "wb") as f:
            f.write(score_file(INITIAL_SCORES))


# The pictures that carry words, each made from the block picture or not.
WORDED = {
    "System.png": lambda block: art_game.make_system(),
    "Back.png": art_game.make_back,
    "Title_Logo.png": lambda block: art_title.make_title_logo(),
    "Title_Menu.png": lambda block: art_title.make_title_menu(),
    "HiScore_Back.png": lambda block: art_title.make_hiscore_back(),
}


def write_web_icons(icon):
    """The page's icons: plain ones at the sizes browsers ask for, and one for
    masks (a circle or a rounded square cut by the system) with the picture
    inside the central safe zone on the title's pink."""
    folder = os.path.join(os.path.dirname(ROOT), "web", "icons")
    os.makedirs(folder, exist_ok=True)
    for n in (180, 192, 512):
        gfx.save_png(icon.resize((n, n), Image.LANCZOS), os.path.join(folder, f"icon-{n}.png"))
    masked = Image.new("RGBA", (512, 512), (255, 219, 230, 255))
    inner = icon.resize((360, 360), Image.LANCZOS)
    masked.alpha_composite(inner, (76, 76))
    gfx.save_png(masked, os.path.join(folder, "icon-maskable-512.png"))


# The delivered table: modest scores a first game can beat.
INITIAL_SCORES = [500, 450, 400, 350, 300, 250, 200, 150, 100, 50]
SCORE_MASK = 0x6B3A95


def score_file(scores):
    """Ten signed 32-bit little-endian entries, each XOR-ed with the mask."""
    return b"".join(struct.pack("<i", v ^ SCORE_MASK) for v in scores)


if __name__ == "__main__":
    main()
