#!/usr/bin/python3
"""Decodes the generated sounds and reports peak and RMS levels, and for the
music how smoothly the end runs into the start (the loop seam)."""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_wav(path):
    with wave.open(path) as w:
        ch = w.getnchannels()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768
    return x.reshape(-1, ch)


def db(v):
    return 20 * np.log10(max(v, 1e-9))


def decode(path, tmp):
    out = os.path.join(tmp, os.path.basename(path) + ".wav")
    if path.endswith(".mp3"):
        subprocess.run(["lame", "--quiet", "--decode", path, out], check=True)
    else:
        subprocess.run(["oggdec", "-Q", "-o", out, path], check=True)
    return read_wav(out)


def active_rms(x, floor_db=-40.0, win=2048):
    """RMS over the windows that are actually sounding."""
    m = x.mean(axis=1)
    n = len(m) // win
    w = m[: n * win].reshape(n, win)
    r = np.sqrt((w ** 2).mean(axis=1))
    keep = r > 10 ** (floor_db / 20) * np.max(np.abs(m))
    return db(np.sqrt((w[keep] ** 2).mean())) if keep.any() else -120


def loudest_100ms(x):
    """RMS of the loudest 100 ms window: comparable between effects and music."""
    m = x.mean(axis=1)
    n = 4410
    k = max(1, (len(m) - n) // (n // 4) + 1)
    return db(np.sqrt(max(np.mean(m[i * n // 4:i * n // 4 + n] ** 2) for i in range(k))))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{'file':18} {'sec':>6} {'peak dBFS':>9} {'RMS dBFS':>9} {'active RMS':>10} {'max 100ms':>9}")
        files = sorted(os.listdir(os.path.join(ROOT, "se")))
        for name in [os.path.join("se", f) for f in files] + ["bgm/Title.ogg", "bgm/NormalPlay.ogg"]:
            x = decode(os.path.join(ROOT, name), tmp)
            print(f"{name:18} {len(x) / 44100:6.2f} {db(np.max(np.abs(x))):9.2f} "
                  f"{db(np.sqrt((x ** 2).mean())):9.2f} {active_rms(x):10.2f} {loudest_100ms(x):9.2f}", end="")
            if name.startswith("se"):
                print(f"   first sample {np.max(np.abs(x[0])):.4f}")
            else:
                # The step across the seam compared with ordinary steps.
                d = np.abs(np.diff(x, axis=0))
                seam = np.abs(x[0] - x[-1]).max()
                print(f"   seam step {seam:.4f}, median step {np.median(d):.4f}, "
                      f"99.9% step {np.percentile(d, 99.9):.4f}, "
                      f"start/end RMS {db(np.sqrt((x[:4410] ** 2).mean())):.1f}/"
                      f"{db(np.sqrt((x[-4410:] ** 2).mean())):.1f} dB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
