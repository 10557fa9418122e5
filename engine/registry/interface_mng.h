// The registry's classes: the interface registry itself, the instance manager, the
// resource tracker, and the keeper that holds the process's registry for a program's entry.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/base/gear_guid.h"
#include "engine/base/ref_ptr.h"
#include "engine/registry/i_if_debug.h"
#include "engine/registry/i_instance_mng.h"
#include "engine/registry/i_interface_mng.h"

namespace plat {
class Module;
}

class GearInstanceMng final : public GearUnknownImpl<IGInstanceMng> {
public:
    HRESULT Add(IGInstance* instance) override;
    HRESULT Remove(IGInstance* instance) override;
    HRESULT ReleaseAll() override;
    size_t Count() const { return list_.size(); }

private:
    std::list<ref_ptr<IGInstance>> list_;
};

class GearIfDebug final : public GearUnknownImpl<IGIfDebug> {
public:
    ~GearIfDebug() override;
    void AddResource(uint32_t id) override;
    void RemoveResource(uint32_t id) override;
    void SetWatchList(const uint32_t* ids) override;
    int32_t LiveCount() const { return liveCount_; }

private:
    int32_t liveCount_ = 0;
    std::map<uint32_t, int> state_;  // 1 live, 2 released
    std::map<uint32_t, int> watch_;
};

class GearInterfaceMngClass final : public GearUnknownImpl<IGInterfaceMng> {
public:
    // One loaded module file.
    class GearModule : public GearObject {
    public:
        ~GearModule() override;
        void* GetHandle() const;

        std::string path;
        int32_t loadCount = 0;
        std::unique_ptr<plat::Module> module;
    };

    ~GearInterfaceMngClass() override;
    HRESULT Init();

    HRESULT RegisterFactory(const GUID& clsid, IGFactory* factory) override;
    HRESULT CreateInstance(const GUID& clsid, IUnknown** out) override;
    IGFactory* FindFactory(const GUID& clsid) override;
    HRESULT LoadModule(const char* path) override;
    HRESULT SetInstance(const GUID& iid, IUnknown* object) override;
    HRESULT GetInstance(const GUID& iid, IUnknown** out) override;
    void* Alloc(uint32_t size) override;
    void Free(void* block) override;
    IGIfDebug* GetIfDebug() override;

private:
    struct FactoryRecord {
        std::string name;
        ref_ptr<IGFactory> factory;
    };
    bool IsMaster() const { return master_ == this; }

    std::string name_;
    std::map<GearGUID, FactoryRecord> factories_;
    std::list<ref_ptr<GearModule>> modules_;
    std::map<GearGUID, ref_ptr<IUnknown>> instances_;
    // Services found lately, looked up many times a frame; emptied whenever one is
    // published or withdrawn, and kept no more once the registry closes.
    struct Found {
        GUID iid{};
        IUnknown* object = nullptr;  // null: an empty slot
    };
    std::array<Found, 16> found_{};
    bool closing_ = false;
    ref_ptr<IGIfDebug> ifDebug_;
    IGInterfaceMng* master_ = nullptr;
};

// Keeps the registry alive for the scope of the program's entry.
class GearInterfaceMng : public GearObject {
public:
    GearInterfaceMng() { GearCreateInterfaceMng(); }
    ~GearInterfaceMng() override { GearReleaseInterfaceMng(); }
    GearInterfaceMng(const GearInterfaceMng&) = delete;
    GearInterfaceMng& operator=(const GearInterfaceMng&) = delete;
};
