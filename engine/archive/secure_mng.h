// The key store: reversible, length-keeping byte transforms, each registered under a
// GUID. Writers pick a GUID, transform their bytes with its object and store the GUID
// beside them; readers look the stored GUID up again and undo the transform. Archives
// and save data therefore carry only GUIDs.
#pragma once
#include <map>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/registry/interface_mng.h"
#include "engine/base/gear_guid.h"
#include "engine/base/ref_ptr.h"

inline constexpr GUID CLSID_GearSecureMng = MakeGUID("{46B97D54-FD36-4481-81B9-5662F0845FFB}");

// One transform. Encode and Decode make a new block of exactly the input's size that the
// caller owns (one reference); the input stays the caller's. Each call stands alone, so one
// object serves any number of blocks in any order. A negative result means failure.
struct IGSecure : IUnknown {
    virtual HRESULT Encode(IGBuffer* in, IGBuffer** out) = 0;
    virtual HRESULT Decode(IGBuffer* in, IGBuffer** out) = 0;
    virtual const GUID* GetGUID() = 0;
    // Set by the manager when it registers the object.
    virtual void SetGUID(const GUID* guid) = 0;
};

// The manager: made once per process through the registry (CLSID_GearSecureMng, a
// singleton factory). It writes no messages; main thread only.
struct IGSecureMng : IUnknown {
    // A GUID of the list, picked with the runtime's random generator; null for an empty list.
    virtual const GUID* PickPrimaryGUID() = 0;
    virtual const GUID* PickSecondaryGUID() = 0;
    // S_OK and a new reference, or E_FAIL when nothing is registered under the GUID.
    virtual HRESULT GetSecure(const GUID* guid, IGSecure** out) = 0;
    // Replaces an earlier object of the same GUID; appends the GUID to one of the lists.
    virtual HRESULT Register(const GUID* guid, IGSecure* secure, bool primary) = 0;
    // Secondary length plus primary length.
    virtual int GetCount() = 0;
    // The secondary list first, then the primary list; null outside the range.
    virtual const GUID* GetGUID(int index) = 0;
};

inline constexpr GUID IID_IGSecureMng = CLSID_GearSecureMng;

// The transform whose GUID archive headers are encoded with; archives never store it.
inline constexpr GUID kGearArchiveHeaderGUID = MakeGUID("{CEC21EAA-9586-4F7A-AB01-9DB68B9FBD70}");

class GearSecureMng final : public GearUnknownImpl<IGSecureMng> {
public:
    // Seeds the runtime's random generator with the tick count and registers the build's
    // transforms.
    GearSecureMng();
    ~GearSecureMng() override;
    GearSecureMng(const GearSecureMng&) = delete;
    GearSecureMng& operator=(const GearSecureMng&) = delete;

    const GUID* PickPrimaryGUID() override;
    const GUID* PickSecondaryGUID() override;
    HRESULT GetSecure(const GUID* guid, IGSecure** out) override;
    HRESULT Register(const GUID* guid, IGSecure* secure, bool primary) override;
    int GetCount() override;
    const GUID* GetGUID(int index) override;

    // Objects held in the table (for tests).
    size_t TableSize() const { return secures_.size(); }

private:
    std::map<GearGUID, ref_ptr<IGSecure>> secures_;
    std::vector<GearGUID> primary_;
    std::vector<GearGUID> secondary_;
};

// The key store of the process, made on first use; null when the registry cannot make it.
ref_ptr<IGSecureMng> GearGetSecureMng();

// Runs one transform over a buffer: the new block (one reference held by the result), or
// an empty reference when the transform is missing or fails.
ref_ptr<IGBuffer> GearSecureEncode(IGSecure* secure, IGBuffer* in);
ref_ptr<IGBuffer> GearSecureDecode(IGSecure* secure, IGBuffer* in);
