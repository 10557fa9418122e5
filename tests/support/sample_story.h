// The sample game's pages that tests follow: the opening every route plays, and the
// page each ending closes on.
#pragma once
#include <string>
#include <vector>

namespace sample_story {

inline const std::vector<std::string> kOpening = {
    "港の向こうで、灯台の鐘が二度鳴った。",
    "また？　あの鐘が鳴るのは、船が迷ったときだけなのに。",
    "重いランタンを両手で持ち上げる。",
    "ランタンの灯があれば、岩場までは行ける。",
    "嬢ちゃん、どこへ行くつもりだい。",
};
inline const std::string kEndingA = "岩場の陰に、小さな舟が灯りを待っていた。";
inline const std::string kEndingB = "鐘の音は、温かいスープの湯気に溶けていった。";
inline const std::string kEndingDawn = "夜が明けると、舟は自分で港へ帰ってきた。";

}  // namespace sample_story
