// The hero-name dialog: the rules of a name as a table, and the dialog run over the game
// with the user's steps from the overlay's script.
#include "game/screens/name_entry_dialog.h"
#include "tests/screens/screen_fixture.h"

namespace shelltest {
namespace {

using What = plat::ui::Dialog::Input::What;
using plat::HeadlessOverlay;

class NameEntry : public ScreenTest {
protected:
    void Type(int id, const char* utf8) { Script(What::Type, id, 0, Sjis(utf8)); }
    // Runs the dialog on the names; the names it leaves.
    std::pair<std::string, std::string> Run(const char* first, const char* last) {
        EXPECT_NE(AvgOpenNameEntryDialog(Sjis(first), Sjis(last)), 0);
        std::string given, family;
        AvgRunNameEntryDialog(&given, &family);
        return {Utf8(given.c_str()), Utf8(family.c_str())};
    }
};

TEST_F(NameEntry, TheRulesOfANameGivenNameFirst) {
    const std::string single = "半角文字が含まれています", symbol = "使用できない記号です", refused = "使用できない名前です";
    const struct {
        const char* given;
        const char* family;
        bool valid;
        std::vector<std::string> boxes;
    } cases[] = {
        {"ゆう", "さとう", true, {}},
        {"", "", true, {}},
        {"Yu", "さとう", false, {single}},
        {"ﾕｳ", "さとう", false, {single}},          // half-width katakana
        {"ゆう", "さ1", false, {single}},
        {"ゆ＠う", "さとう", false, {symbol}},
        {"≪ゆう", "さとう", false, {symbol}},        // not in the message, refused all the same
        {"ゆう", "さ≫", false, {symbol}},
        {"ケッサン", "さとう", false, {refused}},     // a refused name inside a longer one
        {"ケッサン", "Sato", false, {refused}},       // the given name is reported alone
        {"ゆう", "運営", false, {refused}},
        {"運営", "ゆう", false, {refused}},
        {"ゆう", "ケッサ", true, {}},                 // a refused given name is fine as a family name
    };
    for (const auto& c : cases) {
        boxes_.sink().shown.clear();
        EXPECT_EQ(ValidateHeroNames(Sjis(c.given), Sjis(c.family)), c.valid) << c.given << " " << c.family;
        EXPECT_EQ(BoxCaptions(), c.boxes) << c.given << " " << c.family;
    }
    EXPECT_EQ(RefusedGivenNames().size(), 8u);
    EXPECT_EQ(RefusedFamilyNames().size(), 5u);
}

TEST_F(NameEntry, AnOverLongNameIsCutAndTheNextOkTakesIt) {
    Type(1001, "さとうさ");  // four characters
    Script(What::Ok);
    Script(What::Ok);
    EXPECT_EQ(Run("ゆう", "たなか"), (std::pair<std::string, std::string>{"ゆう", "さとう"}));
    EXPECT_EQ(BoxCaptions(), std::vector<std::string>{"制限文字数を超えています"});
    EXPECT_EQ(Utf8(boxes_.sink().shown[0].text.c_str()), "姓は3文字以内で入力してください");
    EXPECT_EQ(boxes_.sink().shown[0].icon, plat::MessageBoxIcon::Warning);
}

TEST_F(NameEntry, ARefusedEntryPutsTheShownNamesBackAndCancelKeepsThem) {
    std::vector<std::string> fields;
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) { fields.push_back(Utf8(d.Find(1002)->text.c_str())); };
    Type(1002, "ゆ＠");
    Script(What::Ok);
    Type(1002, "まいこ");
    Script(What::CloseBox);
    EXPECT_EQ(Run("ゆう", "たなか"), (std::pair<std::string, std::string>{"ゆう", "たなか"}));
    EXPECT_EQ(BoxCaptions(), std::vector<std::string>{"使用できない記号です"});
    EXPECT_NE(std::find(fields.begin(), fields.end(), "ゆ＠"), fields.end());
    EXPECT_EQ(fields[fields.size() - 2], "まいこ");
    EXPECT_EQ(window_->overlay.dialogCaptions.back(), Sjis("名前を入力してください"));
    EXPECT_EQ(NameEntryDialog(), nullptr);
}

// The player edits the names the game holds now: both fields open with them.
TEST_F(NameEntry, TheFieldsOpenWithTheNamesHeld) {
    std::vector<std::pair<std::string, std::string>> fields;
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
        fields.emplace_back(Utf8(d.Find(1002)->text.c_str()), Utf8(d.Find(1001)->text.c_str()));
    };
    Script(What::CloseBox);
    EXPECT_EQ(Run("ゆう", "たなか"), (std::pair<std::string, std::string>{"ゆう", "たなか"}));
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front(), (std::pair<std::string, std::string>{"ゆう", "たなか"}));
}

TEST_F(NameEntry, OkIsDisabledWhileAFieldIsEmpty) {
    std::vector<bool> okEnabled;
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) { okEnabled.push_back(d.Find(1)->enabled); };
    Type(1001, "");
    Script(What::Ok);  // nothing happens
    Type(1001, "やまだ");
    Script(What::Ok);
    EXPECT_EQ(Run("ゆう", "たなか"), (std::pair<std::string, std::string>{"ゆう", "やまだ"}));
    EXPECT_NE(std::find(okEnabled.begin(), okEnabled.end(), false), okEnabled.end());
    EXPECT_TRUE(okEnabled.back());
    EXPECT_TRUE(boxes_.sink().shown.empty());
}

}  // namespace
}  // namespace shelltest
