/*
 * Describes the four pages of the settings sheet as platform page templates. Each page is a table
 * of Rows (kind, id, UTF-8 text and rectangle), which Page turns into a template with Shift-JIS
 * text. Controls with a nonzero id are the ones BuildPages wraps; group boxes and labels use 0, so
 * PageProc finds no wrapper for them. Pages are pushed in the order of kPageNames, because the
 * sheet's page index selects both the template and the wrapper page.
 */
#include "engine/base/diagnostics.h"
#include "game/screens/config_dialog.h"

namespace {

using plat::ui::ControlKind;

struct Row {
    ControlKind kind;
    int id;
    const char* text;  // UTF-8
    plat::ui::DialogRect rect;
    // Set only for the text-size slider on the first page, which is also 18 high instead of 15.
    bool ticks = false;
};

plat::ui::PageTemplate Page(const char* caption, int width, int height, const std::vector<Row>& rows) {
    plat::ui::PageTemplate page;
    // The caption and every control text go through GearSjis, so the tables here are written in
    // UTF-8.
    page.captionSjis = GearSjis(caption);
    page.width = width;
    page.height = height;
    for (const Row& row : rows) {
        plat::ui::ControlTemplate control;
        control.kind = row.kind;
        control.id = row.id;
        control.textSjis = GearSjis(row.text);
        control.rect = row.rect;
        control.ticks = row.ticks;
        // Every radio button gets group 1 and everything else 0, so the radio buttons of a page
        // form one group; the three save-place buttons on the system page are the only radio
        // buttons.
        control.group = row.kind == ControlKind::RadioButton ? 1 : 0;
        page.controls.push_back(std::move(control));
    }
    return page;
}

// Short names, so that each control fits on one row of the tables below.
constexpr ControlKind kGroup = ControlKind::GroupBox, kLabel = ControlKind::Label, kList = ControlKind::DropDown,
                      kCheck = ControlKind::CheckBox, kRadio = ControlKind::RadioButton,
                      kPush = ControlKind::PushButton, kEdit = ControlKind::EditBox, kTrack = ControlKind::TrackBar;

// A sound slider's row: its label, the slider, and "小" and "大" at its ends.
std::vector<Row> SliderRow(int id, const char* label, int labelWidth, int y) {
    // The labels sit 3 below the slider's top, and the slider is 15 high. With y 27 the labels are
    // at 30, the slider spans x 158 to 248 and the right-hand label starts at 250. Only the left
    // label's width differs from row to row.
    return {{kLabel, 0, label, {30, y + 3, labelWidth, 8}},
            {kLabel, 0, "小", {149, y + 3, 9, 8}},
            {kTrack, id, "", {158, y, 90, 15}},
            {kLabel, 0, "大", {250, y + 3, 9, 8}}};
}

}  // namespace

