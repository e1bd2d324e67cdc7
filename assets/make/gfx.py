"""Small drawing toolkit shared by the picture generators.

Everything is drawn at SS times the final size and scaled down at the end,
which gives smooth edges without depending on any anti-aliasing switch.
Only deterministic operations are used so that repeated runs give the same
bytes.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4

FONT_DIR = "/usr/share/fonts/opentype/mplus/"
FONTS = {
    "black": FONT_DIR + "Mplus1-Black.otf",
    "xbold": FONT_DIR + "Mplus1-ExtraBold.otf",
    "bold": FONT_DIR + "Mplus1-Bold.otf",
    "medium": FONT_DIR + "Mplus1-Medium.otf",
}


def font(weight, size_px):
    """A font for text of size_px final pixels (already scaled by SS)."""
    return ImageFont.truetype(FONTS[weight], int(round(size_px * SS)))


def fitted_font(weight, size_px, text, max_width, step=0.5):
    """The font at size_px, or the largest smaller size at which text's ink
    is at most max_width final pixels wide: words are made smaller to fit,
    never narrower."""
    while True:
        f = font(weight, size_px)
        x0, _, x1, _ = f.getbbox(text)
        if (x1 - x0) / SS <= max_width or size_px <= step:
            return f
        size_px -= step


class Canvas:
    """An RGBA picture of w x h final pixels, drawn at SS times that size.

    Coordinates passed to the methods are in final pixels (floats allowed).
    """

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), bg)

    # -- coordinates ----------------------------------------------------
    @staticmethod
    def s(v):
        if isinstance(v, (list, tuple)):
            return [Canvas.s(x) for x in v]
        return v * SS

    def new_mask(self):
        return Image.new("L", self.img.size, 0)

    # -- masks ------------------------------------------------------------
    def mask_ellipse(self, box, mask=None, value=255):
        m = mask or self.new_mask()
        ImageDraw.Draw(m).ellipse(self.s(list(box)), fill=value)
        return m

    def mask_rrect(self, box, r, mask=None, value=255):
        m = mask or self.new_mask()
        ImageDraw.Draw(m).rounded_rectangle(self.s(list(box)), radius=r * SS, fill=value)
        return m

    def mask_poly(self, pts, mask=None, value=255):
        m = mask or self.new_mask()
        ImageDraw.Draw(m).polygon([(x * SS, y * SS) for x, y in pts], fill=value)
        return m

    def mask_line(self, pts, width, mask=None, value=255, round_caps=True):
        m = mask or self.new_mask()
        d = ImageDraw.Draw(m)
        sp = [(x * SS, y * SS) for x, y in pts]
        d.line(sp, fill=value, width=int(round(width * SS)), joint="curve")
        if round_caps:
            r = width * SS / 2
            for x, y in (sp[0], sp[-1]):
                d.ellipse([x - r, y - r, x + r, y + r], fill=value)
        return m

    def mask_text(self, xy, text, fnt, anchor="la", mask=None, value=255, stroke=0):
        m = mask or self.new_mask()
        ImageDraw.Draw(m).text(self.s(list(xy)), text, font=fnt, fill=value,
                               anchor=anchor, stroke_width=int(round(stroke * SS)),
                               stroke_fill=value)
        return m

    # -- filling ----------------------------------------------------------
    def fill(self, mask, paint, alpha=1.0):
        """Paint mask with a colour tuple or a gradient (see grad_*)."""
        bbox = mask.getbbox()
        if bbox is None:
            return
        m = mask.crop(bbox)
        if callable(paint):
            layer = paint(bbox)
        else:
            c = tuple(paint) + ((255,) if len(paint) == 3 else ())
            layer = Image.new("RGBA", m.size, c)
        a = np.asarray(layer.getchannel("A"), dtype=np.float32)
        a = a * (np.asarray(m, dtype=np.float32) / 255.0) * alpha
        layer.putalpha(Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8)))
        self.img.alpha_composite(layer, dest=bbox[:2])

    def paste(self, other, xy=(0, 0)):
        """Composite another canvas (or SS-scaled image) at final-pixel xy."""
        im = other.img if isinstance(other, Canvas) else other
        self.img.alpha_composite(im, dest=(int(round(xy[0] * SS)), int(round(xy[1] * SS))))

    # -- gradients ----------------------------------------------------------
    # Gradients are returned as painters: functions of a pixel box that give
    # the gradient over just that box, so large canvases stay cheap.
    def grad_v(self, y0, y1, c0, c1):
        return lambda box: grad_image(box, (0, y0 * SS), (0, y1 * SS), c0, c1)

    def grad_h(self, x0, x1, c0, c1):
        return lambda box: grad_image(box, (x0 * SS, 0), (x1 * SS, 0), c0, c1)

    def grad_radial(self, cx, cy, r, c0, c1):
        def paint(box):
            yy, xx = _grid(box)
            t = np.sqrt((xx - cx * SS) ** 2 + (yy - cy * SS) ** 2) / (r * SS)
            return lerp_image(np.clip(t, 0, 1), c0, c1)
        return paint

    def result(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def rgba(c):
    return tuple(c) + ((255,) if len(c) == 3 else ())


def lerp_image(t, c0, c1):
    c0 = np.array(rgba(c0), dtype=np.float32)
    c1 = np.array(rgba(c1), dtype=np.float32)
    arr = c0 + (c1 - c0) * t[..., None]
    return Image.fromarray(np.clip(arr + 0.5, 0, 255).astype(np.uint8), "RGBA")


def _grid(box):
    x0, y0, x1, y1 = box
    yy, xx = np.mgrid[y0:y1, x0:x1].astype(np.float32)
    return yy + 0.5, xx + 0.5


def grad_image(box, p0, p1, c0, c1):
    yy, xx = _grid(box)
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    L2 = dx * dx + dy * dy or 1.0
    t = ((xx - p0[0]) * dx + (yy - p0[1]) * dy) / L2
    return lerp_image(np.clip(t, 0, 1), c0, c1)


def _boxed(mask, margin, fn):
    """Apply a filter to the occupied part of a mask only."""
    bbox = mask.getbbox()
    if bbox is None:
        return mask.copy()
    W, H = mask.size
    m = int(math.ceil(margin * SS))
    box = (max(0, bbox[0] - m), max(0, bbox[1] - m), min(W, bbox[2] + m), min(H, bbox[3] + m))
    out = Image.new("L", mask.size, 0)
    out.paste(fn(mask.crop(box)), box[:2])
    return out


def blur(mask, r):
    return _boxed(mask, 3 * r + 1, lambda m: m.filter(ImageFilter.GaussianBlur(r * SS)))


def grow(mask, r):
    """Dilate a mask by about r final pixels, keeping round corners."""
    return _boxed(mask, 2 * r + 1, lambda m: m.filter(ImageFilter.GaussianBlur(r * SS * 0.6))
                  .point(lambda v: 255 if v > 24 else v * 255 // 24))


def shrink(mask, r):
    return _boxed(mask, 1, lambda m: m.filter(ImageFilter.GaussianBlur(r * SS * 0.6))
                  .point(lambda v: 255 if v > 231 else 0 if v < 200 else (v - 200) * 255 // 31))


def mask_mul(a, b):
    arr = np.asarray(a, dtype=np.uint16) * np.asarray(b, dtype=np.uint16) // 255
    return Image.fromarray(arr.astype(np.uint8), "L")


def mask_sub(a, b):
    arr = np.asarray(a, dtype=np.int16) - np.asarray(b, dtype=np.int16)
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "L")


def mask_max(*ms):
    arr = np.maximum.reduce([np.asarray(m) for m in ms])
    return Image.fromarray(arr, "L")


def shift(mask, dx, dy):
    """Move a mask by final pixels (content leaving the edge is dropped)."""
    out = Image.new("L", mask.size, 0)
    out.paste(mask, (int(round(dx * SS)), int(round(dy * SS))))
    return out


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def heart_points(cx, cy, size, n=60):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * size / 32, cy - y * size / 32))
    return pts


def _png_chunk(name, data):
    body = name + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def deflate_best(raw):
    """The zlib stream of raw bytes as small as zopfli makes it: 3 to 15 %
    smaller than zlib's level 9 on our pictures, inflated a few per cent more
    slowly (more short matches). zopfli is deterministic, so the bytes still
    depend only on the pixels."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "rows")
        with open(source, "wb") as f:
            f.write(raw)
        try:
            stream = subprocess.run(["zopfli", "--zlib", "--i15", "-c", source],
                                    check=True, capture_output=True).stdout
        except FileNotFoundError:
            sys.exit("zopfli is missing: bash tools/install-deps.sh --assets")
    if zlib.decompress(stream) != raw:
        raise RuntimeError("zopfli's stream does not inflate to the rows it was given")
    return stream


