// The picture object: storage, accessors, information blocks and the one-time
// raster set-up of the first construction.
#include "engine/image/bg.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/base/i_buffer.h"
#include "engine/config/i_cdb_node.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/raster/raster_table.h"

namespace {

// Process-wide flag; it is set before the set-up work runs, so every later construction returns at
// once.
bool g_rasterReady = false;

// CPU features are probed and stored before the raster routines are set up and the CPU-specific
// ones are chosen.
void SetUpRasterOnce() {
    if (g_rasterReady) return;
    g_rasterReady = true;
    // CPUID and SSE exist on every processor this build runs on, so neither
    // needs the guards the old platform wrapped them in.
    CpuFeatures = ProbeCpuFeatures();
    InitRasterRoutines();
    SelectCpuRasterRoutines();
    // Idempotent; covers pictures made before the factories were registered.
    InitBlendTables();
}

// Makes a new buffer through the interface manager and copies size bytes into it. The caller gets
// the reference in *out. On any failure *out is left untouched. With size 0 nothing is copied, so
// bytes may be null; the info-buffer readers rely on this for empty entries.
HRESULT MakeBuffer(const void* bytes, uint32_t size, IGBuffer** out) {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    IUnknown* object = nullptr;
    // A missing manager, a failed creation and a null object all give the same E_FAIL.
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBuffer, &object)) || !object) return E_FAIL;
    auto* buffer = static_cast<IGBuffer*>(object);
    buffer->Alloc(size);
    if (size) std::memcpy(buffer->GetData(), bytes, size);
    *out = buffer;
    return S_OK;
}

}  // namespace

// Every construction calls this, but only the first one does the set-up.
GearBg::GearBg() { SetUpRasterOnce(); }

GearBg::~GearBg() {
    FreeBitmap();
    info_.Release();
    infoBuffers_.clear();
}

// The alpha and DIB flags are stored before any check, so even a refused size changes them. The
// old pixels are freed first, so a failed Create leaves a picture with no pixels and zero size.
HRESULT GearBg::Create(int width, int height, bool alpha, bool dibSection) {
    dib_ = dibSection;
    alpha_ = alpha;
    FreeBitmap();
    if (width < 1 || height < 1) return GEAR_E_BG_EMPTY_SIZE;
    // Rows and offsets are 32-bit in every kernel: refuse what they cannot address.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    if (count > uint64_t(std::numeric_limits<int32_t>::max()) / 4) return GEAR_E_BG_NO_BITMAP;
    block_ = plat::AllocateLargeBlock(size_t(count) * 4);
    if (!block_) return GEAR_E_BG_NO_BITMAP;
    // The pixels belong to block_; bits_ only points into it.
    bits_ = reinterpret_cast<uint32_t*>(block_.get());
    rect_ = RECT{0, 0, width, height};
    size_ = SIZE{width, height};
    // Rows are packed with no padding, so the pitch in bytes is exactly four per pixel.
    pitch_ = width * 4;
    lines_.resize(size_t(height));
    // Example: at width 640, lines_[2] is bits_ + 1280.
    for (int y = 0; y < height; ++y) lines_[size_t(y)] = bits_ + size_t(y) * size_t(width);
    // A new picture starts with every channel at 0, alpha included.
    return Fill(0, nullptr);
}

// The same size keeps the pixels; any other size goes through Create, which drops the contents and
// fills with 0.
HRESULT GearBg::Resize(int width, int height) {
    if (width == size_.cx && height == size_.cy) return S_OK;
    return Create(width, height, alpha_, dib_);
}

// Size and rect are cleared as well, so GetWidthHeight and the blit views see an empty picture.
void GearBg::FreeBitmap() {
    block_.reset();
    bits_ = nullptr;
    rect_ = RECT{};
    size_ = SIZE{};
    lines_.clear();
}

// A null rect fills every pixel. With no pixels the call returns E_FAIL.
HRESULT GearBg::Fill(uint32_t colour, const RECT* rect) {
    if (!bits_) return E_FAIL;
    if (!rect) {
        std::fill_n(bits_, size_t(size_.cx) * size_t(size_.cy), colour);
        return S_OK;
    }
    // Kept inside the picture: a rectangle reaching out must not write out.
    RECT r;
    // With no overlap the call succeeds without writing anything.
    if (!GearRectIntersect(&r, rect, &rect_)) return S_OK;
    for (int y = r.top; y < r.bottom; ++y) std::fill(lines_[size_t(y)] + r.left, lines_[size_t(y)] + r.right, colour);
    return S_OK;
}

