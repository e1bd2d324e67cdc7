"""The two tunes, written as chord charts and melodies and rendered as
seamless loops: everything that rings past the end wraps to the start."""
import numpy as np

import audio
import loudness
from audio import Loop, midi_hz, note

QUALITIES = {"": [0, 4, 7], "m": [0, 3, 7], "7": [0, 4, 7, 10], "maj7": [0, 4, 7, 11],
             "m7": [0, 3, 7, 10], "sus4": [0, 5, 7], "7sus4": [0, 5, 7, 10], "add9": [0, 4, 7, 14]}


def chord(name):
    """'Bbmaj7' -> (root pitch class as MIDI in octave 3, intervals)."""
    root = name[0]
    rest = name[1:]
    if rest[:1] in ("b", "#"):
        root += rest[0]
        rest = rest[1:]
    return note(root + "3"), QUALITIES[rest]


def melody(text):
    """'A4:1 C5:.5 r:.5' -> [(midi or None, beats)]."""
    out = []
    for tok in text.split():
        nm, beats = tok.split(":")
        out.append((None if nm == "r" else note(nm), float(beats)))
    return out


def ride(loop, section_sec, levels_db, ramp):
    """The band's fader between sections: each section at its own level in
    dB, moved over the ramp before the next one starts, round the loop."""
    xs, ys = [], []
    for s, level in enumerate(levels_db):
        xs += [s * section_sec, (s + 1) * section_sec - ramp]
        ys += [level, level]
    xs.append(len(levels_db) * section_sec)
    ys.append(levels_db[0])
    gain_db = np.interp(np.arange(loop.n) / audio.SR, xs, ys)
    loop.buf *= (10 ** (gain_db / 20))[:, None]


def render_melody(loop, bars, beat, bar0, voice, pan=0.0, gain=1.0, transpose=0, legato=0.92):
    t = bar0 * 4 * beat
    for text in bars:
        for m, beats in melody(text):
            if m is not None:
                f = midi_hz(m + transpose)
                loop.add(t, voice(f, beats * beat * legato), pan, gain)
            t += beats * beat


# ------------------------------------------------------------ Title

TITLE_CHORDS_A = ["Fmaj7", "Am7", "Bbmaj7", "C7sus4", "Fmaj7", "Dm7", "Gm7", "C7"]
TITLE_CHORDS_B = ["Bbmaj7", "Am7", "Gm7", "Fmaj7", "Bbmaj7", "Am7", "Gm7", "C7sus4"]
TITLE_MEL_A = ["A4:1 C5:1 F5:1.5 E5:.5", "E5:2 C5:1 A4:1", "D5:1 F5:1 A5:1.5 G5:.5",
               "G5:2 F5:.5 E5:.5 D5:1", "A4:1 C5:1 F5:1 G5:1", "A5:1.5 G5:.5 F5:1 D5:1",
               "Bb4:1 D5:1 F5:1 E5:1", "C5:3 r:1"]
TITLE_MEL_B = ["D5:1.5 F5:.5 A5:2", "G5:1 E5:1 C5:2", "Bb4:1 D5:1 F5:1 A5:1",
               "F5:1 E5:1 C5:2", "D6:1.5 C6:.5 A5:1 F5:1", "E5:1.5 G5:.5 C6:2",
               "Bb5:1 A5:1 G5:1 F5:1", "E5:2 G5:2"]


