// The save targets' player, and fuzz bytes turned into a save file whose header passes
// the checks (magic, product name, checksum), so the fuzzer spends its time on the
// lengths and blocks behind it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/archive/i_secure_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/sc_save_data.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/scenario.h"

inline constexpr char kFuzzAppName[] = "fuzz";

// Classes a target puts in place of the engine's own, registered ahead of them (the first
// registration of a class holds); set before the registry starts.
inline void (*g_fuzzOwnClasses)() = nullptr;

inline HRESULT RegisterFuzzClasses() {
    if (g_fuzzOwnClasses) g_fuzzOwnClasses();
    return GearRegisterFactories();
}

// The registry with every class (made on the first call: the key store the data block
// is sealed with among them), with error boxes off.
inline void StartFuzzRegistry() {
    // Kept to the end of the process: the published singletons hold on to it while statics go.
    static GearInterfaceMng& registry = []() -> GearInterfaceMng& {
        GearSetClassRegistrar(RegisterFuzzClasses);
        return *new GearInterfaceMng();
    }();
    (void)registry;
    g_gearErrorMessage.enabled = false;
}

// A player started under the product name the saves carry; empty when it does not start.
inline ref_ptr<GearScenario> MakeFuzzPlayer() {
    StartFuzzRegistry();
    static ref_ptr<IGCDBNode> system = [] {
        ref_ptr<IGCDBNode> node(new GearCDBNode());
        node->CreateString("app/name")->SetValue(kFuzzAppName);
        return node;
    }();
    ref_ptr<GearScenario> player(new GearScenario());
    if (FAILED(player->Initialize(system.Get(), false))) player.Release();
    return player;
}

// A player made once and kept to the end of the process (the published singletons hold
// on to what it registered while statics go). Reading a save never changes the player:
// a target keeps it across inputs until it loads one, and then asks for a fresh one, so
// each input meets a player as it was started and a crash replays from its input alone.
inline ref_ptr<GearScenario>& SharedFuzzPlayer() {
    static ref_ptr<GearScenario>& player = *new ref_ptr<GearScenario>();
    if (!player) player = MakeFuzzPlayer();
    return player;
}

// The first byte chooses: bit 0 puts keys the store knows into the header.
inline std::vector<uint8_t> MakeFuzzSave(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const uint8_t control = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (bytes.size() < ScSaveHeader::kSize) return bytes;
    std::memcpy(bytes.data(), ScSaveHeader::kMagic, ScSaveHeader::kMagicSize);
    std::memset(bytes.data() + 20, 0, ScSaveHeader::kTextSize);
    std::memcpy(bytes.data() + 20, kFuzzAppName, sizeof(kFuzzAppName) - 1);
    if (control & 1) {
        ref_ptr<IGSecureMng> keys = GearGetSecureMng();
        if (const GUID* guid = keys.Get() ? keys->GetGUID(0) : nullptr) {
            ScSaveHeader header = ScSaveHeader::Parse(bytes.data());
            header.keys.fill(*guid);
            header.Write(bytes.data());
        }
    }
    ScPutU32(bytes.data() + ScSaveHeader::kChecksumOffset, ScSaveHeader::Checksum(bytes.data()));
    return bytes;
}
