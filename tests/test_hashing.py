"""simple_sha256 and simple_hmac against hashlib and hmac.

On a processor with the SHA extensions these calls run the SHA-extension
compression; the portable compression is checked against it and against the
published vectors in the C++ unit tests.
"""
import ctypes
import hashlib
import hmac
import random
import sys
import threading
import time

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
        ("MD5", "md5"), ("md5", "md5"), ("Md5", "md5"), (b"md5", "md5"),
    ],
)
def test_hmac_engine_chosen_by_whole_upper_cased_name(name, digest):
    data = ["message", "0a0b0c"]
    result = m.simple_hmac(data, name)
    assert result == reference_chain(data, digest)
    assert len(result) == {"md5": 32, "sha1": 40, "sha256": 64}[digest]
    assert set(result) <= set("0123456789abcdef")


@pytest.mark.parametrize("name, shown", [
    ("SHA3", "SHA3"), ("SHA512", "SHA512"), ("sha-256", "sha-256"), ("SHA-256", "SHA-256"), ("SHA 256", "SHA 256"),
    ("", ""), ("SHA256\0", "SHA256\\x00"), (" sha1", " sha1"), ("SHA2561", "SHA2561"), ("MD5 ", "MD5 "),
    ("şha1", "\\xc5\\x9fha1"), (b"\xff\xfe", "\\xff\\xfe"), (bytearray(b"md4"), "md4"),
])
def test_hmac_refuses_an_algorithm_name_it_does_not_know(name, shown):
    # Any other name used to compute HMAC-MD5 without a word.
    with pytest.raises(ValueError) as error:
        m.simple_hmac(["message", "0a0b0c"], name)
    assert str(error.value) == f"unknown algorithm '{shown}' (choose from SHA256, SHA1, MD5)"


def test_hmac_list_length_and_name_checks_in_order():
    # The empty list is refused before the name is looked at; the name before a one-element list.
    with pytest.raises(IndexError):
        m.simple_hmac([], "sha512")
    with pytest.raises(ValueError):
        m.simple_hmac(["only"], "sha512")
    with pytest.raises(IndexError):
        m.simple_hmac(["only"], "sha1")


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


# ---------------------------------------------------------------------------
# Large inputs are hashed with the interpreter lock released.

