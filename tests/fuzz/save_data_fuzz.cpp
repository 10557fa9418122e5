// Reading a save's data block and loading the game from any bytes: both end, and a load
// that fails leaves the game as it was.
#include <cstdlib>

#include "engine/stream/mem_stream.h"
#include "save_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearScenario>& shared = SharedFuzzPlayer();
    if (!shared) return 0;
    ref_ptr<GearScenario> player = shared;
    player->DefineFlag("kept", true, 7, true);
    const std::vector<uint8_t> bytes = MakeFuzzSave(data, size);
    ref_ptr<GearMemStream> in(new GearMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    IGCDBNode* tree = nullptr;
    const HRESULT read = player->ReadSaveData(in.Get(), nullptr, &tree);
    if (SUCCEEDED(read) != (tree != nullptr)) std::abort();
    if (tree) tree->Release();
    // A save that reads may change the game when loaded: the next input starts a fresh player.
    if (SUCCEEDED(read)) shared.Release();

    in->Seek(0);
    const HRESULT loaded = player->LoadGame(in.Get());
    if (FAILED(read) && (SUCCEEDED(loaded) || player->GetFlag("kept") != 7)) std::abort();
    return 0;
}
