// The features the sample game's story is written to show, by the names the player and the stage
// record as they run them (engine/scenario/sc_run_record.h).
#pragma once
#include <string>
#include <vector>

inline const std::vector<std::string>& SampleGameFeatures() {
    static const std::vector<std::string> features = {
        "flag.page", "flag.stop", "flag.pause", "flag.wait", "flag.auto",
        "voice", "voice.joined", "music.page", "music.fade", "window.hide",
        "text.effect", "text.speed", "text.emotion", "text.ruby", "text.emphasis", "text.name_template",
        "transition.crossfade", "transition.rule", "transition.shading", "transition.rotate",
        "transition.zoom", "transition.panel", "transition.block", "transition.wipe", "transition.raster",
        "stand.enter", "stand.costume", "stand.face", "stand.move", "stand.wait",
        "se.play", "se.loop", "se.stop", "se.duck",
        "shake.screen", "shake.layer", "shake.bg", "shake.decay", "wave",
        "macro", "bg.position", "bg.zoom", "cg",
        "overlap.sepia", "overlap.mono", "overlap.band", "overlap.picture",
        "menu", "menu.condition", "menu.jump_flag", "name.entry", "chapter.title", "command",
        "ending", "gallery.unlock",
    };
    return features;
}