def save_png(img, path):
    # No ancillary chunks: the file depends only on the pixels. RGBA rows all
    # under the Up filter in one IDAT: measured on these pictures, it decodes
    # three to four times faster than adaptive filtering (mostly Paeth) for
    # files 1.5 % larger; no filtering is faster still but 3.5 % larger.
    # RGB for the opaque pictures would be 5 to 10 % smaller again but decodes
    # at a third of the speed (no quick row path for it).
    if img.mode != "RGBA":
        img.save(path, format="PNG", optimize=True)
        return
    rows = np.asarray(img, dtype=np.uint8).reshape(img.height, img.width * 4)
    up = rows.copy()
    up[1:] -= rows[:-1]
    raw = np.empty((img.height, img.width * 4 + 1), np.uint8)
    raw[:, 0] = 2
    raw[:, 1:] = up
    header = struct.pack(">IIBBBBB", img.width, img.height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
                + _png_chunk(b"IDAT", deflate_best(raw.tobytes())) + _png_chunk(b"IEND", b""))


def avoid_key_colour(img):
    """Nudge any pixel that happens to be exactly the transparent key colour."""
    arr = np.array(img)
    key = (arr[..., 0] == 1) & (arr[..., 1] == 255) & (arr[..., 2] == 12)
    if key.any():
        arr[key, 0] = 2
        img = Image.fromarray(arr, img.mode)
    return img
