/*
 * Holds the process's registry state and its built-in services: the global registry pointer, the
 * class registrar and the service epoch, then the instance manager, the resource tracker, loaded
 * modules and the registry class. The host image creates its registry with GearCreateInterfaceMng.
 * A loaded module's GearInterfaceInitProc adopts the host's registry instead. A registry that is
 * not its own master forwards registration, creation and publishing to master_. Publishing through
 * SetInstance empties the lookup cache found_ and advances the epoch. Teardown releases the
 * singleton containers, newest first, before the published services and the modules.
 */
#include "engine/registry/interface_mng.h"

#include <cstdlib>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/base/factory.h"
#include "engine/base/format_string.h"
#include "engine/registry/if_singleton.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/text_encoding.h"

namespace {
IGInterfaceMng* g_interfaceMng = nullptr;
GearClassRegistrar g_registrar = nullptr;
// It starts at 1 and only increases, so a real value is never 0, which is the value
// GearServiceEpoch answers when the epoch does not hold.
uint64_t g_serviceEpoch = 1;
// The registry is this program's own and open: every change to what it publishes passes here.
bool g_epochHolds = false;

void ServicesChanged() { ++g_serviceEpoch; }

void RegisterClasses() {
    if (g_registrar) g_registrar();
}
}  // namespace

void GearSetClassRegistrar(GearClassRegistrar registrar) { g_registrar = registrar; }

HRESULT GearRegisterFactory(const GUID& clsid, IGFactory* factory) {
    // held keeps the new factory alive through registration and frees it on return when the
    // registry took no reference of its own.
    ref_ptr<IGFactory> held(factory);
    IGInterfaceMng* mng = GearGetInterfaceMng();
    return mng ? mng->RegisterFactory(clsid, factory) : E_FAIL;
}

IGInterfaceMng* GearGetInterfaceMng() { return g_interfaceMng; }

uint64_t GearServiceEpoch() { return g_epochHolds ? g_serviceEpoch : 0; }

HRESULT GearCreateInterfaceMng() {
    if (g_interfaceMng) return E_FAIL;
    auto* mng = new GearInterfaceMngClass();
    mng->AddRef();
    // The registry is made global before Init, because Init's factory registrations reach it
    // through GearGetInterfaceMng.
    g_interfaceMng = mng;
    ServicesChanged();
    g_epochHolds = true;
    HRESULT hr = mng->Init();
    // A failing Init is reported to the caller, but the registry stays published.
    return hr < 0 ? hr : S_OK;
}

HRESULT GearReleaseInterfaceMng() {
    if (g_interfaceMng) {
        IGInterfaceMng* mng = g_interfaceMng;
        // The epoch stops holding before teardown starts. The pointer stays set until Release
        // returns, so code run by the destructor still finds the registry.
        g_epochHolds = false;
        mng->Release();
        g_interfaceMng = nullptr;
        ServicesChanged();
    }
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT GearInterfaceInitProc(IGInterfaceMng* host) {
    if (!g_interfaceMng) {
        g_interfaceMng = host;  // the host owns it
        // Its publishing is counted in the host's image, not in this one's.
        g_epochHolds = false;
        RegisterClasses();
        return S_OK;
    }
    // An image that already has a registry still registers its classes with it, but answers
    // E_FAIL, so LoadModule does not keep that module.
    RegisterClasses();
    return E_FAIL;
}

// ---- instance manager

HRESULT GearInstanceMng::Add(IGInstance* instance) {
    // Removing first keeps each instance in the list once. An instance already held gets its
    // ReleaseInstance called before it is added again as the newest.
    Remove(instance);
    list_.emplace_back(instance);
    return S_OK;
}

HRESULT GearInstanceMng::Remove(IGInstance* instance) {
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if (it->Peek() != instance) continue;
        // Keep the entry's reference alive through the call, then drop it.
        ref_ptr<IGInstance> entry = *it;
        list_.erase(it);
        entry->ReleaseInstance();
        return S_OK;
    }
    return S_OK;
}

HRESULT GearInstanceMng::ReleaseAll() {
    while (!list_.empty()) {
        ref_ptr<IGInstance> entry = list_.back();
        // The entry leaves the list before its ReleaseInstance runs, so a Remove made from inside
        // that call does not find it.
        list_.pop_back();
        entry->ReleaseInstance();
    }
    return S_OK;
}

