// The process-wide interface registry: factories by class GUID, published services by
// interface GUID, the instance manager that releases singleton containers, loaded modules,
// and a tracker of interface resources for leak reports.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/base/gear_guid.h"
#include "engine/base/ref_ptr.h"

namespace plat {
class Module;
}

struct IGFactory;

inline constexpr GUID CLSID_GearIfDebug = MakeGUID("{217F76FF-154F-4542-8362-A313C96F3DBA}");
inline constexpr GUID IID_IGIfDebug = CLSID_GearIfDebug;
inline constexpr GUID CLSID_GearInstanceMng = MakeGUID("{B2AA5BCD-44C5-454A-BFA8-FC385A0BA01B}");
inline constexpr GUID IID_IGInstanceMng = CLSID_GearInstanceMng;

// Something the instance manager lets go of when the registry goes (the singleton containers).
struct IGInstance : IUnknown {
    virtual HRESULT ReleaseInstance() = 0;
};

struct IGInstanceMng : IUnknown {
    virtual HRESULT Add(IGInstance* instance) = 0;
    virtual HRESULT Remove(IGInstance* instance) = 0;
    virtual HRESULT ReleaseAll() = 0;
};

struct IGIfDebug : IUnknown {
    virtual void AddResource(uint32_t id) = 0;
    virtual void RemoveResource(uint32_t id) = 0;
    // A list ended by 0, or null.
    virtual void SetWatchList(const uint32_t* ids) = 0;
};

struct IGInterfaceMng : IUnknown {
    virtual HRESULT RegisterFactory(const GUID& clsid, IGFactory* factory) = 0;
    virtual HRESULT CreateInstance(const GUID& clsid, IUnknown** out) = 0;
    virtual IGFactory* FindFactory(const GUID& clsid) = 0;
    virtual HRESULT LoadModule(const char* path) = 0;
    virtual HRESULT SetInstance(const GUID& iid, IUnknown* object) = 0;
    virtual HRESULT GetInstance(const GUID& iid, IUnknown** out) = 0;
    virtual void* Alloc(uint32_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual IGIfDebug* GetIfDebug() = 0;
};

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
    ref_ptr<IGIfDebug> ifDebug_;
    IGInterfaceMng* master_ = nullptr;
};

// What fills a new registry with the program's classes. The registry sits below every
// class it makes, so the program hands it the table at start (before the first registry).
using GearClassRegistrar = HRESULT (*)();
void GearSetClassRegistrar(GearClassRegistrar registrar);

// Registers one new factory (count 0); it is freed again when the registry does not keep it.
HRESULT GearRegisterFactory(const GUID& clsid, IGFactory* factory);

// The process-wide registry (borrowed), null before it is created.
IGInterfaceMng* GearGetInterfaceMng();
HRESULT GearCreateInterfaceMng();
HRESULT GearReleaseInterfaceMng();

// Keeps the registry alive for the scope of the program's entry.
class GearInterfaceMng : public GearObject {
public:
    GearInterfaceMng() { GearCreateInterfaceMng(); }
    ~GearInterfaceMng() override { GearReleaseInterfaceMng(); }
    GearInterfaceMng(const GearInterfaceMng&) = delete;
    GearInterfaceMng& operator=(const GearInterfaceMng&) = delete;
};

// The one exported entry of the program and of every module: shares the host's registry.
extern "C" HRESULT GearInterfaceInitProc(IGInterfaceMng* host);
