// Reading a 64 MiB archive entry, sequentially in 64 KiB reads beside read(2) of the same
// bytes from a plain file, and in 4 KiB reads at random offsets beside pread; the engine's
// file stream at random offsets beside pread; opening an entry through the stream manager
// beside open(2) and close(2) of a plain file. Each pair prints "ratio": project / yardstick.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/archive/archive.h"
#include "engine/archive/secure_mng.h"
#include "engine/archive/stream_mng.h"
#include "engine/base/random.h"
#include "engine/stream/file_stream.h"
#include "engine/registry/i_interface_mng.h"
#include "side_by_side.h"

namespace {

constexpr uint32_t kEntrySize = 64u << 20;
constexpr uint32_t kSequentialPiece = 64u << 10;
constexpr uint32_t kRandomPiece = 4096;
constexpr int kRandomReads = 256;
constexpr uint32_t kTransformDraw = 10;

// The two files, made once for the whole run and removed at its end.
class Files {
public:
    static Files& Get() {
        static Files files;
        return files;
    }
    std::string archive;
    std::string plain;

private:
    Files() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        auto dir = std::filesystem::temp_directory_path();
        std::string tag = std::to_string(getpid());
        archive = (dir / ("gear_bench_" + tag + ".arc")).string();
        plain = (dir / ("gear_bench_" + tag + ".bin")).string();

        std::vector<uint8_t> data(kEntrySize);
        std::mt19937 gen(42);
        for (auto& b : data) b = static_cast<uint8_t>(gen());
        ref_ptr<GearFileStream> out(new GearFileStream());
        out->Open(plain.c_str(), "wb");
        out->Write(data.data(), kEntrySize);
        out->Close();

        // The transforms of the blocks are drawn at random; a fixed draw keeps runs comparable
        // (every kind of pass appears among the entry's four).
        ref_ptr<IGSecureMng> keys = GearGetSecureMng();
        GearSrand(kTransformDraw);
        ref_ptr<GearArchive2> writer(new GearArchive2());
        writer->SaveFile(archive.c_str());
        writer->AddData("bench/data.bin", data.data(), kEntrySize);
        writer->Finish();
        writer.Release();
        // Both files come into the page cache the same way, by reading: the way they were
        // written (one write, or a block at a time) must not make one cheaper to read.
        for (const std::string* path : {&plain, &archive}) {
            const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            std::vector<uint8_t> chunk(1u << 20);
            while (::read(fd, chunk.data(), chunk.size()) > 0) {
            }
            ::close(fd);
        }
    }
    ~Files() {
        std::filesystem::remove(archive);
        std::filesystem::remove(plain);
        GearReleaseInterfaceMng();
    }
};

// A fresh open of the entry (or the plain file) for each benchmark run.
struct Source {
    ref_ptr<GearFileStream> file{new GearFileStream()};
    ref_ptr<GearArchive2> archive{new GearArchive2()};
    ref_ptr<IGStream> stream;

    explicit Source(bool fromArchive) {
        Files& f = Files::Get();
        if (!fromArchive) {
            file->Open(f.plain.c_str(), "rb");
            stream = ref_ptr<IGStream>(file.Get());
            return;
        }
        file->Open(f.archive.c_str(), "rb");
        archive->Open(file.Get());
        IGStream* raw = nullptr;
        if (SUCCEEDED(archive->OpenStream("bench/data.bin", &raw))) {
            stream = ref_ptr<IGStream>(raw);
            raw->Release();
        }
    }
};

