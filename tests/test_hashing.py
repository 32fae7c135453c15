"""simple_sha256 and simple_hmac against hashlib and hmac.

On a processor with the SHA extensions these calls run the SHA-extension
compression; the portable compression is checked against it and against the
published vectors in the C++ unit tests.
"""
import ctypes
import hashlib
import hmac
import random

import pytest

import _morvane as m
import reference

ALGORITHMS = {"SHA256": "sha256", "SHA1": "sha1", "MD5": "md5"}


_strtol = ctypes.CDLL(None).strtol
_strtol.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int]
_strtol.restype = ctypes.c_long


def strtol_byte(piece: bytes) -> int:
    """One key byte as the C library reads the piece: strtol base 16, low 8 bits."""
    return _strtol(piece, None, 16) & 0xFF


def test_the_reference_reads_keys_as_strtol_does():
    alphabet = b"0123456789abcdefABCDEFxX+- \t\n\0z\xff"
    pieces = [bytes([a]) for a in alphabet] + [bytes([a, b]) for a in alphabet for b in alphabet]
    assert [reference.hex_to_bytes(piece) for piece in pieces] == [bytes([strtol_byte(piece)]) for piece in pieces]


reference_chain = reference.hmac_chain


@pytest.fixture(scope="module")
def rng():
    return random.Random(5)


# ---- simple_sha256 ---------------------------------------------------------

def test_sha256_matches_hashlib_for_lengths_0_to_300(rng):
    for n in range(301):
        data = rng.randbytes(n)
        assert m.simple_sha256(data) == hashlib.sha256(data).hexdigest(), n


@pytest.mark.parametrize("n", [1 << 20, (16 << 20) + 55, (3 << 20) + 63])
def test_sha256_matches_hashlib_for_large_inputs(n):
    data = random.Random(n).randbytes(n)
    assert m.simple_sha256(data) == hashlib.sha256(data).hexdigest()


class StrSub(str):
    pass


class BytesSub(bytes):
    pass


@pytest.mark.parametrize("value", ["abc", b"abc", bytearray(b"abc"), StrSub("abc"), BytesSub(b"abc")])
def test_sha256_text_kinds_hash_the_same_bytes(value):
    assert m.simple_sha256(value) == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"


def test_sha256_of_str_hashes_its_utf8():
    assert m.simple_sha256("é") == hashlib.sha256(b"\xc3\xa9").hexdigest()
    text = "zürich ☃ 𝄞" * 1000
    assert m.simple_sha256(text) == hashlib.sha256(text.encode()).hexdigest()


@pytest.mark.parametrize("value", [123, 1.5, ["abc"], ("abc",), memoryview(b"abc"), object(), "a\udc80b"])
def test_sha256_refuses_other_objects_with_runtime_error(value):
    with pytest.raises(RuntimeError, match="Unable to cast"):
        m.simple_sha256(value)


def test_sha256_refuses_none_with_type_error():
    with pytest.raises(TypeError):
        m.simple_sha256(None)


# ---- simple_hmac -----------------------------------------------------------

@pytest.mark.parametrize("digest", ["md5", "sha1", "sha256"])
def test_hmac_matches_reference_for_messages_0_to_300(digest, rng):
    for n in range(301):
        message = rng.randbytes(n)
        key = rng.randbytes(rng.randrange(0, 140)).hex().encode()[: rng.randrange(0, 140)]
        assert m.simple_hmac([message, key], digest) == reference_chain([message, key], digest), n


@pytest.mark.parametrize("digest", ["md5", "sha1", "sha256"])
@pytest.mark.parametrize("key_length", [0, 1, 63, 64, 65, 200])
def test_hmac_keys_around_the_block_size(digest, key_length, rng):
    # The raw key d1 has key_length bytes; a hex text keeps the decoded key
    # meaningful too, and a random-byte key exercises the non-hex reading.
    hex_key = rng.randbytes(key_length).hex()[:key_length]
    raw_key = rng.randbytes(key_length)
    for key in (hex_key, raw_key):
        data = ["payload", key, "00ff" * key_length]
        assert m.simple_hmac(data, digest) == reference_chain(data, digest)


@pytest.mark.parametrize("length", [2, 3, 5, 9])
def test_hmac_chains_of_several_elements(length, rng):
    data = [rng.randbytes(rng.randrange(0, 200)).hex() for _ in range(length)]
    for digest in ALGORITHMS.values():
        assert m.simple_hmac(data, digest) == reference_chain(data, digest)


