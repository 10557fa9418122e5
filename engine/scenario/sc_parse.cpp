// The cell parsers: "$" command rows, effect tags and comma lists. All of them walk
// Shift-JIS text by characters, so a trail byte is never a separator, quote or escape,
// and nothing is limited in length.
#include "engine/base/format_string.h"
#include "engine/parse/text_scanner.h"
#include "engine/scenario/scenario.h"
#include "platform/sjis_text.h"

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Reads "$cmd p1, p2": the command, with its '$', runs to the first space (not a tab), and the
// parameters are split by commas. $go "a,b", c gives "$go" with "a,b" and "c". Unquoted parameters
// keep trailing blanks ("a , b" gives "a " and "b"), and a final comma adds no empty parameter.
class CommandLineReader {
public:
    explicit CommandLineReader(std::string_view text) : text_(text) {}

    // False on a format error.
    bool Read(ScCommandLine* out) {
        while (!AtEnd() && Peek() != ' ') Copy(out->command);
        SkipBlanks();
        while (!AtEnd()) {
            std::string param;
            // A quoted parameter may hold commas and escaped quotes; text after its closing quote
            // that is not a comma starts the next parameter.
            if (Peek() == '"') {
                ++pos_;
                for (;;) {
                    if (AtEnd()) return false;
                    if (Peek() == '"') break;
                    if (Peek() == '\\') {
                        if (!Escape(param)) return false;
                    } else {
                        Copy(param);
                    }
                }
                ++pos_;
                out->params.push_back(std::move(param));
                SkipBlanks();
                if (!AtEnd() && Peek() == ',') {
                    ++pos_;
                    SkipBlanks();
                }
            } else {
                while (!AtEnd() && Peek() != ',') {
                    if (Peek() == '"') return false;
                    if (Peek() == '\\') {
                        if (!Escape(param)) return false;
                    } else {
                        Copy(param);
                    }
                }
                out->params.push_back(std::move(param));
                if (AtEnd()) return true;
                ++pos_;
                SkipBlanks();
            }
        }
        return true;
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return text_[pos_]; }
    void SkipBlanks() {
        while (!AtEnd() && IsSpaceOrTab(Peek())) ++pos_;
    }
    void Copy(std::string& to) {
        const size_t len = plat::SjisCharLength(text_, pos_);
        to.append(text_.substr(pos_, len));
        pos_ += len;
    }
    // A backslash takes the next character as it is; false when none follows.
    bool Escape(std::string& to) {
        ++pos_;
        if (AtEnd()) return false;
        Copy(to);
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Blanks between tag parts include line breaks, unlike the command row, where only spaces and tabs
// are skipped.
bool IsTagBlank(const std::string& c) { return c == " " || c == "\t" || c == "\r" || c == "\n"; }

}  // namespace

HRESULT GearScenario::ParseCommandLine(const char* text, ScCommandLine* out) {
    if (!out) return E_FAIL;
    // out is cleared first; on a format error it keeps the command and the parameters read before
    // the error.
    out->command.clear();
    out->params.clear();
    if (!text || text[0] != '$') return E_FAIL;
    if (CommandLineReader(text).Read(out)) return S_OK;
    static const std::string format = GearSjis("書式エラー [%s]");
    TraceFormat(format.c_str(), text);
    return SC_E_FORMAT;
}

HRESULT GearScenario::ParseEffectTags(const char* text, std::vector<ScEffectTag>* out) {
    if (!out) return E_FAIL;
    // Tags look like <shake time=300 loop>: a name, then keys with or without = values. A key with
    // no = gets "true", so that tag gives time "300" and loop "true", and a repeated key keeps its
    // last value. out is appended to, not cleared.
    GearTextScanner scan(text ? text : "");
    auto fail = [this](int code) {
        static const std::string format = GearSjis("コマンド書式エラー(%d)");
        TraceFormat(format.c_str(), code);
        return SC_E_FORMAT;
    };
    auto skipBlanks = [&scan] {
        while (!scan.IsEnd() && IsTagBlank(scan.PeekCharString())) scan.Next();
    };
    // Characters up to a blank or one of the stops (not consumed); false at the end.
    auto readUntil = [&scan](std::string& to, const char* stops) {
        for (;;) {
            if (scan.IsEnd()) return false;
            const std::string c = scan.PeekCharString();
            if (IsTagBlank(c) || (c.size() == 1 && std::string_view(stops).find(c[0]) != std::string_view::npos))
                return true;
            to += c;
            scan.Next();
        }
    };
    // A quoted value after its opening quote; 0, or the error of an end inside / after a backslash.
    auto readQuoted = [&scan](std::string& to, const char* quote, int endError, int escapeError) {
        for (;;) {
            if (scan.IsEnd()) return endError;
            if (scan.Match(quote, true)) return 0;
            // The backslash is consumed and the next character is kept as it is, so an escaped
            // quote does not end the value; a backslash at the end gives escapeError.
            if (scan.Match("\\", true) && scan.IsEnd()) return escapeError;
            to += scan.PeekCharString();
            scan.Next();
        }
    };

    for (;;) {
        skipBlanks();
        if (scan.IsEnd()) return S_OK;
        // Each failure point traces its own number: 0 for text outside a tag, 1 for an empty tag,
        // 2 for a name that runs to the end.
        if (!scan.Match("<", true)) return fail(0);
        skipBlanks();
        if (scan.Match(">", true)) return fail(1);
        ScEffectTag tag;
        if (!readUntil(tag.name, ">")) return fail(2);
        for (;;) {
            skipBlanks();
            if (scan.Match(">", true)) break;
            std::string key;
            // The key stops at a blank, '=' or '>'; the end of text inside it is error 4 and just
            // after it error 12, so an unclosed tag fails.
            if (!readUntil(key, "=>")) return fail(4);
            skipBlanks();
            if (scan.IsEnd()) return fail(12);
            std::string value = "true";
            if (scan.Match("=", true)) {
                skipBlanks();
                value.clear();
                int error = 0;
                if (scan.Match("\"", true)) {
                    error = readQuoted(value, "\"", 6, 7);
                } else if (scan.Match("'", true)) {
                    error = readQuoted(value, "'", 8, 9);
                } else {
                    // An unquoted value runs to a blank or '>' and takes the character after a
                    // backslash as it is; the end of text inside it is error 10, and right after a
                    // backslash error 11.
                    for (;;) {
                        if (scan.IsEnd()) {
                            error = 10;
                            break;
                        }
                        const std::string c = scan.PeekCharString();
                        if (IsTagBlank(c) || c == ">") break;
                        if (c == "\\") {
                            scan.Next();
                            if (scan.IsEnd()) {
                                error = 11;
                                break;
                            }
                        }
                        value += scan.PeekCharString();
                        scan.Next();
                    }
                }
                if (error) return fail(error);
            }
            tag.attributes[key] = value;
        }
        out->push_back(std::move(tag));
    }
}

void SplitCommaList(std::vector<std::string>* out, const char* text) {
    // With no trimming, the result has at least one piece: "" gives {""}, "a,,b" gives {"a", "",
    // "b"} and "a," gives {"a", ""}. Only a one-byte comma splits.
    if (!out) return;
    out->clear();
    const std::string_view t = text ? text : "";
    std::string piece;
    for (size_t i = 0; i < t.size();) {
        const size_t len = plat::SjisCharLength(t, i);
        if (len == 1 && t[i] == ',') {
            out->push_back(std::move(piece));
            piece.clear();
        } else {
            piece.append(t.substr(i, len));
        }
        i += len;
    }
    out->push_back(std::move(piece));
}
