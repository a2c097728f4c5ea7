/*
 * Turns text or files into JSON values and reports problems as a message, with an empty optional
 * meaning success. A file is read whole by readTextFile, then parseJsonText applies the size and
 * depth limits before the library builds anything. On a reported failure the output is left null,
 * or empty for plain text.
 */
#include "platform/base/json_read.h"

#include <cstdio>
#include <fstream>
#include <new>

namespace pf {

namespace {

// The depth of brackets outside strings. The library's reader is itself iterative, but the values it builds
// are copied, compared and written by recursion everywhere else; one pass bounds all of them.
std::optional<std::string> checkDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    size_t line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\n') ++line;
        // Brackets inside strings do not count. A backslash skips the byte after it, so an escaped
        // quote does not end the string early.
        if (inString) {
            if (ch == '\\')
                ++i;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            // With a limit of 2, the text [[[ is refused at its third bracket.
            if (++depth > maxDepth)
                return "nested deeper than " + std::to_string(maxDepth) + " levels at line " +
                       std::to_string(line);
        } else if (ch == ']' || ch == '}') {
            // Bracket kinds and surplus closers are not matched here; the parser rejects those as
            // syntax errors.
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> checkJsonLimits(std::string_view text, const JsonLimits& limits) {
    // Tested first, so oversized text is not scanned at all.
    if (text.size() > limits.maxBytes) return "larger than " + std::to_string(limits.maxBytes) + " bytes";
    return checkDepth(text, limits.maxDepth);
}

std::optional<std::string> parseJsonText(std::string_view text, nlohmann::json& out,
                                         const JsonLimits& limits) {
    out = nullptr;
    if (auto err = checkJsonLimits(text, limits)) return err;
    try {
        out = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        out = nullptr;
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest names line and column.
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        return "not valid JSON (" + what + ")";
    } catch (const std::bad_alloc&) {
        out = nullptr;
        return "too large to read";
    }
    return std::nullopt;
}

std::optional<std::string> readTextFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return shortForLine(path, 200) + ": cannot be opened";
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        // The last block is usually short and sets the stream's fail state, yet its bytes are
        // valid, so the count decides and not the stream.
        std::streamsize n = in.gcount();
        if (n <= 0) break;
        // Checked before appending, so out never grows past the cap. A file of exactly maxBytes
        // passes.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            out.clear();
            return shortForLine(path, 200) + ": larger than " + std::to_string(maxBytes) + " bytes";
        }
        out.append(buf, static_cast<size_t>(n));
    }
    // Only bad() marks a real read error, because a normal end of file sets the fail bit as well.
    if (in.bad()) {
        out.clear();
        return shortForLine(path, 200) + ": cannot be read";
    }
    return std::nullopt;
}

std::optional<std::string> readJsonText(const std::string& path, nlohmann::json& out,
                                        const JsonLimits& limits) {
    out = nullptr;
    std::string text;
    if (auto err = readTextFile(path, text, limits.maxBytes)) return err;
    // Parse errors carry no file name, so the path is put in front here; readTextFile has already
    // added it to its own.
    if (auto err = parseJsonText(text, out, limits)) return shortForLine(path, 200) + ": " + *err;
    return std::nullopt;
}

std::string shortForLine(std::string_view value, size_t maxChars) {
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // Tested before the next byte is added, so a value of exactly maxChars gets no dots: with
        // a limit of 3, abc stays abc and abcd becomes abc... An escape counts as one, so the
        // result can be longer than the limit.
        if (shown == maxChars) {
            out += "...";
            break;
        }
        // Unsigned, so bytes from 0x80 up are not negative and do not pass for control characters.
        unsigned char ch = static_cast<unsigned char>(value[i]);
        if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch < 0x20 || ch == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
        ++shown;
    }
    return out;
}

}  // namespace pf
