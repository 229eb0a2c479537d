"""Writes encoding_cases.hpp beside this file: bytes with Python's base64, URL-safe base64 and hex texts of them,
and texts that Python's strict decoders refuse, which the encoding tests hold ours to.

Run it after changing the cases (`python3 tests/unit/common/base/make_encoding_cases.py`) and commit what it wrote; `--check` only compares, as `./dev lint` does.
"""

import base64
import binascii
import pathlib
import sys

HERE = pathlib.Path(__file__).parent

# (what the case shows, its bytes)
CASES = [
    ("empty", b""),
    ("one byte", b"f"),
    ("two bytes", b"fo"),
    ("three bytes", b"foo"),
    ("four bytes", b"foob"),
    ("five bytes", b"fooba"),
    ("six bytes", b"foobar"),
    ("a zero byte", b"\x00"),
    ("every bit set", b"\xff\xff\xff"),
    ("the digits past 61", b"\xfb\xff\xbf"),
    ("a key's worth", bytes(range(32))),
    ("every byte value", bytes(range(256))),
]

# (what the text shows, a base64 text that Python's strict decoder refuses)
BAD_BASE64 = [
    ("a length not a multiple of four", "Zm9"),
    ("padding in the middle", "Zg==Zm9v"),
    ("three padding characters", "Z==="),
    ("a character outside the alphabet", "Zm9*"),
    ("a URL-safe digit", "-_8="),
    ("a blank", "Zm 9v"),
    ("a line break", "Zm9v\n"),
]

# (what the text shows, a hex text that Python's decoder refuses)
BAD_HEX = [
    ("an odd length", "abc"),
    ("a character outside the alphabet", "0g"),
    ("a blank", "00 11"),
]


def refused(decode, text):
    try:
        decode(text)
    except (binascii.Error, ValueError):
        return True
    return False


def c_bytes(data):
    return '"' + "".join(f"\\x{byte:02X}" for byte in data) + '"sv'


def c_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"sv'


def main():
    lines = [
        "// Written by make_encoding_cases.py from Python's base64 and binascii modules; do not edit.",
        "#pragma once",
        "",
        "#include <string_view>",
        "",
        "namespace tavrel::test {",
        "",
        "using namespace std::string_view_literals;",
        "",
        "struct EncodingCase {",
        "  std::string_view what;",
        "  std::string_view bytes;",
        "  std::string_view base64;     // base64.b64encode(bytes)",
        "  std::string_view base64url;  // base64.urlsafe_b64encode(bytes), its padding taken off",
        "  std::string_view hex;        // bytes.hex()",
        "};",
        "",
        "struct RefusedText {",
        "  std::string_view what;",
        "  std::string_view text;",
        "};",
        "",
        "// clang-format off",
        "inline constexpr EncodingCase kEncodingCases[] = {",
    ]
    for what, data in CASES:
        b64 = base64.b64encode(data).decode()
        url = base64.urlsafe_b64encode(data).decode().rstrip("=")
        assert base64.b64decode(b64, validate=True) == data and bytes.fromhex(data.hex()) == data
        lines.append(f'    {{"{what}", {c_bytes(data)},')
        lines.append(f"     {c_text(b64)}, {c_text(url)}, {c_text(data.hex())}}},")
    lines += [
        "};",
        "",
        "// Each refused by base64.b64decode(text, validate=True).",
        "inline constexpr RefusedText kBadBase64[] = {",
    ]
    for what, text in BAD_BASE64:
        assert refused(lambda t: base64.b64decode(t, validate=True), text), what
        lines.append(f'    {{"{what}", {c_text(text)}}},')
    lines += ["};", "", "// Each refused by binascii.unhexlify(text).", "inline constexpr RefusedText kBadHex[] = {"]
    for what, text in BAD_HEX:
        assert refused(binascii.unhexlify, text), what
        lines.append(f'    {{"{what}", {c_text(text)}}},')
    lines += ["};", "// clang-format on", "", "}  // namespace tavrel::test", ""]
    text = "\n".join(lines)
    if "--check" in sys.argv:
        sys.exit(
            0
            if (HERE / "encoding_cases.hpp").read_text() == text
            else "encoding_cases.hpp is not what make_encoding_cases.py writes: run it"
        )
    (HERE / "encoding_cases.hpp").write_text(text)


if __name__ == "__main__":
    main()
