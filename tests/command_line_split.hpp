// A Windows command line split back into its arguments as the Microsoft C
// runtime splits it, in a code page with two-byte characters; shared by the
// unit tests and the fuzz target, free of any test framework.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Blanks and tabs part arguments outside quotes; 2N backslashes and a quote
// give N backslashes and toggle quoting, 2N+1 give N and a literal quote;
// other backslashes stay. A lead byte and the byte after it are one
// character, taken as they stand: that byte is never a backslash or a quote.
// The program's own entry runs to its closing quote. No result for a line
// the runtimes read differently: "" inside quotes (a literal quote to some,
// the end of the quoting to others), or a lead byte that ends the line.
inline std::optional<std::vector<std::string>> split_as_the_c_runtime(const std::string& line,
                                                                      bool (*is_lead_byte)(unsigned char))
{
    std::vector<std::string> words;
    std::size_t i = 0;
    const auto lead = [&](std::size_t at) { return is_lead_byte(static_cast<unsigned char>(line[at])); };

    std::string program;
    const bool quoted_program = !line.empty() && line[0] == '"';
    i = quoted_program ? 1 : 0;
    while (i < line.size() && (quoted_program ? line[i] != '"' : line[i] != ' ' && line[i] != '\t')) {
        const std::size_t size = lead(i) ? 2 : 1;
        if (i + size > line.size())
            return std::nullopt;
        program.append(line, i, size);
        i += size;
    }
    if (quoted_program && i < line.size())
        ++i;
    words.push_back(program);

    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        std::string word;
        bool quoted = false;
        for (;;) {
            std::size_t run = 0;
            while (i + run < line.size() && line[i + run] == '\\')
                ++run;
            if (i + run < line.size() && line[i + run] == '"') {
                word.append(run / 2, '\\');
                i += run + 1;
                if (run % 2 == 1) {
                    word += '"';
                    continue;
                }
                if (quoted && i < line.size() && line[i] == '"')
                    return std::nullopt;
                quoted = !quoted;
                continue;
            }
            word.append(run, '\\');
            i += run;
            if (i == line.size() || (!quoted && (line[i] == ' ' || line[i] == '\t')))
                break;
            const std::size_t size = lead(i) ? 2 : 1;
            if (i + size > line.size())
                return std::nullopt;
            word.append(line, i, size);
            i += size;
        }
        words.push_back(word);
    }
    return words;
}
