/*
 * Feeds scenario text to a text sprite. ConvertEmotionMarks first replaces emotion marks and the
 * double dash with single character codes; AppendScenarioText then walks the result, sending plain
 * text, ruby tags, name templates, emphasis and backslash escapes to the sprite's AddText. It
 * holds back the last kanji run or single character so that a following ruby tag can attach to it,
 * and NameRun, fed by ReadNames, swaps the hero's default names for the chosen ones as that run
 * grows. Marks holds the full-width marks as encoded strings, built once on first use.
 */
#include "engine/stage/scenario_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/diagnostics.h"
#include "engine/config/i_cdb_node.h"
#include "engine/parse/text_scanner.h"
#include "engine/scenario/sc_player.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/stage/sc_node_read.h"
#include "engine/text/text_sprite.h"
#include "platform/text_encoding.h"

namespace {

struct Marks {
    std::string open = GearSjis("（");
    std::string dash = GearSjis("――");
    // The seven face tails, in the order that gives their codes in ConvertEmotionMarks.
    std::array<std::string, 7> tails;
    std::string tagOpen = GearSjis("＜"), tagClose = GearSjis("＞");
    std::string equals = GearSjis("＝"), at = GearSjis("＠");
    std::string emOpen = GearSjis("≪"), emClose = GearSjis("≫"), dot = GearSjis("●");
    std::string family = GearSjis("姓"), given = GearSjis("名");
    Marks() {
        const char* const faces[7] = {"驚）", "怒）", "汗）", "泣）", "照）", "笑）", "俯）"};
        for (size_t i = 0; i < tails.size(); ++i) tails[i] = GearSjis(faces[i]);
    }
};

const Marks& M() {
    static const Marks marks;
    return marks;
}

bool StartsWith(const char* p, const std::string& s) { return std::strncmp(p, s.c_str(), s.size()) == 0; }

// Two bytes, high byte first: 0x9881 gives 0x98 then 0x81.
std::string Code(int code) { return std::string{char(code >> 8), char(code & 0xFF)}; }

bool IsKanji(int code) { return code >= 0x889F; }

struct Names {
    bool active = false;
    std::string defFirst, defLast, curFirst, curLast;
};

Names ReadNames(IGScPlayer* player) {
    Names n;
    IGCDBNode* local = player ? player->GetLocalNode() : nullptr;
    if (!local) return n;
    IGCDBDataLong* enable = local->FindLong("namemod/enable");
    n.defFirst = ScStringOf(local, "namemod/default/first");
    n.defLast = ScStringOf(local, "namemod/default/last");
    n.curFirst = ScStringOf(local, "namemod/current/first");
    n.curLast = ScStringOf(local, "namemod/current/last");
    // Renaming counts as on only when it is enabled and the chosen name differs from the default
    // in at least one part.
    n.active = enable && enable->GetValue() != 0 && !(n.curFirst == n.defFirst && n.curLast == n.defLast);
    return n;
}

// A run of the text and what it shows: with renaming on, every default name in it
// becomes the chosen one, the given name first where both start at one place. Only the
// run's own text is searched, never what replaced a name, so a chosen name that holds a
// default one is not replaced again. The places that no later character can change are
// settled once, so a long run is not searched again with every character.
class NameRun {
public:
    explicit NameRun(const Names& names)
        : names_(names), longest_(std::max(names.defFirst.size(), names.defLast.size())) {}
    bool Empty() const { return source_.empty(); }
    void Clear() { source_.clear(); }
    // Starts the run afresh (shown, its text) or adds to it; shown is the caller's copy
    // of what the run shows, left untouched by the caller between the calls.
    void Start(const std::string& c, std::string* shown) {
        source_.clear();
        shown->clear();
        settled_ = settledShown_ = 0;
        Add(c, shown);
    }
    void Add(const std::string& c, std::string* shown) {
        source_ += c;
        // Output for the unsettled tail is dropped, then that tail is scanned again with the new
        // characters.
        shown->resize(settledShown_);
        const size_t size = source_.size();
        // A name starting before size - longest + 1 lies wholly in the source, so those places are
        // settled: with longest 4 and 10 bytes, scanning settles up to the first character
        // boundary at or past 7, and only the rest is redone on the next Add.
        settled_ = Scan(settled_, size >= longest_ ? size - longest_ + 1 : 0, shown);
        settledShown_ = shown->size();
        Scan(settled_, size, shown);
    }

private:
    size_t Scan(size_t at, size_t until, std::string* out) const {
        until = std::min(until, source_.size());
        while (at < until) {
            const char* here = source_.c_str() + at;
            // At each place the given name is tried before the family name.
            if (names_.active && !names_.defFirst.empty() && StartsWith(here, names_.defFirst)) {
                *out += names_.curFirst;
                at += names_.defFirst.size();
            } else if (names_.active && !names_.defLast.empty() && StartsWith(here, names_.defLast)) {
                *out += names_.curLast;
                at += names_.defLast.size();
            } else {
                // A lead byte at the very end of the source is copied alone.
                const size_t n = plat::IsSjisLeadByte(static_cast<uint8_t>(*here)) && at + 1 < source_.size() ? 2 : 1;
                out->append(here, n);
                at += n;
            }
        }
        return at;
    }

