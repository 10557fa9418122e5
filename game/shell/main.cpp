// Program entry. The game shell grows here; for now the engine's registry comes up,
// reports what it holds and goes down again.
#include <cstdio>

#include "engine/core/factory_table.h"
#include "engine/core/interface_mng.h"

int main() {
    GearInterfaceMng registry;
    int registered = 0;
    for (const GearFactoryRow& row : GearFactoryTable())
        if (GearGetInterfaceMng()->FindFactory(row.clsid)) ++registered;
    std::printf("Engine registry up: %d of %zu built-in classes available.\n", registered, GearFactoryTable().size());
    std::printf("The game itself is not built yet; nothing more to run.\n");
    return 0;
}
