#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parse/command_line.h"
#include "engine/parse/text_scanner.h"
#include "platform/text_encoding.h"

namespace {

using Switches = std::map<std::string, std::string>;

struct CommandLineCase {
    std::vector<std::string> args;
    Switches expected;
};

TEST(GearCommandLineTest, SwitchGrammar) {
    const CommandLineCase cases[] = {
        {{"/no3d", "-Size=800", "x"}, {{"no3d", ""}, {"Size", "800"}, {"x", ""}}},
        {{"-", "/", "--a"}, {{"-a", ""}}},
        {{"a=1", "a"}, {{"a", ""}}},                      // a bare switch empties the earlier value
        {{"a", "/a=2=3"}, {{"a", "2=3"}}},               // split at the first "="
        {{"=v"}, {{"", "v"}}},                            // odd arguments make odd names
        {{"=v", ""}, {{"", ""}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        GearCommandLine line(c.args);
        EXPECT_EQ(line.Switches(), c.expected) << "first argument: " << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(GearCommandLineTest, HasSwitchIgnoresCaseOfWholeCharacters) {
    const std::string wide = plat::Utf8ToCp932("ｎｏ３ｄ");  // full-width letters
    GearCommandLine line({"/no3d", "-Size=800", wide, plat::Utf8ToCp932("表")});
    EXPECT_TRUE(line.HasSwitch("NO3D"));
    EXPECT_TRUE(line.HasSwitch("size"));
    EXPECT_FALSE(line.HasSwitch("nod3d"));
    EXPECT_FALSE(line.HasSwitch("800"));
    EXPECT_TRUE(line.HasSwitch(plat::Utf8ToCp932("ＮＯ３Ｄ")));
    // 表 is 0x95 0x5C: its second byte must not fold or compare as a lone byte.
    EXPECT_TRUE(line.HasSwitch(plat::Utf8ToCp932("表")));
    EXPECT_FALSE(line.HasSwitch("\x95"));
}

TEST(GearCommandLineTest, ProcessArgumentsSkipTheProgramPath) {
    GearCommandLine line;  // this test program's own arguments: only the test runner's, if any
    for (const auto& [name, value] : line.Switches())
        EXPECT_TRUE(name.find("gtest_") != std::string::npos || name.find("gear_test_") != std::string::npos) << name;
}

struct TagCase {
    const char* text;
    std::vector<GearTagInfo> expected;
};

TEST(GearParseTagsTest, Grammar) {
    const TagCase cases[] = {
        {"<a b=1 c='x y' d=\"p\\\"q\">", {{"a", {{"b", "1"}, {"c", "x y"}, {"d", "p\"q"}}}}},
        {"<a flag>", {{"a", {{"flag", "true"}}}}},
        {" <a> \r\n <b> ", {{"a", {}}, {"b", {}}}},
        {"<jpeg quality=90 baseline=enable method=slow>",
         {{"jpeg", {{"quality", "90"}, {"baseline", "enable"}, {"method", "slow"}}}}},
        {"<a\tb>", {{"a\tb", {}}}},                        // only a space ends the name
        {"< a x = 'q' >", {{"a", {{"x", "q"}}}}},          // blanks around the parts
        {"<a x=1 x=2>", {{"a", {{"x", "2"}}}}},           // a later attribute replaces
        {"<a =v>", {{"a", {{"", "v"}}}}},                 // empty attribute name
        {"<a x=\\>y>", {{"a", {{"x", ">y"}}}}},           // escaped ">" in a bare value
        {"<a x='\\\\'>", {{"a", {{"x", "\\"}}}}},
        {"", {}},
        {"   ", {}},
        // failures: empty result even after complete tags
        {"<a> text", {}},
        {"<>", {}},
        {"<a", {}},
        {"<a x", {}},
        {"<a x=", {}},
        {"<a x='open>", {}},
        {"<a x=\"y\\", {}},
        {"<a><b", {}},
        {"a<b>", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(GearParseTags(c.text), c.expected) << c.text;
    EXPECT_TRUE(GearParseTags(nullptr).empty());
}

TEST(GearParseTagsTest, GetAttributeMatchesTheExactName) {
    auto tags = GearParseTags("<edge color=ff0000ff Size=2 bold>");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_STREQ(tags[0].GetAttribute("color"), "ff0000ff");
    EXPECT_STREQ(tags[0].GetAttribute("bold"), "true");
    EXPECT_EQ(tags[0].GetAttribute("size"), nullptr);  // case counts
    EXPECT_STREQ(tags[0].GetAttribute("Size"), "2");
    EXPECT_EQ(tags[0].GetAttribute("color2"), nullptr);
}

TEST(GearParseTagsTest, TrailByte5CIsNeverABackslash) {
    // 表 = 0x95 0x5C, ソ = 0x83 0x5C: a quoted value holding them ends at its own quote.
    const std::string value = plat::Utf8ToCp932("表ソ");
    const std::string text = "<t v=\"" + value + "\" w=" + value + ">";
    auto tags = GearParseTags(text.c_str());
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].attributes["v"], value);
    EXPECT_EQ(tags[0].attributes["w"], value);
    // A backslash before a double-byte character takes both of its bytes.
    const std::string escaped = "<t v=\\" + plat::Utf8ToCp932("表") + ">";
    tags = GearParseTags(escaped.c_str());
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].attributes["v"], plat::Utf8ToCp932("表"));
}

TEST(GearTrimStringTest, Blanks) {
    EXPECT_EQ(GearTrimString(" \t a b \r\n"), "a b");
    EXPECT_EQ(GearTrimString("\f\f"), "");
    EXPECT_EQ(GearTrimString(""), "");
    EXPECT_EQ(GearTrimString("x"), "x");
    EXPECT_EQ(GearTrimString("\vx\v"), "\vx\v");  // vertical tab is not among the blanks
}

TEST(GearTextScannerTest, StepsOverMixedShiftJis) {
    const std::string text = plat::Utf8ToCp932("a表\\ソb");  // 0x95 0x5C, then a real backslash
    GearTextScanner scan(text.c_str(), true);
    EXPECT_EQ(scan.PeekChar(), 'a');
    EXPECT_FALSE(scan.Next());
    EXPECT_EQ(scan.PeekChar(), 0x955C);
    EXPECT_EQ(scan.PeekCharString(), "\x95\x5C");
    GearTextScanner old = scan++;
    EXPECT_EQ(old.PeekChar(), 0x955C);  // the copy stays at the old position
    EXPECT_EQ(scan.PeekChar(), '\\');
    scan.Next();
    EXPECT_TRUE(scan.Next());  // ソ
    EXPECT_EQ(scan.PeekChar(), 'b');
    scan.Next();
    EXPECT_TRUE(scan.IsEnd());
    EXPECT_EQ(scan.PeekChar(), 0);
    EXPECT_EQ(scan.PeekCharString(), "");
    EXPECT_FALSE(scan.Next());
    EXPECT_TRUE(scan.IsEnd());

    GearTextScanner none(nullptr, false);
    EXPECT_TRUE(none.IsEnd());
    EXPECT_EQ(none.PeekCharString(), "");
}

TEST(GearTextScannerTest, CopiesKeepAnOwnedTextAlive) {
    GearTextScanner copy;
    {
        std::string temporary = "xyz";
        GearTextScanner scan(temporary.c_str(), true);
        scan.Next();
        copy = scan;
        temporary.assign("___");
    }
    EXPECT_EQ(copy.PeekCharString(), "y");
    EXPECT_EQ(copy.ReadToString("z", true), "y");
}

TEST(GearTextScannerTest, LeadByteCutOffAtTheEndIsOneCharacter) {
    GearTextScanner scan("a\x81", false);
    scan.Next();
    EXPECT_EQ(scan.PeekCharString(), "\x81");
    EXPECT_FALSE(scan.Next());
    EXPECT_TRUE(scan.IsEnd());
}

TEST(GearTextScannerTest, MatchAndReadTo) {
    GearTextScanner scan("end of abc>def", false);
    EXPECT_FALSE(scan.Match("ENDX", false));
    EXPECT_EQ(scan.PeekChar(), 'e');
    EXPECT_FALSE(scan.Match("END", true));
    EXPECT_TRUE(scan.Match("END", false));
    EXPECT_EQ(scan.PeekChar(), ' ');

    std::string out = "junk";
    EXPECT_EQ(scan.ReadTo(">", &out, true), S_OK);
    EXPECT_EQ(out, " of abc");
    EXPECT_EQ(scan.PeekChar(), '>');
    EXPECT_EQ(scan.ReadTo("x", &out, true), E_FAIL);
    EXPECT_EQ(out, "");
    EXPECT_EQ(scan.PeekChar(), '>');  // a failed read leaves the cursor
    EXPECT_EQ(scan.ReadToString("DEF", true), "");
    EXPECT_EQ(scan.ReadToString("DEF", false), ">");

    GearTextScanner plain("abc", false);
    EXPECT_EQ(plain.ReadTo(">", &out, true), E_FAIL);
    EXPECT_EQ(plain.Position(), 0u);

    // A delimiter never matches the second half of a double-byte character.
    const std::string text = plat::Utf8ToCp932("表\\x");
    GearTextScanner sj(text.c_str(), false);
    EXPECT_EQ(sj.ReadToString("\\", true), plat::Utf8ToCp932("表"));
    EXPECT_EQ(sj.Position(), 2u);
    // Letters are folded only as whole one-byte characters: ａ (0x82 0x81) is not 'a'.
    const std::string wide = plat::Utf8ToCp932("ａ");
    GearTextScanner w(wide.c_str(), false);
    EXPECT_FALSE(w.Match("\x82" "A", false));
    EXPECT_TRUE(w.Match(wide.c_str(), false));
}

TEST(GearTextScannerTest, ReadIntAndBlanks) {
    int n = 7;
    GearTextScanner a("  -42x", false);
    EXPECT_EQ(a.ReadInt(&n), S_OK);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(a.PeekChar(), 'x');

    GearTextScanner b("+", false);
    n = 7;
    EXPECT_EQ(b.ReadInt(&n), E_FAIL);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(b.IsEnd());

    GearTextScanner c(" \r\n ", false);
    n = 7;
    EXPECT_EQ(c.ReadInt(&n), E_FAIL);
    EXPECT_EQ(n, 7);  // end of text: untouched

    GearTextScanner d("99999999999", false);  // past the int range: wraps, no overflow
    EXPECT_EQ(d.ReadInt(&n), S_OK);
    EXPECT_EQ(n, static_cast<int>(99999999999LL & 0xFFFFFFFF));

    GearTextScanner e(" \t\r\nz", false);
    EXPECT_EQ(e.SkipSpace(), S_OK);
    EXPECT_EQ(e.PeekChar(), 'z');
    GearTextScanner f(" \t", false);
    EXPECT_EQ(f.SkipSpace(), E_FAIL);

    GearTextScanner g("\r\n\r\nq", false);
    EXPECT_TRUE(g.SkipNewlines());
    EXPECT_EQ(g.PeekChar(), 'q');
    EXPECT_FALSE(g.SkipNewlines());
    g.Next();
    EXPECT_FALSE(g.SkipNewlines());
}

}  // namespace
