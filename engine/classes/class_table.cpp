/*
 * Builds the engine's registration table and registers it. MakeTable pools the factory rows every
 * area offers, then walks kOrder and takes, for each class id, the first pooled row with that id.
 * The table therefore follows kOrder exactly, and offered rows outside it are dropped.
 * GearFactoryTable builds that table once and keeps it for the process. GearRegisterFactories
 * walks it in order, registering each made factory and running each row's after hook, then
 * installs the scene fader last.
 */
#include "engine/classes/class_table.h"

#include <algorithm>
#include <vector>

#include "engine/archive/archive_classes.h"
#include "engine/base/base_classes.h"
#include "engine/codec/codec_classes.h"
#include "engine/config/config_classes.h"
#include "engine/display/display_classes.h"
#include "engine/fader/scene_fader.h"
#include "engine/font/font_classes.h"
#include "engine/frame/frame_classes.h"
#include "engine/image/image_classes.h"
#include "engine/job/job_classes.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/registry/registry_classes.h"
#include "engine/sound/sound_classes.h"
#include "engine/sprite/sprite_classes.h"
#include "engine/stage/stage_classes.h"

namespace {

// Pairs a class's name with its id; the name fills the row of a class that no area offers.
struct ClassName {
    const char* name;
    GUID clsid;
};

// The order never changes: the picture's blend tables are filled right after its row,
// before the loaders.
constexpr ClassName kOrder[] = {
    {"GearBuffer", MakeGUID("{24A6B92C-EA8E-44C5-A0E4-6692EE8613FB}")},
    {"GearWindow", MakeGUID("{8C8C662B-6EF5-4FAC-8253-90E71920C43A}")},
    {"GearBgMng", MakeGUID("{EB00441B-1A52-4E66-818C-4EB33D2F5697}")},
    {"GearIfCache", MakeGUID("{67162601-DCDA-4D49-BEDC-1C32A5DA51A0}")},
    {"GearIfCache2", MakeGUID("{40AA69B7-53DD-4681-B608-29F9283828DA}")},
    {"GearIfCache3", MakeGUID("{7CB48D35-F21D-4ADB-A580-6089B04C5D4B}")},
    {"GearCounter", MakeGUID("{BD0A6D6D-AAEE-413F-8653-865D6DE5D461}")},
    {"GearRootJob", MakeGUID("{50D011F9-ED9C-406C-B831-B0D84DA3014A}")},
    {"GearMouse", MakeGUID("{D3D7A433-4A23-41DE-AF61-58EE00DD50E6}")},
    {"GearInput", MakeGUID("{5CC98B75-F00A-42DA-95B7-C0D614A99420}")},
    {"GearFont", MakeGUID("{48DD59B7-4DDF-4AF0-B9EF-A36F45261837}")},
    {"GearFontMaker", MakeGUID("{4841CDF1-D2F5-4BAC-93A7-E5697639CE47}")},
    {"GearImageEffector", MakeGUID("{EDACA1CF-33FC-41E5-811A-EEB66541E0A7}")},
    {"GearCDBNode", MakeGUID("{2FC34149-3897-411F-B5A0-366E94090BBA}")},
    {"GearArchive2", MakeGUID("{37F385F4-8CDB-4AA2-8639-23484F89A629}")},
    {"GearStreamMng", MakeGUID("{B0FD672E-FFE7-4873-B366-3F9339D6C608}")},
    {"GearAlphaMap", MakeGUID("{5EC3E3F9-F77E-4393-B566-0D97D2C6BD1E}")},
    {"GearDisplayDx9", MakeGUID("{DDC2E24B-7AED-4044-B05C-9243E85C34FE}")},
    {"GearDrawTarget2D", MakeGUID("{42FDD2D5-7FDA-45DA-B07A-0DE5AFC47CB1}")},
    {"GearSpriteBg", MakeGUID("{16A247B5-6F7E-4570-BBFF-86EB531A8480}")},
    {"GearSpriteBox", MakeGUID("{D47985D6-FFF0-4C32-9621-84E0B2B49BAE}")},
    {"GearSpriteEffector", MakeGUID("{2DBEBC92-A73E-4E69-BCEF-BF5BB87954ED}")},
    {"GearPcmDecoder", MakeGUID("{EF9D13BC-09CA-4D22-B2DD-545799540B2B}")},
    {"GearPcmDevice", MakeGUID("{A5F9816C-9DEC-41D5-8A9B-C33EA37E3254}")},
    {"GearMusicMng", MakeGUID("{5E5A2FB6-A83E-49AE-BE98-2EFE5B8A456C}")},
    {"GearSeMng", MakeGUID("{CB7589F5-1741-4162-9847-0D6993D6E6E8}")},
    {"GearBg", MakeGUID("{977A5FBD-0528-4B8C-8F02-1C7BDB71A05D}")},
    {"GearPGXLoader", MakeGUID("{E18A02EB-C4C2-498F-A788-C143F7B03355}")},
    {"GearPGXSaver", MakeGUID("{E8617331-5D0F-4E5C-A320-9C90FB190298}")},
    {"GearBMPLoader", MakeGUID("{E81AC7CA-89CE-4C52-951A-E890CF74999F}")},
    {"GearJPEGLoader", MakeGUID("{52F90ED9-6DAC-4162-8010-3760152B149A}")},
    {"GearJPEGSaver", MakeGUID("{C1D40BF7-A295-4273-BAE4-F7108DE681D1}")},
    {"GearPNGLoader", MakeGUID("{85963A9E-827C-4501-AB60-6204B2DF7F5C}")},
    {"GearJGXSaver", MakeGUID("{F2FCC43B-0A53-43AB-8DB1-4BD060B49629}")},
    {"GearSecureMng", MakeGUID("{46B97D54-FD36-4481-81B9-5662F0845FFB}")},
};

std::vector<GearFactoryRow> MakeTable() {
    std::vector<GearFactoryRow> offered;
    // Areas are pooled in this order, so when two areas offer the same class id, the earlier
    // area's row is the one the lookup below picks.
    for (auto area : {GearBaseClasses(), GearRegistryClasses(), GearConfigClasses(), GearArchiveClasses(),
                      GearImageClasses(), GearCodecClasses(), GearFontClasses(), GearJobClasses(),
                      GearFrameClasses(), GearDisplayClasses(), GearSpriteClasses(), GearSoundClasses(),
                      GearStageClasses()})
        offered.insert(offered.end(), area.begin(), area.end());
    std::vector<GearFactoryRow> table;
    for (const ClassName& entry : kOrder) {
        auto it = std::find_if(offered.begin(), offered.end(),
                               [&](const GearFactoryRow& row) { return row.clsid == entry.clsid; });
        // A class no area offers still gets a row built from its name and id alone, so the table
        // keeps kOrder's length and order.
        table.push_back(it != offered.end() ? *it : GearFactoryRow{entry.name, entry.clsid, nullptr});
    }
    return table;
}

}  // namespace

std::span<const GearFactoryRow> GearFactoryTable() {
    // A function-local static: the table is built on the first call, and every later call returns
    // a view of the same vector, which lives until the process ends.
    static const std::vector<GearFactoryRow> table = MakeTable();
    return table;
}

HRESULT GearRegisterFactories() {
    for (const GearFactoryRow& row : GearFactoryTable()) {
        // A row without a maker registers nothing, yet its after hook still runs when set, at that
        // row's place in the order.
        if (row.make) GearRegisterFactory(row.clsid, row.make());
        if (row.after) row.after();
    }
    // Runs once every row has been walked; the function answers S_OK whatever the rows did.
    GearInstallSceneFader();
    return S_OK;
}
