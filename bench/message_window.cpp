// The game's message window typing a page over a still stage (the sample game's first
// background), on the headless application: one frame while the text appears, timed as
// a multiple of a memcpy of the frame in this process. A page that has appeared whole
// is cleared and typed again.
//
// The same page waiting for a click, one frame of it timed the same way.
//
// And the page waiting for a click with the window's turning mark: one second of it on
// the virtual clock, printing how often the loop woke (frames per second), what went to
// the screen (presents and pixels per second) and the processor time it took, beside a
// minimal SDL window that presents its whole picture at the screen's refresh rate for
// one real second (run under Xvfb, see
// scripts/measure-idle; without a display only the page is printed). "--yardstick-only
// SECONDS" runs nothing but that window, for the script to measure from outside;
// "--mark-yardstick-only SECONDS" a minimal SDL window that sends only a turning mark of
// the game's size (24 x 25) once per refresh, what the waiting page needs to send. Both
// sleep once a refresh, until it is due.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_yardstick.h"
#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/config/cdb_node.h"
#include "engine/display/display.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "game/shell/app_class.h"
#include "game/shell/game_director.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

struct Scene {
    Scene() : folder(fs::temp_directory_path() / ("bench_message_" + std::to_string(::getpid()))) {
        plat::SetCurrentPlatform(&platform);
        fs::create_directories(folder / "home");
        setenv("HOME", (folder / "home").c_str(), 1);
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        RegisterScenarioFactory();
        fs::current_path(gear_test::SampleDataDir());
        std::ofstream(folder / "config.cfg") << "[archive]\nscenario=scenario\npic=data/pic.dat\n[config]\nsavedest="
                                             << (folder / "saves").string() << "\n";
        app = ref_ptr<AppClass>(new AppClass());
        GearAppInfo info;
        info.appName = "bench";
        app->SetAppInfo(&info, nullptr);
        app->LoadConfig((folder / "config.cfg").c_str());
        app->Init();
        GearRegisterApp(app.Get());
        app->InitGame();
        run = std::make_unique<AvgGameRunDirector>();
        run->Start();
        run->Director()->Begin(app->GetPlayer());
        page = ref_ptr<IGCDBNode>(new GearCDBNode());
        page->CreateLong("plane/bg/no")->SetValue(1);
        run->Get()->ComposePlanes(page.Get(), nullptr, 0);
        window = run->Get()->MessageWindow();
        window->SetVisible(true);
        text = GearSjis("港の向こうで、灯台の鐘が二度鳴った。波の音にまぎれて、もう一度。");
        NewPage();
        for (int i = 0; i < 5; ++i) app->FrameStep();
    }
    ~Scene() {
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void NewPage() {
        window->ClearText();
        window->SetName(GearSjis("少女").c_str(), "Kessa");
        window->SetText(text.c_str());
        window->StartEffect("text_effect");
    }

    plat::ScopedVirtualClock clock{0};
    plat::HeadlessPlatform platform;
    fs::path folder;
    ref_ptr<AppClass> app;
    std::unique_ptr<AvgGameRunDirector> run;
    ref_ptr<IGCDBNode> page;
    AVG_TextWindow* window = nullptr;
    std::string text;
};

Scene& S() {
    static Scene scene;
    return scene;
}

void BM_TypingFrame(benchmark::State& state) {
    Scene& s = S();
    FrameMemcpySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!s.window->IsEffectRunning()) s.NewPage();
        s.app->FrameStep();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame/memcpy"] = seconds / double(state.iterations()) / FrameMemcpySeconds();
}
BENCHMARK(BM_TypingFrame);

// The page waiting for a click, its whole text shown and the mark turning.
void ShowWaitingPage(Scene& s) {
    s.window->SetEffectDone();
    s.window->ShowWaitCursor(true);
    for (int i = 0; i < 20; ++i) s.app->FrameStep();
}

