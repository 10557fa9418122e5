#include "platform/sdl/sdl_ui.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/sdl/box_body.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/server_wait.h"
#include "platform/sdl/toolkit_fonts.h"
#include "platform/sdl/toolkit_keys.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

constexpr float kFontPixels = 15.0f;
// Dialogs draw with a smaller face made at its own size: a scaled face samples the atlas
// between its texels, which thins one-pixel strokes and lets neighbouring glyphs show.
constexpr float kDialogFontPixels = 13.0f;
constexpr size_t kMaxQueuedKeys = 64;
// The window the bar, the boxes and the dialogs were laid out for: the game's picture.
constexpr float kLaidOutWidth = 800.0f, kLaidOutHeight = 600.0f;

// Makes a toolkit context current for a scope; the previous one comes back after.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

// A line under the mnemonic character of the item just drawn. Text starts half the item
// spacing in from the item's left edge (a whole spacing in the bar, whose spacing is doubled).
void UnderlineMnemonic(const std::string& prefix, const std::string& character, bool inBar, bool enabled) {
    if (character.empty()) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float x = min.x + (inBar ? style.ItemSpacing.x : std::floor(style.ItemSpacing.x * 0.5f)) +
                    ImGui::CalcTextSize(prefix.c_str()).x;
    const float width = ImGui::CalcTextSize(character.c_str()).x;
    const float y = std::floor((min.y + max.y) * 0.5f + ImGui::GetFontSize() * 0.5f);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, y), ImVec2(x + width, y),
                                        ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled));
}

// A toolkit context with our look and fonts, made current; the fonts are its io.UserData.
ImGuiContext* MakeContext(std::unique_ptr<ToolkitFonts>& fonts) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the toolkit's is written to disk
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.PopupRounding = 0.0f;
    style.FrameRounding = 2.0f;
    fonts = std::make_unique<ToolkitFonts>(*io.Fonts, JapaneseFaceFile(), kFontPixels, kDialogFontPixels);
    io.UserData = fonts.get();
    return context;
}

// The toolkit's next frame. Once the fonts' picture is in the renderer's texture, the
// atlas's own copies of it go; a new renderer, or fonts made anew, have them made again.
// Buttons set in `ignored` (the toolkit's numbering) count as up. Drawn `scale` times its
// size, the toolkit lays out on a window that much larger, where the pointer is.
void NewToolkitFrame(const bool* ignored = nullptr, float scale = 1.0f) {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->ClearTexData();
    ImGui_ImplSDL2_NewFrame();
    if (scale < 1.0f) {
        io.DisplaySize = ImVec2(io.DisplaySize.x / scale, io.DisplaySize.y / scale);
        if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = ImVec2(io.MousePos.x / scale, io.MousePos.y / scale);
    }
    for (int i = 0; ignored && i < 3; ++i)
        if (ignored[i]) io.MouseDown[i] = false;
    ImGui::NewFrame();
}

// The toolkit's number of the button a press or release is of, or -1.
int ToolkitButton(const SDL_Event& event) {
    if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) return -1;
    switch (event.button.button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

}  // namespace

