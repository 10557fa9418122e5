// The table packer's archive, opened again by the engine's archive reader.
#include "engine/archive/i_archive.h"
#include "engine/archive/i_stream_mng.h"
#include "scenario_fixture.h"

namespace sctest {
namespace {

class TablePacker : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        WriteFile(root_ / "scenario/_bg.csv", Sjis("%no%,%filename%\r\n1,bg01\r\n"));
        // The project list names two files, one inside a subfolder, so the archive has to keep the
        // folder part in an entry name.
        WriteFile(root_ / "scenario/_project.csv", Sjis("%filename%\r\nmain\r\nsub/extra\r\n"));
        WriteFile(root_ / "scenario/main.csv", Sjis("%line%,%seq%,%text%\r\n1,@start,\r\n2,,こんにちは\r\n"));
        // The quoted cell "a,b" holds a comma, so the packed table must keep it as one cell rather
        // than splitting it in two.
        WriteFile(root_ / "scenario/sub/extra.csv", Sjis("%line%,%seq%,%text%\r\n1,@extra,\r\n2,,\"a,b\"\r\n"));
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
    }

    // Opens the written file with the engine's own archive class, so the test reads the archive
    // back the same way the player does.
    ref_ptr<IGArchive> Reopen(const char* path) {
        ref_ptr<IGArchive> archive;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearArchive2, archive.ReceiveUnknown()), S_OK);
        ref_ptr<IGStream> file = GearOpenStream(path);
        EXPECT_NE(file.Get(), nullptr);
        // A missing file or a failed open gives an empty pointer, so the test's ASSERT_NE stops
        // there instead of reading entries from a half-opened archive.
        if (!file.Get() || FAILED(archive->Open(file.Get()))) return {};
        return archive;
    }
    static std::string Entry(IGArchive* archive, const char* name) {
        ref_ptr<IGStream> entry;
        if (FAILED(archive->OpenStream(name, reinterpret_cast<IGStream**>(entry.Receive())))) return "<none>";
        return ReadAll(entry.Get());
    }
    // Every cell with its type, one row a line: the packed form is sealed with a fresh
    // key each time, so tables are compared by what they hold.
    static std::string Cells(IGStream* source) {
        // Each cell is written as its type, a colon, its text and "|", and each row ends with a
        // newline. The column count is asked per row because rows may have different lengths.
        GearCsvRead table;
        if (!source || !table.Load(source)) return "<unreadable>";
        std::string cells;
        for (int r = 0; r < table.GetRowCount(); ++r) {
            for (int c = 0; c < table.GetColumnCount(r); ++c)
                cells += std::to_string(table.GetType(c, r)) + ":" + table.GetString(c, r) + "|";
            cells += "\n";
        }
        return cells;
    }
    static std::string EntryCells(IGArchive* archive, const char* name) {
        ref_ptr<IGStream> entry;
        if (FAILED(archive->OpenStream(name, reinterpret_cast<IGStream**>(entry.Receive())))) return "<none>";
        return Cells(entry.Get());
    }
    // Saves the live table tree into a memory stream so the "tabledata" entry can be compared with
    // it byte for byte.
    std::string TableTree() {
        ref_ptr<IGStream> out = MemStream("");
        player_->GetTableNode()->Save(out.Get());
        return ReadAll(out.Get());
    }

    ref_ptr<IGCDBNode> system_;
};

TEST_F(TablePacker, TheArchiveHoldsTheTableTreeAndEveryProjectFile) {
    ASSERT_EQ(player_->PackTables("tables.arc"), S_OK);
    ref_ptr<IGArchive> archive = Reopen("tables.arc");
    ASSERT_NE(archive.Get(), nullptr);
    EXPECT_EQ(Entry(archive.Get(), "tabledata"), TableTree());
    // Each under the name the project lists, a folder part included, read where the player reads it.
    EXPECT_EQ(EntryCells(archive.Get(), "main"), Cells(GearOpenStream("scenario/main.csv").Get()));
    EXPECT_EQ(EntryCells(archive.Get(), "sub/extra"), Cells(GearOpenStream("scenario/sub/extra.csv").Get()));
    // The cells hold Shift-JIS bytes, so they are converted to UTF-8 before searching for the
    // Japanese text.
    EXPECT_NE(Utf8(EntryCells(archive.Get(), "main")).find("こんにちは"), std::string::npos);
    EXPECT_NE(EntryCells(archive.Get(), "sub/extra").find("a,b"), std::string::npos);
    // Packed, not the text itself.
    EXPECT_EQ(Entry(archive.Get(), "main").compare(0, 4, std::string("BCS\0", 4)), 0);
    // A pack that succeeds shows no message box.
    EXPECT_TRUE(TakeBoxes().empty());

    // Without a project list: the table tree alone.
    player_->GetTableNode()->RemoveNode("project");
    // The second pack writes to the same file name and replaces the first archive.
    ASSERT_EQ(player_->PackTables("tables.arc"), S_OK);
    archive = Reopen("tables.arc");
    ASSERT_NE(archive.Get(), nullptr);
    EXPECT_EQ(Entry(archive.Get(), "tabledata"), TableTree());
    EXPECT_EQ(EntryCells(archive.Get(), "main"), "<none>");
}

TEST_F(TablePacker, FailuresAreReportedAndLeaveNoArchive) {
    // An existing archive holding "previous" shows that a failed pack leaves the old file
    // untouched.
    WriteFile(root_ / "old.arc", "previous");
    // Removing a file the project lists makes the pack fail, and the message names it as the list
    // does.
    fs::remove(root_ / "scenario/sub/extra.csv");
    EXPECT_EQ(player_->PackTables("old.arc"), E_FAIL);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"シナリオファイルが読めません [sub/extra]"});
    EXPECT_EQ(ReadAll(GearOpenStream("old.arc").Get()), "previous");

    // The file is restored with a header only, so in the next calls only the output path can fail.
    WriteFile(root_ / "scenario/sub/extra.csv", Sjis("%line%,%seq%\r\n"));
    EXPECT_EQ(player_->PackTables("no/such/folder/tables.arc"), E_FAIL);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"アーカイブを書き込めませんでした [no/such/folder/tables.arc]"});
    // The pack does not create missing folders on its way to the output file.
    EXPECT_FALSE(fs::exists(root_ / "no"));
    // An empty path also fails, with exactly one message.
    EXPECT_EQ(player_->PackTables(""), E_FAIL);
    EXPECT_EQ(TakeBoxes().size(), 1u);
}

}  // namespace
}  // namespace sctest