// Frames of the waiting page, in a function of their own so that a profiler can collect
// these alone (valgrind --tool=callgrind --toggle-collect='*RunWaitingFrames*').
[[gnu::noinline]] void RunWaitingFrames(Scene& s, int64_t frames) {
    for (int64_t i = 0; i < frames; ++i) s.app->FrameStep();
}

// One frame of the waiting page (on the virtual clock, 5 ms apart as the game's default
// pace makes them), timed as a multiple of a memcpy of the frame.
void BM_WaitingFrame(benchmark::State& state) {
    Scene& s = S();
    FrameMemcpySeconds();
    ShowWaitingPage(s);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) RunWaitingFrames(s, 1);
    ReportFrameRatio(state, start);
    s.window->ShowWaitCursor(false);
}
BENCHMARK(BM_WaitingFrame);

// The same frame as the game meets it: after a rest of a refresh, in which other programs
// ran, with nothing of its code or data left in the processor's caches. Before each frame a
// buffer larger than the caches is written over; only the frame is timed, against one copy
// of the frame with memcpy taken the same way (cold).
void BM_WaitingFrameCold(benchmark::State& state) {
    Scene& s = S();
    ShowWaitingPage(s);
    std::vector<uint8_t> sweep(size_t{64} << 20);
    std::vector<uint32_t> a(size_t{800} * 600), b(size_t{800} * 600, 1);
    auto emptyCaches = [&sweep] {
        for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<uint8_t>(sweep[i] + 1);
        benchmark::ClobberMemory();
    };
    double frames = 0, copies = 0;
    for (auto _ : state) {
        emptyCaches();
        auto start = std::chrono::steady_clock::now();
        RunWaitingFrames(s, 1);
        frames += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        emptyCaches();
        start = std::chrono::steady_clock::now();
        std::memcpy(a.data(), b.data(), a.size() * 4);
        benchmark::ClobberMemory();
        copies += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frame_us"] = frames * 1e6 / double(state.iterations());
    state.counters["frame/memcpy"] = frames / copies;
    s.window->ShowWaitCursor(false);
}
BENCHMARK(BM_WaitingFrameCold);

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ScreenTraffic {
    double presentsPerSecond = 0, pixelsPerSecond = 0, processorMsPerSecond = 0, framesPerSecond = 0;
};

// Calls frame(index) once per refresh of the window's display for about seconds, as a
// program paced by the display does: one sleep until each refresh is due, on the
// monotonic clock; returns how many frames it drew.
template <class Frame>
int EachRefresh(SDL_Window* window, double seconds, Frame&& frame) {
    SDL_DisplayMode mode{};
    const int hz = SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / hz);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    int frames = 0;
    for (auto due = start; due < end; due += period, ++frames) {
        const auto since = due.time_since_epoch();
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
        const timespec at{static_cast<time_t>(whole.count()),
                          static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count())};
        // Again only when a signal cut the sleep short.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        SDL_PumpEvents();
        frame(frames, hz);
    }
    return frames;
}

// A window of the game's size that shows its whole picture once per refresh of the
// screen, as a program that redraws every refresh does; what SDL picks, as it starts
// by itself. Empty without a display.
std::optional<ScreenTraffic> MinimalSdlWindow(double seconds) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
    ScreenTraffic traffic;
    SDL_Window* window = SDL_CreateWindow("yardstick", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 800, 600) : nullptr;
    if (texture) {
        std::vector<uint32_t> picture(size_t{800} * 600, 0xFF204060u);
        SDL_UpdateTexture(texture, nullptr, picture.data(), 800 * 4);
        const uint64_t frequency = SDL_GetPerformanceFrequency();
        const uint64_t start = SDL_GetPerformanceCounter();
        const double processorStart = ProcessorSeconds();
        const int presents = EachRefresh(window, seconds, [&](int, int) {
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        });
        const double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(frequency);
        traffic.presentsPerSecond = presents / elapsed;
        traffic.pixelsPerSecond = traffic.presentsPerSecond * 800.0 * 600.0;
        traffic.processorMsPerSecond = (ProcessorSeconds() - processorStart) * 1000.0 / elapsed;
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!texture) return std::nullopt;
    return traffic;
}