// A null source or a copy onto itself succeeds without doing anything.
HRESULT GearBg::Copy(IGBg* source) {
    if (!source || source == this) return S_OK;
    int w = 0, h = 0;
    source->GetWidthHeight(&w, &h);
    // On a size mismatch the picture is recreated without alpha; the alpha flag is taken from the
    // source after the pixels are copied.
    if (w != size_.cx || h != size_.cy) Create(w, h, false, false);
    const uint32_t* from = source->GetBitsConst();
    if (bits_ && from) std::memcpy(bits_, from, size_t(w) * size_t(h) * 4);
    // Only the flag is copied here; the pixels already carry the source's alpha bytes.
    alpha_ = source->HasAlpha();
    return S_OK;
}

// Turning alpha off clears the top byte of every pixel, and turning it on sets the top byte to
// 0xFF (opaque). Setting the flag it already has leaves the pixels alone. The pixel count comes
// from rect_, so a picture without pixels is not touched.
HRESULT GearBg::SetHasAlpha(bool alpha) {
    const size_t n = size_t(rect_.right - rect_.left) * size_t(rect_.bottom - rect_.top);
    if (alpha_ && !alpha) {
        for (size_t i = 0; i < n; ++i) bits_[i] &= 0x00FFFFFFu;
    } else if (!alpha_ && alpha) {
        for (size_t i = 0; i < n; ++i) bits_[i] |= 0xFF000000u;
    }
    alpha_ = alpha;
    return S_OK;
}

// Reports 0 x 0 when there are no pixels, even if a size was set.
HRESULT GearBg::GetWidthHeight(int* width, int* height) {
    *width = bits_ ? size_.cx : 0;
    *height = bits_ ? size_.cy : 0;
    return S_OK;
}

IGCDBNode* GearBg::GetInfo() { return info_.Peek(); }

// A null name is ignored. The name "info" also loads the data into a new config node kept as
// info_; if the node cannot be made, info_ stays empty. In every case the buffer is then stored
// under the name and replaces any earlier entry.
HRESULT GearBg::AddInfoBuffer(const char* name, IGBuffer* data) {
    if (!name) return S_OK;
    if (std::strcmp(name, "info") == 0) {
        info_.Release();
        IGInterfaceMng* mng = GearGetInterfaceMng();
        ref_ptr<IGCDBNode> node;
        if (mng && SUCCEEDED(mng->CreateInstance(CLSID_GearCDBNode, node.ReceiveUnknown())) && node) {
            if (data) node->LoadFromBuffer(data);
            info_ = node;
        }
    }
    // operator[] adds the entry if it is missing, so a null data still counts as one more entry.
    ref_ptr<IGBuffer>& slot = infoBuffers_[name];
    slot.Release();
    if (data) slot = ref_ptr<IGBuffer>(data);
    return S_OK;
}

// The caller gets a fresh copy, so changing it does not change the stored entry.
HRESULT GearBg::FindInfoBuffer(const char* name, IGBuffer** data) {
    if (!name || !data) return E_FAIL;
    auto it = infoBuffers_.find(name);
    if (it == infoBuffers_.end()) return E_FAIL;
    // An entry stored without a buffer reads as an empty block.
    IGBuffer* stored = it->second.Peek();
    return MakeBuffer(stored ? stored->GetData() : nullptr, stored ? stored->GetSize() : 0, data);
}

// The index follows the map's order, which is by name in std::string order, and finding entry n
// walks n steps.
HRESULT GearBg::GetInfoBufferAt(int index, IGBuffer** name, IGBuffer** data) {
    if (index < 0 || size_t(index) >= infoBuffers_.size() || !name || !data) return E_FAIL;
    auto it = infoBuffers_.begin();
    std::advance(it, index);
    IGBuffer* nameBuffer = nullptr;
    IGBuffer* dataBuffer = nullptr;
    IGBuffer* stored = it->second.Peek();
    // The name buffer includes the terminating zero; for example "info" gives 5 bytes.
    if (FAILED(MakeBuffer(it->first.c_str(), uint32_t(it->first.size() + 1), &nameBuffer))) return E_FAIL;
    if (FAILED(MakeBuffer(stored ? stored->GetData() : nullptr, stored ? stored->GetSize() : 0, &dataBuffer))) {
        // The name buffer is released so a failure leaves nothing behind and both outputs
        // untouched.
        nameBuffer->Release();
        return E_FAIL;
    }
    *name = nameBuffer;
    *data = dataBuffer;
    return S_OK;
}

// info_ is kept, so GetInfo still returns the last "info" node after this.
HRESULT GearBg::ClearInfoBuffers() {
    infoBuffers_.clear();
    return S_OK;
}

HRESULT GearBg::GetInfoBufferCount(int* count) {
    *count = int(infoBuffers_.size());
    return S_OK;
}
