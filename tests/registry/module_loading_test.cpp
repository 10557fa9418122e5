/*
 * Loads test modules from the build directory through the registry. It checks that a loaded
 * module's code reaches the host's own registry and that one path loads only once. It also checks
 * the result for a missing module, a module without an entry point and a module whose entry fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/registry/interface_mng.h"
#include "platform/module.h"
#include "tests/support/registry_scope.h"
#include "tests/support/build_paths.h"

namespace {

// For "gear_test_module" this gives BuildDir/tests/modules/libgear_test_module.so.
std::string ModulePath(const char* name) {
    return (std::filesystem::path(gear_test::BuildDir()) / "tests/modules" / ("lib" + std::string(name) + ".so")).string();
}

constexpr GUID kPublished = MakeGUID("{33333333-0000-0000-0000-000000000001}");

using Modules = gear_test::RegistryTest;

TEST_F(Modules, LoadedModuleSharesTheHostRegistryAndLoadsOnce) {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    std::string path = ModulePath("gear_test_module");
    ASSERT_EQ(mng->LoadModule(path.c_str()), S_OK);
    // Loading the same path again returns a code other than S_OK instead of loading it twice.
    EXPECT_EQ(mng->LoadModule(path.c_str()), 0x10100);

    // Opened directly so its exported symbols can be called.
    auto module = plat::Module::Load(path);
    ASSERT_TRUE(module);
    using InitProc = HRESULT (*)(IGInterfaceMng*);
    using PublishProc = HRESULT (*)(const GUID*);
    auto publish = reinterpret_cast<PublishProc>(module->Symbol("GearTestModulePublish"));
    auto init = reinterpret_cast<InitProc>(module->Symbol("GearInterfaceInitProc"));
    ASSERT_TRUE(publish && init);
    // The module's engine code reaches the host's registry.
    ASSERT_EQ(publish(&kPublished), S_OK);
    ref_ptr<IUnknown> got;
    EXPECT_EQ(mng->GetInstance(kPublished, got.ReceiveUnknown()), S_OK);
    got.Release();
    // Withdraws the module's entry so nothing it published stays in the host registry.
    mng->SetInstance(kPublished, nullptr);
    // Its entry refuses a second registry.
    EXPECT_EQ(init(mng), E_FAIL);
}

TEST_F(Modules, RefusedModules) {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    // A missing file and a module without an entry give this same code.
    const auto notLoaded = static_cast<HRESULT>(0x80010100u);
    EXPECT_EQ(mng->LoadModule(ModulePath("no_such_module").c_str()), notLoaded);
    EXPECT_EQ(mng->LoadModule(ModulePath("gear_test_module_noentry").c_str()), notLoaded);
    // An entry that fails is reported, not answered as success.
    EXPECT_EQ(mng->LoadModule(ModulePath("gear_test_module_refusing").c_str()), E_FAIL);
}

}  // namespace
