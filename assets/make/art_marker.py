"""The marker the kit draws at a pointer moved by keys or a pad: a ring of
the title's pink with a white rim, a soft glow around it and a clear middle,
so the point under it stays visible on the chocolate and on the pink menu."""
import numpy as np
from PIL import Image

SIZE = 64          # odd centre at 32: drawn with its centre on the pointer
CENTRE = SIZE // 2


def make_marker():
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float64)
    r = np.hypot(x - CENTRE, y - CENTRE)

    def band(inner, outer, soft=0.8):
        return np.clip((r - inner + soft) / soft, 0, 1) * np.clip((outer - r + soft) / soft, 0, 1)

    glow = np.exp(-((r - 20.0) / 6.0) ** 2) * 0.55
    rim = band(15.0, 25.0)
    ring = band(16.5, 23.5)
    rgb = np.zeros((SIZE, SIZE, 3))
    alpha = np.zeros((SIZE, SIZE))
    # Glow, then the white rim, then the pink ring on top.
    for colour, a in (((255, 240, 120), glow), ((255, 255, 255), rim), ((235, 70, 120), ring)):
        a = a[..., None]
        rgb = rgb * (1 - a) + np.array(colour, np.float64) * a
        alpha = alpha * (1 - a[..., 0]) + a[..., 0]
    # A lighter top half on the ring, as the title's buttons are lit.
    light = band(16.5, 23.5) * np.clip((CENTRE - y) / 24.0, 0, 1) * 0.35
    rgb = rgb * (1 - light[..., None]) + np.array((255, 200, 220)) * light[..., None]
    out = np.dstack([np.round(rgb), np.round(alpha * 255)]).clip(0, 255).astype(np.uint8)
    return Image.fromarray(out, "RGBA")
