/*
 * Parses the text description of a standing-picture file into an StxDescription.
 * ParseStxDescription splits each line into words, skips blank and '#' lines and passes the rest
 * to Parser::Line, which checks the line's form and appends it. Parser::Finish then checks
 * references across lines. Every check calls Fail, which throws a LineError holding the current
 * line number; ParseStxDescription catches it and turns it into the error text. The output is
 * written only when the whole text passes.
 */
#include "tools/stx_tool/stx_description.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <set>
#include <sstream>

namespace {

struct LineError {
    int line;
    std::string text;
};

// from_chars does not accept a leading '+' or spaces. Text after the digits is refused through p
// == end, so "12px" fails, as does a value outside int.
bool ParseInt(const std::string& word, int* out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, *out);
    return ec == std::errc() && p == end && !word.empty();
}

// Printable ASCII without spaces or path separators: names become tree paths and entry names.
bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c > ' ' && c < 0x7F && c != '/' && c != '\\';
    });
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Holds the line number that Fail reports. Line sets it before checking each statement. Finish
// sets it to each cloth or face line it checks, and to 0 for checks that belong to no single line.
class Parser {
public:
    explicit Parser(StxDescription* out) : out_(out) {}

    void Line(int number, const std::vector<std::string>& w) {
        line_ = number;
        const std::string& kind = w[0];
        // Only one canvas is allowed, and it must have a positive width and height. The set
        // rectangle may be empty.
        if (kind == "canvas") {
            if (out_->canvas) Fail("a second canvas line");
            out_->canvas = Rect(w, 1, "canvas L T R B");
            if (out_->canvas->Width() <= 0 || out_->canvas->Height() <= 0) Fail("the canvas is empty");
        } else if (kind == "set") {
            if (out_->set) Fail("a second set line");
            out_->set = Rect(w, 1, "set L T R B");
        } else if (kind == "layer") {
            Layer(w);
        } else if (kind == "cloth") {
            if (w.size() != 4) Fail("expected: cloth BASE NAME LAYER");
            StxClothLine c{number, Int(w[1], "BASE"), Name(w[2], "cloth"), Name(w[3], "layer")};
            // Two cloths may share a name when their bases differ.
            for (const StxClothLine& o : out_->cloths)
                if (o.base == c.base && o.name == c.name) Fail("cloth " + c.name + " of base " + w[1] + " is described twice");
            out_->cloths.push_back(c);
        } else if (kind == "face") {
            if (w.size() < 4) Fail("expected: face N BASE LAYER [LAYER ...]");
            StxFaceLine f{number, Int(w[1], "N"), Int(w[2], "BASE"), {}};
            for (size_t i = 3; i < w.size(); ++i) f.layers.push_back(Name(w[i], "layer"));
            // Faces are told apart by number alone, so the same N under two bases is still a
            // duplicate.
            for (const StxFaceLine& o : out_->faces)
                if (o.face == f.face) Fail("face " + w[1] + " is described twice");
            out_->faces.push_back(f);
        } else {
            Fail("unknown statement \"" + kind + "\" (canvas, layer, cloth, face or set)");
        }
    }

    // What only the whole text can tell.
    void Finish() {
        line_ = 0;
        if (!out_->canvas) Fail("no canvas line");
        std::set<std::string> layers;
        for (const StxLayerLine& l : out_->layers) layers.insert(l.name);
        std::set<int> clothBases;
        for (const StxClothLine& c : out_->cloths) {
            line_ = c.line;
            if (!layers.count(c.layer)) Fail("unknown layer " + c.layer);
            clothBases.insert(c.base);
        }
        for (const StxFaceLine& f : out_->faces) {
            line_ = f.line;
            for (const std::string& l : f.layers)
                if (!layers.count(l)) Fail("unknown layer " + l);
            if (!clothBases.count(f.base)) Fail("base " + std::to_string(f.base) + " has no cloth line");
        }
        line_ = 0;
        if (out_->cloths.empty()) Fail("no cloth line");
        if (out_->faces.empty()) Fail("no face line");
    }

