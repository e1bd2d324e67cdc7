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
        # Pad: the chord held over the bar, its tones spread across the stereo field.
        for j, k in enumerate(iv):
            loop.add(t0, audio.pad(midi_hz(root + 12 + k), 4 * beat * 0.98),
                     -0.7 + 1.4 * j / max(1, len(iv) - 1), 0.55)
        # Harp arpeggio in eighths, up and down the chord.
        tones = [root + 12 + k for k in iv] + [root + 24 + iv[0], root + 24 + iv[1]]
        order = [0, 1, 2, 3, 4, 3, 2, 1]
        for i, o in enumerate(order):
            m = tones[min(o, len(tones) - 1)]
            loop.add(t0 + i * beat / 2, audio.pluck(midi_hz(m), beat * 0.9, 0.45, 0.6),
                     -0.75 + 0.15 * (i % 2), 0.8)
        # Bass: root, then the fifth.
        loop.add(t0, audio.bass(midi_hz(root - 12), 2 * beat * 0.95), 0.0, 0.9)
        loop.add(t0 + 2 * beat, audio.bass(midi_hz(root - 12 + 7), 2 * beat * 0.95), 0.0, 0.8)
        # A hushed shaker on the off-beats and a soft kick every other bar.
        for i in range(8):
            loop.add(t0 + i * beat / 2, audio.shaker(rng, 0.6 if i % 2 else 0.25), 0.7, 1.0)
        if b % 2 == 0:
            loop.add(t0, audio.kick(0.25), 0.0, 1.0)
    # Melody: electric piano, then celesta an octave up in the last section.
    render_melody(loop, TITLE_MEL_A, beat, 0, audio.epiano, 0.3, 1.0)
    render_melody(loop, TITLE_MEL_B, beat, 8, audio.epiano, 0.3, 1.0)
    render_melody(loop, TITLE_MEL_B, beat, 8, audio.bell, -0.55, 0.35, 12)
    render_melody(loop, TITLE_MEL_A, beat, 16, audio.bell, 0.55, 0.9, 12)
    render_melody(loop, TITLE_MEL_A, beat, 16, audio.epiano, -0.2, 0.5)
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


def game():
    bpm = 140
    beat = 60 / bpm
    sections = [("A", GAME_CHORDS_A, GAME_MEL_A), ("B", GAME_CHORDS_B, GAME_MEL_B),
                ("A", GAME_CHORDS_A, GAME_MEL_A), ("C", GAME_CHORDS_C, GAME_MEL_C),
                ("B", GAME_CHORDS_B, GAME_MEL_B)]
    bars = 8 * len(sections)
    loop = Loop(bars * 4 * beat)
    rng = np.random.default_rng(202)
    for s, (tag, chords, mel) in enumerate(sections):
        bar0 = 8 * s
        for i, name in enumerate(chords):
            b = bar0 + i
            t0 = b * 4 * beat
            root, iv = chord(name)
            # Bass: driving eighths with an octave jump on the off-beats.
            for k in range(8):
                m = root - 12 + (12 if k % 2 else 0)
                if tag == "C" and k % 4 != 0:
                    continue
                loop.add(t0 + k * beat / 2, audio.bass(midi_hz(m), beat * 0.42 if tag != "C" else beat * 1.8),
                         0.0, 0.55)
            # Chord stabs on the off-beats.
            for k in range(4):
                for j, iv_k in enumerate(iv):
                    f = midi_hz(root + 12 + iv_k)
                    loop.add(t0 + (k + 0.5) * beat, audio.pluck(f, beat * 0.3, 0.5, 1.3),
                             0.75 if j % 2 else -0.75, 0.55)
            if s == 2:
                # Second time through A: a sparkling sixteenth-note arpeggio on top.
                tones = [root + 24 + k for k in iv] + [root + 36]
                for k in range(16):
                    m = tones[(k if (k // 4) % 2 == 0 else 3 - k % 4) % len(tones)]
                    loop.add(t0 + k * beat / 4, audio.bell(midi_hz(m), beat * 0.2, 0.5),
                             0.7 if k % 2 else -0.7, 0.5)
            if tag == "C":
                for iv_k in iv:
                    loop.add(t0, audio.pad(midi_hz(root + 12 + iv_k), 4 * beat * 0.98),
                             -0.6 + 1.2 * (iv_k % 2), 0.7)
            # Drums.
            for k in range(4):
                if tag != "C" or k == 0:
                    loop.add(t0 + k * beat, audio.kick(0.55), 0.0, 1.0)
                if k % 2 == 1:
                    loop.add(t0 + k * beat, audio.clap(rng, 0.75), 0.25, 1.0)
                    if tag != "C":
                        loop.add(t0 + k * beat, audio.snare(rng, 0.4), 0.0, 1.0)
            if i == 0:
                loop.add(t0, audio.crash(rng, 1.0), 0.5, 1.0)
            if i == 7:
                # Fill into the next section; the breakdown builds up with a roll.
                hits = range(8, 16) if tag != "C" else range(0, 16)
                for h in hits:
                    v = 0.35 + 0.55 * (h - hits[0]) / max(1, len(hits) - 1)
                    loop.add(t0 + h * beat / 4, audio.snare(rng, v), -0.3 + 0.3 * (h % 3), 1.0)
            for k in range(8):
                open_ = (k == 7 and i % 2 == 1)
                loop.add(t0 + k * beat / 2, audio.hat(rng, 0.9 if k % 2 else 0.5, open_), -0.7, 1.5)
        lead = audio.square_lead if tag != "C" else audio.epiano
        render_melody(loop, mel, beat, bar0, lead, -0.2, 1.0 if tag != "C" else 1.3, 0, 0.9)
        render_melody(loop, mel, beat, bar0, audio.bell, 0.65, 0.22, 12, 0.9)
    return loop, 0.24


TUNES = {"Title": title, "NormalPlay": game}

# Integrated loudness of each tune as heard at the default music volume; the
# title is the calmer of the two.
LUFS_AT_DEFAULT = {"Title": -25.8, "NormalPlay": -22.9}
CEILING_DB = -2.8


def finish(name, loop, wet):
    x = audio.circular_reverb(loop.buf, 1.8, seed=7, wet=wet)
    # Short ramps: the drums' peaks are caught without pumping the whole mix.
    return loudness.master(x, LUFS_AT_DEFAULT[name], CEILING_DB, loop=True,
                           gain_db=loudness.volume_db(loudness.DEFAULT_MUSIC_VOLUME),
                           attack=0.002, hold=0.01)
