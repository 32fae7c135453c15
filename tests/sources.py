"""Sources the tests hand to the readers beside bytes, paths and files."""

import io


class Unseekable(io.RawIOBase):
    """A raw stream over bytes that cannot seek (a pipe's kind): read from start to end only."""

    def __init__(self, data: bytes):
        self.inner = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, buffer):
        return self.inner.readinto(buffer)
