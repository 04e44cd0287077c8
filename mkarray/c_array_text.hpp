// The layout of mkarray's C array text, in one place for its writer, its
// reader and the step that joins the writer's pieces: "char NAME[N]={", the
// values three characters wide, right-aligned, 16 to a line with a comma
// between them, every line after the first opened by a tab, then "};" and
// the line end.
#pragma once

#include <cstddef>

inline constexpr std::size_t kValuesPerLine = 16;
inline constexpr std::size_t kFieldWidth = 3;
inline constexpr unsigned kLargestValue = 255;

inline constexpr char kArrayOpening[] = "char ";  // then NAME
inline constexpr char kCountOpening[] = "[";      // then N in decimal
inline constexpr char kValuesOpening[] = "]={";
inline constexpr char kValueSeparator[] = ",";

// As the writer hands them to its text stream, which stores each line feed as CR LF.
inline constexpr char kLineBreak[] = "\n\t";
inline constexpr char kArrayClosing[] = "};\n";

// As a file holds them.
inline constexpr char kStoredLineSeparator[] = ",\r\n\t";  // the separator, then the line break
inline constexpr char kStoredArrayClosing[] = "};\r\n";

// The length of one of the texts above.
template <std::size_t size>
constexpr std::size_t text_length(const char (&)[size])
{
    return size - 1;
}
