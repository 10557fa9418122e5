// The sample game's story as the player shows it, page by page (UTF-8, defines and macro
// arguments replaced, markup as written; "" for a page without text), in the pieces that
// its menus join: tests that play the sample put their paths together from these.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace sample_story {

using Pages = std::vector<std::string>;

// From the entry label to the first menu (the hero-name entry runs after the sixth page).
inline const Pages kPrologue = {
    "港の向こうで、灯台の≪鐘≫が二度鳴った。",
    "また？　あの鐘が鳴るのは、船が迷ったときだけなのに。",
    "……カーン、カーン。\\n冷たい夜気の中で、鐘の音だけがはっきりと響いていた。",
    "あっ、引っ越してきたお姉さんだ！　やっぱり起きてたんだね。",
    "お姉ちゃん、待ってよ（汗）……走るの、速すぎ！",
    "ねえ、お姉さんの名前、まだ聞いてない。なんていうの？",
    "わたしは＜凛＠名＞。よろしくね。",
    "＜凛＠名＞さんね！　わたしはケッサ、こっちは妹のモイリ。",
    "それより大変なの。灯台の灯が消えかけてて、さっきの鐘は灯台守＜とうだいもり＞のおじいさんが鳴らしたんだ。",
    "沖には、まだ父さんたちの舟がいるのに……",
    "灯りがなかったら、港に帰ってこられない。",
};
// The prologue's page that pauses: the next page's text continues it in the window.
inline constexpr size_t kPausePage = 9;
// Item 2 of the first menu, before it rejoins.
inline const Pages kKeeperHouse = {
    "灯台守の家は、戸が開いたままだった。",
    "壁に、古い貼り紙が残っている。",
    "おじいさん、もう丘へ行ったみたい。わたしたちも行こう！",
};
// To the second menu; kHelped is shown before its last page after the keeper's house.
inline const Pages kHill = {
    "三人は、灯台の丘へ走りだした。",
    "丘をのぼる道は、風で草が波のように揺れていた。",
    "見上げると、灯台の灯は今にも消えそうに揺れていた。",
    "おお、来てくれたか。ランプの芯が燃え尽きかけておる。",
    "灯台の壁にも、同じ貼り紙があった。",
    "三十年前の嵐の夜も、こうして灯が消えた。",
    "わしは岩場で、舟が砕ける音を聞いた。",
    "あのときも誰かが≪鐘≫を鳴らしてくれたら、と何度も思った。",
    "だから今夜は、わしが鳴らしたんじゃ。",
    "灯をともせるのは、ランタンの火だけじゃ。\\n誰が持っていく？",
};
inline const std::string kHelped = "貼り紙を見て来てくれたんじゃな。ありがたい。";
// Items 2 and 3 of the second menu (3 only once an ending was seen), before they rejoin.
inline const Pages kMoiriLamp = {
    "えっ、わたし？　む、無理だよ（泣）",
    "モイリの手はふるえていた。やっぱり、わたしが持とう。",
};
inline const Pages kThirdBell = {
    "鐘の綱を、三度強く引いた。",
    "港のほうで、ひとつ、またひとつと灯りがともる。",
    "鐘が三度鳴れば、皆で迎えに出よ……貼り紙のとおりじゃ。",
};
// The lamp (a gallery event) to the last menu.
inline const Pages kLampToDawn = {
    "灯台守から、重いランタンを受け取った。",
    "ランタンの火を、灯台のランプの芯へそっと移す。",
    "",
    "小さな炎が、ガラスの中でふるえた。",
    "ついた！　灯台がまた明るくなった！",
    "光の先、岩場のむこうに小さな舟の影が見えた。",
    "大きな波が岩にぶつかり、足もとが揺れた。",
    "さ、寒くなんか、ない……（汗）",
    "ケッサは自分のコートを脱いで、モイリの肩にかけた。",
    "わたしは平気。お姉ちゃんだもん。",
    "雨に濡れた目に、灯台の光がにじんで揺れる。",
    "あれ、父さんの舟だ！　おーい！",
    "波がおさまっていく。舟はゆっくりと、光のほうへ舳先を向けた。",
    "丘に戻るころ、東の空が白みはじめていた。",
    "よくやってくれた。わしはここで＜灯＝ひ＞を守る。\\nおまえさんたちは、好きなところへお行き。",
    "さあ、どこへ行こう。",
};
// Item 1 of the last menu: ending 1, which opens the gallery; the game then goes on after
// the row that opened it, which goes back to the title.
inline const Pages kEnding1 = {
    "桟橋に、一艘、また一艘と舟が帰ってくる。",
    "おかえりなさい！",
    "",
    "夜明けの海が、金色に光っていた。",
    "＜凛＠名＞さん、ありがとう。",
    "……鐘の音は、もう聞こえない。",
};
inline const char kEnding1Code[] = "_AbortSubtitle_for_Memory_";
// Item 2 of the last menu: ending 2, with the closing pages.
inline const Pages kEnding2 = {
    "家に帰って、鍋を火にかけた。",
    "",
    "鐘の音は、温かいスープの湯気に溶けていった。",
};
inline const char kEnding2Code[] = "ending_b";

inline Pages Join(std::vector<Pages> parts) {
    Pages all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The main path (item 1 at every menu) up to the last menu.
inline Pages MainPath() { return Join({kPrologue, kHill, kLampToDawn}); }

}  // namespace sample_story
