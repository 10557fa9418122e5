// A new, empty configuration tree for the scenario player's data: made through the
// registry when it knows the class, else directly, so it never fails.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"

ref_ptr<IGCDBNode> ScNewTree();
