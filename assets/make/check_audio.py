#!/usr/bin/python3
"""Decodes the generated sounds and reports what a player hears: integrated
loudness at the game's default volumes, how far the effects stand above the
game music, peaks, stereo width and its mono sum, how soon each effect
sounds, and how smoothly each tune's end runs into its start."""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loudness  # noqa: E402
from loudness import DEFAULT_EFFECT_VOLUME, DEFAULT_MUSIC_VOLUME, volume_db  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TUNES = ["bgm/Title.ogg", "bgm/NormalPlay.ogg"]
# Decoded peaks stay 1 dB below full scale, so that nothing clips at volume
# 255 even after the mixer's resampling adds its overshoot.
HEADROOM = 10 ** (-1 / 20)


def read_wav(path):
    with wave.open(path) as w:
        ch = w.getnchannels()
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768
    return x.reshape(-1, ch), rate


def db(v):
    return 20 * np.log10(max(v, 1e-9))


def decode(path, tmp):
    out = os.path.join(tmp, os.path.basename(path) + ".wav")
    if path.endswith(".mp3"):
        subprocess.run(["lame", "--quiet", "--decode", path, out], check=True)
    else:
        subprocess.run(["oggdec", "-Q", "-o", out, path], check=True)
    return read_wav(out)


def onset_ms(x, rate):
    """Time until the sound first comes within 20 dB of its peak."""
    a = np.max(np.abs(x), axis=1)
    return 1000 * int(np.argmax(a >= 0.1 * a.max())) / rate


def seam(x):
    """The step across the loop point against the ordinary steps of the tune."""
    d = np.abs(np.diff(x, axis=0))
    return np.abs(x[0] - x[-1]).max(), np.percentile(d, 99.9)


def main():
    music_gain, effect_gain = volume_db(DEFAULT_MUSIC_VOLUME), volume_db(DEFAULT_EFFECT_VOLUME)
    print(f"default volumes: music {DEFAULT_MUSIC_VOLUME} ({music_gain:.2f} dB), "
          f"effects {DEFAULT_EFFECT_VOLUME} ({effect_gain:.2f} dB)")
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        heard = {}
        print(f"\n{'tune':20} {'sec':>6} {'LUFS':>7} {'at dflt':>7} {'peak':>6} {'corr':>5} "
              f"{'worst':>6} {'mono':>6} {'seam':>7} {'p99.9':>7}")
        for name in TUNES:
            x, rate = decode(os.path.join(ROOT, name), tmp)
            lufs = loudness.integrated(x, loop=True)
            heard[name] = lufs + music_gain
            step, usual = seam(x)
            print(f"{name:20} {len(x) / rate:6.2f} {lufs:7.2f} {heard[name]:7.2f} "
                  f"{db(np.abs(x).max()):6.2f} {loudness.correlation(x):5.2f} "
                  f"{loudness.worst_block_correlation(x):6.2f} {loudness.mono_sum_db(x):6.2f} "
                  f"{step:7.4f} {usual:7.4f}")
            if heard[name] < -26:
                failures.append(f"{name} quieter than -26 LUFS at the default volume")
            if step > usual:
                failures.append(f"{name} steps across its loop point")
            if np.abs(x).max() >= HEADROOM:
                failures.append(f"{name} peaks too near full scale")
        title, game = heard["bgm/Title.ogg"], heard["bgm/NormalPlay.ogg"]
        print(f"title against game: {title - game:+.2f} LU")

        print(f"\n{'effect':20} {'sec':>6} {'LUFS':>7} {'at dflt':>7} {'over game':>9} {'peak':>6} {'onset ms':>8}")
        for f in sorted(os.listdir(os.path.join(ROOT, "se"))):
            name = "se/" + f
            x, rate = decode(os.path.join(ROOT, name), tmp)
            lufs = loudness.integrated(x)
            over = lufs + effect_gain - game
            onset = onset_ms(x, rate)
            print(f"{name:20} {len(x) / rate:6.2f} {lufs:7.2f} {lufs + effect_gain:7.2f} "
                  f"{over:+9.2f} {db(np.abs(x).max()):6.2f} {onset:8.2f}")
            if not 4 <= over <= 8:
                failures.append(f"{name} is {over:+.2f} LU against the game music")
            if onset >= 2:
                failures.append(f"{name} takes {onset:.2f} ms to sound")
            if np.abs(x).max() >= HEADROOM:
                failures.append(f"{name} peaks too near full scale")
    # LUFS: integrated loudness of the file, as the mixer plays it (a mono
    # effect on both channels); at dflt: the same at the default volume.
    # peak: dBFS of the decoded file, what volume 255 plays. corr: left/right
    # correlation, worst: its lowest over 400 ms blocks, mono: level of the
    # mono sum against the stereo mix in dB. seam: the step from the last
    # sample to the first; p99.9: the 99.9th percentile of ordinary steps.
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