def title():
    bpm = 84
    beat = 60 / bpm
    charts = TITLE_CHORDS_A + TITLE_CHORDS_B + TITLE_CHORDS_A
    bars = len(charts)
    loop = Loop(bars * 4 * beat)
    rng = np.random.default_rng(101)
    for b, name in enumerate(charts):
        t0 = b * 4 * beat
        root, iv = chord(name)
        # The middle section goes without the kick, the shaker lighter.
        middle = 8 <= b < 16
        # Pad: the chord held over the bar, its tones spread across the stereo field.
        for j, k in enumerate(iv):
            loop.add(t0, audio.pad(midi_hz(root + 12 + k), 4 * beat * 0.98),
                     -0.7 + 1.4 * j / max(1, len(iv) - 1), 0.55)
        # Harp arpeggio in eighths, up and down the chord.
        tones = [root + 12 + k for k in iv] + [root + 24 + iv[0], root + 24 + iv[1]]
        order = [0, 1, 2, 3, 4, 3, 2, 1]
        for i, o in enumerate(order):
            m = tones[min(o, len(tones) - 1)]
            loop.add(t0 + i * beat / 2, audio.pluck(midi_hz(m), beat * 0.9, 0.45, 1.0),
                     -0.75 + 0.15 * (i % 2), 0.8)
            # A celesta an octave above the top of the arpeggio: light on top.
            if i % 2 == 0:
                loop.add(t0 + i * beat / 2, audio.bell(midi_hz(m + 12), beat * 0.3, 0.5),
                         0.6 - 0.3 * (i % 4 == 0), 0.35)
        # Bass: root, then the fifth.
        loop.add(t0, audio.bass(midi_hz(root - 12), 2 * beat * 0.95), 0.0, 0.65)
        loop.add(t0 + 2 * beat, audio.bass(midi_hz(root - 12 + 7), 2 * beat * 0.95), 0.0, 0.55)
        # A bright shaker on the off-beats and a soft kick every other bar.
        for i in range(8):
            loop.add(t0 + i * beat / 2, audio.shaker(rng, 1.0 if i % 2 else 0.45, bright=True), 0.7,
                     0.6 if middle else 1.0)
        if b % 2 == 0 and not middle:
            loop.add(t0, audio.kick(0.25), 0.0, 1.0)
    # Melody: electric piano, then celesta an octave up in the last section.
    render_melody(loop, TITLE_MEL_A, beat, 0, audio.epiano, 0.3, 1.0)
    render_melody(loop, TITLE_MEL_B, beat, 8, audio.epiano, 0.3, 1.0)
    render_melody(loop, TITLE_MEL_B, beat, 8, audio.bell, -0.55, 0.35, 12)
    render_melody(loop, TITLE_MEL_A, beat, 16, audio.bell, 0.55, 0.9, 12)
    render_melody(loop, TITLE_MEL_A, beat, 16, audio.epiano, -0.2, 0.5)
    # The middle section a little back, the celesta's return a little forward.
    ride(loop, 8 * 4 * beat, [0.0, -2.0, 0.5], beat)
    return loop, 0.34


# ------------------------------------------------------------ Game

GAME_CHORDS_A = ["C", "G", "Am", "F", "C", "G", "F", "G"]
GAME_CHORDS_B = ["F", "G", "Em", "Am", "F", "G", "C", "G7"]
GAME_CHORDS_C = ["Am", "F", "C", "G", "Am", "F", "Dm", "G7sus4"]
GAME_MEL_A = ["G4:.5 C5:.5 E5:.5 G5:.5 E5:1 C5:1", "D5:.5 B4:.5 G4:.5 B4:.5 D5:1 G5:1",
              "E5:.5 C5:.5 A4:.5 C5:.5 E5:.5 A5:.5 G5:1", "F5:.5 E5:.5 D5:.5 C5:.5 A4:1 r:1",
              "G4:.5 C5:.5 E5:.5 G5:.5 E5:1 C5:1", "D5:.5 E5:.5 F5:.5 G5:.5 A5:1 G5:1",
              "A5:.5 G5:.5 F5:.5 E5:.5 D5:.5 C5:.5 D5:1", "B4:1 D5:1 G5:1.5 r:.5"]
GAME_MEL_B = ["A5:1.5 G5:.5 F5:1 C5:1", "B4:.5 D5:.5 G5:1.5 F5:.5 E5:1",
              "G5:1.5 E5:.5 B4:1 E5:1", "C6:1 B5:.5 A5:.5 E5:2",
              "A5:.5 C6:.5 A5:.5 F5:.5 C5:1 F5:1", "G5:.5 B5:.5 D6:1 B5:1 G5:1",
              "E6:1 D6:.5 C6:.5 G5:1 E5:1", "D5:1 F5:1 G5:1 B5:1"]
GAME_MEL_C = ["E5:1 A5:1 C6:1.5 B5:.5", "A5:2 F5:1 C5:1", "E5:1 G5:1 C6:1 E6:1",
              "D6:2 B5:1 G5:1", "C6:1 B5:.5 A5:.5 E5:1 A5:1", "C6:1.5 A5:.5 F5:2",
              "D5:.5 F5:.5 A5:.5 D6:.5 C6:1 A5:1", "B5:1 G5:1 F5:1 D5:1"]


GAME_CHORDS_D = ["Am", "Em", "F", "C", "Dm", "Am", "F", "G"]
GAME_MEL_D = ["E4:1 A4:1 C5:2", "B4:1 G4:1 E4:2", "A4:1 C5:1 F5:2", "E5:1 D5:1 C5:2",
              "D5:1 F5:1 A5:2", "C5:1 B4:1 A4:2", "A4:1 C5:1 F5:1 A5:1", "G5:2 D5:1 B4:1"]

