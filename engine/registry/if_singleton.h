// Service singletons: a service published in the registry under an interface GUID,
// looked up once and then answered from a small container that the instance manager
// releases, newest first, when the registry goes.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/registry/i_instance_mng.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/registry/service.h"

template <class T>
class GearIfSingleton {
public:
    class SingletonContainer final : public GearUnknownImpl<IGInstance> {
    public:
        // Fetches what is published under iid; stays empty when nothing is.
        explicit SingletonContainer(const GUID& iid) {
            if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->GetInstance(iid, service_.ReceiveUnknown());
        }
        // As above, but makes and publishes the service from clsid when none is published.
        SingletonContainer(const GUID& iid, const GUID& clsid) {
            IGInterfaceMng* mng = GearGetInterfaceMng();
            if (!mng) return;
            if (FAILED(mng->GetInstance(iid, service_.ReceiveUnknown()))) {
                // Only an object of the service's type is published: a class registered
                // under clsid could be anything.
                if (SUCCEEDED(mng->CreateInstance(clsid, service_.ReceiveUnknown())) && dynamic_cast<T*>(service_.Get()))
                    mng->SetInstance(iid, service_.Get());
                else
                    service_.Release();
            }
        }
        // Publishes object under iid (null removes what is published) and holds it.
        SingletonContainer(T* object, const GUID& iid) {
            if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->SetInstance(iid, object);
            if (object) service_ = ref_ptr<IUnknown>(object);
        }

        HRESULT ReleaseInstance() override {
            service_.Release();
            Static().Release();
            return S_OK;
        }
        IUnknown* Service() { return service_.Get(); }

    private:
        ref_ptr<IUnknown> service_;
    };

    // The service, borrowed, or null. The GUID matters only when the container is made.
    static T* GetInstance(const GUID& iid) { return Lookup([&] { return new SingletonContainer(iid); }); }
    // The variant that makes the service from its class when nobody published it.
    static T* GetInstance(const GUID& iid, const GUID& clsid) {
        return Lookup([&] { return new SingletonContainer(iid, clsid); });
    }

    static void SetInstance(const GUID& iid, T* object) {
        ref_ptr<IGInstanceMng> instances = InstanceMng();
        if (Static().Peek() && instances.Get()) instances->Remove(Static().Get());
        Static().Release();
        Static() = ref_ptr<SingletonContainer>(new SingletonContainer(object, iid));
        if (instances.Get()) instances->Add(Static().Get());
    }

    static bool HasContainer() { return Static().Peek() != nullptr; }

private:
    static ref_ptr<SingletonContainer>& Static() {
        static ref_ptr<SingletonContainer> container;
        return container;
    }

    static ref_ptr<IGInstanceMng> InstanceMng() {
        ref_ptr<IGInstanceMng> instances;
        if (IGInterfaceMng* mng = GearGetInterfaceMng()) {
            ref_ptr<IUnknown> unknown;
            if (SUCCEEDED(mng->GetInstance(IID_IGInstanceMng, unknown.ReceiveUnknown())))
                instances = ref_ptr<IGInstanceMng>(static_cast<IGInstanceMng*>(unknown.Get()));
        }
        return instances;
    }

    template <class Make>
    static T* Lookup(Make make) {
        if (!Static().Peek()) {
            Static().Release();
            Static() = ref_ptr<SingletonContainer>(make());
            ref_ptr<IGInstanceMng> instances = InstanceMng();
            if (!instances.Get()) return nullptr;
            instances->Add(Static().Get());
        }
        return GearServiceCast<T>(Static().Get()->Service());
    }
};
