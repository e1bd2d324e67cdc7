"""The five sound effects."""
import math

import numpy as np

import audio
import loudness
import music
from audio import SR, bell, midi_hz, note, pluck, t_axis


def _mix(parts, length):
    out = np.zeros(int(length * SR))
    for start, x in parts:
        i = int(start * SR)
        k = min(len(x), len(out) - i)
        out[i:i + k] += x[:k]
    return out


# Integrated loudness of each effect as heard at the default effect volume,
# in LU above the game music at the default music volume: clearly on top of
# it, and a wrong answer the most insistent.
LU_OVER_MUSIC = {"Correct": 5.0, "Error": 7.7, "LevelUp": 5.0, "Cancel": 5.0, "Finish": 5.0}
CEILING_DB = -1.2


def _finish(x, name, fade_in=0.003):
    x = audio.fade_in(x, fade_in)
    # Let the tail die away rather than stop.
    x = audio.fade_out(x, min(0.3, 0.3 * len(x) / SR))
    target = music.LUFS_AT_DEFAULT["NormalPlay"] + LU_OVER_MUSIC[name]
    y = loudness.master(x[:, None], target, CEILING_DB,
                        gain_db=loudness.volume_db(loudness.DEFAULT_EFFECT_VOLUME))
    return y[:, 0]


def snap(seed=17):
    """Chocolate breaking: a few sharp cracks of broadband noise over 30 ms,
    with a short woody knock under them."""
    n = int(0.034 * SR)
    t = t_axis(n)
    rng = np.random.default_rng(seed)
    noise = rng.normal(0, 1, n)
    # Spread over about 1 to 10 kHz: brittle, not hissy.
    noise = np.convolve(noise, np.ones(3) / 3, mode="same") - np.convolve(noise, np.ones(24) / 24, mode="same")
    env = np.zeros(n)
    for start, level, decay in ((0.0, 1.0, 0.004), (0.006, 0.7, 0.003), (0.013, 0.55, 0.004),
                                (0.021, 0.35, 0.005)):
        env += level * (t >= start) * np.exp(-np.maximum(t - start, 0) / decay)
    knock = np.sin(2 * math.pi * 620 * t) * np.exp(-t / 0.006) + 0.5 * np.sin(2 * math.pi * 1750 * t) * np.exp(-t / 0.004)
    x = 1.4 * noise * env + 0.5 * knock
    x[:int(0.0003 * SR)] *= np.linspace(0, 1, int(0.0003 * SR))
    return audio.fade_out(x, 0.008)


def correct():
    """The snap of a bar breaking, then a bright rising two-note chime."""
    d = 0.03
    parts = [(0.0, 0.8 * snap()),
             (d, bell(midi_hz(note("E6")), 0.12, 0.8)),
             (d, pluck(midi_hz(note("E5")), 0.12, 0.5)),
             (d + 0.10, bell(midi_hz(note("B6")), 0.35, 0.9)),
             (d + 0.10, pluck(midi_hz(note("B5")), 0.35, 0.5)),
             (d + 0.10, bell(midi_hz(note("E7")), 0.2, 0.25))]
    return _finish(_mix(parts, 1.1), "Correct", 0.0003)


def thunk(f):
    """A dull low knock: a body whose pitch sags as it dies, a muffled tap on top."""
    n = int(0.16 * SR)
    t = t_axis(n)
    pitch = f * (1 + 0.35 * np.exp(-t / 0.012))
    ph = 2 * math.pi * np.cumsum(pitch) / SR
    body = np.tanh(1.8 * (np.sin(ph) + 0.5 * np.sin(2 * ph) * np.exp(-t / 0.05)
                          + 0.3 * np.sin(3 * ph) * np.exp(-t / 0.03)))
    body *= np.exp(-t / 0.07)
    rng = np.random.default_rng(int(f))
    tap = rng.normal(0, 1, n)
    for _ in range(3):
        tap = np.convolve(tap, np.ones(6) / 6, mode="same")
    tap *= np.exp(-t / 0.008) * 2.5
    x = body + tap
    x[:int(0.001 * SR)] *= np.linspace(0, 1, int(0.001 * SR))
    return audio.fade_out(x, 0.03)


def error():
    """Two low thunks, the second lower: plainly 'no', and unlike every other sound."""
    return _finish(_mix([(0.0, thunk(150.0)), (0.15, thunk(112.0))], 0.42), "Error", 0.0005)


def level_up():
    """A quick rising arpeggio landing on a shimmering major chord."""
    parts = []
    arp = ["C5", "E5", "G5", "C6", "E6"]
    for i, nm in enumerate(arp):
        parts.append((0.065 * i, pluck(midi_hz(note(nm)), 0.1, 0.7)))
        parts.append((0.065 * i, bell(midi_hz(note(nm)) * 2, 0.06, 0.25)))
    t0 = 0.065 * len(arp)
    for nm in ("C6", "E6", "G6", "C7"):
        parts.append((t0, bell(midi_hz(note(nm)), 0.5, 0.45)))
        parts.append((t0, pluck(midi_hz(note(nm)) / 2, 0.5, 0.35)))
    for k in range(6):
        parts.append((t0 + 0.08 + 0.07 * k, bell(midi_hz(note("G7")) * (1 + 0.06 * (k % 3)), 0.03, 0.12)))
    return _finish(_mix(parts, 2.0), "LevelUp")


def cancel():
    """A short falling 'pew': taking a point back."""
    n = int(0.13 * SR)
    t = t_axis(n)
    f = 1100 * np.exp(-t / 0.09) + 380
    ph = 2 * math.pi * np.cumsum(f) / SR
    x = np.sin(ph) + 0.2 * np.sin(2 * ph)
    x *= np.exp(-t / 0.06)
    return _finish(x, "Cancel")


def finish():
    """Time up: a descending chime over a warm low chord."""
    parts = []
    for i, nm in enumerate(("G6", "E6", "C6", "G5")):
        parts.append((0.14 * i, bell(midi_hz(note(nm)), 0.1, 0.8)))
    t0 = 0.56
    for nm in ("C4", "G4", "C5", "E5"):
        parts.append((t0, pluck(midi_hz(note(nm)), 1.2, 0.45, 0.6)))
        parts.append((t0, bell(midi_hz(note(nm)), 0.9, 0.3)))
    return _finish(_mix(parts, 2.4), "Finish")


EFFECTS = {"Correct": correct, "Error": error, "LevelUp": level_up,
           "Cancel": cancel, "Finish": finish}
