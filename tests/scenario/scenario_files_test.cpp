// Scenario files: header keywords, label maps, the row checks and their messages,
// removing files, and the substitution of defined names.
#include "scenario_fixture.h"

namespace sctest {
namespace {

// Expected label entry: full key, big and sub parts, kind, table row and the number from the line
// column.
struct LabelCase {
    const char* full;
    const char* big;
    const char* sub;
    int kind;
    int row;
    int line;
};

TEST_F(ScenarioTest, LabelMapOfAFile) {
    ref_ptr<IGStream> s = MemStream(Sjis(ReadUtf8Fixture("labels.csv")));
    ASSERT_EQ(player_->AppendFile(s.Get(), "labels"), S_OK);
    EXPECT_TRUE(TakeBoxes().empty());

    const LabelCase expected[] = {
        {"__label_0__", "__label_0__", "", SC_LABEL_BIG, 1, 0},
        {"__label_0__.pre", "__label_0__", "pre", SC_LABEL_SUB, 1, 1},
        {"start", "start", "", SC_LABEL_BIG, 4, 3},
        {"start.one", "start", "one", SC_LABEL_SUB, 5, 4},
        {"sub", "sub", "", SC_LABEL_GOSUB, 8, 6},
        {"sub.inner", "sub", "inner", SC_LABEL_GOSUB_SUB, 9, 7},
        {"表示", "表示", "", SC_LABEL_BIG, 10, 8},
        {"表示.ソ", "表示", "ソ", SC_LABEL_SUB, 11, 9},
    };
    const auto& labels = player_->Labels();
    EXPECT_EQ(labels.size(), std::size(expected));
    for (const LabelCase& e : expected) {
        SCOPED_TRACE(e.full);
        // Label keys are Shift-JIS, so the expected names are converted before the lookup.
        auto it = labels.find(Sjis(e.full));
        ASSERT_NE(it, labels.end());
        EXPECT_EQ(it->second.bigName, Sjis(e.big));
        EXPECT_EQ(it->second.subName, Sjis(e.sub));
        EXPECT_EQ(it->second.kind, e.kind);
        EXPECT_EQ(it->second.row, e.row);
        EXPECT_EQ(it->second.lineNo, e.line);
        EXPECT_EQ(it->second.fileNumber, 0);
    }
    // Files are keyed by file number, and this is the first file loaded.
    const ScScenarioFile& file = *player_->Files().at(0);
    EXPECT_EQ(file.name, "labels");
    EXPECT_EQ(file.Column(SC_COL_LINE), 0);
    EXPECT_EQ(file.Column(SC_COL_SEQ), 1);
    EXPECT_EQ(file.Column(SC_COL_TEXT), 3);
    EXPECT_EQ(file.Column(SC_COL_COMMENT), 4);
    // A keyword missing from the header leaves its column at -1.
    EXPECT_EQ(file.Column(SC_COL_VOICE), -1);
}

struct FileCase {
    const char* name;
    std::string text;
    HRESULT result;
    std::vector<std::string> boxes;
    std::vector<std::string> labels;  // besides the implicit one
};

// Each case loads one file into a fresh player, so the file is always number 0. Implicit
// "__label_" entries are filtered out so only written labels are compared.
TEST_F(ScenarioTest, RowChecksAndTheirMessages) {
    // A label on a "↓" continuation row is reported but loading continues. A row with no line
    // number fails the file. At a duplicate label, loading stops and the labels before it stay, so
    // "c" never appears. Repeated keywords let the last one win, and keywords ignore case.
    const FileCase cases[] = {
        {"comments only", "%line%,%seq%\r\n,#a\r\n,#b", S_OK, {}, {}},
        {"no seq column", "%line%,%text%\r\n1,x", E_FAIL, {"seqは必須です"}, {}},
        {"no line column", "%seq%,%text%\r\n@a,x", E_FAIL, {"lineは必須です"}, {}},
        {"neither", "%text%\r\nx", E_FAIL, {"seqは必須です", "lineは必須です"}, {}},
        {"the last of repeated keywords wins", "%seq%,%line%,%SEQ%\r\n,1,@a", S_OK, {}, {"a"}},
        {"a label continuing a line is reported, loading goes on", "%line%,%seq%\r\n↓,@a\r\n2,@b", S_OK,
         {"行番号行以外でのラベルは不正です [1]"}, {"a", "b"}},
        {"a label without a line number fails", "%line%,%seq%\r\n1,@a\r\n,@b", E_FAIL,
         {"行番号行以外でのラベルは不正です [2]", "行番号が指定されていません At #0 (2)"}, {"a", "b"}},
        {"an empty big label takes no sub label", "%line%,%seq%\r\n1,@\r\n2,*x", E_FAIL, {"不正な小ラベルです [*x]"},
         {""}},
        {"an unknown mark", "%line%,%seq%\r\n1,@a\r\n2,!x\r\n3,@b", E_FAIL,
         {"シーケンス行に不正な文字列があります。[!x]"}, {"a"}},
        {"a text row without a line number", "%line%,%seq%,%text%\r\n1,@a\r\n,,text", E_FAIL,
         {"行番号が指定されていません At #0 (2)"}, {"a"}},
        {"a command row without a line number", "%line%,%seq%\r\n,$x", E_FAIL, {"行番号が指定されていません At #0 (1)"},
         {}},
        {"an empty row passes", "%line%,%seq%,%text%\r\n,,\r\n1,@a", S_OK, {}, {"a"}},
        {"a duplicate label fails, what came before stays", "%line%,%seq%\r\n1,@a\r\n2,*s\r\n3,@b\r\n4,*s\r\n5,@a\r\n6,@c",
         E_FAIL, {"同名のラベルが存在します[@a]"}, {"a", "a.s", "b", "b.s"}},
        {"a stream that is not a table", "\"open", E_FAIL, {"GearScenario::AppendFile　ストリームが異常です"}, {}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        player_ = ref_ptr<TestScenario>(new TestScenario());  // file numbers from 0
        EXPECT_EQ(Append(c.text), c.result);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        std::vector<std::string> labels;
        for (const auto& [name, label] : player_->Labels())
            if (name.rfind("__label_", 0) != 0) labels.push_back(Utf8(name));
        EXPECT_EQ(labels, c.labels);
    }
}

// A character cut to its first byte, at the end of a cell or of a row, stays in its
// cell: the row after it is still a row of its own, its label where the writer put it.
TEST_F(ScenarioTest, ACharacterCutInTwoKeepsTheRowsAfterIt) {
    // The lead byte of a two-byte Shift-JIS character, with its second byte missing.
    const std::string cut = Sjis("あ").substr(0, 1);
    // The cut byte comes once just before CR LF and once just before a comma. The reader must not
    // pair it with either one, or the cell and row boundaries would shift.
    const std::string text = Sjis("%line%,%seq%,%text%\r\n1,@a,\r\n2,,途中") + cut + "\r\n3,*b,\r\n4,," + cut +
                             Sjis(",次の頁\r\n5,*c,\r\n");
    ASSERT_EQ(player_->AppendFile(MemStream(text).Get(), "f"), S_OK);
    EXPECT_TRUE(TakeBoxes().empty());
    const GearCsvRead& table = *player_->Files().at(0)->table;
    // GetString takes the column first and the row second, as the third check shows: row 4 holds
    // "次の頁" in column 3.
    EXPECT_EQ(table.GetString(2, 2), Sjis("途中") + cut);
    EXPECT_EQ(table.GetString(2, 4), cut);
    EXPECT_EQ(table.GetString(3, 4), Sjis("次の頁"));
    // Both sub labels fall under "a" at their written rows; in this text the line numbers were
    // written to equal the rows.
    for (const auto& [name, row] : {std::pair{"a.b", 3}, std::pair{"a.c", 5}}) {
        ASSERT_TRUE(player_->Labels().count(name)) << name;
        EXPECT_EQ(player_->Labels().at(name).row, row) << name;
        EXPECT_EQ(player_->Labels().at(name).lineNo, row) << name;
    }
}

// A file that fails to load still uses up its number but keeps no file entry and no labels, so the
// third file is number 2 and only two files remain.
TEST_F(ScenarioTest, FileNumbersAndTheImplicitLabel) {
    EXPECT_EQ(Append("%line%,%seq%\r\n1,*early"), S_OK);  // file 0
    EXPECT_EQ(Append("%text%\r\nx"), E_FAIL);               // file 1: the number is used up
    TakeBoxes();
    EXPECT_EQ(Append("%line%,%seq%\r\n1,@a"), S_OK);        // file 2
    ASSERT_TRUE(player_->Labels().count("__label_0__.early"));
    // A sub label before any big label attaches to the implicit label of file 0.
    EXPECT_EQ(player_->Labels().at("__label_0__.early").kind, SC_LABEL_SUB);
    EXPECT_TRUE(player_->Labels().count("__label_2__"));
    EXPECT_FALSE(player_->Labels().count("__label_1__"));
    EXPECT_EQ(player_->Files().size(), 2u);
}

TEST_F(ScenarioTest, KeywordsInFarColumnsAreKept) {
    std::string header(200, ',');
    std::string row(200, ',');
    // Keywords are found beyond column 200 and ignore case, and "%st9_pos%" maps to SC_COL_ST_POS
    // plus 9.
    EXPECT_EQ(Append(header + "%Seq%,%LINE%,%st9_pos%\r\n" + row + "@far,7,x"), S_OK);
    // The only file loaded, taken as the first entry of the map.
    const ScScenarioFile& file = *player_->Files().begin()->second;
    EXPECT_EQ(file.Column(SC_COL_SEQ), 200);
    EXPECT_EQ(file.Column(SC_COL_LINE), 201);
    EXPECT_EQ(file.Column(SC_COL_ST_POS + 9), 202);
    ASSERT_TRUE(player_->Labels().count("far"));
    EXPECT_EQ(player_->Labels().at("far").lineNo, 7);
}

TEST_F(ScenarioTest, RemoveFileIgnoresCaseAndTakesOnlyItsLabels) {
    EXPECT_EQ(Append("%line%,%seq%\r\n1,@a\r\n2,*x", "story"), S_OK);
    EXPECT_EQ(Append("%line%,%seq%\r\n1,@b", "other"), S_OK);
    // The name matches regardless of case, and only that file's labels go, its implicit one
    // included; "b" from the other file stays.
    EXPECT_EQ(player_->RemoveFile("STORY"), S_OK);
    EXPECT_EQ(player_->Files().size(), 1u);
    EXPECT_FALSE(player_->Labels().count("a"));
    EXPECT_FALSE(player_->Labels().count("a.x"));
    EXPECT_FALSE(player_->Labels().count("__label_0__"));
    EXPECT_TRUE(player_->Labels().count("b"));
    // The file is already gone, so a second removal finds nothing and fails.
    EXPECT_EQ(player_->RemoveFile("story"), E_FAIL);
    // The labels of a removed file can be defined again.
    EXPECT_EQ(Append("%line%,%seq%\r\n1,@a"), S_OK);
}

TEST_F(ScenarioTest, ReplaceDefines) {
    // The definitions table is read from the folder named by the system tree's "folder/scenario".
    // Because the data root is the current folder, that relative path resolves to the installed
    // copy.
    Install("_define.csv", "data/scenario/_define.csv");
    ref_ptr<IGCDBNode> system(new GearCDBNode());
    system->CreateString("folder/scenario")->SetValue("data/scenario");
    ASSERT_EQ(player_->Initialize(system.Get(), false), S_OK);
    player_->GetLocalNode()->CreateString("define/arg1")->SetValue(Sjis("引数").c_str());
    player_->GetLocalNode()->CreateString("define/place")->SetValue(Sjis("町").c_str());

    // Spaces inside "<! >" and around the whole text are trimmed. An unknown name becomes an error
    // marker. Values in the local "define/" tree win over the table. An unclosed "<!" and a stray
    // ">" are left as written.
    const std::pair<const char*, const char*> cases[] = {
        {"  <! hero > word", "太郎 word"},
        {"  <! nobody > word", "[置き換えエラー] word"},
        {"<!place>", "町"},  // the local tree before the tables
        {"<!arg1><!hero>", "引数太郎"},
        {"\t plain text \r\n", "plain text"},
        {"表<!hero>ソ", "表太郎ソ"},
        {"a<!hero", "a<!hero"},  // never closed: the rest stays
        {"<!hero>>", "太郎>"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(Utf8(player_->ReplaceDefines(Sjis(in).c_str())), out);
    }
    // Even the unknown name shows no box; the marker in the text is its only sign.
    EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace sctest
