"""Loudness measurement and mastering: the K-weighted, gated integrated
loudness (LUFS) that players' ears and most meters follow, a look-ahead peak
limiter, and stereo correlation.

Loops are processed circularly, so the limiter and the loudness of a tune see
its end run straight into its beginning as the game plays it.
"""
import math

import numpy as np

from audio import SR

# The game's volume curve: 10 * log10(v / 255) dB of power.
DEFAULT_MUSIC_VOLUME = 10
DEFAULT_EFFECT_VOLUME = 50


def volume_db(v):
    return 10 * math.log10(v / 255)


def _biquad_response(b, a, n):
    """Frequency response of one biquad on the rfft bins of n samples."""
    z = np.exp(-1j * 2 * math.pi * np.arange(n // 2 + 1) / n)
    return (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)


def _k_filters(rate):
    """The two stages of K-weighting at any rate: a high shelf of +4 dB and a
    high pass, from the analogue prototypes of the published 48 kHz filters."""
    k = math.tan(math.pi * 1681.974450955533 / rate)
    q = 0.7071752369554196
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0), \
        (1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    k = math.tan(math.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    high = (1.0, -2.0, 1.0), (1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return shelf, high


def k_weight(x, loop=False):
    """K-weighted copy of x (frames x channels). A loop is filtered
    circularly; anything else gets a second of silence to ring into."""
    n0 = len(x)
    if not loop:
        x = np.concatenate([x, np.zeros((SR, x.shape[1]))])
    n = len(x)
    h = np.ones(n // 2 + 1, dtype=complex)
    for b, a in _k_filters(SR):
        h *= _biquad_response(b, a, n)
    y = np.fft.irfft(np.fft.rfft(x, axis=0) * h[:, None], n, axis=0)
    return y if loop else y[:n0]


def as_played(x):
    """The output the mixer makes: a mono sound sounds on both channels."""
    x = np.asarray(x, dtype=np.float64)
    if x.ndim == 1:
        x = x[:, None]
    return np.repeat(x, 2, axis=1) if x.shape[1] == 1 else x


def block_loudness(x, loop=False):
    """Momentary loudness of 400 ms blocks every 100 ms, in LUFS."""
    y = k_weight(as_played(x), loop)
    win, hop = int(0.4 * SR), int(0.1 * SR)
    if loop:
        y = np.concatenate([y, y[:win]])
    elif len(y) < win:
        y = np.concatenate([y, np.zeros((win - len(y), y.shape[1]))])
    power = np.concatenate([[0.0], np.cumsum(np.sum(y ** 2, axis=1))])
    starts = np.arange(0, (len(y) - win if not loop else len(y) - win - 1) + 1, hop)
    z = (power[starts + win] - power[starts]) / win
    return -0.691 + 10 * np.log10(np.maximum(z, 1e-20))


def integrated(x, loop=False, gain_db=0.0):
    """Gated integrated loudness in LUFS of x heard at gain_db."""
    lk = block_loudness(x, loop) + gain_db
    lk = lk[lk > -70]
    if len(lk) == 0:
        return -math.inf
    z = 10 ** ((lk + 0.691) / 10)
    rel = -0.691 + 10 * math.log10(np.mean(z)) - 10
    z = z[lk > rel]
    return -0.691 + 10 * math.log10(np.mean(z))


def correlation(x):
    """Correlation of left and right: 1 is mono, 0 unrelated, below 0 cancels."""
    left = x[:, 0] - x[:, 0].mean()
    right = x[:, 1] - x[:, 1].mean()
    return float(np.sum(left * right) / math.sqrt(np.sum(left ** 2) * np.sum(right ** 2)))


def worst_block_correlation(x, seconds=0.4):
    """The lowest correlation of any block of the given length with sound in it."""
    n = int(seconds * SR)
    worst = 1.0
    for i in range(0, len(x) - n + 1, n):
        b = x[i:i + n]
        if np.sqrt(np.mean(b ** 2)) > 1e-3:
            worst = min(worst, correlation(b))
    return worst


def mono_sum_db(x):
    """Level of the mono sum against the stereo mix: 0 dB for mono, about
    -3 dB for unrelated channels, far lower where the channels cancel."""
    both = np.mean(x[:, 0] ** 2 + x[:, 1] ** 2)
    mono = np.mean((x[:, 0] + x[:, 1]) ** 2) / 2
    return 10 * math.log10(mono / both)


def _sliding_min(r, length, loop):
    """Minimum of r over every window of length samples ending at each index."""
    if not loop:
        r = np.concatenate([np.ones(length), r])
    m = r.copy()
    span = 1
    while span * 2 <= length:
        m = np.minimum(m, np.roll(m, span))
        span *= 2
    if span < length:
        m = np.minimum(m, np.roll(m, length - span))
    return m if loop else m[length:]


def _moving_average(g, length, loop):
    """Mean of g over every window of length samples ending at each index."""
    ext = np.concatenate([g[-length:] if loop else np.ones(length), g])
    c = np.concatenate([[0.0], np.cumsum(ext)])
    return (c[length + 1:] - c[1:-length]) / length


def limit(x, ceiling_db, attack=0.004, hold=0.03, loop=False):
    """Look-ahead limiter: x (frames x channels) kept at or below the ceiling
    by a gain that ramps down over the attack before each peak, holds, and
    rises again over the same ramp, so no waveform is ever clipped."""
    c = 10 ** (ceiling_db / 20)
    peak = np.max(np.abs(x), axis=1)
    need = np.minimum(1.0, c / np.maximum(peak, 1e-12))
    ramp = max(1, int(attack * SR))
    width = ramp + int(hold * SR)
    # The minimum over a window, then its average over a shorter window
    # reaching no further, stays under every required gain it covers.
    g = _sliding_min(need, width + ramp, loop)
    g = _moving_average(g, ramp, loop)
    delay = (width + 2 * ramp) // 2
    g = np.roll(g, -delay) if loop else np.concatenate([g[delay:], np.ones(delay)])
    return x * np.minimum(g, need)[:, None]


def master(x, target_lufs, ceiling_db, loop=False, gain_db=0.0, attack=0.004, hold=0.03):
    """Level x so that heard at gain_db it measures target_lufs after limiting."""
    y = x
    for _ in range(12):
        level = integrated(y, loop, gain_db)
        x = x * 10 ** ((target_lufs - level) / 20)
        y = limit(x, ceiling_db, attack, hold, loop=loop)
        if abs(integrated(y, loop, gain_db) - target_lufs) < 0.05:
            break
    return y
