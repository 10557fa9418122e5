// The faces of the toolkit's texts: the Japanese face at the overlay's size and at the
// dialogs' smaller one, holding the glyphs of the characters shown so far and no others.
// Every glyph of the Japanese set took half a second to make before the first dialog could
// show, and the renderer kept a picture of twenty megabytes of them. Each text on its way
// to the toolkit is noted (NoteShownText); before a frame is shown, the atlas is made anew
// when a note brought a character it lacks. The face file is mapped, not read: only the
// parts of it that the glyphs need come into memory.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace plat {

// The face the system offers for Japanese text (the IPA Gothic where it is installed), empty
// when there is none.
const std::string& JapaneseFaceFile();

class ToolkitFonts {
public:
    // Adds the faces to atlas from faceFile; the toolkit's own face (Latin letters) when
    // it cannot be read. The atlas must not outlive this object.
    ToolkitFonts(ImFontAtlas& atlas, const std::string& faceFile, float size, float dialogSize);
    ~ToolkitFonts();
    ToolkitFonts(const ToolkitFonts&) = delete;
    ToolkitFonts& operator=(const ToolkitFonts&) = delete;

    // The characters of UTF-8 text that a frame shows.
    void Note(std::string_view utf8);
    // The overlay is drawn scale times its size: the glyphs are made at that size, to show
    // texel for pixel, and measure as at their own. Takes effect at the next Update.
    void SetScale(float scale);
    // Makes the atlas anew (its picture is made when the renderer next asks for it) when
    // characters were noted that it lacks, or the scale changed; true when it did. Not
    // inside a toolkit frame.
    bool Update();

private:
    void Make();

    ImFontAtlas& atlas_;
    float size_, dialogSize_;
    float scale_ = 1.0f;
    void* face_ = nullptr;
    size_t faceBytes_ = 0;
    std::vector<bool> noted_;  // by code point; the atlas lacks only those noted since pending_
    ImVector<ImWchar> ranges_;  // what the atlas was last made with, read when it is built
    bool pending_ = false;
};

// Notes text (UTF-8) that a frame of the current toolkit context shows, for the fonts
// installed as that context's io.UserData; nothing without them.
void NoteShownText(std::string_view utf8);

// One toolkit frame: begin starts it (the backends' frames and the toolkit's), draw fills
// it, ImGui::Render ends it. The fonts of the current context take what was noted before
// the frame; a frame that noted characters they lacked (typed, pasted, a folder's name) is
// drawn again with them, twice, as a window fitting its text measures it a frame late.
// dropPicture is called whenever the atlas was made anew, for the renderer's old picture
// of it to go. The toolkit reads input as changes between frames: a pass drawn again
// takes none that the first took.
void DrawToolkitFrame(const std::function<void()>& begin, const std::function<void()>& draw,
                      const std::function<void()>& dropPicture);

}  // namespace plat
