"""The five sound effects."""
import math

import numpy as np

import audio
from audio import SR, bell, midi_hz, note, pluck, t_axis


def _mix(parts, length):
    out = np.zeros(int(length * SR))
    for start, x in parts:
        i = int(start * SR)
        k = min(len(x), len(out) - i)
        out[i:i + k] += x[:k]
    return out


# Loudness of every effect: the RMS of its loudest 100 ms, with the peak kept
# below PEAK_DB. Chosen to sit a little above the music's overall RMS.
LOUD_DB = -15.0
PEAK_DB = -2.0


def loudness_db(x, win=0.1):
    n = int(win * SR)
    k = max(1, len(x) // (n // 4) - 3)
    best = max(np.mean(x[i * n // 4:i * n // 4 + n] ** 2) for i in range(k))
    return 10 * math.log10(max(best, 1e-12))


def _finish(x):
    x = audio.fade_in(x, 0.003)
    # Let the tail die away rather than stop.
    x = audio.fade_out(x, min(0.3, 0.3 * len(x) / SR))
    x = x * 10 ** ((LOUD_DB - loudness_db(x)) / 20)
    peak = np.max(np.abs(x))
    ceiling = 10 ** (PEAK_DB / 20)
    return x * min(1.0, ceiling / peak)


def correct():
    """A bright rising two-note chime with a sparkle on top."""
    parts = [(0.0, bell(midi_hz(note("E6")), 0.12, 0.8)),
             (0.0, pluck(midi_hz(note("E5")), 0.12, 0.5)),
             (0.10, bell(midi_hz(note("B6")), 0.35, 0.9)),
             (0.10, pluck(midi_hz(note("B5")), 0.35, 0.5)),
             (0.10, bell(midi_hz(note("E7")), 0.2, 0.25))]
    return _finish(_mix(parts, 1.1))


def error():
    """Two soft low buzzes, falling slightly: unmistakably 'no', not harsh."""
    out = []
    for k, (start, f) in enumerate(((0.0, 233.0), (0.17, 196.0))):
        n = int(0.15 * SR)
        t = t_axis(n)
        x = np.zeros(n)
        for h in range(1, 14, 2):
            x += np.sin(2 * math.pi * f * h * t) / h ** 1.3
        x += 0.6 * np.sin(2 * math.pi * f * 1.01 * t)
        x *= audio.env_adsr(n, 0.006, 0.05, 0.8, 0.03, 0.12)
        out.append((start, x))
    return _finish(_mix(out, 0.42))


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
    return _finish(_mix(parts, 2.0))


def cancel():
    """A short falling 'pew': taking a point back."""
    n = int(0.13 * SR)
    t = t_axis(n)
    f = 1100 * np.exp(-t / 0.09) + 380
    ph = 2 * math.pi * np.cumsum(f) / SR
    x = np.sin(ph) + 0.2 * np.sin(2 * ph)
    x *= np.exp(-t / 0.06)
    return _finish(x)


def finish():
    """Time up: a descending chime over a warm low chord."""
    parts = []
    for i, nm in enumerate(("G6", "E6", "C6", "G5")):
        parts.append((0.14 * i, bell(midi_hz(note(nm)), 0.1, 0.8)))
    t0 = 0.56
    for nm in ("C4", "G4", "C5", "E5"):
        parts.append((t0, pluck(midi_hz(note(nm)), 1.2, 0.45, 0.6)))
        parts.append((t0, bell(midi_hz(note(nm)), 0.9, 0.3)))
    return _finish(_mix(parts, 2.4))


EFFECTS = {"Correct": correct, "Error": error, "LevelUp": level_up,
           "Cancel": cancel, "Finish": finish}