# The game tune's sections, 8 bars each: chords, the melody if any and who
# plays it, how the band plays and its level in dB. Long stretches go without
# the lead, the breakdown drops the drums, and the build brings them back bar
# by bar; the sections without the lead sit back, so the tune breathes
# instead of droning at one level.
GAME_FORM = [
    ("A", GAME_CHORDS_A, GAME_MEL_A, "lead", "full", 0.0),
    ("B", GAME_CHORDS_B, GAME_MEL_B, "lead", "full", 0.0),
    ("A", GAME_CHORDS_A, None, "sparkle", "full", -2.0),
    ("A", GAME_CHORDS_A, GAME_MEL_A, "lead", "full", 0.0),
    ("C", GAME_CHORDS_C, GAME_MEL_C, "keys", "none", 0.0),
    ("C", GAME_CHORDS_C, None, "sparkle", "build", -1.5),
    ("B", GAME_CHORDS_B, GAME_MEL_B, "lead", "full", 0.5),
    ("D", GAME_CHORDS_D, GAME_MEL_D, "harp", "light", -3.0),
    ("A", GAME_CHORDS_A, GAME_MEL_A, "lead", "full", 0.5),
    ("B", GAME_CHORDS_B, None, "sparkle", "full", -2.0),
]


def _game_drums(loop, rng, t0, beat, bar, style, last_bar):
    """One bar of drums with soft attacks: the kick's click, the snare and the
    clap rise over a few milliseconds, so they sound without spiking."""
    if style == "none":
        for k in range(8):
            loop.add(t0 + k * beat / 2, audio.shaker(rng, 0.55 if k % 2 else 0.2), 0.6, 1.0)
        return
    build = style == "build"
    light = style == "light"
    kick_vel = 0.18 + 0.24 * bar / 7 if build else 0.42
    for k in range(4):
        if not light or k % 2 == 0:
            loop.add(t0 + k * beat, audio.kick(kick_vel, click=0.16, attack=0.003), 0.0, 1.0)
        if k % 2 == 1 and (not build or bar >= 4):
            loop.add(t0 + k * beat, audio.clap(rng, 0.45 if not light else 0.3, attack=0.002), 0.25, 1.0)
            if not light:
                loop.add(t0 + k * beat, audio.snare(rng, 0.25, attack=0.002), 0.0, 1.0)
    if not build or bar >= 2:
        for k in range(8):
            open_ = k == 7 and bar % 2 == 1
            loop.add(t0 + k * beat / 2, audio.hat(rng, 0.75 if k % 2 else 0.4, open_), -0.7, 1.3)
    if last_bar:
        # A fill into the next section; the build ends with a rising roll.
        hits = range(0, 16) if build else range(8, 16)
        for h in hits:
            v = 0.2 + 0.35 * (h - hits[0]) / max(1, len(hits) - 1)
            loop.add(t0 + h * beat / 4, audio.snare(rng, v, attack=0.002), -0.3 + 0.3 * (h % 3), 1.0)


