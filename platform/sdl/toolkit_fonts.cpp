#include "platform/sdl/toolkit_fonts.h"

#include <fcntl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/font_config.h"

namespace plat {

namespace {

// What the faces always hold: the Latin letters, and the toolkit's ellipsis and dots, which
// it picks when it makes the atlas (for texts it cuts short).
constexpr ImWchar kAlways[] = {0x0020, 0x00FF, 0x2026, 0x2026, 0xFF0E, 0xFF0E, 0};

}  // namespace

const std::string& JapaneseFaceFile() {
    // Looked up once, in the configuration shared with the game's own faces (the library's
    // default one is never freed).
    static const std::string face = [] {
        std::string path;
        FcConfig* config = SharedFontConfig();
        FcPattern* pattern = config ? FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja")) : nullptr;
        if (pattern) {
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                    path = reinterpret_cast<const char*>(file);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        if (config) FcConfigDestroy(config);
        return path;
    }();
    return face;
}

ToolkitFonts::ToolkitFonts(ImFontAtlas& atlas, const std::string& faceFile, float size, float dialogSize)
    : atlas_(atlas), size_(size), dialogSize_(dialogSize), noted_(0x10000) {
    const int fd = faceFile.empty() ? -1 : open(faceFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && info.st_size > 0) {
        void* face = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (face != MAP_FAILED) {
            face_ = face;
            faceBytes_ = static_cast<size_t>(info.st_size);
        }
    }
    if (fd >= 0) close(fd);
    for (const ImWchar* range = kAlways; range[0]; range += 2)
        for (unsigned c = range[0]; c <= range[1]; ++c) noted_[c] = true;
    Make();
}

ToolkitFonts::~ToolkitFonts() {
    if (face_) munmap(face_, faceBytes_);
}

void ToolkitFonts::Note(std::string_view utf8) {
    if (!face_) return;  // the toolkit's own face has what it has
    const char* at = utf8.data();
    const char* end = at + utf8.size();
    while (at < end) {
        unsigned c = 0;
        // Decoded as the toolkit decodes it: what it cannot show maps to a code it has no glyph for.
        const int length = ImTextCharFromUtf8(&c, at, end);
        if (length <= 0) break;
        at += length;
        if (c < noted_.size() && !noted_[c]) {
            noted_[c] = true;
            pending_ = true;
        }
    }
}

void ToolkitFonts::SetScale(float scale) {
    if (scale == scale_) return;
    scale_ = scale;
    pending_ = true;
}

bool ToolkitFonts::Update() {
    if (!pending_) return false;
    Make();
    return true;
}

void ToolkitFonts::Make() {
    pending_ = false;
    atlas_.Clear();
    if (!face_) {
        atlas_.AddFontDefault();
        return;
    }
    ImFontGlyphRangesBuilder builder;
    for (unsigned c = 1; c < noted_.size(); ++c)
        if (noted_[c]) builder.AddChar(static_cast<ImWchar>(c));
    ranges_.clear();
    builder.BuildRanges(&ranges_);
    for (float size : {size_, dialogSize_}) {
        // Taken as it is (the toolkit copies data it does not own), and never freed by it.
        ImFontConfig config;
        config.FontDataOwnedByAtlas = true;
        ImFont* font =
            atlas_.AddFontFromMemoryTTF(face_, static_cast<int>(faceBytes_), size * scale_, &config, ranges_.Data);
        atlas_.ConfigData.back().FontDataOwnedByAtlas = false;
        if (font) font->Scale = 1.0f / scale_;
    }
}

void NoteShownText(std::string_view utf8) {
    if (ImGui::GetCurrentContext() == nullptr) return;
    if (auto* fonts = static_cast<ToolkitFonts*>(ImGui::GetIO().UserData)) fonts->Note(utf8);
}

void DrawToolkitFrame(const std::function<void()>& begin, const std::function<void()>& draw,
                      const std::function<void()>& dropPicture) {
    auto* fonts = static_cast<ToolkitFonts*>(ImGui::GetIO().UserData);
    if (fonts && fonts->Update()) dropPicture();
    for (int pass = 0, passes = 1; pass < passes; ++pass) {
        begin();
        draw();
        ImGui::Render();
        if (fonts && fonts->Update()) {
            dropPicture();
            passes = pass + 3;
        }
    }
}

}  // namespace plat