// A window of the game's size whose picture stays still but for a 24 x 25 mark that turns
// about its vertical axis, drawn into the window's surface and sent alone once per
// refresh: the least a program can do to show the waiting page. False without a display.
bool MinimalSdlMark(double seconds) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window* window = SDL_CreateWindow("yardstick", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (surface) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x20, 0x40, 0x60));
        SDL_UpdateWindowSurface(window);
        const SDL_Rect mark{560, 540, 24, 25};
        const Uint32 ground = SDL_MapRGB(surface->format, 0x10, 0x18, 0x30);
        const Uint32 face = SDL_MapRGB(surface->format, 0xF0, 0xE0, 0xA0);
        EachRefresh(window, seconds, [&](int frame, int hz) {
            // One turn in 1.5 s: the face narrows and widens about its middle.
            const double turn = 2.0 * 3.14159265358979 * frame / (1.5 * hz);
            const int half = static_cast<int>(std::abs(std::cos(turn)) * 12.0 + 0.5);
            SDL_FillRect(surface, &mark, ground);
            const SDL_Rect shown{mark.x + 12 - half, mark.y, 2 * half, mark.h};
            SDL_FillRect(surface, &shown, face);
            SDL_UpdateWindowSurfaceRects(window, &mark, 1);
        });
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return surface != nullptr;
}

void BM_WaitingPage(benchmark::State& state) {
    Scene& s = S();
    auto* display = dynamic_cast<GearDisplayDx9*>(s.app->GetDisplay());
    auto* screen = display && display->Presenter()
                       ? static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device())
                       : nullptr;
    if (!screen) {
        state.SkipWithError("no presenter");
        return;
    }
    ShowWaitingPage(s);
    ScreenTraffic page;
    for (auto _ : state) {
        const int presents = screen->presents;
        const int64_t pixels = screen->uploadedPixels;
        const uint32_t start = plat::CurrentClock().NowMs();
        const double processorStart = ProcessorSeconds();
        int frames = 0;
        for (; plat::CurrentClock().NowMs() - start < 1000; ++frames) s.app->FrameStep();
        const double seconds = (plat::CurrentClock().NowMs() - start) / 1000.0;
        page.framesPerSecond = frames / seconds;
        page.presentsPerSecond = (screen->presents - presents) / seconds;
        page.pixelsPerSecond = static_cast<double>(screen->uploadedPixels - pixels) / seconds;
        page.processorMsPerSecond = (ProcessorSeconds() - processorStart) * 1000.0 / seconds;
    }
    s.window->ShowWaitCursor(false);
    state.counters["page_frames_per_s"] = page.framesPerSecond;
    state.counters["page_presents_per_s"] = page.presentsPerSecond;
    state.counters["page_pixels_per_s"] = page.pixelsPerSecond;
    state.counters["page_cpu_ms_per_s"] = page.processorMsPerSecond;
    if (const auto yardstick = MinimalSdlWindow(1.0)) {
        state.counters["sdl_presents_per_s"] = yardstick->presentsPerSecond;
        state.counters["sdl_pixels_per_s"] = yardstick->pixelsPerSecond;
        state.counters["sdl_cpu_ms_per_s"] = yardstick->processorMsPerSecond;
        state.counters["pixels_ratio"] = page.pixelsPerSecond / yardstick->pixelsPerSecond;
    }
}
BENCHMARK(BM_WaitingPage)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--yardstick-only") == 0) {
        const auto traffic = MinimalSdlWindow(std::atof(argv[2]));
        if (!traffic) return 1;
        std::printf("presents/s %.1f  pixels/s %.0f  cpu ms/s %.1f\n", traffic->presentsPerSecond,
                    traffic->pixelsPerSecond, traffic->processorMsPerSecond);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--mark-yardstick-only") == 0) return MinimalSdlMark(std::atof(argv[2])) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