    const Names& names_;
    const size_t longest_;
    std::string source_;
    size_t settled_ = 0, settledShown_ = 0;  // in the source, in what it shows
};

}  // namespace

void ConvertEmotionMarks(std::string* text) {
    if (!text) return;
    const Marks& m = M();
    std::string out;
    out.reserve(text->size());
    GearTextScanner scan(text->c_str(), false);
    while (!scan.IsEnd()) {
        const char* here = text->c_str() + scan.Position();
        // "（" followed by one of the seven tails becomes the single code 0x9880 plus the tail's
        // index, skipping three characters, the bracket and the two-character tail; without a
        // match the bracket is copied as usual.
        if (StartsWith(here, m.open)) {
            const char* after = here + m.open.size();
            bool converted = false;
            for (size_t i = 0; i < m.tails.size() && !converted; ++i)
                if (StartsWith(after, m.tails[i])) {
                    GearScNoteRan("text.emotion");
                    out += Code(0x9880 + int(i));
                    for (size_t k = 0; k < 3; ++k) scan.Next();
                    converted = true;
                }
            if (converted) continue;
        } else if (StartsWith(here, m.dash)) {
            out += Code(0x9887);
            scan.Next();
            scan.Next();
            continue;
        }
        out += scan.PeekCharString();
        scan.Next();
    }
    *text = std::move(out);
}