// ---- resource tracker

void GearIfDebug::AddResource(uint32_t id) {
    auto it = state_.find(id);
    // state_ marks an id 1 while live and 2 once removed. Adding a live id again, or removing one
    // that is not live, shows the error message, and liveCount_ changes either way.
    if (it != state_.end() && it->second == 1) g_gearErrorMessage.Show("%s", GearSjis("リソース取り扱い異常（生成時）").c_str());
    state_[id] = 1;
    ++liveCount_;
}

void GearIfDebug::RemoveResource(uint32_t id) {
    auto it = state_.find(id);
    if (it == state_.end() || it->second != 1) g_gearErrorMessage.Show("%s", GearSjis("リソース取り扱い異常（開放時）").c_str());
    state_[id] = 2;
    --liveCount_;
}

void GearIfDebug::SetWatchList(const uint32_t* ids) {
    watch_.clear();
    // Reading stops at the terminating 0. A null list leaves the watch list empty.
    for (; ids && *ids; ++ids) watch_[*ids] = 1;
}

GearIfDebug::~GearIfDebug() {
    // Nothing is reported while liveCount_ is 1 or less.
    if (liveCount_ <= 1) return;
    // The list reads back as a zero-terminated array, the form SetWatchList takes.
    int index = 0;
    for (const auto& [id, state] : state_) {
        if (state != 1) continue;
        if (index == 0) plat::DebugOutput("DWORD breakpoint[]={\n");
        plat::DebugOutput(GearFormatString("0x%08x,", id));
        // Ten ids are printed per line.
        if (index % 10 == 9) plat::DebugOutput("\n");
        ++index;
    }
    if (index > 0) plat::DebugOutput("0 };\n");
    plat::ShowMessageBox(GearSjis("異常"), GearFormatString("InterfaceResource Left:( %d )", liveCount_));
}

// ---- modules

GearInterfaceMngClass::GearModule::~GearModule() {
    while (loadCount > 0) {
        // Counts the loads down and lets the module go when the count reaches 0.
        if (--loadCount == 0) module.reset();
    }
}

void* GearInterfaceMngClass::GearModule::GetHandle() const { return module ? module->Handle() : nullptr; }

// ---- registry

HRESULT GearInterfaceMngClass::Init() {
    // The methods below forward to master_ unless IsMaster holds. Here master_ is this registry
    // itself.
    master_ = this;
    name_.clear();
    // The built-in factories are registered before the program's registrar runs. Since the first
    // registration of a class wins, the program cannot replace them.
    GearRegisterFactory(CLSID_GearIfDebug, new GearFactory<GearIfDebug>());
    GearRegisterFactory(CLSID_GearInstanceMng, new GearFactory<GearInstanceMng>());
    RegisterClasses();
    // The instance manager is published before the singleton lookup below, because that lookup
    // adds its container to it and adds nothing when no manager is found.
    SetInstance(IID_IGInstanceMng, static_cast<IGInstanceMng*>(new GearInstanceMng()));
    if (SUCCEEDED(CreateInstance(CLSID_GearIfDebug, ifDebug_.ReceiveUnknown())) && ifDebug_.Get())
        SetInstance(IID_IGIfDebug, ifDebug_.Get());
    GearIfSingleton<IGIfDebug>::GetInstance(IID_IGIfDebug);
    return S_OK;
}

GearInterfaceMngClass::~GearInterfaceMngClass() {
    // Only the master tears down; a registry that forwards holds none of this.
    if (!IsMaster()) return;
    closing_ = true;
    // What it published goes below without passing SetInstance.
    g_epochHolds = false;
    ServicesChanged();
    // closing_ and the emptied found_ keep GetInstance from caching anything while services are
    // released.
    found_.fill(Found{});
    ref_ptr<IUnknown> instances;
    // The instance manager is fetched and counted first, so it outlives instances_.clear() and is
    // released last. ReleaseAll lets the singleton containers go before the published services do.
    GetInstance(IID_IGInstanceMng, instances.ReceiveUnknown());
    factories_.clear();
    if (instances.Get()) static_cast<IGInstanceMng*>(instances.Get())->ReleaseAll();
    instances_.clear();
    ifDebug_.Release();
    modules_.clear();
    instances.Release();
}

