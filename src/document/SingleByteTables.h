#pragma once

// Byte -> UTF-16 unit tables of the single-byte encodings a control file may declare.
// Generated from iconv by tools/make_single_byte_tables.py; 0xFFFF marks an unmapped byte.

namespace xml::tables {

inline constexpr char16_t kUnmapped = 0xFFFF;

extern const char16_t kIso8859_1[256];
extern const char16_t kIso8859_2[256];
extern const char16_t kIso8859_3[256];
extern const char16_t kIso8859_4[256];
extern const char16_t kIso8859_5[256];
extern const char16_t kIso8859_6[256];
extern const char16_t kIso8859_7[256];
extern const char16_t kIso8859_8[256];
extern const char16_t kIso8859_9[256];
extern const char16_t kIso8859_10[256];
extern const char16_t kIso8859_13[256];
extern const char16_t kIso8859_14[256];
extern const char16_t kIso8859_15[256];
extern const char16_t kKoi8R[256];
extern const char16_t kMacRoman[256];
extern const char16_t kWindows1250[256];
extern const char16_t kWindows1251[256];
extern const char16_t kWindows1252[256];

} // namespace xml::tables
