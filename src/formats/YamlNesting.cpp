/*
 * Measures nesting in one pass over the lines, without building a tree. Open block collections are
 * kept as a stack of columns and open brackets as a counter; the result is the greatest sum of the
 * two that was met. Quotes, brackets and block scalars can run over several lines, so their state
 * outlives each line and decides how the next one is read: as structure, as a continuation, or not
 * at all.
 */
#include "YamlNesting.h"

#include <algorithm>
#include <vector>

namespace vorn::formats {

namespace {

enum class Quote { None, Single, Double };

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A block scalar header ("|", ">", "|-", ">2" ...) ends the line: its content lines are text.
bool endsWithBlockScalarHeader(std::string_view line) {
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    std::size_t i = line.size();
    // Steps back over the indentation digit and the chomping sign, so that in "key: |2-" the
    // character before i is the bar.
    while (i > 0 && (line[i - 1] == '-' || line[i - 1] == '+' || (line[i - 1] >= '0' && line[i - 1] <= '9')))
        --i;
    if (i == 0 || (line[i - 1] != '|' && line[i - 1] != '>'))
        return false;
    // The marker has to start the line or follow a blank; the bar in "a|" belongs to a plain
    // scalar.
    return i == 1 || isBlank(line[i - 2]);
}

} // namespace

std::size_t yamlNestingDepth(std::string_view text, std::size_t stopAbove) {
    std::vector<std::size_t> blocks; // indentation columns of the open block collections
    std::size_t flow = 0;
    std::size_t deepest = 0;
    Quote quote = Quote::None;
    std::ptrdiff_t blockScalarIndent = -1; // inside a block scalar: the indentation of its header line

    std::size_t start = 0;
    while (start <= text.size() && deepest <= stopAbove) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;

        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ')
            ++indent;
        const bool blank = indent == line.size();
        std::size_t pos = 0;
        // Indentation has a meaning only outside quotes and brackets; a line that continues one of
        // those is scanned from its first column and leaves the stack alone.
        if (quote == Quote::None && flow == 0) {
            if (blockScalarIndent >= 0) {
                if (blank || std::ptrdiff_t(indent) > blockScalarIndent)
                    continue;
                blockScalarIndent = -1;
            }
            if (blank || line[indent] == '#')
                continue;
            if (indent == 0 && (line[0] == '%' || line.substr(0, 3) == "---" || line.substr(0, 3) == "..."))
                continue;
            // Deeper columns close, and an equal column continues its collection. For "- - x" the
            // stack becomes 0, 2, 4, a depth of 3; a following "  - y" pops 4, keeps 2 and pushes
            // 4 again.
            while (!blocks.empty() && blocks.back() > indent)
                blocks.pop_back();
            if (blocks.empty() || blocks.back() < indent)
                blocks.push_back(indent);
            pos = indent;
            // "- ", "? " and ": " at the start of a line's content each open a level ("- - - x").
            while (pos < line.size() && (line[pos] == '-' || line[pos] == '?' || line[pos] == ':') &&
                   (pos + 1 == line.size() || isBlank(line[pos + 1]))) {
                ++pos;
                while (pos < line.size() && isBlank(line[pos]))
                    ++pos;
                blocks.push_back(pos);
                deepest = std::max(deepest, blocks.size());
            }
            deepest = std::max(deepest, blocks.size());
        }
        char prev = ' ';
        for (; pos < line.size(); ++pos) {
            const char c = line[pos];
            if (quote == Quote::Double) {
                if (c == '\\')
                    ++pos;
                else if (c == '"')
                    quote = Quote::None;
            } else if (quote == Quote::Single) {
                if (c == '\'') {
                    if (pos + 1 < line.size() && line[pos + 1] == '\'')
                        ++pos;
                    else
                        quote = Quote::None;
                }
            } else if (c == '#' && isBlank(prev)) {
                break;
            } else if ((c == '"' || c == '\'') &&
                       (isBlank(prev) || prev == '[' || prev == '{' || prev == ',' || prev == ':')) {
                // A quote opens only where a value can begin, so the apostrophe in "don't" does
                // not swallow the text after it.
                quote = c == '"' ? Quote::Double : Quote::Single;
            } else if (c == '[' || c == '{') {
                ++flow;
                deepest = std::max(deepest, blocks.size() + flow);
                // Checked at each bracket, as a single line may hold the whole text.
                if (deepest > stopAbove)
                    return deepest;
            } else if ((c == ']' || c == '}') && flow > 0) {
                --flow;
            }
            prev = c;
        }
        if (quote == Quote::None && flow == 0 && endsWithBlockScalarHeader(line))
            blockScalarIndent = std::ptrdiff_t(indent);
    }
    return deepest;
}

} // namespace vorn::formats