void Sequential(benchmark::State& state, bool fromArchive) {
    Source source(fromArchive);
    if (!source.stream || source.stream->GetSize() != kEntrySize) {
        state.SkipWithError("source did not open");
        return;
    }
    std::vector<uint8_t> buf(kSequentialPiece);
    for (auto _ : state) {
        source.stream->Seek(0);
        uint64_t total = 0;
        while (uint32_t n = source.stream->Read(buf.data(), kSequentialPiece)) total += n;
        benchmark::DoNotOptimize(total);
        if (total != kEntrySize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntrySize);
}

void Random(benchmark::State& state, bool fromArchive) {
    Source source(fromArchive);
    if (!source.stream || source.stream->GetSize() != kEntrySize) {
        state.SkipWithError("source did not open");
        return;
    }
    std::vector<uint8_t> buf(kRandomPiece);
    std::mt19937 gen(7);
    std::uniform_int_distribution<uint32_t> offset(0, kEntrySize - kRandomPiece);
    for (auto _ : state) {
        for (int i = 0; i < kRandomReads; ++i) {
            source.stream->Seek(offset(gen));
            benchmark::DoNotOptimize(source.stream->Read(buf.data(), kRandomPiece));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRandomReads * kRandomPiece);
}

// The yardsticks read the plain file through its descriptor.
struct PlainDescriptor {
    int fd = ::open(Files::Get().plain.c_str(), O_RDONLY | O_CLOEXEC);
    ~PlainDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

void BM_ArchiveSequentialBesideRead(benchmark::State& state) {
    Source archive(true);
    PlainDescriptor plain;
    std::vector<uint8_t> buf(kSequentialPiece);
    SideBySide(
        state,
        [&] {
            archive.stream->Seek(0);
            uint64_t total = 0;
            while (uint32_t n = archive.stream->Read(buf.data(), kSequentialPiece)) total += n;
            benchmark::DoNotOptimize(total);
        },
        [&] {
            ::lseek(plain.fd, 0, SEEK_SET);
            uint64_t total = 0;
            while (ssize_t n = ::read(plain.fd, buf.data(), kSequentialPiece)) {
                if (n < 0) break;
                total += uint64_t(n);
            }
            benchmark::DoNotOptimize(total);
        });
}

// Random 4 KiB reads from a stream beside pread of the same offsets.
void RandomBesidePread(benchmark::State& state, IGStream* stream) {
    PlainDescriptor plain;
    std::vector<uint8_t> buf(kRandomPiece);
    std::vector<uint32_t> offsets(kRandomReads * 16);
    std::mt19937 gen(7);
    std::uniform_int_distribution<uint32_t> offset(0, kEntrySize - kRandomPiece);
    for (uint32_t& o : offsets) o = offset(gen);
    SideBySide(
        state,
        [&] {
            for (uint32_t o : offsets) {
                stream->Seek(o);
                benchmark::DoNotOptimize(stream->Read(buf.data(), kRandomPiece));
            }
        },
        [&] {
            for (uint32_t o : offsets) benchmark::DoNotOptimize(::pread(plain.fd, buf.data(), kRandomPiece, o));
        });
}

void BM_ArchiveRandomBesidePread(benchmark::State& state) {
    Source archive(true);
    RandomBesidePread(state, archive.stream.Get());
}
void BM_FileStreamRandomBesidePread(benchmark::State& state) {
    Source plain(false);
    RandomBesidePread(state, plain.stream.Get());
}

// Opening (and closing) an entry through the stream manager, the alias mounted on the
// archive, beside open(2) and close(2) of the plain file.
void OpenBesideOpen(benchmark::State& state, bool asData) {
    Files& f = Files::Get();
    ref_ptr<GearStreamMng> mng(new GearStreamMng());
    mng->SetMount("bench", (f.archive + "/bench").c_str());
    constexpr int kOpens = 2000;
    SideBySide(
        state,
        [&] {
            for (int i = 0; i < kOpens; ++i) {
                IGStream* raw = nullptr;
                const HRESULT hr =
                    asData ? mng->OpenData(nullptr, "bench/data.bin", &raw) : mng->Open("bench/data.bin", &raw);
                if (SUCCEEDED(hr)) raw->Release();
                benchmark::DoNotOptimize(raw);
            }
        },
        [&] {
            for (int i = 0; i < kOpens; ++i) {
                const int fd = ::open(f.plain.c_str(), O_RDONLY | O_CLOEXEC);
                benchmark::DoNotOptimize(fd);
                if (fd >= 0) ::close(fd);
            }
        });
    IGStream* raw = nullptr;
    if (FAILED(asData ? mng->OpenData(nullptr, "bench/data.bin", &raw) : mng->Open("bench/data.bin", &raw)))
        state.SkipWithError("the entry did not open");
    else
        raw->Release();
}
void BM_OpenEntryBesideOpen(benchmark::State& state) { OpenBesideOpen(state, false); }
// The data-path entry also confirms that what it opened lies inside the alias's root.
void BM_OpenDataEntryBesideOpen(benchmark::State& state) { OpenBesideOpen(state, true); }

BENCHMARK(BM_ArchiveSequentialBesideRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRandomBesidePread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStreamRandomBesidePread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEntryBesideOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDataEntryBesideOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ArchiveEntrySequential(benchmark::State& state) { Sequential(state, true); }
void BM_PlainFileSequential(benchmark::State& state) { Sequential(state, false); }
void BM_ArchiveEntryRandom(benchmark::State& state) { Random(state, true); }
void BM_PlainFileRandom(benchmark::State& state) { Random(state, false); }

BENCHMARK(BM_ArchiveEntrySequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveEntryRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileRandom)->Unit(benchmark::kMillisecond);

}  // namespace
