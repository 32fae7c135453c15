"""The hand-written recognisers accept exactly the languages of the value patterns.

Each recogniser is compared with an equivalent Python ``re`` pattern (bytes
patterns, so ``\\d`` is ASCII; ``[^\\r\\n]`` for the ECMAScript ``.``; ``fullmatch``
for a whole-text match whose ``$`` is the end of the text only).
"""

import random
import re
import subprocess


import morvane

PATTERNS = {
    "true": re.compile(rb"(?i:true|t)"),
    "false": re.compile(rb"(?i:false|f)"),
    "number": re.compile(rb"([+-]?[0-9][0-9]*)?(\.([^\r\n]*e-)?)?([0-9]*)?"),
    "uuid": re.compile(rb"(?i:[0-9a-f]{8}-[0-9a-f]{4}-[0-5][0-9a-f]{3}-[089ab][0-9a-f]{3}-[0-9a-f]{12})"),
    "ipv4": re.compile(rb"((25[0-5]|(2[0-4]|1[0-9]|[1-9]|)[0-9])\.){3}(25[0-5]|(2[0-4]|1[0-9]|[1-9]|)[0-9])"),
    "ipv6": re.compile(rb"(?:[A-F0-9]{1,4}:){7}[A-F0-9]{1,4}"),
}
NAMES = list(PATTERNS)

SEEDS = [
    b"", b"t", b"T", b"true", b"TrUe", b"f", b"False", b"tru", b"truth", b"false\n",
    b"12", b"-3", b"+4", b"1.5", b".5", b"5.", b"1.5e-3", b"1.xe-3", b"12.e-e-3", b"1.\re-3",
    b"1e-5", b"1.5E-3", b"1.5e3", b"-.5", b"1.2.3", b" 1", b"12\n", b"+", b".", b"1.e-",
    b"1.\x00\x0b\xffe-7", b"0" * 50 + b"1",
    b"123e4567-e89b-12d3-a456-426614174000", b"123E4567-E89B-52D3-B456-426614174000",
    b"123e4567-e89b-62d3-a456-426614174000", b"123e4567-e89b-12d3-c456-426614174000",
    b"0.0.0.0", b"255.255.255.255", b"256.1.1.1", b"01.1.1.1", b"1.2.3.4", b"1.2.3.4\n",
    b"192.168.0.1", b"1.2.3", b"1.2.3.4.5", b"249.250.199.100",
    b"FE80:0:0:0:0:0:0:1", b"fe80:0:0:0:0:0:0:1", b"FE80::1", b"FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF",
    b"FFFFF:0:0:0:0:0:0:1", b"1:2:3:4:5:6:7:8:9", b"1:2:3:4:5:6:7:",
]

ALPHABETS = [
    b"0123456789",
    b"0123456789+-.e",
    b"0123456789.e-\r\n\x00\x0b\xff x",
    b"0123456789abcdefABCDEF-",
    b"0123456789.",
    b"0123456789ABCDEFabcdef:",
    b"tTrRuUeEfFaAlLsS",
]


def mutate(rng, text):
    text = bytearray(text)
    for _ in range(rng.randint(1, 3)):
        choice = rng.random()
        position = rng.randint(0, len(text))
        byte = rng.choice(b"0123456789.:-+eEaAfFtT\r\n\x00\xff x")
        if choice < 0.4 and text:
            text[min(position, len(text) - 1)] = byte
        elif choice < 0.7:
            text.insert(position, byte)
        elif text:
            del text[min(position, len(text) - 1)]
    return bytes(text)


def generated_texts(count=60000, seed=20261217):
    rng = random.Random(seed)
    texts = list(SEEDS)
    while len(texts) < count:
        if rng.random() < 0.5:
            texts.append(mutate(rng, rng.choice(SEEDS)))
        else:
            alphabet = rng.choice(ALPHABETS)
            texts.append(bytes(rng.choice(alphabet) for _ in range(rng.randint(0, 40))))
    return texts


def oracle(cpp_build, texts):
    tool = cpp_build / "tests" / "cpp" / "tool_pattern_oracle"
    feed = b"".join(text.hex().encode() + b"\n" for text in texts)
    out = subprocess.run([str(tool)], input=feed, capture_output=True, check=True).stdout
    return out.decode().split("\n")[: len(texts)]


def test_recognisers_accept_exactly_the_pattern_languages(cpp_build):
    texts = generated_texts()
    results = oracle(cpp_build, texts)
    mismatches = []
    for text, bits in zip(texts, results):
        expected = "".join("1" if PATTERNS[name].fullmatch(text) else "0" for name in NAMES)
        if bits != expected:
            mismatches.append((text, bits, expected))
    assert not mismatches[:20]
    # The generated set reaches every pattern's language, not only its complement.
    for index, name in enumerate(NAMES):
        assert sum(bits[index] == "1" for bits in results) > 20, name


def test_recognisers_on_ten_megabyte_texts(cpp_build):
    texts = [b"1" * 10_000_000, b"1." + b"x" * 10_000_000 + b"e-5", b"1." + b"\n" * 10_000_000]
    assert oracle(cpp_build, texts) == ["001000", "001000", "000000"]


def test_eval_datetime_on_ten_megabyte_text():
    text = "2021-03-04" * 1_000_000
    assert morvane.eval_datetime(text) == text
