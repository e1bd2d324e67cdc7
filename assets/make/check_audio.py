#!/usr/bin/python3
"""Decodes the generated sounds and reports what a player hears, file by file
and in the game's own mix at the default volumes.

For every file: integrated loudness (of the file, and as heard at the default
volume), loudness range, peak and peak-to-loudness ratio, how much of it the
mastering limiter turned down (the sound is rendered again through the
scripts for that), stereo correlation, spectral centroid and the share of
power above 6 kHz, and the loudness lost through a 200 Hz and a 300 Hz high
pass, a small laptop or phone speaker. Tunes add the smoothness of their
loop point, effects how far they stand above the game music and how soon
they sound.

The game's mix is made by the kit's own mixer (varnock-mixdown, from a build
folder) playing a session: the title for 40 s, a game of 150 s with the
effects where a game has them, time up, and the title again. Integrated
loudness and loudness range are cross-checked with ffmpeg's ebur128 filter.

  check_audio.py [--quick] [--mixdown PATH]

--quick skips rendering the tunes again (their limiter figures print as -);
without --mixdown the mixer is looked for in build/tools/mixdown.
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loudness  # noqa: E402
from audio import SR  # noqa: E402
from loudness import DEFAULT_EFFECT_VOLUME, DEFAULT_MUSIC_VOLUME, volume_db  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TUNES = ["bgm/Title.ogg", "bgm/NormalPlay.ogg"]
# Decoded peaks stay 1 dB below full scale, so that nothing clips at volume
# 255 even after the mixer's resampling adds its overshoot.
HEADROOM = 10 ** (-1 / 20)


def read_wav(path):
    """16-bit or 32-bit float WAV as float frames x channels, and its rate."""
    with open(path, "rb") as f:
        data = f.read()
    fmt = data.index(b"fmt ")
    code, ch, rate = np.frombuffer(data[fmt + 8:fmt + 16], dtype="<u2")[0:2].tolist() + \
        [int(np.frombuffer(data[fmt + 12:fmt + 16], dtype="<u4")[0])]
    bits = int(np.frombuffer(data[fmt + 22:fmt + 24], dtype="<u2")[0])
    at = data.index(b"data")
    size = int(np.frombuffer(data[at + 4:at + 8], dtype="<u4")[0])
    raw = data[at + 8:at + 8 + size]
    if code == 3 or bits == 32:
        x = np.frombuffer(raw, dtype="<f4").astype(np.float64)
    else:
        x = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768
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


def ebur128(path, mono=False):
    """ffmpeg's integrated loudness and loudness range of a file."""
    # Effects are padded with silence to 2 s, so that short ones fill whole
    # 400 ms blocks; a mono one is measured as played on both channels.
    opts = "apad=whole_dur=2,ebur128=dualmono=true" if mono else "ebur128"
    r = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-filter_complex", opts,
                        "-f", "null", "-"], capture_output=True, text=True, check=True)
    summary = r.stderr[r.stderr.rindex("Summary:"):]
    i = float(re.search(r"I:\s+(-?[\d.]+) LUFS", summary).group(1))
    lra = float(re.search(r"LRA:\s+(-?[\d.]+) LU", summary).group(1))
    return i, lra


def onset_ms(x, rate):
    """Time until the sound first comes within 20 dB of its peak."""
    a = np.max(np.abs(x), axis=1)
    return 1000 * int(np.argmax(a >= 0.1 * a.max())) / rate


def seam(x):
    """The step across the loop point against the ordinary steps of the tune."""
    d = np.abs(np.diff(x, axis=0))
    return np.abs(x[0] - x[-1]).max(), np.percentile(d, 99.9)


def figures(x, loop):
    """The figures every sound is measured by, as a dict."""
    lufs = loudness.integrated(x, loop)
    hp200 = loudness.integrated(loudness.highpass(x, 200, loop), loop) - lufs
    hp300 = loudness.integrated(loudness.highpass(x, 300, loop), loop) - lufs
    played = loudness.as_played(x)
    return {"lufs": lufs, "lra": loudness.loudness_range(x, loop), "peak": db(np.abs(x).max()),
            "plr": db(np.abs(x).max()) - lufs, "corr": loudness.correlation(played),
            "centroid": loudness.centroid(x), "air": 100 * loudness.share_above(x, 6000),
            "hp200": hp200, "hp300": hp300}


def limiter_figures(name, quick):
    """The mastering limiter's work on a file, from rendering it again."""
    import music
    import sfx
    report = {}
    stem = os.path.splitext(os.path.basename(name))[0]
    if name.startswith("bgm/"):
        if quick:
            return None
        loop, wet = music.TUNES[stem]()
        music.finish(stem, loop, wet, report)
    else:
        sfx.EFFECTS[stem](report)
    return loudness.limiter_share(report["gain"])


