/*
 * A sound held whole in one platform buffer. Open decodes the entire sound into a memory stream
 * and copies it into a buffer made through the device, with volume control only and the prompt
 * hold. Play always starts from the beginning, after reapplying the volume combined with the
 * device's master and the stored pan. The device enters each sound into its live set when it makes
 * it, and the destructor takes it out. Duplicate makes a copy through the device so that the copy
 * is live too; the silent GearNullPcmMem duplicates into another silent sound.
 */
#include "engine/sound/pcm_mem.h"

#include <algorithm>
#include <cstring>

#include "engine/archive/stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"

namespace {
// Memory sounds are volume-controlled only: no frequency or pan changes.
constexpr uint32_t kMemControls = plat::kPcmCtrlVolume;
// Bytes asked of the decoder on each read.
constexpr uint32_t kReadPiece = 10000;
}  // namespace

GearPcmMem::GearPcmMem(IGPcmDevice* device) : device_(device) {}

GearPcmMem::~GearPcmMem() {
    // Leaving the live set keeps the device from reaching a destroyed sound.
    if (device_.Get()) device_->RemoveLiveSound(this);
    buffer_.reset();
}

// Empty without a device or when the device cannot make the buffer.
std::unique_ptr<plat::PcmBuffer> GearPcmMem::MakeBuffer(const plat::PcmFormat& format, uint32_t bytes) {
    std::unique_ptr<plat::PcmBuffer> made;
    if (!device_.Get()) return made;
    plat::PcmBufferDesc desc;
    desc.controls = kMemControls;
    desc.bytes = bytes;
    desc.format = format;
    // The output may hand a prompt buffer over on its shorter hold.
    desc.prompt = true;
    device_->CreateSoundBuffer(desc, &made);
    return made;
}

