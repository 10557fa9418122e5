/*
 * Constructs GearCDBNode directly whenever there is no registry, CreateInstance fails, or it
 * reports success yet leaves the pointer null.
 */
#include "engine/scenario/sc_tree.h"

#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"

ref_ptr<IGCDBNode> ScNewTree() {
    ref_ptr<IGCDBNode> tree;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown())) || !tree.Get())
        tree = ref_ptr<IGCDBNode>(new GearCDBNode());
    return tree;
}
