/*
 * Fills the application record and the player's system tree with the game's identity.
 * FillGameAppInfo gives the program entry the window class, maker and product name, uses the
 * product again as the application name, and asks before the window closes. FillSystemConfig
 * writes the identity texts, the save thumbnail size and the save history counts, then the global
 * save file path that the caller passes in.
 */
#include "game/shell/game_identity.h"

#include "engine/base/app_info.h"
#include "engine/base/diagnostics.h"
#include "engine/config/i_cdb_node.h"

void FillGameAppInfo(GearAppInfo* info) {
    info->windowClassName = kWindowClassName;
    info->manufacture = kManufacture;
    info->product = GearSjis("Quillbrae体験版");
    info->appName = info->product;
    info->confirmClose = true;
}

void FillSystemConfig(IGCDBNode* system, const std::string& globalSavePath) {
    // The value is a std::string rather than a pointer because GearSjis returns a string, and each
    // converted text must outlive the loop that passes it on as a C string.
    const struct {
        const char* key;
        std::string value;
    } texts[] = {
        {"app/name", GearSjis("Quillbrae体験版 Orv Trial Edition (C) Pelmar Soft")},
        {"app/productname", GearSjis("Quillbrae体験版")},
        {"app/productname_a", "Quillbrae Trial Orv"},
        {"app/manufacture", kManufacture},
        {"app/manufactureURL", kMakerSiteAddress},
        {"app/copyright", "(C) Pelmar Soft"},
    };
    for (const auto& text : texts) system->CreateString(text.key)->SetValue(text.value.c_str());
    const struct {
        const char* key;
        int32_t value;
    } longs[] = {
        {"savedata/thumbnail", 1},           {"savedata/thumbnail_size_cx", 800}, {"savedata/thumbnail_size_cy", 600},
        {"savedata/history/autosave", 10}, {"savedata/history/abort", 1},
    };
    for (const auto& entry : longs) system->CreateLong(entry.key)->SetValue(entry.value);
    system->CreateString("global_savedata/filename")->SetValue(globalSavePath.c_str());
}
