// The process registry for the length of a scope or of a test.
#pragma once

#include <gtest/gtest.h>

#include "engine/registry/interface_mng.h"

namespace gear_test {

// Makes the registry and lets it go at the end. A registry that cannot be made is a
// fatal failure: a fixture with the scope as a member never runs its SetUp or body.
class RegistryScope {
public:
    RegistryScope() { Create(); }
    ~RegistryScope() { GearReleaseInterfaceMng(); }
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

private:
    static void Create() {
        ASSERT_EQ(GearCreateInterfaceMng(), S_OK) << "a registry was left over from before";
    }
};

// A fixture whose tests each run with their own registry: made before the members of
// a derived fixture, gone after them.
class RegistryTest : public ::testing::Test {
private:
    RegistryScope registry_;
};

}  // namespace gear_test