HRESULT GearPcmMem::Open(IGStream* source, IGPcmDecoder* decoder) {
    ref_ptr<IGPcmDecoder> reader;
    if (decoder) {
        reader = ref_ptr<IGPcmDecoder>(decoder);
    } else if (IGInterfaceMng* mng = GearGetInterfaceMng()) {
        // Without a decoder given, one is made through the registry.
        mng->CreateInstance(CLSID_GearPcmDecoder, reader.ReceiveUnknown());
    }
    if (!reader.Get() || FAILED(reader->Open(source))) {
        // The trace shows the source pointer's value.
        g_gearSilentTrace.Print("PCM ファイルがオープンできない  %08x",
                                static_cast<unsigned>(reinterpret_cast<uintptr_t>(source)));
        return E_FAIL;
    }
    // A looping decoder never runs dry; the whole sound is its data once.
    reader->SetLoopPos(false, 0);

    ref_ptr<GearMemStream> decoded(new GearMemStream());
    std::vector<uint8_t> piece(kReadPiece);
    for (;;) {
        const int n = reader->Read(piece.data(), static_cast<int>(piece.size()));
        if (n <= 0) break;
        // Sizes are 32-bit: a sound beyond that cannot be held.
        if (decoded->GetSize() > UINT32_MAX / 2) return E_FAIL;
        decoded->Write(piece.data(), static_cast<uint32_t>(n));
    }
    const WAVEFORMATEX* out = reader->GetFormat();
    if (!out) return E_FAIL;
    // The buffer takes the decoder's output format, which may differ from the file's.
    const plat::PcmFormat format{out->wBitsPerSample, out->nChannels, static_cast<int>(out->nSamplesPerSec)};
    const uint32_t size = decoded->GetSize();

    // The old buffer goes first; any later failure leaves no buffer and a size of 0.
    buffer_.reset();
    dataSize_ = 0;
    buffer_ = MakeBuffer(format, size);
    if (!buffer_) return E_FAIL;
    dataSize_ = static_cast<int>(size);

    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    // The whole buffer is locked at once.
    if (!buffer_->Lock(0, buffer_->Size(), &first, &firstBytes, &second, &secondBytes)) {
        Close();
        return E_FAIL;
    }
    decoded->Seek(0);
    const uint32_t got = decoded->Read(first, firstBytes);
    // What the stream did not fill is silence.
    std::memset(static_cast<uint8_t*>(first) + got, format.bits == 8 ? 0x80 : 0, firstBytes - got);
    // A failed unlock closes the sound as well as reporting it.
    if (!buffer_->Unlock(first, firstBytes, second, secondBytes)) {
        Close();
        g_gearErrorMessage.Show("Unlock");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT GearPcmMem::OpenFile(const char* path, IGPcmDecoder* decoder) {
    ref_ptr<IGStream> stream = GearOpenDataStream(path);
    if (!stream.Get()) return E_FAIL;
    return Open(stream.Get(), decoder);
}

HRESULT GearPcmMem::Play(bool loop) {
    if (!buffer_) return E_FAIL;
    // The volume goes out again here, so a master changed since the last call takes effect.
    SetVolume(volume_);
    buffer_->SetPan(pan_);
    // Every play starts from the beginning.
    buffer_->SetPosition(0);
    return buffer_->Play(loop) ? S_OK : E_FAIL;
}

HRESULT GearPcmMem::Stop() {
    if (buffer_) {
        buffer_->Stop();
        // The rewind lets a later play start from the beginning too.
        buffer_->SetPosition(0);
    }
    return S_OK;
}

HRESULT GearPcmMem::SetVolume(int hundredthsDb) {
    volume_ = hundredthsDb;
    if (buffer_) {
        const int master = device_.Get() ? device_->GetMasterVolume() : 0;
        // For example, volume -1000 with master -2000: (9000 × 8000) / 10000 − 10000 = −2800.
        buffer_->SetVolume(GearCombineVolume(hundredthsDb, master));
    }
    return S_OK;
}

HRESULT GearPcmMem::SetFrequency(int hertz) {
    // Without a buffer the call succeeds and nothing is kept.
    if (!buffer_) return S_OK;
    return buffer_->SetFrequency(hertz) ? S_OK : E_FAIL;
}

HRESULT GearPcmMem::SetPan(int pan) {
    pan_ = pan;
    if (!buffer_) return S_OK;
    // Made without pan control: the output refuses, the value is still kept.
    return buffer_->SetPan(pan) ? S_OK : E_FAIL;
}

bool GearPcmMem::IsPlaying() { return buffer_ && buffer_->IsPlaying(); }

int GearPcmMem::GetFrequency() { return buffer_ ? buffer_->Frequency() : 0; }

// pan_ is kept, so a reopened sound plays with the same pan.
HRESULT GearPcmMem::Close() {
    dataSize_ = 0;
    volume_ = 0;
    buffer_.reset();
    return S_OK;
}

HRESULT GearPcmMem::Duplicate(IGPcmMem** out) {
    if (!out) return E_FAIL;
    *out = nullptr;
    if (!buffer_ || !device_.Get()) return E_FAIL;
    // Made through the device, so the copy is live: master volume and stopping reach it.
    IGPcmMem* raw = nullptr;
    if (FAILED(device_->CreatePcmMem(&raw)) || !raw) return E_FAIL;
    ref_ptr<IGPcmMem> made(raw);
    raw->Release();
    // A device without output makes a silent GearNullPcmMem, which fails this cast.
    auto* copy = dynamic_cast<GearPcmMem*>(made.Get());
    if (!copy) return E_FAIL;
    // The copy's buffer has the same format and size as this one's.
    copy->buffer_ = copy->MakeBuffer(buffer_->Format(), buffer_->Size());
    if (!copy->buffer_) return E_FAIL;

    void *from1 = nullptr, *from2 = nullptr, *to1 = nullptr, *to2 = nullptr;
    uint32_t fromBytes1 = 0, fromBytes2 = 0, toBytes1 = 0, toBytes2 = 0;
    const uint32_t size = buffer_->Size();
    if (!buffer_->Lock(0, size, &from1, &fromBytes1, &from2, &fromBytes2)) return E_FAIL;
    if (!copy->buffer_->Lock(0, size, &to1, &toBytes1, &to2, &toBytes2)) {
        buffer_->Unlock(from1, fromBytes1, from2, fromBytes2);
        return E_FAIL;
    }
    // The first locked region is copied, up to the smaller of the two sizes.
    std::memcpy(to1, from1, std::min(toBytes1, fromBytes1));
    buffer_->Unlock(from1, fromBytes1, from2, fromBytes2);
    if (!copy->buffer_->Unlock(to1, toBytes1, to2, toBytes2)) return E_FAIL;
    // The size is set only once the data is in place; each failure above leaves the copy's size at
    // 0.
    copy->dataSize_ = dataSize_;
    *out = made.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT GearNullPcmMem::Duplicate(IGPcmMem** out) {
    if (!out) return E_FAIL;
    *out = new GearNullPcmMem();
    (*out)->AddRef();
    return S_OK;
}