HEAD = (f"{'':20} {'sec':>6} {'LUFS':>7} {'at dflt':>7} {'ffmpeg':>7} {'LRA':>5} {'peak':>6} {'PLR':>5} "
        f"{'lim%':>5} {'>1dB%':>5} {'>3dB%':>5} {'max':>5} {'corr':>5} {'cent':>5} {'>6k%':>5} "
        f"{'hp200':>6} {'hp300':>6}")


def row(name, x, rate, f, heard, ff, lim):
    lim_text = "    -     -     -     -" if lim is None else \
        f"{100 * lim[0]:5.1f} {100 * lim[1]:5.1f} {100 * lim[2]:5.1f} {lim[3]:5.1f}"
    return (f"{name:20} {len(x) / rate:6.2f} {f['lufs']:7.2f} {heard:7.2f} {ff[0]:7.2f} {f['lra']:5.1f} "
            f"{f['peak']:6.2f} {f['plr']:5.1f} {lim_text} {f['corr']:5.2f} {f['centroid']:5.0f} "
            f"{f['air']:5.2f} {f['hp200']:6.2f} {f['hp300']:6.2f}")


# The session mixed for the game's own mix: (tick in ms, play or stop, file).
def session():
    events = [(0, "play", "Title.ogg"), (40000, "stop", "Title.ogg"), (40000, "play", "NormalPlay.ogg")]
    t = 43000
    k = 0
    while t < 188000:
        kind = "Error.mp3" if k % 4 == 3 else "Correct.mp3"
        if k % 5 == 2:
            events.append((t - 1500, "play", "Cancel.mp3"))
        events.append((t, "play", kind))
        if k in (8, 17):
            events.append((t + 1200, "play", "LevelUp.mp3"))
        t += 6500 if kind == "Correct.mp3" else 3000
        k += 1
    events += [(190000, "play", "Finish.mp3"), (193000, "stop", "NormalPlay.ogg"),
               (196000, "play", "Title.ogg"), (216000, "stop", "Title.ogg")]
    return sorted(events, key=lambda e: e[0])


# Stretches of the session measured on their own: (label, from ms, to ms).
SPANS = [("title", 1000, 39000), ("game", 41000, 188000), ("whole", 0, 218000)]