HRESULT AppendScenarioText(GearTextSprite* sprite, const char* text, IGScPlayer* player) {
    if (!sprite || !text) return E_FAIL;
    const Marks& m = M();
    std::string converted = text;
    ConvertEmotionMarks(&converted);
    const Names names = ReadNames(player);
    std::string plain, run;
    NameRun kanji(names);  // run's own text while it is a run of kanji or one character
    bool runKanji = false;
    // Sends a buffer to the sprite as plain text and empties it.
    auto flush = [sprite](std::string* s) {
        if (s->empty()) return;
        sprite->AddText(s->c_str(), nullptr);
        s->clear();
    };
    GearTextScanner scan(converted.c_str(), false);
    // Broken markup keeps what came before it and shows itself as written: dropping the
    // pending text left a page blank or cut short without a word.
    auto broken = [&](size_t from) {
        flush(&plain);
        flush(&run);
        if (from < converted.size()) sprite->AddText(converted.c_str() + from, nullptr);
        return E_FAIL;
    };
    while (true) {
        // Text beyond what the sprite takes is not scanned any further.
        if (plain.size() + run.size() > 2 * GearTextSprite::kMaxRuns) {
            flush(&plain);
            flush(&run);
            kanji.Clear();
        }
        // Once the sprite reports a cut, buffered text is left unsent.
        if (sprite->IsCut()) return S_OK;
        if (scan.IsEnd()) {
            flush(&plain);
            flush(&run);
            return S_OK;
        }
        const int code = scan.PeekChar();
        // A backslash makes the next character a run of its own ('n' becomes a newline) and ends
        // any kanji run; a backslash at the very end is broken markup.
        if (code == '\\') {
            const size_t at = scan.Position();
            scan.Next();
            if (scan.IsEnd()) return broken(at);
            plain += run;
            run = scan.PeekChar() == 'n' ? std::string("\n") : scan.PeekCharString();
            kanji.Clear();
            runKanji = false;
            scan.Next();
            continue;
        }
        // Three tag forms: "＜base＝ruby＞" shows base with that ruby, "＜base＠template＞" is a name
        // template, and "＜ruby＞" alone puts the ruby over the held run.
        if (const size_t at = scan.Position(); scan.Match(m.tagOpen.c_str(), true)) {
            flush(&plain);
            std::string tag;
            // A missing close mark shows everything from the tag start as written.
            if (FAILED(scan.ReadTo(m.tagClose.c_str(), &tag, true))) return broken(at);
            scan.Match(m.tagClose.c_str(), true);
            GearTextScanner inTag(tag.c_str(), false);
            std::string base;
            if (SUCCEEDED(inTag.ReadTo(m.equals.c_str(), &base, true))) {
                GearScNoteRan("text.ruby");
                flush(&run);
                inTag.Match(m.equals.c_str(), true);
                sprite->AddText(base.c_str(), tag.c_str() + inTag.Position());
            } else if (SUCCEEDED(inTag.ReadTo(m.at.c_str(), &base, true))) {
                GearScNoteRan("text.name_template");
                flush(&run);
                inTag.Match(m.at.c_str(), true);
                // With renaming on, each 姓 and 名 in the template becomes the chosen family or
                // given name and other characters stay; with it off only base is shown.
                if (names.active) {
                    for (; !inTag.IsEnd(); inTag.Next()) {
                        const std::string c = inTag.PeekCharString();
                        const std::string& piece = c == m.family ? names.curLast : c == m.given ? names.curFirst : c;
                        if (!piece.empty()) sprite->AddText(piece.c_str(), nullptr);
                    }
                } else if (!base.empty()) {
                    sprite->AddText(base.c_str(), nullptr);
                }
            } else {
                GearScNoteRan("text.ruby");
                sprite->AddText(run.c_str(), tag.c_str());
                run.clear();
            }
            runKanji = false;
            continue;
        }
        if (const size_t at = scan.Position(); scan.Match(m.emOpen.c_str(), true)) {
            GearScNoteRan("text.emphasis");
            flush(&plain);
            flush(&run);
            std::string inside;
            if (FAILED(scan.ReadTo(m.emClose.c_str(), &inside, true))) return broken(at);
            scan.Match(m.emClose.c_str(), true);
            // Each character inside the marks is sent alone with the dot as its ruby.
            for (GearTextScanner each(inside.c_str(), false); !each.IsEnd(); each.Next())
                sprite->AddText(each.PeekCharString().c_str(), m.dot.c_str());
            runKanji = false;
            continue;
        }
        const std::string c = scan.PeekCharString();
        scan.Next();
        // A kanji extends a kanji run; anything else moves the held run to plain and starts a new
        // one. In "漢字かな" the run holds "漢字", then "か", then "な", each earlier run joining plain.
        if (IsKanji(code) && runKanji && !kanji.Empty()) {
            kanji.Add(c, &run);
        } else {
            plain += run;
            kanji.Start(c, &run);
            runKanji = IsKanji(code);
        }
    }
}