bool ShowBoxWindow(const MessageBoxRequest& request, MessageBoxResult& answer) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    const std::string caption = Cp932ToUtf8(request.caption), text = Cp932ToUtf8(request.text);
    // Made large enough for any box: the toolkit fits a window into the screen it has. A
    // window system lost on the way takes what was made with it; the caller says it on stderr.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (!CallWaitingOnServer([&caption, &window, &renderer] {
            window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                      SDL_WINDOW_HIDDEN);
            renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        }))
        return false;
    if (!renderer) {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    std::unique_ptr<ToolkitFonts> fonts;
    ImGuiContext* context = MakeContext(fonts);
    fonts->Note(text);
    for (const BoxChoice& choice : BoxChoices(request.buttons)) fonts->Note(choice.label);
    // The box is the whole window: nothing keeps it from the window's edges.
    ImGui::GetStyle().DisplaySafeAreaPadding = ImVec2(0.0f, 0.0f);
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    const uint32_t id = SDL_GetWindowID(window);
    std::deque<SDL_Event> keys;
    bool answered = false, shown = false;
    int resizes = 0, lastWidth = 0, lastHeight = 0;
    answer = ui::DismissResult(request.buttons);
    while (!answered) {
        SDL_Event e;
        int got = 0;
        if (!CallWaitingOnServer([&e, &got, shown] { got = SDL_WaitEventTimeout(&e, shown ? 16 : 0); })) break;
        if (got) {
            do {
                if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.windowID == id &&
                                           e.window.event == SDL_WINDOWEVENT_CLOSE))
                    answered = true;
                else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
                    keys.push_back(e);  // the box is the only window taking input now
                else
                    FeedToolkitEvent(e);
                got = 0;
                // A look for more takes events as the wait does, asking the server about some.
                CallWaitingOnServer([&e, &got] { got = SDL_PollEvent(&e); });
            } while (got);
        }
        if (answered || IsServerConnectionLost() || SessionEnding()) break;
        AskForSwallowedMaps();
        FeedToolkitKeys(keys);
        // The box fills its window, whose title bar shows the caption; the window follows
        // the box's size once it is known.
        ImVec2 size;
        DrawToolkitFrame([] { NewToolkitFrame(); }, [&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::Begin("##box", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings);
            ImGui::Dummy(ImVec2(260.0f, 0.0f));
            BoxBody(text, request.buttons, request.icon, 480.0f, answered, answer);
            size = ImGui::GetWindowSize();
            ImGui::End();
        }, ImGui_ImplSDLRenderer_DestroyFontsTexture);
        const int width = static_cast<int>(std::ceil(size.x)), height = static_cast<int>(std::ceil(size.y));
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        // The toolkit settles a new window's size over its first frames: the window follows
        // a size seen twice. A window manager that keeps its own size gets a few tries.
        const bool settled = width == lastWidth && height == lastHeight && ImGui::GetFrameCount() > 3;
        lastWidth = width;
        lastHeight = height;
        if (!settled && !shown) continue;
        if (width > 1 && height > 1 && (w != width || h != height) && resizes < 3) {
            ++resizes;
            SDL_SetWindowSize(window, width, height);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            continue;  // drawn again at the new size before it shows
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        if (!CallWaitingOnServer([renderer] { SDL_RenderPresent(renderer); })) break;
        if (!shown) {
            if (!CallWaitingOnMap(window, [window] { SDL_ShowWindow(window); })) break;
            SDL_RaiseWindow(window);
            shown = true;
        }
    }
    if (IsServerConnectionLost()) {
        // What was made on the window system goes with it; the box goes to stderr.
        ImGui::SetCurrentContext(previous);
        return false;
    }
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return true;
}

SdlOverlay::SdlOverlay(SdlWindow& window) : window_(window) {}