def run_in_threads(jobs):
    """Runs each job in its own thread at once; returns their results in order."""
    results = [None] * len(jobs)
    errors = []
    start = threading.Barrier(len(jobs))

    def work(index, job):
        try:
            start.wait()
            results[index] = job()
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i, job)) for i, job in enumerate(jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results


def test_two_threads_hash_large_inputs_at_once():
    rng = random.Random(61)
    size = 3 * 1024 * 1024 + 7
    inputs = [rng.randbytes(size), bytearray(rng.randbytes(size)), "é" * (size // 2), rng.randbytes(70_000)]
    expected = [hashlib.sha256(reference.as_bytes(value)).hexdigest() for value in inputs]
    for first in range(len(inputs)):
        second = (first + 1) % len(inputs)
        results = run_in_threads([lambda v=inputs[first]: [m.simple_sha256(v) for _ in range(3)],
                                  lambda v=inputs[second]: [m.simple_sha256(v) for _ in range(3)]])
        assert results == [[expected[first]] * 3, [expected[second]] * 3]


def test_two_threads_run_large_hmac_chains_at_once():
    rng = random.Random(67)
    chains = [[rng.randbytes(2 * 1024 * 1024), "0a0b0c"], ["message", rng.randbytes(100_000).hex(), "ff"],
              [bytearray(rng.randbytes(65536)), "key", "00"]]
    for algo in ("SHA256", "SHA1", "MD5"):
        expected = [reference_chain(chain, ALGORITHMS[algo]) for chain in chains]
        results = run_in_threads([lambda c=chain: m.simple_hmac(c, algo) for chain in chains])
        assert results == expected


def test_a_bytearray_cannot_be_resized_while_it_is_hashed():
    data = bytearray(random.Random(71).randbytes(8 * 1024 * 1024))
    original = bytes(data)
    digests = {hashlib.sha256(original).hexdigest(), hashlib.sha256(original + b"x").hexdigest()}
    refused = []
    done = threading.Event()

    def resize_meanwhile():
        # Runs while the hashing thread has released the lock.
        while not done.is_set() and not refused:
            try:
                data.extend(b"x")
                del data[-1]
            except BufferError as error:
                refused.append(error)

    resizer = threading.Thread(target=resize_meanwhile)
    resizer.start()
    try:
        for _ in range(200):
            assert m.simple_sha256(data) in digests
            if refused:
                break
    finally:
        done.set()
        resizer.join()
    assert refused, "the resize never met the export"
    assert bytes(data[:len(original)]) == original


def test_hmac_items_made_on_demand_stay_alive_for_the_call():
    class Fresh:
        """A sequence that builds a new object for every item it is asked for."""

        def __init__(self, texts):
            self.texts = texts

        def __len__(self):
            return len(self.texts)

        def __getitem__(self, index):
            if index >= len(self.texts):
                raise IndexError(index)
            text = self.texts[index]
            return bytearray(text) if isinstance(text, bytes) else "".join(list(text))

    big = random.Random(73).randbytes(200_000)
    for texts in ([big, "0a0b"], ["message", "key", "ff00"], ["é" * 70_000, big.hex()[:1000]]):
        expected = reference_chain(texts, "sha256")
        assert m.simple_hmac(Fresh(texts), "SHA256") == expected
        assert m.simple_hmac(texts, "SHA256") == expected


def test_hmac_reads_a_bytearray_item_as_it_was_when_taken():
    # A later item's __getitem__ changes an earlier bytearray item: the chain
    # still hashes the bytes the earlier item had when it was taken.
    message = bytearray(b"m" * 100_000)

    class Changing:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            if index == 0:
                return message
            if index == 1:
                message.extend(b"x" * 1_000_000)
                message[:10] = b"0123456789"
                return "0a0b"
            raise IndexError(index)

    expected = reference_chain([b"m" * 100_000, "0a0b"], "sha256")
    assert m.simple_hmac(Changing(), "SHA256") == expected


def run_beside_a_stepping_thread(body):
    """body(steps) while another thread counts steps in steps[0].

    The other thread sleeps between its steps, so it waits for the lock only;
    with a long switch interval it gets the lock during a call only if the
    call releases it.
    """
    steps = [0]
    stop = threading.Event()
    started = threading.Event()

    def step():
        started.set()
        while not stop.is_set():
            steps[0] += 1
            time.sleep(0.0002)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(10.0)
    stepper = threading.Thread(target=step)
    try:
        stepper.start()
        started.wait()
        return body(steps)
    finally:
        stop.set()
        stepper.join()
        sys.setswitchinterval(interval)


@pytest.mark.parametrize("call", [
    lambda data: m.simple_sha256(data),
    lambda data: m.simple_hmac([data, "0a0b"], "SHA256"),
    lambda data: m.simple_hmac(["message", data.hex()[:140_000]], "SHA1"),
], ids=["sha256", "hmac message", "hmac key"])
def test_other_threads_run_while_a_large_input_is_hashed(call):
    data = random.Random(79).randbytes(4 * 1024 * 1024)

    def ran_during_one_of_the_calls(steps):
        for _ in range(50):
            before = steps[0]
            call(data)
            if steps[0] != before:
                return True
        return False

    assert run_beside_a_stepping_thread(ran_during_one_of_the_calls), "no other thread ran during the hashing"


def test_small_inputs_are_hashed_with_the_lock_held():
    def steps_during_small_calls(steps):
        time.sleep(0.01)
        before = steps[0]
        for _ in range(2000):
            m.simple_sha256(b"x" * 1000)
            m.simple_hmac(["x" * 1000, "0a"])
        return steps[0] - before

    assert run_beside_a_stepping_thread(steps_during_small_calls) == 0
