"""Sound synthesis helpers: instruments, a tiny sequencer and file output.

All randomness comes from generators with fixed seeds, and WAV files are
written with the wave module, so encoding the same score twice gives the
same bytes.
"""
import math
import os
import subprocess
import tempfile
import wave

import numpy as np

SR = 44100


def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


NOTE_INDEX = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    """'C5', 'Bb4', 'F#3' -> MIDI number."""
    n = NOTE_INDEX[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        n += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + n


def t_axis(n):
    return np.arange(n, dtype=np.float64) / SR


def env_adsr(n, a, d, s, r, hold):
    """Attack/decay/sustain/release envelope of n samples; times in seconds."""
    t = t_axis(n)
    e = np.where(t < a, t / max(a, 1e-6), 0.0)
    dec = (t >= a) & (t < a + d)
    e = np.where(dec, 1 - (1 - s) * (t - a) / max(d, 1e-6), e)
    e = np.where((t >= a + d) & (t < hold), s, e)
    rel = t >= max(hold, a + d)
    start = s if hold >= a + d else 1.0
    e = np.where(rel, start * np.clip(1 - (t - max(hold, a + d)) / max(r, 1e-6), 0, 1), e)
    return e


def fade_in(x, sec=0.004):
    n = min(len(x), int(sec * SR))
    x[:n] *= np.sin(np.linspace(0, math.pi / 2, n)) ** 2
    return x


def fade_out(x, sec=0.02):
    n = min(len(x), int(sec * SR))
    x[len(x) - n:] *= np.cos(np.linspace(0, math.pi / 2, n)) ** 2
    return x


# ------------------------------------------------------------ instruments
# Each returns a mono float array; dur is the held length in seconds.

def bell(f, dur, vel=1.0):
    """Glassy celesta: inharmonic partials, the upper ones dying fast."""
    n = int((dur + 1.2) * SR)
    t = t_axis(n)
    out = np.zeros(n)
    for ratio, amp, decay in ((1.0, 1.0, 1.6), (2.0, 0.35, 0.9), (3.01, 0.14, 0.45), (4.2, 0.08, 0.25)):
        if f * ratio < SR / 2.2:
            out += amp * np.sin(2 * math.pi * f * ratio * t) * np.exp(-t / decay)
    out *= np.clip(1 - np.maximum(t - dur, 0) / 1.2, 0, 1)
    return fade_in(out * vel * 0.5, 0.002)


def epiano(f, dur, vel=1.0):
    """Soft electric piano from two-operator FM with a fading index."""
    n = int((dur + 0.6) * SR)
    t = t_axis(n)
    idx = 1.6 * np.exp(-t / 0.35) + 0.2
    mod = idx * np.sin(2 * math.pi * f * t)
    out = np.sin(2 * math.pi * f * t + mod) * np.exp(-t / 2.2)
    out += 0.15 * np.sin(2 * math.pi * f * 4 * t) * np.exp(-t / 0.08)
    out *= env_adsr(n, 0.004, 0.0, 1.0, 0.5, dur)
    return out * vel * 0.45


def pluck(f, dur, vel=1.0, bright=1.0):
    """Harp-like pluck: harmonics with faster decay the higher they go."""
    n = int((dur + 0.8) * SR)
    t = t_axis(n)
    out = np.zeros(n)
    for h in range(1, 9):
        fh = f * h
        if fh > SR / 2.3:
            break
        amp = (1.0 / h ** 1.3) * (bright if h > 2 else 1.0)
        out += amp * np.sin(2 * math.pi * fh * t) * np.exp(-t * (2.2 + 2.6 * h))
    out *= np.clip(1 - np.maximum(t - dur, 0) / 0.8, 0, 1)
    return fade_in(out * vel * 0.5, 0.0015)


def square_lead(f, dur, vel=1.0, vib=True):
    """Round, band-limited square lead with a delayed vibrato."""
    n = int((dur + 0.12) * SR)
    t = t_axis(n)
    depth = 0.006 * np.clip((t - 0.18) / 0.2, 0, 1) if vib else 0 * t
    freq = f * (1 + depth * np.sin(2 * math.pi * 5.5 * t))
    phase = 2 * math.pi * np.cumsum(freq) / SR
    out = np.zeros(n)
    for h in range(1, 16, 2):
        if f * h > 9000:
            break
        out += np.sin(h * phase) / h ** 1.6
    out += 0.35 * np.sin(2 * phase)
    out *= env_adsr(n, 0.008, 0.12, 0.75, 0.1, dur)
    return out * vel * 0.32


def pad(f, dur, vel=1.0):
    """Warm pad: three detuned saws, harmonics rolled off, slow swell."""
    n = int((dur + 0.8) * SR)
    t = t_axis(n)
    out = np.zeros(n)
    for det in (-0.12, 0.0, 0.13):
        fd = f * 2 ** (det / 12)
        for h in range(1, 10):
            if fd * h > 5000:
                break
            out += np.sin(2 * math.pi * fd * h * t + h * det * 7) / h ** 1.8
    out *= env_adsr(n, 0.35, 0.3, 0.8, 0.8, dur)
    return out * vel * 0.12


def bass(f, dur, vel=1.0, edge=0.0):
    """Round bass: sine with a touch of harmonics and a soft pluck. An edge
    adds a short burst of upper harmonics, the part of a bass note a phone
    speaker can play and from which the ear supplies the fundamental."""
    n = int((dur + 0.08) * SR)
    t = t_axis(n)
    out = np.sin(2 * math.pi * f * t) + 0.3 * np.sin(4 * math.pi * f * t) * np.exp(-t / 0.15)
    out += 0.12 * np.sin(6 * math.pi * f * t) * np.exp(-t / 0.06)
    if edge:
        for h in range(3, 13):
            if f * h > 2500:
                break
            out += edge / h * np.sin(2 * math.pi * f * h * t) * np.exp(-t / (0.03 + 0.25 / h ** 1.5))
    out *= env_adsr(n, 0.005, 0.2, 0.7, 0.07, dur)
    return out * vel * 0.55


def sub_bass(f, dur, vel=1.0, warmth=0.0):
    """Sustained bass: a sine with a warm second and third harmonic that
    holds its level for the whole note, so the low end carries the loudness
    without peaks. Warmth moves power from the fundamental to the harmonics
    that small speakers still play."""
    n = int((dur + 0.1) * SR)
    t = t_axis(n)
    ph = 2 * math.pi * f * t
    out = (1 - 0.4 * warmth) * np.sin(ph) + (0.28 + 0.3 * warmth) * np.sin(2 * ph) \
        + (0.08 + 0.27 * warmth) * np.sin(3 * ph) + 0.18 * warmth * np.sin(4 * ph) + 0.1 * warmth * np.sin(5 * ph)
    out += 0.1 * np.sin(4 * ph) * np.exp(-t / 0.08)
    out *= env_adsr(n, 0.012, 0.25, 0.85, 0.09, dur)
    return out * vel * 0.5


def kick(vel=1.0, click=0.25, attack=0.001):
    n = int(0.32 * SR)
    t = t_axis(n)
    f = 48 + 110 * np.exp(-t / 0.03)
    ph = 2 * math.pi * np.cumsum(f) / SR
    out = np.sin(ph) * np.exp(-t / 0.16)
    out += click * np.sin(2 * math.pi * 1800 * t) * np.exp(-t / 0.004)
    return fade_out(fade_in(out * vel * 0.9, attack), 0.02)


def snare(rng, vel=1.0, attack=0.001):
    n = int(0.22 * SR)
    t = t_axis(n)
    noise = rng.normal(0, 1, n)
    noise = noise - np.convolve(noise, np.ones(6) / 6, mode="same")
    out = 0.6 * noise * np.exp(-t / 0.06) + 0.5 * np.sin(2 * math.pi * 190 * t) * np.exp(-t / 0.05)
    return fade_out(fade_in(out * vel * 0.55, attack), 0.02)


def clap(rng, vel=1.0, attack=0.0005):
    n = int(0.25 * SR)
    t = t_axis(n)
    noise = rng.normal(0, 1, n)
    noise = noise - np.convolve(noise, np.ones(4) / 4, mode="same")
    e = np.zeros(n)
    for d in (0.0, 0.011, 0.022):
        e += (t >= d) * np.exp(-np.maximum(t - d, 0) / (0.012 if d < 0.02 else 0.09))
    return fade_out(fade_in(noise * e * vel * 0.35, attack), 0.02)


def hat(rng, vel=1.0, open_=False):
    n = int((0.28 if open_ else 0.07) * SR)
    t = t_axis(n)
    noise = rng.normal(0, 1, n)
    hp = noise - np.convolve(noise, np.ones(3) / 3, mode="same")
    hp = hp - np.convolve(hp, np.ones(3) / 3, mode="same")
    out = hp * np.exp(-t / (0.09 if open_ else 0.018))
    return fade_out(fade_in(out * vel * 0.22, 0.0005), 0.01)


def crash(rng, vel=1.0):
    n = int(1.2 * SR)
    t = t_axis(n)
    noise = rng.normal(0, 1, n)
    hp = noise - np.convolve(noise, np.ones(3) / 3, mode="same")
    shimmer = 1 + 0.3 * np.sin(2 * math.pi * 7 * t)
    out = hp * np.exp(-t / 0.35) * shimmer
    return fade_out(fade_in(out * vel * 0.2, 0.001), 0.2)


def shaker(rng, vel=1.0, bright=False):
    n = int(0.09 * SR)
    t = t_axis(n)
    noise = rng.normal(0, 1, n)
    hp = noise - np.convolve(noise, np.ones(2 if bright else 4) / (2 if bright else 4), mode="same")
    e = np.sin(np.clip(t / 0.09, 0, 1) * math.pi) ** 2
    return hp * e * vel * 0.1


# ------------------------------------------------------------ mixing

class Loop:
    """A stereo buffer of exactly one loop; sound past its end wraps round
    to the beginning, so the loop point is seamless by construction."""

    def __init__(self, seconds):
        self.n = int(round(seconds * SR))
        self.buf = np.zeros((self.n, 2))

    def add(self, start_sec, mono, pan=0.0, gain=1.0):
        i0 = int(round(start_sec * SR)) % self.n
        left = math.cos((pan + 1) * math.pi / 4) * math.sqrt(2) * gain
        right = math.sin((pan + 1) * math.pi / 4) * math.sqrt(2) * gain
        pos = 0
        while pos < len(mono):
            i = (i0 + pos) % self.n
            k = min(len(mono) - pos, self.n - i)
            self.buf[i:i + k, 0] += mono[pos:pos + k] * left
            self.buf[i:i + k, 1] += mono[pos:pos + k] * right
            pos += k


def _circular_filter(buf, h):
    n = buf.shape[0]
    return np.fft.irfft(np.fft.rfft(buf, axis=0) * h[:, None], n, axis=0)


def high_shelf(buf, hz, gain_db):
    """A gentle first-order high shelf, applied circularly to a loop: adds
    air above hz without touching the body of the mix."""
    f = np.fft.rfftfreq(buf.shape[0], 1 / SR)
    g = 10 ** (gain_db / 20)
    # |H|^2 rises from 1 to g^2 around hz, as an analogue shelf does.
    return _circular_filter(buf, np.sqrt((1 + (g * f / hz) ** 2) / (1 + (f / hz) ** 2)))


def low_shelf(buf, hz, gain_db):
    """The mirror of high_shelf: a first-order shelf below hz, for taking out
    the boom a small speaker cannot play anyway while keeping the bass line."""
    f = np.fft.rfftfreq(buf.shape[0], 1 / SR)
    g = 10 ** (gain_db / 20)
    return _circular_filter(buf, np.sqrt((g * g + (f / hz) ** 2) / (1 + (f / hz) ** 2)))


def circular_reverb(buf, seconds=1.6, seed=3, wet=0.18, predelay=0.012):
    """Reverb by circular convolution, so the tail wraps over the loop point."""
    rng = np.random.default_rng(seed)
    n = buf.shape[0]
    m = int(seconds * SR)
    t = t_axis(m)
    out = buf.copy()
    for ch in range(2):
        # An unrelated tail for each side, each fed mostly by its own side, so
        # the room widens the mix without a delay that would cancel in mono.
        ir = rng.normal(0, 1, m) * np.exp(-t / (seconds / 6.9))
        ir = ir - np.convolve(ir, np.ones(8) / 8, mode="same") * 0.6
        ir[: int(predelay * SR)] = 0
        ir /= np.sqrt(np.sum(ir ** 2))
        h = np.zeros(n)
        h[:m] = ir
        feed = 0.9 * buf[:, ch] + 0.1 * buf[:, 1 - ch]
        y = np.fft.irfft(np.fft.rfft(feed) * np.fft.rfft(h), n)
        out[:, ch] += wet * y
    return out


def write_wav(path, x):
    x = np.asarray(x)
    if x.ndim == 1:
        x = x[:, None]
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(x.shape[1])
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())


def encode_mp3(x, path):
    with tempfile.TemporaryDirectory() as d:
        wav = os.path.join(d, "in.wav")
        write_wav(wav, x)
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "m", "-b", "128",
                        "-q", "2", wav, path], check=True)


def encode_ogg(x, path, quality=3, serial=20260101):
    with tempfile.TemporaryDirectory() as d:
        wav = os.path.join(d, "in.wav")
        write_wav(wav, x)
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "--serial", str(serial),
                        "-o", path, wav], check=True)