def game():
    bpm = 140
    beat = 60 / bpm
    bars = 8 * len(GAME_FORM)
    loop = Loop(bars * 4 * beat)
    rng = np.random.default_rng(202)
    for s, (tag, chords, mel, voice, drums, _) in enumerate(GAME_FORM):
        bar0 = 8 * s
        quiet = drums == "none"
        # The breakdown is played a good deal softer than the rest.
        hush = 0.4 if quiet else 1.0
        for i, name in enumerate(chords):
            b = bar0 + i
            t0 = b * 4 * beat
            root, iv = chord(name)
            # Sustained bass: half notes, root then fifth, an octave below
            # the chord; whole notes in the breakdown.
            if quiet:
                loop.add(t0, audio.sub_bass(midi_hz(root - 12), 4 * beat * 0.97, warmth=1.0), 0.0, 0.7 * hush)
            else:
                loop.add(t0, audio.sub_bass(midi_hz(root - 12), 2 * beat * 0.96, warmth=1.0), 0.0, 0.7)
                fifth = 7 if i % 4 != 3 else 12
                loop.add(t0 + 2 * beat, audio.sub_bass(midi_hz(root - 12 + fifth), 2 * beat * 0.96, warmth=1.0),
                         0.0, 0.63)
                # A light pulse in eighths over it keeps the drive.
                for k in range(8):
                    m = root - 12 + (12 if k % 2 else 0)
                    loop.add(t0 + k * beat / 2, audio.bass(midi_hz(m), beat * 0.4, 0.5, edge=0.8), 0.0, 0.3)
            # Pads under every section, the chord spread across the field.
            for j, iv_k in enumerate(iv):
                loop.add(t0, audio.pad(midi_hz(root + 12 + iv_k), 4 * beat * 0.98),
                         -0.65 + 1.3 * j / max(1, len(iv) - 1), 0.6 * hush)
            if not quiet:
                # Chord stabs on the off-beats.
                for k in range(4):
                    for j, iv_k in enumerate(iv):
                        f = midi_hz(root + 12 + iv_k)
                        loop.add(t0 + (k + 0.5) * beat, audio.pluck(f, beat * 0.3, 0.5, 1.1),
                                 0.75 if j % 2 else -0.75, 0.42)
            if voice == "sparkle":
                # In place of the lead: a sixteenth-note arpeggio high up.
                tones = [root + 24 + k for k in iv] + [root + 36]
                for k in range(16):
                    m = tones[(k if (k // 4) % 2 == 0 else 3 - k % 4) % len(tones)]
                    loop.add(t0 + k * beat / 4, audio.bell(midi_hz(m), beat * 0.2, 0.5),
                             0.7 if k % 2 else -0.7, 0.5)
            if i == 0 and drums in ("full", "light"):
                loop.add(t0, audio.crash(rng, 0.55), 0.5, 1.0)
            _game_drums(loop, rng, t0, beat, i, drums, i == 7)
        if voice == "lead":
            render_melody(loop, mel, beat, bar0, audio.square_lead, -0.2, 0.9, 0, 0.9)
            render_melody(loop, mel, beat, bar0, audio.bell, 0.65, 0.18, 12, 0.9)
        elif voice == "keys":
            render_melody(loop, mel, beat, bar0, audio.epiano, -0.2, 1.2 * hush, 0, 0.95)
            render_melody(loop, mel, beat, bar0, audio.bell, 0.6, 0.25 * hush, 12, 0.9)
        elif voice == "harp":
            render_melody(loop, mel, beat, bar0, audio.pluck, -0.3, 1.2, 0, 0.95)
            render_melody(loop, mel, beat, bar0, audio.epiano, 0.4, 0.45, 12, 0.9)
    ride(loop, 8 * 4 * beat, [level for *_, level in GAME_FORM], beat)
    return loop, 0.24


TUNES = {"Title": title, "NormalPlay": game}

# How each tune is finished: its integrated loudness as heard at the default
# music volume; the bus compressor that holds it together (threshold in dB
# RMS after the mix is brought to -14 LUFS, ratio); the shelf that adds air
# on top and the one that takes boom out below (corner in Hz, dB); the
# limiter's ceiling in dBFS, low enough that the encoder's overshoot stays
# under -1 dBFS; and the Vorbis quality. Both tunes are made loud by their
# arrangement and compressed lightly, so their sections keep their levels,
# and their limiters only catch peaks.
MASTERING = {
    "Title": {"lufs": -25.8, "threshold": -20.0, "ratio": 1.6, "shelf": (4000, 6.0), "low": None,
              "ceiling": -2.0, "quality": 1},
    "NormalPlay": {"lufs": -25.6, "threshold": -16.0, "ratio": 1.4, "shelf": (3500, 3.0), "low": (160, -4.5),
                   "ceiling": -2.3, "quality": 1},
}
LUFS_AT_DEFAULT = {name: m["lufs"] for name, m in MASTERING.items()}


def finish(name, loop, wet, report=None):
    m = MASTERING[name]
    x = audio.circular_reverb(loop.buf, 1.8, seed=7, wet=wet)
    if m["shelf"]:
        x = audio.high_shelf(x, *m["shelf"])
    if m["low"]:
        x = audio.low_shelf(x, *m["low"])
    x = x * 10 ** ((-14 - loudness.integrated(x, loop=True)) / 20)
    x = loudness.compress(x, m["threshold"], m["ratio"], attack=0.015, release=0.5, loop=True)
    return loudness.master(x, m["lufs"], m["ceiling"], loop=True,
                           gain_db=loudness.volume_db(loudness.DEFAULT_MUSIC_VOLUME),
                           attack=0.002, hold=0.01, report=report)