HRESULT GearInterfaceMngClass::RegisterFactory(const GUID& clsid, IGFactory* factory) {
    if (!IsMaster()) return master_->RegisterFactory(clsid, factory);
    GearGUID key(clsid);
    // The first registration wins; the later factory is not referenced.
    if (factories_.count(key)) return S_OK;
    FactoryRecord& record = factories_[key];
    record.name = name_;
    if (factory) record.factory = ref_ptr<IGFactory>(factory);
    return S_OK;
}

IGFactory* GearInterfaceMngClass::FindFactory(const GUID& clsid) {
    auto it = factories_.find(GearGUID(clsid));
    return it == factories_.end() ? nullptr : it->second.factory.Get();
}

HRESULT GearInterfaceMngClass::CreateInstance(const GUID& clsid, IUnknown** out) {
    if (!IsMaster()) return master_->CreateInstance(clsid, out);
    IGFactory* factory = FindFactory(clsid);
    if (!factory) return E_FAIL;
    IUnknown* object = factory->CreateInstance();
    if (!object) return GEAR_E_FACTORY_MADE_NOTHING;
    // This reference belongs to the caller.
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT GearInterfaceMngClass::SetInstance(const GUID& iid, IUnknown* object) {
    if (!IsMaster()) return master_->SetInstance(iid, object);
    // Any cached lookup may name the old object, so the whole cache is emptied.
    found_.fill(Found{});
    ServicesChanged();
    GearGUID key(iid);
    if (object) {
        ref_ptr<IUnknown> held(object);
        instances_[key] = held;
    } else {
        instances_.erase(key);
    }
    return S_OK;
}

HRESULT GearInterfaceMngClass::GetInstance(const GUID& iid, IUnknown** out) {
    if (!IsMaster()) return master_->GetInstance(iid, out);
    const GearGUID key(iid);
    // The hash picks one slot of found_. A slot keeps the last lookup that landed there, and its
    // stored iid must match for a hit, so two GUIDs sharing a slot simply replace each other.
    Found& found = found_[(key.GetHash() * 0x9E3779B9u) >> 28];
    if (found.object && found.iid == iid) {
        found.object->AddRef();
        *out = found.object;
        return S_OK;
    }
    auto it = instances_.find(key);
    if (it == instances_.end() || !it->second.Get()) return E_FAIL;
    IUnknown* object = it->second.Get();
    // Nothing is cached while closing, so no service released during teardown stays reachable
    // through found_.
    if (!closing_) found = Found{iid, object};
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT GearInterfaceMngClass::LoadModule(const char* path) {
    if (!IsMaster()) return master_->LoadModule(path);
    auto record = ref_ptr<GearModule>(new GearModule());
    // The path arrives in CP932 and is converted to UTF-8 for the platform loader.
    record->module = plat::Module::Load(plat::Cp932ToUtf8(path));
    if (!record->module) {
        g_gearSilentTrace.Print("Module %s がロードできません", path);
        return GEAR_E_MODULE_NOT_LOADED;
    }
    record->path = path;
    record->loadCount = 1;
    for (auto& loaded : modules_) {
        // The same handle means this module was loaded already. The new record is dropped on
        // return, and its end lets go of this extra load.
        if (loaded->GetHandle() == record->GetHandle()) return GEAR_S_MODULE_ALREADY_LOADED;
    }
    using InitProc = HRESULT (*)(IGInterfaceMng*);
    auto init = reinterpret_cast<InitProc>(record->module->Symbol("GearInterfaceInitProc"));
    if (!init) return GEAR_E_MODULE_NOT_LOADED;
    // The module's entry adopts this registry and registers its classes into it.
    HRESULT hr = init(this);
    // A module whose entry refuses the registry is not kept, and the caller hears of it.
    if (hr < 0) return hr;
    modules_.push_back(record);
    g_gearSilentTrace.Print("LoadModule OK:%s", path);
    return S_OK;
}

// Blocks come from malloc, so they must be given back through Free.
void* GearInterfaceMngClass::Alloc(uint32_t size) { return std::malloc(size); }
void GearInterfaceMngClass::Free(void* block) { std::free(block); }
IGIfDebug* GearInterfaceMngClass::GetIfDebug() { return ifDebug_.Get(); }