def mix_report(tool, tmp):
    """Mixes the session with the kit's mixer at 48 kHz and measures it."""
    out48 = os.path.join(tmp, "mix48.wav")
    text = "".join(f"{tick} sound {verb} {name}\n" for tick, verb, name in session())
    subprocess.run([tool, ROOT, out48], input=text, text=True, check=True)
    out = os.path.join(tmp, "mix.wav")
    # The measurements here run at the sounds' own 44.1 kHz.
    subprocess.run(["sox", "-V1", "-D", out48, "-b", "32", "-e", "floating-point", "-r", str(SR), out], check=True)
    x, _ = read_wav(out)
    print(f"\ngame's mix at default volumes (kit mixer, 48 kHz)\n{'':20} {'sec':>6} {'LUFS':>7} "
          f"{'ffmpeg':>7} {'LRA':>5} {'ffLRA':>5} {'peak':>6} {'PLR':>5} {'clip%':>5} {'corr':>5} "
          f"{'cent':>5} {'>6k%':>5} {'hp200':>6} {'hp300':>6}")
    x48, rate48 = read_wav(out48)
    for label, a, b in SPANS:
        part = x[a * SR // 1000:b * SR // 1000]
        f = figures(part, False)
        path = os.path.join(tmp, label + ".wav")
        seg = x48[a * rate48 // 1000:b * rate48 // 1000]
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(rate48)
            w.writeframes(np.clip(np.round(seg * 32767), -32768, 32767).astype("<i2").tobytes())
        ff = ebur128(path)
        clipped = 100 * float(np.mean(np.abs(seg) >= 1.0))
        print(f"{label:20} {len(part) / SR:6.1f} {f['lufs']:7.2f} {ff[0]:7.2f} {f['lra']:5.1f} {ff[1]:5.1f} "
              f"{f['peak']:6.2f} {f['plr']:5.1f} {clipped:5.2f} {f['corr']:5.2f} {f['centroid']:5.0f} "
              f"{f['air']:5.2f} {f['hp200']:6.2f} {f['hp300']:6.2f}")
    # Each stop as heard: the mix's level over 10 ms at points after it.
    for tick, verb, name in session():
        if verb == "stop":
            i = tick * rate48 // 1000
            levels = [db(np.sqrt(np.mean(x48[i + ms * rate48 // 1000:i + (ms + 10) * rate48 // 1000] ** 2)))
                      for ms in (0, 100, 200, 260)]
            print(f"stop of {name} at {tick / 1000:.1f} s: dBFS RMS at 0, 100, 200, 260 ms after: "
                  + ", ".join(f"{v:.1f}" for v in levels))

def main():
    quick = "--quick" in sys.argv
    tool = os.path.join(os.path.dirname(ROOT), "build", "tools", "mixdown", "varnock-mixdown")
    if "--mixdown" in sys.argv:
        tool = sys.argv[sys.argv.index("--mixdown") + 1]
    music_gain, effect_gain = volume_db(DEFAULT_MUSIC_VOLUME), volume_db(DEFAULT_EFFECT_VOLUME)
    print(f"default volumes: music {DEFAULT_MUSIC_VOLUME} ({music_gain:.2f} dB), "
          f"effects {DEFAULT_EFFECT_VOLUME} ({effect_gain:.2f} dB)")
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        heard = {}
        print("\n" + HEAD.replace(" " * 20, f"{'tune':20}", 1) + f" {'worst':>6} {'mono':>6} {'seam':>7} {'p99.9':>7}")
        for name in TUNES:
            path = os.path.join(ROOT, name)
            x, rate = decode(path, tmp)
            f = figures(x, True)
            heard[name] = f["lufs"] + music_gain
            lim = limiter_figures(name, quick)
            step, usual = seam(x)
            print(row(name, x, rate, f, heard[name], ebur128(path), lim)
                  + f" {loudness.worst_block_correlation(x):6.2f} {loudness.mono_sum_db(x):6.2f}"
                  f" {step:7.4f} {usual:7.4f}")
            if heard[name] < -26:
                failures.append(f"{name} quieter than -26 LUFS at the default volume")
            if step > usual:
                failures.append(f"{name} steps across its loop point")
            if np.abs(x).max() >= HEADROOM:
                failures.append(f"{name} peaks too near full scale")
            # Limiting catches peaks; more than 3 dB off more than a few
            # samples in a thousand would be squashing.
            if lim is not None and lim[2] > 0.005:
                failures.append(f"{name} is limited by more than 3 dB on {100 * lim[2]:.1f} % of samples")
        title, game = heard["bgm/Title.ogg"], heard["bgm/NormalPlay.ogg"]
        print(f"title against game: {title - game:+.2f} LU")

        print("\n" + HEAD.replace(" " * 20, f"{'effect':20}", 1) + f" {'over game':>9} {'onset ms':>8}")
        for f_name in sorted(os.listdir(os.path.join(ROOT, "se"))):
            name = "se/" + f_name
            path = os.path.join(ROOT, name)
            x, rate = decode(path, tmp)
            f = figures(x, False)
            over = f["lufs"] + effect_gain - game
            onset = onset_ms(x, rate)
            print(row(name, x, rate, f, f["lufs"] + effect_gain, ebur128(path, mono=x.shape[1] == 1),
                      limiter_figures(name, quick)) + f" {over:+9.2f} {onset:8.2f}")
            if not 4 <= over <= 8:
                failures.append(f"{name} is {over:+.2f} LU against the game music")
            if onset >= 2:
                failures.append(f"{name} takes {onset:.2f} ms to sound")
            if np.abs(x).max() >= HEADROOM:
                failures.append(f"{name} peaks too near full scale")
            if f["hp200"] < -1.5:
                failures.append(f"{name} loses {-f['hp200']:.1f} LU on a small speaker")

        if os.access(tool, os.X_OK):
            mix_report(tool, tmp)
        else:
            print(f"\nno mixer at {tool}: build varnock-mixdown for the game's mix")
    # LUFS: integrated loudness of the file as the mixer plays it (a mono
    # effect on both channels); at dflt: the same at the default volume;
    # ffmpeg: ebur128's integrated loudness of the file, played once (a loop's
    # own figure wraps round). LRA: loudness range in LU. peak: dBFS of the
    # decoded file, what volume 255 plays; PLR: peak to loudness in dB.
    # lim%: share of samples the mastering limiter turned down by 0.1 dB or
    # more, >1dB% and >3dB% by more than that, max its deepest cut in dB.
    # corr: left/right correlation (1 mono), cent: spectral centroid in Hz,
    # >6k%: share of the power above 6 kHz. hp200, hp300: loudness change in
    # LU through a 12 dB/octave high pass at 200 and 300 Hz. worst: lowest
    # correlation of 400 ms blocks; mono: level of the mono sum against the
    # stereo mix in dB. seam: the step from the last sample to the first;
    # p99.9: the 99.9th percentile of ordinary steps. clip%: share of the
    # mix's samples the mixer clipped.
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
