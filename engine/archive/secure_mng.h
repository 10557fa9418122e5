// GearSecureMng, the key store (IGSecureMng), with the transforms of the build's key table.
#pragma once
#include <map>
#include <vector>

#include "engine/archive/i_secure_mng.h"
#include "engine/base/gear_guid.h"
#include "engine/base/ref_ptr.h"

// Not needed here: kept for the files that reach these classes through this header.
#include "engine/base/buffer.h"
#include "engine/registry/interface_mng.h"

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

// The key store's passes one byte at a time, as they are defined (for tests: the model the
// 16-byte forms are held to). Process-wide; off by default.
void GearSecureUseBytePasses(bool on);
