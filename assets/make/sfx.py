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


def _finish(x, name, fade_in=0.003, report=None):
    x = audio.fade_in(x, fade_in)
    # Let the tail die away rather than stop.
    x = audio.fade_out(x, min(0.3, 0.3 * len(x) / SR))
    target = music.LUFS_AT_DEFAULT["NormalPlay"] + LU_OVER_MUSIC[name]
    y = loudness.master(x[:, None], target, CEILING_DB,
                        gain_db=loudness.volume_db(loudness.DEFAULT_EFFECT_VOLUME), report=report)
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


def correct(report=None):
    """The snap of a bar breaking, then a bright rising two-note chime."""
    d = 0.03
    parts = [(0.0, 0.8 * snap()),
             (d, bell(midi_hz(note("E6")), 0.12, 0.8)),
             (d, pluck(midi_hz(note("E5")), 0.12, 0.5)),
             (d + 0.10, bell(midi_hz(note("B6")), 0.35, 0.9)),
             (d + 0.10, pluck(midi_hz(note("B5")), 0.35, 0.5)),
             (d + 0.10, bell(midi_hz(note("E7")), 0.2, 0.25))]
    return _finish(_mix(parts, 1.1), "Correct", 0.0003, report=report)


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


def buzz(f, dur, seed):
    """A muted, nasal "bu": harmonics of f shaped by a formant near 600 Hz and
    rolled off above 1.5 kHz, so the tone sits where small speakers play."""
    n = int((dur + 0.06) * SR)
    t = t_axis(n)
    # A slight fall in pitch as the tone ends, as a voice saying "bu" does.
    pitch = f * (1 - 0.03 * np.clip((t - 0.6 * dur) / (0.4 * dur), 0, 1))
    ph = 2 * math.pi * np.cumsum(pitch) / SR
    out = np.zeros(n)
    for h in range(1, 12):
        fh = f * h
        formant = math.exp(-((math.log(fh / 620)) ** 2) / 0.5)
        rolloff = 1 / (1 + (fh / 1500) ** 4)
        out += (formant * rolloff / h ** 0.5) * np.sin(h * ph)
    rng = np.random.default_rng(seed)
    breath = rng.normal(0, 1, n)
    breath = np.convolve(breath, np.ones(12) / 12, mode="same") - np.convolve(breath, np.ones(60) / 60, mode="same")
    out += 0.25 * breath
    env = np.clip(t / 0.006, 0, 1) * np.clip(1 - (t - dur) / 0.06, 0, 1) * (1 - 0.25 * t / (dur + 0.06))
    return out * env


def error(report=None):
    """Two muted "bu-bu" tones, the second lower, each on a low thunk: plainly
    'no', heard on a laptop's speakers, and unlike every other sound."""
    parts = [(0.0, 0.45 * thunk(150.0)), (0.0, 0.7 * buzz(392.0, 0.11, 5)),
             (0.15, 0.45 * thunk(112.0)), (0.15, 0.7 * buzz(311.0, 0.16, 6))]
    return _finish(_mix(parts, 0.42), "Error", 0.0005, report=report)


def level_up(report=None):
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
    return _finish(_mix(parts, 2.0), "LevelUp", report=report)


def cancel(report=None):
    """A short falling 'pew': taking a point back."""
    n = int(0.13 * SR)
    t = t_axis(n)
    f = 1100 * np.exp(-t / 0.09) + 380
    ph = 2 * math.pi * np.cumsum(f) / SR
    x = np.sin(ph) + 0.2 * np.sin(2 * ph)
    x *= np.exp(-t / 0.06)
    return _finish(x, "Cancel", report=report)


def whistle(dur, f=3150.0, seed=11, release=0.05):
    """A referee's pea whistle: a bright tone near 3 kHz warbled by the pea,
    with a little breath; nothing in the tunes sounds like it."""
    n = int((dur + release) * SR)
    t = t_axis(n)
    rng = np.random.default_rng(seed)
    # The pea rattles at a slightly unsteady rate.
    rate = 38 + 3 * np.sin(2 * math.pi * 2.3 * t)
    rattle = np.sin(2 * math.pi * np.cumsum(rate) / SR)
    freq = f * (1 + 0.035 * rattle) * (1 + 0.02 * np.exp(-t / 0.03))
    ph = 2 * math.pi * np.cumsum(freq) / SR
    tone = np.sin(ph) + 0.12 * np.sin(2 * ph) + 0.05 * np.sin(3 * ph)
    tone *= 1 - 0.35 * (0.5 + 0.5 * rattle)
    breath = rng.normal(0, 1, n)
    # Breath from about 2 to 9 kHz, under the tone.
    breath = np.convolve(breath, np.ones(3) / 3, mode="same") - np.convolve(breath, np.ones(14) / 14, mode="same")
    env = np.clip(t / 0.004, 0, 1) * np.clip(1 - (t - dur) / release, 0, 1) ** 2
    return (tone + 0.12 * breath) * env


def finish(report=None):
    """Time up: a referee's whistle, two short blasts and a long one."""
    parts = [(0.0, 0.8 * whistle(0.12, seed=11)), (0.2, 0.8 * whistle(0.12, seed=12)),
             (0.42, whistle(0.7, seed=13, release=0.2))]
    return _finish(_mix(parts, 1.6), "Finish", report=report)


EFFECTS = {"Correct": correct, "Error": error, "LevelUp": level_up,
           "Cancel": cancel, "Finish": finish}
