#!/usr/bin/env python3
"""Reads a precompiled chunk with struct alone and prints what it holds, one function per line.

Usage: read_chunk.py FILE. Exits 1 when the header or a record does not parse."""
import struct
import sys


def main(path):
    data = open(path, 'rb').read()
    if data[:4] != b'\x1bLua' or data[4] != 0x40:
        return 1
    order = '<' if data[5] == 1 else '>'
    if list(data[6:13]) != [4, 4, 4, 32, 6, 9, 8]:
        return 1
    if int(struct.unpack(order + 'd', data[13:21])[0]) != 314159265:
        return 1
    pos = 21

    def take(fmt):
        nonlocal pos
        size = struct.calcsize(fmt)
        value = struct.unpack(order + fmt, data[pos:pos + size])
        pos += size
        return value[0]

    def string():
        nonlocal pos
        n = take('I')
        text = data[pos:pos + n]
        pos += n
        return text[:-1].decode('latin-1') if n else None

    def function(depth):
        source = string()
        line = take('i')
        params = take('i')
        vararg = take('B')
        take('i')  # maximum stack size
        for _ in range(take('i')):
            string()
            take('i')
            take('i')
        for _ in range(take('i')):
            take('i')
        strings = [string() for _ in range(take('i'))]
        numbers = [take('d') for _ in range(take('i'))]
        nested = take('i')
        print('%sfunction %s:%d params=%d vararg=%d strings=%s numbers=%s' %
              ('  ' * depth, source, line, params, vararg, strings, numbers))
        for _ in range(nested):
            function(depth + 1)
        code = [take('I') for _ in range(take('i'))]
        if not code or code[-1] != 0:
            raise ValueError('last instruction is not END')

    function(0)
    return 0 if pos == len(data) else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
