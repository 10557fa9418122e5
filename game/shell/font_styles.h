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

// The message window's and the choice menu's styles: for each of the five text rows a
// page-text, a name-text and a ruby style; the viewpoint rows' two more pairs and the
// ruby style of unlisted speakers; the window's own ruby font sets; the two choice
// looks.
inline constexpr GUID GUID_AvgTextStyles[5][3] = {
    {MakeGUID("{B09DA2EE-BBED-42D9-B80E-6F8FBFE31930}"), MakeGUID("{9BD76ECA-38BC-4FA4-ADD6-F7493C9BEC0F}"),
     MakeGUID("{CA101EE2-D705-47D8-A77B-C196FBF1B77E}")},
    {MakeGUID("{A8AA2F2F-7C5F-4DC8-9213-2BBE3576F366}"), MakeGUID("{526FFCFC-9A6F-4A87-BBB8-0B47FC29B91C}"),
     MakeGUID("{0E20CEFA-2ADB-4FED-B63B-4C5CE7D659BA}")},
    {MakeGUID("{8260A6F8-0C2A-4C66-9CD9-A70A3E25266E}"), MakeGUID("{42BA9989-C431-48CB-850E-365A9C54B225}"),
     MakeGUID("{CCB9426B-629C-43B8-A308-45A854DF2FE0}")},
    {MakeGUID("{A8F28312-6EEE-41EA-BDC9-B949C7813320}"), MakeGUID("{DA4D7A15-77E8-4A9D-996A-FF7C11FE78BC}"),
     MakeGUID("{1F8B809F-3B1B-4870-9633-AD5DF69BA521}")},
    {MakeGUID("{2C1E4E09-D31A-4C37-9224-93269C408B68}"), MakeGUID("{8C13EFCC-214B-4C3E-9974-6F742D74F8F6}"),
     MakeGUID("{BC26FE41-92DD-4450-BD18-D22C96A9A00C}")},
};
// Main and ruby style of the viewpoint rows 3 and 4.
inline constexpr GUID GUID_AvgViewpointStyles[2][2] = {
    {MakeGUID("{95548273-4B75-497A-A05D-CCF6D1975EFF}"), MakeGUID("{4D34AC27-8489-4A73-BFF7-DEFA469F617E}")},
    {MakeGUID("{E216679E-AED7-48D5-9F92-A73C80B6799C}"), MakeGUID("{EAC0B34E-7E15-45BB-9A52-B02FBDBAA6CB}")},
};
inline constexpr GUID GUID_AvgOtherSpeakerRuby = MakeGUID("{446DEDA2-D4A2-438C-BCEB-8D96474A67B9}");
inline constexpr GUID GUID_AvgWindowRubyMain = MakeGUID("{C6C5F7A1-DDB2-43ED-A6AB-9B1C761FB5F0}");
inline constexpr GUID GUID_AvgWindowRubySmall = MakeGUID("{22F83465-590F-4615-8998-BB7188FCBA75}");
inline constexpr GUID GUID_AvgChoiceStyle = MakeGUID("{BF1C5DD3-D6F1-43F3-97C8-E72E5A3C25DA}");
inline constexpr GUID GUID_AvgChoiceFocusStyle = MakeGUID("{FAF76196-5E47-44C1-8EB7-40138424D7EF}");

struct IGScPlayer;

// Makes the four fonts (with their gaiji pictures) and registers every style above;
// a second call registers them again with fresh fonts.
void RegisterShellFontStyles();

// The message window's fonts (the face and size adjustment of the player's settings
// "view/textfont" and "view/textsize_adj"; without a player the plain face and no
// adjustment), their gaiji pictures, and every style of the text rows, the viewpoint
// rows, other speakers' ruby, the window's ruby sets and the choices: every style the
// game's texts can reach is registered before the first character is drawn. A later
// call registers them all again with new fonts.
void RegisterMessageFontStyles(IGScPlayer* player);

// A proportional font set of that size, main style and ruby style, with the default faces.
GearTextFontSet AvgFontSet(int size, const GUID& mainStyle, const GUID& rubyStyle);

// The font set of the common windows' texts: size 10, the 20-point common style and
// the engine's small style for ruby.
GearTextFontSet AvgCommonFontSet();

// A game picture through the image manager's cache (flags 5); empty when it cannot be
// loaded, which the manager reports unless quiet asks for silence about a missing file.
ref_ptr<IGBg> LoadGamePicture(const char* name, bool quiet = false);
