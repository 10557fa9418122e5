// Who the game is: the names the program entry gives the application and the identity
// texts of the player's system tree (save files and the global save data carry "app/name"
// and are accepted only when it matches, so it never changes between builds that share
// saves).
#pragma once
#include <string>

struct IGCDBNode;
struct GearAppInfo;

inline constexpr char kManufacture[] = "Pelmar Soft";
// The maker's web site: the menu bar opens it and the about box shows it.
inline constexpr char kMakerSiteAddress[] = "https://pelmar-soft.example/";
inline constexpr char kMakerNotice[] = "(C) 2026 Pelmar Soft";
// The taskbar identity: the window's class name on the desktop.
inline constexpr char kAppUserModelId[] = "Darororodi.Quillbrae.App";
inline constexpr char kWindowClassName[] = "Quillbrae_APP_CLASS";

// The record the program entry fills: maker, product, caption, class name, and the
// question before the window closes.
void FillGameAppInfo(GearAppInfo* info);

// The "app/", "savedata/" and "global_savedata/filename" keys, in that order.
void FillSystemConfig(IGCDBNode* system, const std::string& globalSavePath);
