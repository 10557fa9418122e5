// The fixed font styles of the game's screens outside the message window (save/load
// list and preview, system menu, message box, yes/no window, notices, name question),
// registered with the font maker under their style GUIDs before any of those screens
// draws, and the helpers the shell's own texts use with them.
#pragma once
#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"
#include "engine/image/i_bg.h"
#include "engine/widget/sc_window.h"

// Sizes 10, 12, 16 (save/load list), 16 (save preview) and 20 (common windows).
inline constexpr GUID GUID_AvgStyleSave10 = MakeGUID("{3B5E672E-76DF-49AA-BE52-66B75DD32C5F}");
inline constexpr GUID GUID_AvgStyleSave12 = MakeGUID("{284A6869-E2DB-4437-A627-9EF0196FE948}");
inline constexpr GUID GUID_AvgStyleSave16 = MakeGUID("{4F9F8F4B-5507-4541-9B1B-3029445B3E5E}");
inline constexpr GUID GUID_AvgStylePreview16 = MakeGUID("{A087B3E7-6053-421C-97C6-E9C610EE7CDC}");
inline constexpr GUID GUID_AvgStyleCommon20 = MakeGUID("{35DA98B6-329B-4C55-8A60-A9DAA91E9316}");

// The character ▼ that the heart pictures replace.
inline constexpr int kGaijiHeartCode = 0x81A5;

// Makes the four fonts (with their gaiji pictures) and registers every style above;
// a second call registers them again with fresh fonts.
void RegisterShellFontStyles();

// The font set of the common windows' texts: size 10, the 20-point common style and
// the engine's small style for ruby.
GearTextFontSet AvgCommonFontSet();

// A game picture through the image manager's cache (flags 5); empty when it cannot be
// loaded, which the manager reports unless quiet asks for silence about a missing file.
ref_ptr<IGBg> LoadGamePicture(const char* name, bool quiet = false);
