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


def limiter_gain(x, ceiling_db, attack=0.004, hold=0.03, loop=False):
    """Gain of the look-ahead limiter for x (frames x channels): it ramps down
    over the attack before each peak, holds, and rises again over the same
    ramp, so no waveform is ever clipped."""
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
    return np.minimum(g, need)


def limit(x, ceiling_db, attack=0.004, hold=0.03, loop=False):
    """x kept at or below the ceiling by the look-ahead limiter."""
    return x * limiter_gain(x, ceiling_db, attack, hold, loop)[:, None]


def compress(x, threshold_db, ratio, attack=0.02, release=0.6, knee_db=8.0, loop=False):
    """A gentle bus compressor: the level of x (RMS over 10 ms) above the
    threshold is reduced by the ratio through a soft knee, and the gain
    follows with a quick attack and a slow release, so the mix is held
    together without pumping. A loop is treated as running round forever."""
    step = 64
    n = len(x)
    blocks = -(-n // step)
    power = np.sum(x ** 2, axis=1) / x.shape[1]
    power = np.concatenate([power, power[:blocks * step - n] if loop else np.zeros(blocks * step - n)])
    power = power.reshape(blocks, step).mean(axis=1)
    # Two blocks either side: about 10 ms of RMS at 44.1 kHz.
    padded = np.concatenate([power[-2:], power, power[:2]]) if loop else np.pad(power, 2)
    rms = np.convolve(padded, np.ones(5) / 5, mode="valid")
    level = 10 * np.log10(np.maximum(rms, 1e-12))
    over = level - threshold_db
    knee = np.where(over <= -knee_db / 2, 0.0,
                    np.where(over >= knee_db / 2, over, (over + knee_db / 2) ** 2 / (2 * knee_db)))
    want = -knee * (1 - 1 / ratio)
    a = math.exp(-step / (attack * SR))
    r = math.exp(-step / (release * SR))
    g = np.zeros(blocks)
    state = 0.0
    # A loop's gain is run round twice, so its start follows on from its end.
    for rounds in range(2 if loop else 1):
        for i in range(blocks):
            w = want[i]
            state = a * state + (1 - a) * w if w < state else r * state + (1 - r) * w
            g[i] = state
    centres = np.arange(blocks) * step + step / 2
    gain_db = np.interp(np.arange(n), centres, g)
    return x * (10 ** (gain_db / 20))[:, None]


def master(x, target_lufs, ceiling_db, loop=False, gain_db=0.0, attack=0.004, hold=0.03, report=None):
    """Level x so that heard at gain_db it measures target_lufs after limiting.
    With report (a dict), the limiter's gain is left in report["gain"]."""
    y = x
    for _ in range(12):
        level = integrated(y, loop, gain_db)
        x = x * 10 ** ((target_lufs - level) / 20)
        g = limiter_gain(x, ceiling_db, attack, hold, loop)
        y = x * g[:, None]
        if abs(integrated(y, loop, gain_db) - target_lufs) < 0.05:
            break
    if report is not None:
        report["gain"] = g
    return y


def limiter_share(gain):
    """Shares of samples the limiter turned down at all (0.1 dB), by more
    than 1 dB and by more than 3 dB, and its deepest cut in dB."""
    cut = -20 * np.log10(np.maximum(gain, 1e-9))
    return float(np.mean(cut > 0.1)), float(np.mean(cut > 1)), float(np.mean(cut > 3)), float(cut.max())


def short_term(x, loop=False):
    """Short-term loudness of 3 s windows every 100 ms, in LUFS."""
    y = k_weight(as_played(x), loop)
    win, hop = 3 * SR, SR // 10
    if loop:
        y = np.concatenate([y, y[:win]])
    elif len(y) < win:
        y = np.concatenate([y, np.zeros((win - len(y), y.shape[1]))])
    power = np.concatenate([[0.0], np.cumsum(np.sum(y ** 2, axis=1))])
    last = len(y) - win - (1 if loop else 0)
    starts = np.arange(0, last + 1, hop)
    z = (power[starts + win] - power[starts]) / win
    return -0.691 + 10 * np.log10(np.maximum(z, 1e-20))


def loudness_range(x, loop=False):
    """Loudness range in LU: the spread of the short-term loudness between
    its 10th and 95th percentiles, after the absolute and relative gates."""
    st = short_term(x, loop)
    st = st[st > -70]
    if len(st) == 0:
        return 0.0
    rel = -0.691 + 10 * math.log10(np.mean(10 ** ((st + 0.691) / 10))) - 20
    st = st[st > rel]
    return float(np.percentile(st, 95) - np.percentile(st, 10))


def highpass(x, hz, loop=False):
    """x through a second-order Butterworth high pass: the bass a small
    laptop or phone speaker cannot play."""
    x = as_played(x)
    n0 = len(x)
    if not loop:
        x = np.concatenate([x, np.zeros((SR, x.shape[1]))])
    n = len(x)
    k = math.tan(math.pi * hz / SR)
    q = 1 / math.sqrt(2)
    a0 = 1 + k / q + k * k
    b = (1 / a0, -2 / a0, 1 / a0)
    a = (1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    h = _biquad_response(b, a, n)
    y = np.fft.irfft(np.fft.rfft(x, axis=0) * h[:, None], n, axis=0)
    return y if loop else y[:n0]


def centroid(x):
    """Spectral centroid in Hz: the power-weighted mean frequency."""
    m = as_played(x).mean(axis=1)
    p = np.abs(np.fft.rfft(m)) ** 2
    f = np.fft.rfftfreq(len(m), 1 / SR)
    return float(np.sum(f * p) / np.sum(p))


def share_above(x, hz):
    """Share of the power above hz."""
    m = as_played(x).mean(axis=1)
    p = np.abs(np.fft.rfft(m)) ** 2
    f = np.fft.rfftfreq(len(m), 1 / SR)
    return float(np.sum(p[f >= hz]) / np.sum(p))
