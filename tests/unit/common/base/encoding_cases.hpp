// Written by make_encoding_cases.py from Python's base64 and binascii modules; do not edit.
#pragma once

#include <string_view>

namespace tavrel::test {

using namespace std::string_view_literals;

struct EncodingCase {
  std::string_view what;
  std::string_view bytes;
  std::string_view base64;     // base64.b64encode(bytes)
  std::string_view base64url;  // base64.urlsafe_b64encode(bytes), its padding taken off
  std::string_view hex;        // bytes.hex()
};

struct RefusedText {
  std::string_view what;
  std::string_view text;
};

// clang-format off
inline constexpr EncodingCase kEncodingCases[] = {
    {"empty", ""sv,
     ""sv, ""sv, ""sv},
    {"one byte", "\x66"sv,
     "Zg=="sv, "Zg"sv, "66"sv},
    {"two bytes", "\x66\x6F"sv,
     "Zm8="sv, "Zm8"sv, "666f"sv},
    {"three bytes", "\x66\x6F\x6F"sv,
     "Zm9v"sv, "Zm9v"sv, "666f6f"sv},
    {"four bytes", "\x66\x6F\x6F\x62"sv,
     "Zm9vYg=="sv, "Zm9vYg"sv, "666f6f62"sv},
    {"five bytes", "\x66\x6F\x6F\x62\x61"sv,
     "Zm9vYmE="sv, "Zm9vYmE"sv, "666f6f6261"sv},
    {"six bytes", "\x66\x6F\x6F\x62\x61\x72"sv,
     "Zm9vYmFy"sv, "Zm9vYmFy"sv, "666f6f626172"sv},
    {"a zero byte", "\x00"sv,
     "AA=="sv, "AA"sv, "00"sv},
    {"every bit set", "\xFF\xFF\xFF"sv,
     "////"sv, "____"sv, "ffffff"sv},
    {"the digits past 61", "\xFB\xFF\xBF"sv,
     "+/+/"sv, "-_-_"sv, "fbffbf"sv},
    {"a key's worth", "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"sv,
     "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="sv, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"sv, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"sv},
    {"every byte value", "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2A\x2B\x2C\x2D\x2E\x2F\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3A\x3B\x3C\x3D\x3E\x3F\x40\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A\x5B\x5C\x5D\x5E\x5F\x60\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A\x7B\x7C\x7D\x7E\x7F\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"sv,
     "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w=="sv, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0-P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn-AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq-wsbKztLW2t7i5uru8vb6_wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t_g4eLj5OXm5-jp6uvs7e7v8PHy8_T19vf4-fr7_P3-_w"sv, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"sv},
};

// Each refused by base64.b64decode(text, validate=True).
inline constexpr RefusedText kBadBase64[] = {
    {"a length not a multiple of four", "Zm9"sv},
    {"padding in the middle", "Zg==Zm9v"sv},
    {"three padding characters", "Z==="sv},
    {"a character outside the alphabet", "Zm9*"sv},
    {"a URL-safe digit", "-_8="sv},
    {"a blank", "Zm 9v"sv},
    {"a line break", "Zm9v\n"sv},
};

// Each refused by binascii.unhexlify(text).
inline constexpr RefusedText kBadHex[] = {
    {"an odd length", "abc"sv},
    {"a character outside the alphabet", "0g"sv},
    {"a blank", "00 11"sv},
};
// clang-format on

}  // namespace tavrel::test
