"""Writes utf8_cases.hpp beside this file: bytes that are and are not UTF-8, with what Python's own decoder makes of
them, which the text tests hold our decoders to.

Python's decoder replaces each maximal subpart of a broken sequence with one U+FFFD, as the Unicode standard
recommends and browsers do. Run it after changing the cases (`python3 tests/unit/common/base/make_utf8_cases.py`)
and commit what it wrote; `--check` only compares, as `./dev lint` does.
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).parent

# (what the case shows, its bytes)
CASES = [
    # Valid text.
    ("empty", b""),
    ("ASCII", b"plain text"),
    ("a NUL among ASCII", b"a\x00b"),
    ("two bytes", "é".encode()),
    ("three bytes", "€".encode()),
    ("four bytes", "😀".encode()),
    ("the highest two-byte character", "\u07ff".encode()),
    ("the last character before the surrogates", "\ud7ff".encode()),
    ("the first character after the surrogates", "\ue000".encode()),
    ("U+FFFF", "\uffff".encode()),
    ("U+10000", "\U00010000".encode()),
    ("U+10FFFF", "\U0010ffff".encode()),
    ("mixed text", "Grüße, 世界 😀!".encode()),
    ("U+FFFD itself", "\ufffd".encode()),
    # Truncated sequences.
    ("a lone two-byte lead", b"\xc3"),
    ("a two-byte lead before ASCII", b"\xc3A"),
    ("a three-byte lead alone", b"\xe2"),
    ("two of three bytes at the end", b"\xe2\x82"),
    ("two of three bytes before ASCII", b"\xe2\x82A"),
    ("two of three bytes between ASCII", b"A\xe2\x82B"),
    ("three of four bytes at the end", b"\xf0\x9f\x98"),
    ("three of four bytes before ASCII", b"\xf0\x9f\x98A"),
    ("two of four bytes before a whole character", b"\xf0\x9f\xc3\xa9"),
    ("a lead where a continuation belongs", b"\xe2\xe2\x82\xac"),
    ("truncated leads in a row", b"\xe1\x80\xe2\xf0\x91\x92\xf1\xbf\x41"),
    # Overlong forms.
    ("overlong NUL", b"\xc0\x80"),
    ("overlong slash", b"\xc0\xaf"),
    ("overlong C1 lead", b"\xc1\xbf"),
    ("overlong three-byte NUL", b"\xe0\x80\x80"),
    ("overlong three-byte U+07FF", b"\xe0\x9f\xbf"),
    ("overlong E0 80 alone", b"\xe0\x80"),
    ("overlong four-byte NUL", b"\xf0\x80\x80\x80"),
    ("overlong four-byte U+FFFF", b"\xf0\x8f\xbf\xbf"),
    ("overlong F0 80 alone", b"\xf0\x80"),
    ("overlong five bytes", b"\xf8\x80\x80\x80\xaf"),
    # Surrogates.
    ("a high surrogate", b"\xed\xa0\x80"),
    ("a low surrogate", b"\xed\xbf\xbf"),
    ("a surrogate pair in three-byte forms", b"\xed\xa0\xbd\xed\xb8\x80"),
    ("a surrogate's first two bytes", b"\xed\xa0"),
    # Past U+10FFFF.
    ("U+110000", b"\xf4\x90\x80\x80"),
    ("F4 90 alone", b"\xf4\x90"),
    ("an F5 lead", b"\xf5\x80\x80\x80"),
    ("an F7 lead", b"\xf7\xbf\xbf\xbf"),
    ("a five-byte form", b"\xf8\x88\x80\x80\x80"),
    ("a six-byte form", b"\xfc\x84\x80\x80\x80\x80"),
    ("FE and FF", b"\xfe\xff"),
    # Stray continuation bytes.
    ("a lone continuation", b"\x80"),
    ("continuations in a row", b"\x80\xbf\x80"),
    ("a continuation between ASCII", b"A\x80B"),
    ("a continuation after a whole character", b"\xc3\xa9\xa9"),
    ("a continuation after a four-byte character", b"\xf0\x9f\x98\x80\x80"),
    # Latin-1 taken for UTF-8.
    ("Latin-1", "café naïve".encode("latin-1")),
]


def c_bytes(data):
    """A C++ string_view literal of exactly these bytes."""
    return '"' + "".join(f"\\x{byte:02X}" for byte in data) + '"sv'


def c_units(text):
    """A C++ u16string_view literal of the text's UTF-16 units."""
    encoded = text.encode("utf-16-le", "surrogatepass")
    units = [int.from_bytes(encoded[i : i + 2], "little") for i in range(0, len(encoded), 2)]
    return 'u"' + "".join(f"\\x{unit:04X}" for unit in units) + '"sv'


def valid_prefix(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as fault:
        return fault.start
    return len(data)


def main():
    lines = [
        "// Written by make_utf8_cases.py from Python's UTF-8 decoder; do not edit.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "#include <string_view>",
        "",
        "namespace tavrel::test {",
        "",
        "using namespace std::string_view_literals;",
        "",
        "struct Utf8Case {",
        "  std::string_view what;",
        "  std::string_view bytes;",
        '  std::string_view replaced;  // bytes.decode("utf-8", "replace"), as UTF-8',
        "  std::u16string_view utf16;  // the same, as UTF-16",
        "  size_t valid_prefix;        // where the strict decoder finds its first fault, or the length",
        "};",
        "",
        "// clang-format off",
        "inline constexpr Utf8Case kUtf8Cases[] = {",
    ]
    for what, data in CASES:
        text = data.decode("utf-8", "replace")
        lines.append(f'    {{"{what}",')
        lines.append(f"     {c_bytes(data)}, {c_bytes(text.encode())}, {c_units(text)}, {valid_prefix(data)}}},")
    lines += ["};", "// clang-format on", "", "}  // namespace tavrel::test", ""]
    text = "\n".join(lines)
    if "--check" in sys.argv:
        sys.exit(
            0
            if (HERE / "utf8_cases.hpp").read_text() == text
            else "utf8_cases.hpp is not what make_utf8_cases.py writes: run it"
        )
    (HERE / "utf8_cases.hpp").write_text(text)


if __name__ == "__main__":
    main()