    // Throws rather than returns, so each caller stops at the first problem.
    [[noreturn]] void Fail(const std::string& text) const { throw LineError{line_, text}; }

private:
    void Layer(const std::vector<std::string>& w) {
        // Seven words without the option, eight with it.
        if (w.size() != 7 && w.size() != 8) Fail("expected: layer NAME FILE L T R B [option=TEXT]");
        StxLayerLine l;
        l.line = line_;
        l.name = Name(w[1], "layer");
        l.file = w[2];
        l.rect = Rect(w, 3, "layer NAME FILE L T R B");
        if (l.rect.Width() <= 0 || l.rect.Height() <= 0) Fail("the rectangle of layer " + l.name + " is empty");
        if (w.size() == 8) {
            if (w[7].rfind("option=", 0) != 0) Fail("expected option=TEXT, not " + w[7]);
            // Everything after "option=" is kept, and it may be empty. Since words are split on
            // spaces, the text holds no space.
            l.option = w[7].substr(7);
        }
        // Entry names are stored in capitals, so names may not differ by case alone.
        if (!upperNames_.insert(Upper(l.name)).second) Fail("layer " + l.name + " is described twice (case is not told apart)");
        out_->layers.push_back(std::move(l));
    }

    StxRect Rect(const std::vector<std::string>& w, size_t from, const char* form) const {
        // For canvas and set (from 1) the line must have exactly five words. Layer lines have
        // already had their word count checked in Layer.
        if (w.size() < from + 4 || (from == 1 && w.size() != 5)) Fail(std::string("expected: ") + form);
        StxRect r;
        for (size_t i = 0; i < 4; ++i) r.v[i] = Int(w[from + i], "coordinate");
        // The engine keeps a rectangle's size in an int.
        const auto fits = [](int64_t v) { return v >= INT_MIN && v <= INT_MAX; };
        // Each corner fits an int, but their difference may not: left -2000000000 and right
        // 2000000000 give a width of 4000000000, which is refused.
        if (!fits(r.Width()) || !fits(r.Height()))
            Fail("the rectangle " + w[from] + " " + w[from + 1] + " " + w[from + 2] + " " + w[from + 3] + " is too large");
        return r;
    }

    int Int(const std::string& word, const char* what) const {
        int v = 0;
        if (!ParseInt(word, &v)) Fail(std::string(what) + " is not a whole number: " + word);
        return v;
    }

    std::string Name(const std::string& word, const char* what) const {
        if (!ValidName(word)) Fail(std::string("bad ") + what + " name " + word + " (ASCII without / or \\)");
        // Reserved for every kind of name: the listing reads LayerInfo/%set as the set rectangle,
        // not as a layer.
        if (word == "%set") Fail("%set is not a layer name");
        return word;
    }

    StxDescription* out_;
    int line_ = 0;
    // Layer names in capitals, used to find duplicates that differ only by case.
    std::set<std::string> upperNames_;
};

}  // namespace

bool ParseStxDescription(const std::string& text, StxDescription* out, std::string* error) {
    StxDescription result;
    Parser parser(&result);
    try {
        std::istringstream in(text);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            // Lines ending in CR LF lose the CR before the words are split.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream fields(line);
            std::vector<std::string> words;
            for (std::string w; fields >> w;) words.push_back(w);
            // A comment is recognised only by the first word starting with '#'; a '#' later in a
            // line is kept as part of a word.
            if (words.empty() || words[0][0] == '#') continue;
            parser.Line(number, words);
        }
        parser.Finish();
    } catch (const LineError& e) {
        if (error) *error = (e.line ? "line " + std::to_string(e.line) + ": " : std::string()) + e.text;
        return false;
    }
    *out = std::move(result);
    return true;
}