std::vector<plat::ui::PageTemplate> AvgConfigPageTemplates() {
    std::vector<plat::ui::PageTemplate> pages;
    // Every page is 286 wide; the heights differ to fit each page's groups.
    pages.push_back(Page("表示", 286, 244,
                         {{kGroup, 0, "画面表示", {12, 12, 264, 36}},
                          {kLabel, 0, "スクリーンモード:", {30, 30, 51, 8}},
                          {kList, 1100, "", {144, 27, 114, 60}},
                          {kGroup, 0, "表示速度", {12, 60, 264, 60}},
                          {kLabel, 0, "画面演出:", {30, 78, 36, 8}},
                          {kList, 1101, "", {144, 75, 114, 60}},
                          {kLabel, 0, "文字描画:", {30, 96, 36, 8}},
                          {kList, 1102, "", {144, 93, 114, 60}},
                          {kGroup, 0, "テキスト / フォント", {12, 132, 264, 78}},
                          {kLabel, 0, "テキストウィンドウ濃度:", {30, 150, 72, 8}},
                          {kLabel, 0, "薄い", {144, 150, 16, 8}},
                          {kTrack, 1103, "", {158, 147, 90, 15}},
                          {kLabel, 0, "濃い", {248, 150, 16, 8}},
                          {kLabel, 0, "本文で使用するフォント:", {30, 168, 77, 8}},
                          {kList, 1104, "", {144, 165, 114, 60}},
                          {kLabel, 0, "文字サイズ微調整:", {30, 186, 63, 8}},
                          {kLabel, 0, "－", {144, 186, 9, 8}},
                          {kTrack, 1105, "", {158, 183, 90, 18}, true},
                          {kLabel, 0, "＋", {248, 186, 9, 8}}}));
    pages.push_back(Page("操作", 286, 255,
                         {{kGroup, 0, "シナリオ操作", {12, 12, 264, 54}},
                          {kCheck, 1200, "未読のテキストはスキップしない", {30, 30, 112, 10}},
                          {kLabel, 0, "オートプレイ時の改行待ち時間:", {30, 48, 100, 8}},
                          {kLabel, 0, "短い", {144, 48, 16, 8}},
                          {kTrack, 1201, "", {158, 45, 90, 15}},
                          {kLabel, 0, "長い", {248, 48, 16, 8}},
                          {kGroup, 0, "シナリオログ", {12, 78, 264, 60}},
                          {kCheck, 1202, "画像も再現する", {30, 96, 67, 10}},
                          {kCheck, 1203, "音声のあるページでは音声を自動的に再生する", {30, 114, 165, 10}},
                          {kGroup, 0, "マウス", {12, 150, 264, 96}},
                          {kCheck, 1204, "フォーカスの合ったボタンにマウスカーソルを自動的に移動する", {30, 168, 203, 10}},
                          {kLabel, 0, "マウスカーソルの自動消去時間:", {30, 186, 102, 8}},
                          {kList, 1205, "", {144, 183, 114, 60}},
                          {kLabel, 0, "マウス右ボタンカスタマイズ:", {30, 204, 84, 8}},
                          {kList, 1206, "", {144, 201, 114, 60}},
                          {kLabel, 0, "マウス中ボタンカスタマイズ:", {30, 222, 84, 8}},
                          {kList, 1207, "", {144, 219, 114, 60}}}));
    // Ids 1301 and 1302 are absent here and in the wrapper table alike; the edit box 1307 starts
    // empty.
    pages.push_back(Page("システム", 286, 249,
                         {{kGroup, 0, "パフォーマンス", {12, 12, 264, 36}},
                          {kLabel, 0, "CPU使用率:", {30, 30, 41, 8}},
                          {kList, 1300, "", {144, 27, 114, 60}},
                          {kGroup, 0, "セーブ", {12, 54, 264, 144}},
                          {kLabel, 0, "セーブデータ保存先:", {30, 72, 66, 8}},
                          {kRadio, 1303, "マイドキュメント", {42, 90, 63, 10}},
                          {kRadio, 1304, "[保存したゲーム]フォルダ", {42, 108, 93, 10}},
                          {kRadio, 1305, "フォルダを指定する", {42, 126, 74, 10}},
                          {kPush, 1306, "参照...", {144, 123, 48, 14}},
                          {kEdit, 1307, "", {30, 144, 228, 14}},
                          {kPush, 1308, "セーブデータのフォルダを開く", {144, 165, 114, 14}},
                          {kLabel, 0, "※保存先の変更を行っても、セーブデータは自動で移動されません。", {30, 183, 213, 8}},
                          {kGroup, 0, "スクリーンキャプチャ", {12, 204, 264, 36}},
                          {kLabel, 0, "保存品質:", {30, 222, 36, 8}},
                          {kList, 1309, "", {96, 219, 72, 60}},
                          {kPush, 1310, "保存フォルダを開く", {174, 219, 84, 14}}}));
    // The sound page is assembled from SliderRow pieces: four volume rows 18 apart from y 27, then
    // the drop-down, then a second group with two more sliders at 147 and 165.
    std::vector<Row> sound = {{kGroup, 0, "音量調節", {12, 12, 264, 108}}};
    for (const std::vector<Row>& row :
         {SliderRow(1400, "マスタボリューム:", 51, 27), SliderRow(1401, "音楽ボリューム:", 50, 45),
          SliderRow(1402, "効果音ボリューム:", 58, 63), SliderRow(1403, "音声ボリューム:", 50, 81)})
        sound.insert(sound.end(), row.begin(), row.end());
    sound.push_back({kLabel, 0, "音声再生時に音楽の音量を下げる:", {30, 102, 115, 8}});
    sound.push_back({kList, 1404, "", {156, 99, 102, 60}});
    sound.push_back({kGroup, 0, "キャラ別音声調節", {12, 132, 264, 102}});
    for (const std::vector<Row>& row : {SliderRow(1411, "Kessa:", 20, 147), SliderRow(1412, "Moiri:", 20, 165)})
        sound.insert(sound.end(), row.begin(), row.end());
    pages.push_back(Page("サウンド", 286, 244, sound));
    return pages;
}
