// The cell parsers: command rows, effect tags and comma lists, with their errors.
#include "scenario_fixture.h"

namespace sctest {
namespace {

// One parse case: the input, the expected result, the command word and the parameters.
struct CommandCase {
    const char* text;
    HRESULT result;
    const char* command;
    std::vector<std::string> params;
};

TEST_F(ScenarioTest, ParseCommandLine) {
    const std::string hyo = Sjis("表");  // second byte 0x5C
    const CommandCase cases[] = {
        {"$go", S_OK, "$go", {}},
        {"$go   ", S_OK, "$go", {}},
        {"$go\tlabel", S_OK, "$go\tlabel", {}},  // only a space ends the word
        {"$SET a, 1", S_OK, "$SET", {"a", "1"}},
        {"$set   a  ,  b  ", S_OK, "$set", {"a  ", "b  "}},  // trailing blanks stay
        {"$x a,", S_OK, "$x", {"a"}},                       // a trailing comma adds nothing
        {"$x a,,b", S_OK, "$x", {"a", "", "b"}},
        {"$x \"a, b\" , c", S_OK, "$x", {"a, b", "c"}},
        {"$x \"a\" \"b\"", S_OK, "$x", {"a", "b"}},
        {"$x \"\\\"q\\\\\"", S_OK, "$x", {"\"q\\"}},
        {"$x a\\,b", S_OK, "$x", {"a,b"}},
        {"$x a\"b", SC_E_FORMAT, "$x", {}},
        {"$x a\\", SC_E_FORMAT, "$x", {}},
        {"$x \"open", SC_E_FORMAT, "$x", {}},
        {"$x \"esc\\", SC_E_FORMAT, "$x", {}},
        {"$x ok, \"open", SC_E_FORMAT, "$x", {"ok"}},
        {"go", E_FAIL, "", {}},
        {"", E_FAIL, "", {}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Both fields start as "stale" so the test proves each parse overwrites them. An E_FAIL
        // leaves them empty, and a format error keeps only the parameters read before it, as in
        // the "ok" case.
        ScCommandLine out{"stale", {"stale"}};
        EXPECT_EQ(player_->ParseCommandLine(c.text, &out), c.result);
        EXPECT_EQ(out.command, c.command);
        EXPECT_EQ(out.params, c.params);
        const auto boxes = TakeBoxes();
        // Only a format error shows a box, and that box echoes the whole input. Other results show
        // nothing.
        if (c.result == SC_E_FORMAT) EXPECT_EQ(boxes, std::vector<std::string>{std::string("書式エラー [") + c.text + "]"});
        else EXPECT_TRUE(boxes.empty());
    }

    // Double-byte characters whose second byte is a backslash, and no limit on length.
    ScCommandLine out;
    // The 0x5C byte inside each 表 belongs to the character. The lone backslash before the last 表
    // is an escape that is dropped, so the second parameter is "表表".
    EXPECT_EQ(player_->ParseCommandLine(("$" + hyo + " " + hyo + "," + hyo + "\\" + hyo).c_str(), &out), S_OK);
    EXPECT_EQ(out.command, "$" + hyo);
    EXPECT_EQ(out.params, (std::vector<std::string>{hyo, hyo + hyo}));
    const std::string longParam(5000, 'p');
    EXPECT_EQ(player_->ParseCommandLine(("$" + std::string(3000, 'w') + " " + longParam).c_str(), &out), S_OK);
    // The count of 3001 is the 3000 'w' characters plus the leading '$'.
    EXPECT_EQ(out.command.size(), 3001u);
    EXPECT_EQ(out.params, std::vector<std::string>{longParam});
}

// Renders tags as "<name k=v ...>" in the container's iteration order. The expectations show the
// keys sorted, for example "power" before "time".
std::string Tags(const std::vector<ScEffectTag>& tags) {
    std::string s;
    for (const ScEffectTag& t : tags) {
        s += "<" + t.name;
        for (const auto& [k, v] : t.attributes) s += " " + k + "=" + v;
        s += ">";
    }
    return s;
}

// Each case shows a duplicate key keeping its last value, a bare attribute reading "true", or an
// error number that must appear in the message box.
TEST_F(ScenarioTest, ParseEffectTags) {
    const struct {
        const char* text;
        int error;  // -1: none
        const char* tags;
    } cases[] = {
        {"", -1, ""},
        {"  \r\n ", -1, ""},
        {"<shake time=100 power='3'><fade>", -1, "<shake power=3 time=100><fade>"},
        {" < wipe  dir = \"left right\"  sync >", -1, "<wipe dir=left right sync=true>"},
        {"<a k=1 k=2>", -1, "<a k=2>"},
        {"<a k=\"x\\\"y\">", -1, "<a k=x\"y>"},
        {"<a k=x\\>y>", -1, "<a k=x>y>"},
        {"x<a>", 0, ""},
        {"<a><>", 1, "<a>"},
        {"<abc", 2, ""},
        {"<a k ", 12, ""},
        {"<a k", 4, ""},
        {"<a ", 4, ""},
        {"<a k=\"open", 6, ""},
        {"<a k=\"esc\\", 7, ""},
        {"<a k='open", 8, ""},
        {"<a k='esc\\", 9, ""},
        {"<a k=open", 10, ""},
        {"<a k=", 10, ""},
        {"<a k=esc\\", 11, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScEffectTag> out;
        // Any case with an error number gives SC_E_FORMAT. The tags parsed before the error are
        // kept, as in the "<a><>" case, which keeps "<a>".
        EXPECT_EQ(player_->ParseEffectTags(c.text, &out), c.error < 0 ? S_OK : SC_E_FORMAT);
        EXPECT_EQ(Tags(out), c.tags);
        const auto boxes = TakeBoxes();
        if (c.error < 0) EXPECT_TRUE(boxes.empty());
        else EXPECT_EQ(boxes, std::vector<std::string>{"コマンド書式エラー(" + std::to_string(c.error) + ")"});
    }
    // A value ends at a double-byte character's second byte 0x5C only when it is one.
    std::vector<ScEffectTag> out;
    const std::string so = Sjis("ソ");
    // In Shift-JIS, ソ ends in the byte 0x5C. Using it as both the tag name and the value checks
    // that this byte is not taken as an escape.
    EXPECT_EQ(player_->ParseEffectTags(("<" + so + " n=" + so + ">").c_str(), &out), S_OK);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, so);
    EXPECT_EQ(out[0].attributes.at("n"), so);
}

// SplitCommaList is a plain split: quotes are not honoured, blanks stay, and an empty text gives
// one empty piece.
TEST(ScenarioSplit, SplitCommaList) {
    const std::string so = plat::Utf8ToCp932("ソ,");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {" a , b ", {" a ", " b "}},
        {"\"a,b\"", {"\"a", "b\""}},
        {so, {plat::Utf8ToCp932("ソ"), ""}},
    };
    for (const auto& [text, pieces] : cases) {
        // The output starts with "stale", which shows the call replaces the vector's contents
        // rather than appending to them.
        std::vector<std::string> out{"stale"};
        SplitCommaList(&out, text.c_str());
        EXPECT_EQ(out, pieces) << text;
    }
}

}  // namespace
}  // namespace sctest
