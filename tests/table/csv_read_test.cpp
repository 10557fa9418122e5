/*
 * Tests GearCsvRead. It covers the text grammar in both line-end modes, a failed load leaving an
 * empty table, the getters' conversions and bounds, and independence from the process locale. It
 * also covers the packed binary form: its round trip, a coded body larger than the plain one, and
 * hand-built tables that point outside themselves. Finally it checks that huge streams are read
 * only as far as needed, and that files open through the stream manager and the data roots. Every
 * load goes through a GearMemStream built from a string. Dump flattens a table into one comparable
 * string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/table/csv_read.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/lzss.h"
#include "engine/stream/mem_stream.h"
#include "engine/stream/seal_stream.h"
#include "platform/text_encoding.h"
#include "tests/support/comma_locale.h"
#include "tests/support/files.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every cell as "type:text", cells split by "|", rows by ";".
std::string Dump(const GearCsvRead& t) {
    // Types are printed as their numbers: 0 empty, 1 integer, 2 float, 3 string. These match
    // kEmpty, kInt and kString as the tests use them.
    std::string s;
    for (int r = 0; r < t.GetRowCount(); ++r) {
        if (r) s += ";";
        // Each row uses its own column count, because rows may differ in length.
        for (int c = 0; c < t.GetColumnCount(r); ++c) {
            if (c) s += "|";
            s += std::to_string(t.GetType(c, r)) + ":" + t.GetString(c, r);
        }
    }
    return s;
}

// The default LineEnds::Cr mode ends rows only at CR. The stream reads straight from the string's
// bytes.
bool LoadBytes(GearCsvRead& t, const std::string& bytes, GearCsvRead::LineEnds ends = GearCsvRead::LineEnds::Cr) {
    ref_ptr<GearMemStream> in(new GearMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return t.Load(in.Get(), ends);
}

Bytes SaveBinary(GearCsvRead& t) {
    ref_ptr<GearMemStream> out(new GearMemStream);
    // A failed save is reported here, yet whatever bytes were written are still returned.
    EXPECT_TRUE(t.SaveBinary(out.Get()));
    return gear_test::ReadWhole(out.Get());
}

struct GrammarCase {
    const char* name;
    std::string text;
    std::string cells;
};

TEST(CsvRead, Grammar) {
    const std::string hyo = plat::Utf8ToCp932("表");  // trail byte 0x5C
    const std::string so = plat::Utf8ToCp932("ソ");   // trail byte 0x5C
    const GrammarCase cases[] = {
        {"rows end with CR LF; a final break leaves an empty row", "a,b\r\nc\r\n", "3:a|3:b;3:c;0:"},
        {"types", "1,2.5,x,,-3,+4", "1:1|2:2.500000|3:x|0:|1:-3|1:4"},
        {"a quoted number is a number", "\"12\",\"2.5\"", "1:12|2:2.500000"},
        {"numbers and near-numbers", "5.,.5,1.2.3,-,+, 5,1e5,5-,--5,007",
         "2:5.000000|2:0.500000|3:1.2.3|3:-|3:+|3: 5|3:1e5|3:5-|3:--5|1:7"},
        {"escaped quotes", "\"a\"\"b\"", "3:a\"b"},
        {"a comma inside quotes", "\"a,b\",c", "3:a,b|3:c"},
        {"line breaks inside quotes stay", "\"a\rb\nc\r\n\",d", "3:a\rb\nc\r\n|3:d"},
        {"empty text", "", "0:"},
        {"empty cells", ",,", "0:|0:|0:"},
        {"empty quotes", "\"\",x", "0:|3:x"},
        {"a quoted pair of quotes is an empty string", "\"\"\"\"", "3:"},
        {"a lone LF stays in the cell", "a\nb", "3:a\nb"},
        {"an LF after a comma is skipped", "a,\nb", "3:a|3:b"},
        {"a lone CR ends the row", "a\rb", "3:a;3:b"},
        {"an empty line", "a\r\n\r\nb", "3:a;0:;3:b"},
        {"LF before CR belongs to the cell", "a\n\rb", "3:a\n;3:b"},
        {"a quote inside an unquoted cell", "a\"\"b,c", "3:a\"b|3:c"},
        {"double-byte characters with a 0x5C trail byte", hyo + "," + so + "\\x," + hyo + "\"\"",
         "3:" + hyo + "|3:" + so + "\\x|3:" + hyo + "\""},
        {"a lead byte takes the byte after it", "\x81\x40,\x81\x7e,\x81\x80,\x81\xfc",
         "3:\x81\x40|3:\x81\x7e|3:\x81\x80|3:\x81\xfc"},
        // A character cut in two keeps the cells and rows around it whole.
        {"a lead byte before a comma stands alone", "\x81,a,b", "3:\x81|3:a|3:b"},
        {"a lead byte before a line end stands alone", "a\x82\r\nb,c", "3:a\x82;3:b|3:c"},
        {"a lead byte before a quote stands alone", "\"a\x82\",b", "3:a\x82|3:b"},
        {"a lead byte at the end stands alone", "a,\x81", "3:a|3:\x81"},
        {"a 0 byte ends the text", std::string("a,b\0c,d", 7), "3:a|3:b"},
        {"rows of different lengths", "a\r\nb,c,d\r\ne", "3:a;3:b|3:c|3:d;3:e"},
    };
    // A fresh table for each case, so no case sees rows left over from another.
    for (const auto& c : cases) {
        GearCsvRead t;
        ASSERT_TRUE(LoadBytes(t, c.text)) << c.name;
        EXPECT_EQ(Dump(t), c.cells) << c.name;
    }

    GearCsvRead t;
    ASSERT_TRUE(LoadBytes(t, "a,b\r\nc\r\n"));
    // The final CR LF leaves a third, empty row, and each row keeps its own column count.
    EXPECT_EQ(t.GetRowCount(), 3);
    EXPECT_EQ(t.GetColumnCount(0), 2);
    EXPECT_EQ(t.GetColumnCount(1), 1);
}

// Scenario files and tables saved with Linux line ends: a lone LF ends a row as CR LF
// does, and inside quotes it stays. A file whose rows end in CR LF keeps a lone LF in
// its cell, as it always did.
TEST(CsvRead, LoneLineFeedsEndRowsWhenAsked) {
    const GrammarCase cases[] = {
        {"LF rows", "a,b\nc\n", "3:a|3:b;3:c;0:"},
        {"CR LF rows as before", "a,b\r\nc\r\n", "3:a|3:b;3:c;0:"},
        {"a lone LF in a CR LF file stays in its cell", "a\r\nb\nc,d\r\ne", "3:a;3:b\nc|3:d;3:e"},
        {"and so does one before the first CR LF", "a\nb\r\nc", "3:a\nb;3:c"},
        {"CR rows with an LF after a comma", "a,\nb\r\nc", "3:a|3:b;3:c"},
        {"a CR LF inside quotes does not make a CR LF file", "\"x\r\ny\"\nz", "3:x\r\ny;3:z"},
        {"a lone CR in an LF file", "a\nb\rc", "3:a;3:b;3:c"},
        {"an empty LF line", "a\n\nb", "3:a;0:;3:b"},
        {"an LF after a comma ends the row", "a,\nb", "3:a|0:;3:b"},
        {"a quoted cell then LF", "\"x,y\"\n2,z", "3:x,y;1:2|3:z"},
        {"an LF inside quotes stays", "\"a\nb\",c\nd", "3:a\nb|3:c;3:d"},
    };
    for (const auto& c : cases) {
        GearCsvRead t;
        // LineEnds::Any lets a lone LF end a row as well. The cases show that a CR LF outside
        // quotes turns this back to the CR rules.
        ASSERT_TRUE(LoadBytes(t, c.text, GearCsvRead::LineEnds::Any)) << c.name;
        EXPECT_EQ(Dump(t), c.cells) << c.name;
    }
}

TEST(CsvRead, UnreadableTextLeavesAnEmptyTable) {
    const char* texts[] = {
        "\"abc",          // end of text inside quotes
        "x,\"a\"b",       // the closing quote is not right before the terminator
        "a\"b\"c",        // a lone quote inside a string
        "ok\r\n\"open,",  // a later row
    };
    for (const char* text : texts) {
        GearCsvRead t;
        // Loading a good table first shows that a failed load also clears what was there before.
        ASSERT_TRUE(LoadBytes(t, "a,b"));
        EXPECT_FALSE(LoadBytes(t, text)) << text;
        EXPECT_EQ(t.GetRowCount(), 0) << text;
        EXPECT_EQ(t.GetString(0, 0), "") << text;
    }
}

// Answers every read with nothing.
class UnreadableStream : public GearMemStream {
public:
    // Every read returns 0 bytes whatever the request, while writes and seeks behave as in
    // GearMemStream.
    uint32_t Read(void*, uint32_t) override { return 0; }
};

TEST(CsvRead, AStreamThatCannotBeReadFails) {
    ref_ptr<UnreadableStream> in(new UnreadableStream);
    // The bytes are in the stream, but Load cannot read them and must fail rather than keep an
    // empty table. A null stream fails as well.
    in->Write("a,b", 3);
    in->Seek(0);
    GearCsvRead t;
    EXPECT_FALSE(t.Load(in.Get()));
    EXPECT_EQ(t.GetRowCount(), 0);
    EXPECT_FALSE(t.Load(nullptr));
}

TEST(CsvRead, GettersConvert) {
    GearCsvRead t;
    // Cell 0, 12abc, is a string, but its leading digits still convert to 12. Float cells convert
    // to int by truncating toward zero: 2.5 gives 2 and -2.7 gives -2.
    ASSERT_TRUE(LoadBytes(t, "12abc,x,2.5,-2.7,7,,99999999999,-99999999999"));
    EXPECT_EQ(t.GetInt(0, 0), 12);
    EXPECT_FLOAT_EQ(t.GetFloat(0, 0), 12.0f);
    EXPECT_EQ(t.GetFloat(1, 0), 0.0f);
    EXPECT_EQ(t.GetInt(1, 0), 0);
    EXPECT_EQ(t.GetString(2, 0), "2.500000");
    EXPECT_EQ(t.GetInt(2, 0), 2);
    EXPECT_EQ(t.GetInt(3, 0), -2);
    EXPECT_FLOAT_EQ(t.GetFloat(3, 0), -2.7f);
    EXPECT_EQ(t.GetType(4, 0), GearCsvRead::kInt);
    EXPECT_EQ(t.GetFloat(4, 0), 7.0f);
    EXPECT_EQ(t.GetString(4, 0), "7");
    EXPECT_EQ(t.GetType(5, 0), GearCsvRead::kEmpty);
    EXPECT_EQ(t.GetString(5, 0), "");
    // Integers beyond 32 bits stop at the limits.
    EXPECT_EQ(t.GetInt(6, 0), INT32_MAX);
    EXPECT_EQ(t.GetInt(7, 0), INT32_MIN);

    // Outside the table.
    EXPECT_EQ(t.GetString(8, 0), "");
    // Negative or out-of-range indexes give 0, an empty string or type 0, never an error.
    EXPECT_EQ(t.GetInt(0, -1), 0);
    EXPECT_EQ(t.GetInt(-1, 0), 0);
    EXPECT_EQ(t.GetType(0, 1), 0);
    EXPECT_EQ(t.GetFloat(0, 1), 0.0f);
    EXPECT_EQ(t.GetColumnCount(1), 0);
    EXPECT_EQ(t.GetColumnCount(-1), 0);

    // A string cell read as a float.
    ASSERT_TRUE(LoadBytes(t, "1e5x,\"3.25\"\"\""));
    EXPECT_FLOAT_EQ(t.GetFloat(0, 0), 100000.0f);
    EXPECT_EQ(t.GetType(1, 0), GearCsvRead::kString);
    // The quoted cell ends in an escaped quote, so it is a string. GetFloat still reads 3.25 from
    // its start.
    EXPECT_FLOAT_EQ(t.GetFloat(1, 0), 3.25f);
}

TEST(CsvRead, NumbersIgnoreTheProcessLocale) {
    gear_test::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    GearCsvRead t;
    // Even under a decimal-comma locale "2.5" parses as a float. "x3.5" gives 0 and "4.25"
    // truncates to 4.
    ASSERT_TRUE(LoadBytes(t, "2.5,x3.5,4.25"));
    EXPECT_EQ(t.GetType(0, 0), GearCsvRead::kFloat);
    EXPECT_EQ(t.GetFloat(0, 0), 2.5f);
    EXPECT_EQ(t.GetString(0, 0), "2.500000");
    EXPECT_EQ(t.GetFloat(1, 0), 0.0f);
    EXPECT_EQ(t.GetInt(2, 0), 4);
}

std::string MixedCsv() {
    // Mixes a header row, CP932 text, a quoted comma, escaped quotes, empty cells, an empty line,
    // "3." as a float, empty quotes and a final line break.
    return "id,name,rate,note\r\n1," + plat::Utf8ToCp932("表示") + ",2.5,\"a,b\"\r\n-2,\"" +
           plat::Utf8ToCp932("ソース") + "\"\"x\"\"\",,\r\n\r\n3.,\"\"\r\n";
}

TEST(CsvRead, PackedFormRoundTrips) {
    GearCsvRead text;
    ASSERT_TRUE(LoadBytes(text, MixedCsv()));
    const Bytes packed = SaveBinary(text);
    // Holds the 24-byte header of six 32-bit words that HandPacked also builds: tag, plain body
    // size, row count, 1, cell count and pool size.
    ASSERT_GE(packed.size(), 24u);
    EXPECT_EQ(std::memcmp(packed.data(), "BCS\0", 4), 0);
    EXPECT_EQ(packed[8], text.GetRowCount() + 1);  // the closing entry is stored

    GearCsvRead binary;
    // The same Load reads the packed form; it tells the packed form from text by its bytes.
    ASSERT_TRUE(LoadBytes(binary, std::string(packed.begin(), packed.end())));
    EXPECT_EQ(binary.GetRowCount(), text.GetRowCount());
    EXPECT_EQ(Dump(binary), Dump(text));
    EXPECT_EQ(binary.GetFloat(2, 1), 2.5f);
    // Saving what was loaded gives the same header (the sealed pool's random value
    // changes the rest): no row is added on the way.
    const Bytes again = SaveBinary(binary);
    // Only the header is compared, since the sealed pool's random value changes the body on each
    // save.
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + 24, again.begin()));
    GearCsvRead twice;
    ASSERT_TRUE(LoadBytes(twice, std::string(again.begin(), again.end())));
    EXPECT_EQ(Dump(twice), Dump(text));
}

TEST(CsvRead, PackedFormWhoseCodedBodyIsLargerThanThePlainOne) {
    // Random texts: the sealed pool does not pack, so the coded body outgrows the plain one.
    std::mt19937 rng(1);
    std::string csv;
    for (int r = 0; r < 40; ++r) {
        csv += "t";
        for (int i = 0; i < 200; ++i) {
            // Characters run from 0x23 to 0x7E, which leaves out the quote. Commas become q, so
            // each row is one cell.
            char ch = static_cast<char>(0x23 + rng() % 0x5C);
            csv += ch == ',' ? 'q' : ch;
        }
        csv += "\r\n";
    }
    GearCsvRead text;
    ASSERT_TRUE(LoadBytes(text, csv));
    const Bytes packed = SaveBinary(text);
    // The plain body size is stored little-endian at offset 4. The coded bytes after the header
    // must be larger than it here.
    const uint32_t bodySize = packed[4] | packed[5] << 8 | packed[6] << 16 | packed[7] << 24;
    ASSERT_GT(packed.size() - 24, bodySize);

    GearCsvRead binary;
    ASSERT_TRUE(LoadBytes(binary, std::string(packed.begin(), packed.end())));
    // The row's first character survives the decode.
    EXPECT_EQ(binary.GetString(0, 0)[0], 't');
    EXPECT_EQ(Dump(binary), Dump(text));
}

TEST(CsvRead, AHugeFileIsReadOnlyAsFarAsItsTableCanReach) {
    // Text ends at its first 0 byte; a packed table at what its body can be coded to.
    GearCsvRead text;
    ASSERT_TRUE(LoadBytes(text, MixedCsv()));
    const Bytes packed = SaveBinary(text);
    const std::pair<const char*, std::string> cases[] = {
        {"text", MixedCsv()},
        {"packed", std::string(packed.begin(), packed.end())},
    };
    for (const auto& [what, bytes] : cases) {
        // The stream claims 1500 << 20 bytes, far more than the table needs.
        ref_ptr<gear_test::HugeStream> in(new gear_test::HugeStream(bytes, 1500u << 20));
        GearCsvRead t;
        ASSERT_TRUE(t.Load(in.Get())) << what;
        EXPECT_EQ(Dump(t), Dump(text)) << what;
        // Loading must stop well under 1 MiB of reads: text at its first 0 byte, packed data at
        // the end of its coded body.
        EXPECT_LT(in->read, 1u << 20) << what;
    }
}

// A packed table built by hand: rows, cells, pool.
std::string HandPacked(const std::vector<GearCsvRead::RowEntry>& rows, const std::vector<GearCsvRead::Cell>& cells,
                       const std::string& pool) {
    ref_ptr<GearMemStream> body(new GearMemStream);
    // Rows and then cells are written as raw 8-byte records. The pool then goes through a seal
    // stream appended to the same body.
    for (const auto& r : rows) body->Write(&r, 8);
    for (const auto& c : cells) body->Write(&c, 8);
    ref_ptr<GearSealStream> sealed(new GearSealStream);
    sealed->Write(pool.data(), static_cast<uint32_t>(pool.size()));
    sealed->Save(body.Get());
    const Bytes plain = gear_test::ReadWhole(body.Get());
    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    // The whole plain body is LZSS-coded. The coded buffer belongs to the caller, so it is freed
    // below with delete[].
    EXPECT_EQ(lzss.EncodeTo(plain.data(), static_cast<uint32_t>(plain.size()), &packed, &packedSize, true), 0);
    uint32_t header[6] = {0, static_cast<uint32_t>(plain.size()), static_cast<uint32_t>(rows.size()), 1,
                          static_cast<uint32_t>(cells.size()), static_cast<uint32_t>(pool.size())};
    // The tag overwrites the first word, which was left 0.
    std::memcpy(header, "BCS\0", 4);
    std::string out(reinterpret_cast<const char*>(header), 24);
    out.append(reinterpret_cast<const char*>(packed), packedSize);
    delete[] packed;
    return out;
}

TEST(CsvRead, PackedDataThatPointsOutsideItselfIsReadAsText) {
    // The pool's final 0 byte ends the only string, at offset 0.
    const std::string pool("ab\0", 3);
    GearCsvRead t;
    // This well-formed table shows that HandPacked itself is sound, so the bad ones below fail
    // only for their one change.
    ASSERT_TRUE(LoadBytes(t, HandPacked({{1, 0}}, {{3, {}, 0}}, pool)));
    EXPECT_EQ(Dump(t), "3:ab");

    const std::pair<const char*, std::string> bad[] = {
        {"text offset past the pool", HandPacked({{1, 0}}, {{3, {}, 3}}, pool)},
        {"text without its end", HandPacked({{1, 0}}, {{3, {}, 0}}, std::string("ab", 2))},
        {"row past the cells", HandPacked({{2, 0}}, {{1, {}, 5}}, pool)},
        {"unknown cell type", HandPacked({{1, 0}}, {{9, {}, 0}}, pool)},
    };
    for (const auto& [what, bytes] : bad) {
        GearCsvRead u;
        // The result is not checked. What matters is that bad packed data falls back to being read
        // as text instead of being trusted.
        LoadBytes(u, bytes);
        // The text parser sees "BCS" and the 0 byte after it.
        EXPECT_EQ(Dump(u), "3:BCS") << what;
    }
}

}  // namespace

TEST(CsvRead, OpenFindsTheFileThroughTheStreamManager) {
    // The registry scope provides the stream manager that Open goes through.
    gear_test::RegistryScope registry;
    gear_test::TempFolder dir;
    const std::filesystem::path file = dir / "open.csv";
    gear_test::WriteFile(file, "%line%,%text%\r\n1,abc\r\n");
    GearCsvRead table;
    EXPECT_TRUE(table.Open(file.c_str()));
    EXPECT_EQ(table.GetRowCount(), 3);  // the final line break leaves an empty row
    EXPECT_EQ(table.GetColumnCount(1), 2);
    GearCsvRead missing;
    // A name with no file behind it makes Open return false.
    EXPECT_FALSE(missing.Open((file.string() + ".none").c_str()));
}

TEST(CsvRead, OpenDataKeepsGameDataInsideTheDataRoots) {
    gear_test::RegistryScope registry;
    gear_test::TempFolder dir;
    gear_test::WriteFile(dir / "game" / "t.csv", "1,a\r\n");
    gear_test::WriteFile(dir / "secret.csv", "2,b\r\n");
    // With dir/game as the current folder, the relative name t.csv opens there. A relative path
    // that climbs out, or an absolute path outside it, must fail and leave the table empty.
    gear_test::ScopedCurrentFolder here(dir / "game");
    GearCsvRead table;
    EXPECT_TRUE(table.OpenData("t.csv"));
    EXPECT_EQ(table.GetInt(0, 0), 1);
    for (const std::string& name : {std::string("../secret.csv"), (dir / "secret.csv").string()}) {
        GearCsvRead escaped;
        EXPECT_FALSE(escaped.OpenData(name.c_str())) << name;
        EXPECT_EQ(escaped.GetRowCount(), 0) << name;
    }
}