SdlOverlay::~SdlOverlay() {
    // The toolkit's backends give their cursors back to the window system: without it, what
    // they hold goes with the connection.
    if (!context_ || IsServerConnectionLost()) return;
    {
        ContextScope scope(context_);
        if (renderer_) ImGui_ImplSDLRenderer_Shutdown();
        if (platformReady_) ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(context_);
}

bool SdlOverlay::EnsureContext() {
    if (context_) return true;
    if (!window_.sdl()) return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = MakeContext(fonts_);
    platformReady_ = ImGui_ImplSDL2_InitForSDLRenderer(window_.sdl());
    // The system starts with text input on; it stays off until an edit box has the keyboard.
    SDL_StopTextInput();
    textInput_ = false;
    ImGui::SetCurrentContext(previous);
    return true;
}

SdlOverlay::Item SdlOverlay::Convert(const ui::MenuItem& from) {
    const ui::Caption caption = ui::SplitCaption(from.captionSjis);
    Item item{from.kind, Cp932ToUtf8(caption.label), Cp932ToUtf8(caption.shortcut), {}, {}, 0, from.id,
              from.checked, from.radio, from.grayed, from.newColumn, {}};
    fonts_->Note(item.label);
    fonts_->Note(item.shortcut);
    if (caption.mnemonic != std::string::npos && caption.mnemonic < caption.label.size()) {
        const auto lead = static_cast<unsigned char>(caption.label[caption.mnemonic]);
        const size_t length = IsSjisLeadByte(lead) && caption.mnemonic + 1 < caption.label.size() ? 2 : 1;
        item.mnemonicPrefix = Cp932ToUtf8(std::string_view(caption.label).substr(0, caption.mnemonic));
        item.mnemonicChar = Cp932ToUtf8(std::string_view(caption.label).substr(caption.mnemonic, length));
        const char mark = static_cast<char>(std::toupper(lead));
        if (length == 1 && ((mark >= 'A' && mark <= 'Z') || (mark >= '0' && mark <= '9'))) item.mnemonicKey = mark;
    }
    for (const ui::MenuItem& child : from.items) item.items.push_back(Convert(child));
    return item;
}

void SdlOverlay::SetMenu(const ui::Menu* menu) {
    if (!menu) {
        menu_.reset();
        popupOpen_ = false;
        closeMenus_ = true;
        return;
    }
    EnsureContext();
    std::vector<Item> items;
    for (const ui::MenuItem& item : *menu) items.push_back(Convert(item));
    menu_ = std::move(items);
}

int SdlOverlay::MenuHeight() const {
    if (!menu_) return 0;
    // The bar is one line of text with the frame padding above and below it.
    float padding = 3.0f;
    if (context_) {
        ContextScope scope(context_);
        padding = ImGui::GetStyle().FramePadding.y;
    }
    return static_cast<int>(std::lround((kFontPixels + 2.0f * padding) * Scale()));
}

float SdlOverlay::Scale() const {
    int width = 0, height = 0;
    window_.GetClientSize(width, height);
    if (width <= 0 || height <= 0) return 1.0f;
    // A window made smaller than the picture (a small screen, the user's hand) would cut a
    // dialog's caption and its buttons off: the overlay shrinks with the picture.
    return std::min({1.0f, static_cast<float>(width) / kLaidOutWidth, static_cast<float>(height) / kLaidOutHeight});
}

void SdlOverlay::EndMenu() {
    popupOpen_ = false;
    closeMenus_ = true;
}

bool SdlOverlay::DrawsBoxes() const {
    // Boxes need the renderer the picture is shown with; without one SDL's own box shows.
    return window_.sdl() && static_cast<SdlPlatform&>(window_.platform()).OverlayPresenter(window_) != nullptr;
}

int SdlOverlay::OpenBox(const MessageBoxRequest& request) {
    EnsureContext();
    boxes_.push_back(
        Box{nextBox_, Cp932ToUtf8(request.caption), Cp932ToUtf8(request.text), request.buttons, request.icon});
    fonts_->Note(boxes_.back().caption);
    fonts_->Note(boxes_.back().text);
    for (const BoxChoice& choice : BoxChoices(request.buttons)) fonts_->Note(choice.label);
    return nextBox_++;
}

bool SdlOverlay::TakeAnswer(int box, MessageBoxResult& answer) {
    if (boxes_.empty() || boxes_.back().handle != box || !boxes_.back().answered) return false;
    answer = boxes_.back().answer;
    boxes_.pop_back();
    return true;
}

void SdlOverlay::CloseBox(int box) {
    std::erase_if(boxes_, [box](const Box& b) { return b.handle == box; });
}

void SdlOverlay::OpenDialog(ui::Dialog& dialog) {
    EnsureContext();
    NoteDialog(dialog);
    dialogs_.push_back(&dialog);
}

void SdlOverlay::CloseDialog(ui::Dialog& dialog) {
    std::erase(dialogs_, &dialog);
    std::erase_if(drawn_, [&dialog](const Drawn& d) { return d.dialog == &dialog; });
    const std::string prefix = std::to_string(reinterpret_cast<uintptr_t>(&dialog)) + ":";
    std::erase_if(edits_, [&prefix](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
    if (context_) {
        ContextScope scope(context_);
        ForgetClosedWindow(ToolkitWindow(dialog));
    }
    if (dialogs_.empty()) FollowTextInput(false);
}

void SdlOverlay::PresentFrame() {
    if (SdlPresenterBase* presenter = static_cast<SdlPlatform&>(window_.platform()).OverlayPresenter(window_))
        presenter->PresentAgain();
}

bool SdlOverlay::TakeEvent(const SDL_Event& event) {
    // Noted before the toolkit is made too: the bar that Alt and a letter open may be its first.
    const SDL_Scancode code = event.type == SDL_KEYDOWN ? event.key.keysym.scancode : SDL_SCANCODE_UNKNOWN;
    if (code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT) {
        if (!event.key.repeat) altWithKey_ = false;
    } else if (code != SDL_SCANCODE_UNKNOWN && (event.key.keysym.mod & KMOD_ALT)) {
        altWithKey_ = true;
    }
    if (!context_) return false;
    ContextScope scope(context_);
    // An open drop-down list or menu closes when the window turns inactive, as the system's do.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) closeMenus_ = true;
    // A press the overlay does not take is the game's: the toolkit never sees that key down,
    // so a box the press opens does not take the key still held for a press of its own. The
    // modifiers it follows all the same (Alt alone works the bar).
    if (event.type == SDL_KEYDOWN && !TakesKeys() && !(code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI))
        return false;
    const bool typed = event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING;
    // Typed text is in the fonts before the frame that takes it: that frame is then drawn once.
    if (event.type == SDL_TEXTINPUT) fonts_->Note(event.text.text);
    const bool key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || typed;
    // The toolkit chooses a menu item with Space; a menu here is chosen with Enter too. The
    // press's repeats and its release stay that Space whatever stands up by then: a question
    // the choice opened took the repeats for a fresh Enter of its own, and the toolkit held
    // Space on after a release that came once the menu had closed.
    SDL_Event fed = event;
    const SDL_Scancode scan = key && !typed ? event.key.keysym.scancode : SDL_SCANCODE_UNKNOWN;
    if (scan == SDL_SCANCODE_RETURN || scan == SDL_SCANCODE_KP_ENTER) {
        const auto held = std::ranges::find(enterAsSpace_, scan);
        bool asSpace = held != enterAsSpace_.end();
        if (event.type == SDL_KEYUP && asSpace) enterAsSpace_.erase(held);
        if (event.type == SDL_KEYDOWN && !asSpace && boxes_.empty() && menu_ && (popupOpen_ || barKeys_)) {
            enterAsSpace_.push_back(scan);
            asSpace = true;
        }
        if (asSpace) fed.key.keysym.scancode = SDL_SCANCODE_SPACE;
    }
    // Without frames nothing would take the queue: keys then go straight in, after those
    // still waiting, so that the order holds. Typed text waits with the keys, so that a
    // Backspace after it takes what was typed before it.
    if (key && NeedsFrames() && keys_.size() < kMaxQueuedKeys) {
        keys_.push_back(fed);
    } else {
        if (key || !NeedsFrames()) {
            for (const SDL_Event& waiting : keys_) FeedToolkitEvent(waiting);
            keys_.clear();
        }
        // A press or a turn of the wheel while the toolkit runs no frames was the game's: the
        // toolkit would keep it for its next frame, and a dialog that the click opened would
        // take it as a click of its own (one that took the keyboard from its first field).
        const bool games = !NeedsFrames() && (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEWHEEL);
        if (!games) FeedToolkitEvent(fed);
        if (const int button = ToolkitButton(event); button >= 0)
            gameButtons_[button] = games || (event.type == SDL_MOUSEBUTTONDOWN && gameButtons_[button]);
    }
    switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return !boxes_.empty() || !dialogs_.empty() || (menu_ && (wantMouse_ || popupOpen_));
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: return TakesKeys();
    default: return false;
    }
}

bool SdlOverlay::TakesKeys() const {
    return context_ && (!boxes_.empty() || !dialogs_.empty() ||
                        (menu_ && (popupOpen_ || wantKeys_ || barKeys_ || enterBar_)));
}

void SdlOverlay::OnRendererGone(SDL_Renderer* renderer) {
    if (!context_ || renderer != renderer_) return;
    ContextScope scope(context_);
    ImGui_ImplSDLRenderer_Shutdown();
    renderer_ = nullptr;
}

void SdlOverlay::Render(SDL_Renderer* renderer) {
    if (!NeedsFrames() || !renderer || !EnsureContext() || !platformReady_) return;
    ContextScope scope(context_);
    if (renderer != renderer_) {
        if (renderer_) ImGui_ImplSDLRenderer_Shutdown();
        renderer_ = ImGui_ImplSDLRenderer_Init(renderer) ? renderer : nullptr;
        if (!renderer_) return;
    }
    FeedToolkitKeys(keys_);
    scale_ = Scale();
    fonts_->SetScale(scale_);
    DrawToolkitFrame(
        [this] {
            if (altWithKey_) ImGui::GetCurrentContext()->NavWindowingToggleLayer = false;
            NewToolkitFrame(gameButtons_, scale_);
        },
        [this] { DrawFrame(); }, ImGui_ImplSDLRenderer_DestroyFontsTexture);
    float scaleX = 1.0f, scaleY = 1.0f;
    SDL_RenderGetScale(renderer, &scaleX, &scaleY);
    SDL_RenderSetScale(renderer, scale_, scale_);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderSetScale(renderer, scaleX, scaleY);
    const ImGuiIO& io = ImGui::GetIO();
    wantMouse_ = io.WantCaptureMouse;
    wantKeys_ = io.WantCaptureKeyboard;
}

void SdlOverlay::DrawFrame() {
    PutDownWindowSwitcher();
    LetGoOfKeyboardHoldOnClick();
    if (closeMenus_) {
        ImGui::ClosePopupsOverWindow(nullptr, false);
        closeMenus_ = false;
    }

    // A letter acts in the innermost open menu, or on the bar's titles while the keyboard is
    // on them; the one that came with the key-menu command on the titles.
    accessKey_ = 0;
    accessIn_.clear();
    const bool barFree = menu_ && boxes_.empty() && dialogs_.empty();
    if (barFree && enterBar_ && barKey_) {
        accessKey_ = barKey_;
    } else if (barFree && (popupOpen_ || barKeys_)) {
        accessKey_ = PressedAccessKey();
        if (popupOpen_) accessIn_ = openPath_;
    }
    openPath_.clear();

    bool anyOpen = false;
    chose_ = false;
    const bool wasInMenu = popupOpen_ || barKeys_;
    bool onBar = false;
    if (menu_ && ImGui::BeginMainMenuBar()) {
        // Alt with a letter no title takes: the menu ends before it began.
        const bool unmarked = enterBar_ && barKey_ && Marked(*menu_, barKey_) < 0;
        if (unmarked) {
            accessKey_ = 0;
            window_.Post(Message{Msg::MenuClosed});
        } else if (enterBar_) {
            FocusBar();
        }
        // A dialog stands for a disabled window: its bar takes nothing meanwhile.
        ImGui::BeginDisabled(!dialogs_.empty());
        DrawItems(*menu_, true, anyOpen);
        ImGui::EndDisabled();
        BackToTitleOnEscape(anyOpen);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        onBar = g.NavWindow == ImGui::GetCurrentWindow() && g.NavLayer == ImGuiNavLayer_Menu;
        ImGui::EndMainMenuBar();
    }
    enterBar_ = false;
    barKey_ = 0;
    barKeys_ = onBar && !anyOpen;
    // Closed without a choice (a click elsewhere, Escape): the menu loop is over.
    if (menu_ && wasInMenu && !anyOpen && !barKeys_ && !chose_) window_.Post(Message{Msg::MenuClosed});
    popupOpen_ = anyOpen && menu_.has_value();
    for (size_t i = 0; i < dialogs_.size(); ++i) DrawDialog(*dialogs_[i], i + 1 == dialogs_.size() && boxes_.empty());
    if (!boxes_.empty()) DrawBox(boxes_.back());
}

// What the toolkit does on Alt for a focused window, for a bar no window of it has focused.
void SdlOverlay::FocusBar() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* bar = ImGui::GetCurrentWindow();
    ImGui::FocusWindow(bar);
    g.NavLayer = ImGuiNavLayer_Menu;
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    ImGui::NavInitWindow(bar, true);
}

int SdlOverlay::PressedAccessKey() {
    if (ImGui::GetIO().KeyCtrl) return 0;
    for (int code = SDL_SCANCODE_A; code <= SDL_SCANCODE_Z; ++code)
        if (ImGui::IsKeyPressed(code, false)) return 'A' + (code - SDL_SCANCODE_A);
    for (int code = SDL_SCANCODE_1; code <= SDL_SCANCODE_0; ++code)
        if (ImGui::IsKeyPressed(code, false)) return code == SDL_SCANCODE_0 ? '0' : '1' + (code - SDL_SCANCODE_1);
    return 0;
}

int SdlOverlay::Marked(const std::vector<Item>& items, int key) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].mnemonicKey == key && !items[i].grayed && items[i].kind != ui::ItemKind::Separator)
            return static_cast<int>(i);
    return -1;
}

