#!/usr/bin/env python3
"""Writes the welcome screen's pictures and sounds into resources/ (drawn and synthesised for
Zorvane; same licence as the program). Standard library only; run from the repository root."""

import math
import struct
import wave
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2] / "resources"
NOTE = "<!-- Drawn for Zorvane; same licence as the program. -->"

LOGO = f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 100">{NOTE}
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
<stop offset="0" stop-color="#32d2f0"/><stop offset="1" stop-color="#8a5cff"/></linearGradient></defs>
<rect x="4" y="4" width="392" height="92" rx="14" fill="none" stroke="url(#g)" stroke-width="6"/>
<path d="M40 30 H92 L52 70 H94" fill="none" stroke="url(#g)" stroke-width="9" stroke-linejoin="round" stroke-linecap="round"/>
<text x="232" y="66" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-weight="bold"
 font-size="46" letter-spacing="6" fill="#ffffff">ZORVANE</text>
</svg>
"""

# Three vertical or horizontal bands per flag; the UK's cross is drawn on its own.
FLAGS = {
    "neogeoaesitaly": ("v", "#009246", "#ffffff", "#ce2b37"),
    "neogeoaesfrance": ("v", "#0055a4", "#ffffff", "#ef4135"),
    "neogeoaesspain": ("h", "#aa151b", "#f1bf00", "#aa151b"),
    "neogeoaesgermany": ("h", "#000000", "#dd0000", "#ffce00"),
}


def flag(name):
    x, y, w, h = 196, 84, 48, 30
    if name == "neogeoaesuk":
        return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="#012169"/>'
                f'<path d="M{x} {y} L{x+w} {y+h} M{x+w} {y} L{x} {y+h}" stroke="#fff" stroke-width="6"/>'
                f'<path d="M{x} {y} L{x+w} {y+h} M{x+w} {y} L{x} {y+h}" stroke="#c8102e" stroke-width="2"/>'
                f'<path d="M{x+w/2} {y} V{y+h} M{x} {y+h/2} H{x+w}" stroke="#fff" stroke-width="10"/>'
                f'<path d="M{x+w/2} {y} V{y+h} M{x} {y+h/2} H{x+w}" stroke="#c8102e" stroke-width="6"/>')
    kind, *colours = FLAGS[name]
    parts = []
    for i, colour in enumerate(colours):
        if kind == "v":
            parts.append(f'<rect x="{x + i * w / 3:.1f}" y="{y}" width="{w / 3:.1f}" height="{h}" fill="{colour}"/>')
        else:
            parts.append(f'<rect x="{x}" y="{y + i * h / 3:.1f}" width="{w}" height="{h / 3:.1f}" fill="{colour}"/>')
    return "".join(parts)


def pad(name):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 440 220">{NOTE}
<rect x="10" y="30" width="420" height="170" rx="60" fill="#1d1d24" stroke="#3a3a46" stroke-width="4"/>
<rect x="30" y="48" width="380" height="134" rx="46" fill="#26262f"/>
<circle cx="110" cy="118" r="44" fill="#15151b"/>
<circle cx="110" cy="118" r="22" fill="#3c3c48"/>
<rect x="104" y="66" width="12" height="28" rx="4" fill="#101014"/>
<circle cx="300" cy="136" r="17" fill="#e8413a"/>
<circle cx="338" cy="112" r="17" fill="#f5c400"/>
<circle cx="376" cy="88" r="15" fill="#2fb45a"/>
<circle cx="262" cy="160" r="15" fill="#2d7fe0"/>
<rect x="186" y="150" width="30" height="10" rx="5" fill="#4a4a58"/>
<rect x="226" y="150" width="30" height="10" rx="5" fill="#4a4a58"/>
<rect x="190" y="78" width="60" height="42" rx="6" fill="#101014"/>
{flag(name)}
<rect x="120" y="8" width="200" height="26" rx="8" fill="#32d2f0" opacity="0.85"/>
<text x="220" y="27" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-weight="bold"
 font-size="16" fill="#101014">INSERT COIN</text>
</svg>
"""


RATE = 22050


def write_wav(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32000)) for s in samples))


def square(freq, t):
    return 1.0 if math.sin(2 * math.pi * freq * t) >= 0 else -1.0


def coin():
    # Two rising square-wave notes, as an arcade coin slot sounds.
    samples = []
    for freq, length in ((988, 0.08), (1319, 0.32)):
        n = int(RATE * length)
        for i in range(n):
            t = i / RATE
            samples.append(0.35 * square(freq, t) * (1 - i / n) ** 1.5)
    return samples


def theme():
    # A calm eight-bar loop: a bass line and an arpeggio, seamless at the loop point.
    bpm = 100
    beat = 60 / bpm
    chords = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)] * 2
    samples = []
    for chord in chords:
        for step in range(8):
            note = chord[step % 3] + (12 if step >= 4 else 0)
            freq = 440 * 2 ** ((note - 69) / 12)
            bass = 440 * 2 ** ((chord[0] - 12 - 69) / 12)
            n = int(RATE * beat / 2)
            for i in range(n):
                t = i / RATE
                env = math.exp(-6 * t)
                samples.append(0.18 * square(freq, t) * env + 0.22 * math.sin(2 * math.pi * bass * t))
    return samples


def main():
    images = ROOT / "Images"
    sounds = ROOT / "Sounds"
    images.mkdir(exist_ok=True)
    sounds.mkdir(exist_ok=True)
    (images / "logorettangolare.svg").write_text(LOGO)
    for name in ["neogeoaesuk", *FLAGS]:
        (images / f"{name}.svg").write_text(pad(name))
    write_wav(sounds / "insertcoin.wav", coin())
    write_wav(sounds / "welcome_theme.wav", theme())


if __name__ == "__main__":
    main()
