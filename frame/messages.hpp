// The message catalogue: every text the tools print, stored as its Shift_JIS
// (code page 932) bytes and written without conversion. Octal escapes keep a
// trail byte from merging with the next character (a hex escape would swallow
// following hex digits) and keep the 0x5C trail byte of the katakana so from
// being read as an escape.
#pragma once

#include <string_view>

namespace messages {

// "メモリなし\n": No memory.
inline constexpr std::string_view no_memory = "\203\201\203\202\203\212\202\310\202\265\n";

// " %s が読めない\n": (input file name) cannot be read.
inline constexpr std::string_view cannot_read = " %s \202\252\223\307\202\337\202\310\202\242\n";

// "元データサイズが大きすぎます。": The source data size is too large.
// No line feed at the end: the shell prompt continues on the same line.
inline constexpr std::string_view too_large =
    "\214\263\203f\201[\203^\203T\203C\203Y\202\252\221\345\202\253\202\267\202\254\202\334\202\267\201B";

// " %s に書き込めない\n": Cannot write to (output file name).
inline constexpr std::string_view cannot_write = " %s \202\311\217\221\202\253\215\236\202\337\202\310\202\242\n";

// "使い方:\n >%s [入力ファイル名] [出力ファイル名] [変数名]\n"
// Usage: program path, then input file name, output file name, variable name.
inline constexpr std::string_view mkarray_usage =
    "\216g\202\242\225\373:\n"
    " >%s [\223\374\227\315\203t\203@\203C\203\213\226\274]"
    " [\217o\227\315\203t\203@\203C\203\213\226\274]"
    " [\225\317\220\224\226\274]\n";

// "\n入力ファイルのデータをC言語のテキストデータにして出力ファイル名に書き込みます。\n"
// Turns the data of the input file into C-language text data and writes it to
// the output file name.
inline constexpr std::string_view mkarray_description =
    "\n\223\374\227\315\203t\203@\203C\203\213\202\314\203f\201[\203^\202\360C\214\276\214\352"
    "\202\314\203e\203L\203X\203g\203f\201[\203^\202\311\202\265\202\304"
    "\217o\227\315\203t\203@\203C\203\213\226\274\202\311"
    "\217\221\202\253\215\236\202\335\202\334\202\267\201B\n";

// "使い方:\n >%s [入力ファイル] [出力ファイル] {type('%c%c')} {id(%d)}\n"
// Usage: program path, input file, output file, then type and id with their
// starting values.
inline constexpr std::string_view resstamp_usage =
    "\216g\202\242\225\373:\n"
    " >%s [\223\374\227\315\203t\203@\203C\203\213]"
    " [\217o\227\315\203t\203@\203C\203\213]"
    " {type('%c%c')} {id(%d)}\n";

// "\n入力ファイルにQuorvaneリソースヘッダを付加し、出力ファイル名に書き込みます。\n"
// Adds a Quorvane resource header to the input file and writes it to the
// output file name.
inline constexpr std::string_view resstamp_description =
    "\n\223\374\227\315\203t\203@\203C\203\213\202\311Quorvane"
    "\203\212\203\134\201[\203X\203w\203b\203_\202\360\225t\211\301\202\265\201A"
    "\217o\227\315\203t\203@\203C\203\213\226\274\202\311"
    "\217\221\202\253\215\236\202\335\202\334\202\267\201B\n";

}  // namespace messages