def test_hmac_of_large_message():
    message = random.Random(1).randbytes((4 << 20) + 3)
    assert m.simple_hmac([message, "6b6579"]) == reference_chain([message, "6b6579"], "sha256")


def test_hmac_two_letter_example():
    first = hmac.new(b"k", b"m", "sha256").hexdigest()
    assert m.simple_hmac(["m", "k"]) == hmac.new(b"\x00", first.encode(), "sha256").hexdigest()
    assert m.simple_hmac(["k", "m"]) != m.simple_hmac(["m", "k"])


@pytest.mark.parametrize(
    "name, digest",
    [
        ("SHA256", "sha256"), ("sha256", "sha256"), ("Sha256", "sha256"), (b"sha256", "sha256"),
        (bytearray(b"SHA256"), "sha256"),
        ("SHA1", "sha1"), ("sha1", "sha1"), ("Sha1", "sha1"), (b"SHA1", "sha1"),
        ("MD5", "md5"), ("md5", "md5"), ("SHA3", "md5"), ("SHA512", "md5"), ("sha-256", "md5"),
        ("SHA 256", "md5"), ("", "md5"), ("SHA256\0", "md5"), (" sha1", "md5"), ("SHA2561", "md5"),
        ("şha1", "md5"), (b"\xff\xfe", "md5"),
    ],
)
def test_hmac_engine_chosen_by_whole_upper_cased_name(name, digest):
    data = ["message", "0a0b0c"]
    result = m.simple_hmac(data, name)
    assert result == reference_chain(data, digest)
    assert len(result) == {"md5": 32, "sha1": 40, "sha256": 64}[digest]
    assert set(result) <= set("0123456789abcdef")


def test_hmac_default_is_sha256():
    assert m.simple_hmac(["a", "b"]) == m.simple_hmac(["a", "b"], "SHA256") == reference_chain(["a", "b"], "sha256")


def test_hmac_item_kinds_and_sequence_kinds():
    texts = ["m", "0102", "ff"]
    expected = reference_chain(texts, "sha1")
    assert m.simple_hmac(tuple(texts), "sha1") == expected
    assert m.simple_hmac(["m", b"0102", bytearray(b"ff")], "sha1") == expected
    # A str item stands for its UTF-8 bytes.
    assert m.simple_hmac(["é", "ü"], "md5") == reference_chain([b"\xc3\xa9", b"\xc3\xbc"], "md5")


@pytest.mark.parametrize(
    "texts",
    [
        ["0aFf"], ["abc"], ["zz"], [" 7"], ["-1"], ["0x"], [""], ["+f"], ["-f"], ["\t1"], ["x1"], ["1x"],
        ["0x12"], ["\x00a"], ["ÿ"],
    ],
)
def test_hmac_decodes_keys_as_strtol_pieces(texts):
    data = ["message", "k"] + texts
    assert m.simple_hmac(data, "md5") == reference_chain(data, "md5")


def test_hex_pieces_over_every_ascii_pair():
    # One chain per piece would be slow; a long key of many pieces checks them
    # all at once against the C library's strtol.
    pieces = [bytes([a, b]) for a in range(1, 128) for b in range(1, 128)]
    key = b"".join(pieces)
    assert m.simple_hmac([b"m", key], "sha1") == reference_chain([b"m", key], "sha1")


@pytest.mark.parametrize("algo", ["SHA256", "md5", "junk"])
def test_hmac_of_empty_list_is_index_error(algo):
    message = "vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)"
    with pytest.raises(IndexError) as error:
        m.simple_hmac([], algo)
    assert str(error.value) == message


def test_hmac_of_one_element_is_index_error():
    message = "vector::_M_range_check: __n (which is 1) >= this->size() (which is 1)"
    with pytest.raises(IndexError) as error:
        m.simple_hmac(["only"])
    assert str(error.value) == message


@pytest.mark.parametrize(
    "args",
    [
        ("abc",), (b"abc",), ([1, 2],), (["a", None],), (["a", "\udc80"],), (["a", "b"], None), (None,),
        ((x for x in ["a", "b"]),),
    ],
)
def test_hmac_refused_arguments_are_type_errors(args):
    with pytest.raises(TypeError):
        m.simple_hmac(*args)


def test_hmac_sequence_errors_pass_through():
    class Broken:
        def __len__(self):
            raise LookupError("no length")

        def __getitem__(self, index):
            raise LookupError("no item")

    with pytest.raises(LookupError):
        m.simple_hmac(Broken())