void SdlOverlay::DrawItems(const std::vector<Item>& items, bool inBar, bool& anyOpen) {
    int marked = -1;
    if (accessKey_ && drawing_ == accessIn_) {
        marked = Marked(items, accessKey_);
        accessKey_ = 0;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        ImGui::PushID(static_cast<int>(i));
        switch (item.kind) {
        case ui::ItemKind::Popup: {
            // The toolkit's title opens the menu it finds open under its label.
            if (static_cast<int>(i) == marked) ImGui::OpenPopup(item.label.c_str());
            // An open menu makes its drop-down the current window until EndMenu, which
            // brings back the title's window and item: the underline is drawn after it.
            if (ImGui::BeginMenu(item.label.c_str(), !item.grayed)) {
                anyOpen = true;
                drawing_.push_back(i);
                openPath_ = drawing_;
                DrawItems(item.items, false, anyOpen);
                drawing_.pop_back();
                ImGui::EndMenu();
                if (inBar) NoteOpenMenuTitle();
            }
            UnderlineMnemonic(item.mnemonicPrefix, item.mnemonicChar, inBar, !item.grayed);
            break;
        }
        case ui::ItemKind::Separator:
            if (!inBar) ImGui::Separator();
            break;
        case ui::ItemKind::Command: {
            // A check mark for a checked item, greyed or not; a dot for a checked radio item.
            bool chosen = ImGui::MenuItem(item.label.c_str(), item.shortcut.empty() ? nullptr : item.shortcut.c_str(),
                                          item.checked && !item.radio, !item.grayed);
            // Its letter chooses it as a click does, which closes the menus it stands in.
            if (static_cast<int>(i) == marked && !chosen) {
                chosen = true;
                if (!inBar) ImGui::CloseCurrentPopup();
            }
            UnderlineMnemonic(item.mnemonicPrefix, item.mnemonicChar, inBar, !item.grayed);
            if (item.radio && item.checked) {
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                const float size = ImGui::GetFontSize();
                const ImVec2 centre(max.x - ImGui::GetStyle().ItemSpacing.x * 0.5f - size * 0.6f, (min.y + max.y) * 0.5f);
                ImGui::GetWindowDrawList()->AddCircleFilled(
                    centre, size * 0.2f, ImGui::GetColorU32(item.grayed ? ImGuiCol_TextDisabled : ImGuiCol_Text));
            }
            if (chosen) {
                chose_ = true;
                window_.Post(Message{Msg::Command, CommandArgs{item.id & 0xFFFF}});
            }
            break;
        }
        }
        ImGui::PopID();
    }
}

void SdlOverlay::DrawBox(Box& box) {
    const std::string id = box.caption + "###box" + std::to_string(box.handle);
    if (!ImGui::IsPopupOpen(id.c_str())) {
        ImGui::OpenPopup(id.c_str());
        // For a driver of the window: keys sent from now on are the box's.
        DebugOutput("ui: a box asks\n");
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(260.0f, 0.0f), ImVec2(viewport->Size.x * 0.9f, viewport->Size.y * 0.9f));
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopupModal(id.c_str(), nullptr, flags)) return;
    BoxBody(box.text, box.buttons, box.icon, viewport->Size.x * 0.7f, box.answered, box.answer);
    if (box.answered) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace plat
