// The window runner: GLFW window, OpenGL 3.3 core context, Dear ImGui's GLFW backend with our
// own OpenGL 3.3 renderer and texture backend, and the event loop that sleeps until something
// needs a frame.
#include "app/shell/runner.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#define GLFW_INCLUDE_NONE
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

#include "app/shell/cli.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/pointer_pacing.hpp"

namespace vx {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- the OpenGL side

namespace {

class GlTextures final : public TextureBackend {
public:
    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba, bool linear) override {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return reinterpret_cast<TextureId>(static_cast<std::uintptr_t>(tex));
    }
    void replace(TextureId id, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) override {
        glBindTexture(GL_TEXTURE_2D, name(id));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    void replace_region(TextureId id, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                        const std::uint8_t* rgba) override {
        glBindTexture(GL_TEXTURE_2D, name(id));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    void destroy(TextureId id) override {
        GLuint tex = name(id);
        glDeleteTextures(1, &tex);
    }

private:
    static GLuint name(TextureId id) { return GLuint(reinterpret_cast<std::uintptr_t>(id)); }
};

// Draws ImGui's lists with OpenGL 3.3. Our own rather than ImGui's OpenGL3 backend because that
// one uploads the font atlas as RGBA: four times the bytes of the single-channel atlas, which
// on a software rasteriser is most of the start-up. Here the atlas is one red channel read as
// alpha through a texture swizzle; only an atlas with colour glyphs (the emoji of the complete
// bake, whose texels the font builder makes straight R, G, B, A) goes up as RGBA. Everything
// else matches ImGui's straight-alpha blending.
class GlRenderer {
public:
    bool init() {
        static const char* kVertex =
            "#version 330 core\n"
            "layout (location = 0) in vec2 Position;\n"
            "layout (location = 1) in vec2 UV;\n"
            "layout (location = 2) in vec4 Color;\n"
            "uniform mat4 ProjMtx;\n"
            "out vec2 Frag_UV;\n"
            "out vec4 Frag_Color;\n"
            "void main() { Frag_UV = UV; Frag_Color = Color; gl_Position = ProjMtx * vec4(Position.xy, 0, 1); }\n";
        static const char* kFragment =
            "#version 330 core\n"
            "in vec2 Frag_UV;\n"
            "in vec4 Frag_Color;\n"
            "uniform sampler2D Texture;\n"
            "layout (location = 0) out vec4 Out_Color;\n"
            "void main() { Out_Color = Frag_Color * texture(Texture, Frag_UV.st); }\n";
        GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
        GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
        if (!vs || !fs) return false;
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        glDetachShader(program_, vs);
        glDetachShader(program_, fs);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        loc_texture_ = glGetUniformLocation(program_, "Texture");
        loc_proj_ = glGetUniformLocation(program_, "ProjMtx");
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ebo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), (void*)offsetof(ImDrawVert, pos));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), (void*)offsetof(ImDrawVert, uv));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), (void*)offsetof(ImDrawVert, col));
        glBindVertexArray(0);
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = "velunatrix_opengl3";
        return true;
    }

    // (Re)uploads the baked atlas: a single-channel texture, or RGBA when it has colour glyphs.
    void upload_fonts() {
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        const bool colour = io.Fonts->TexPixelsUseColors && io.Fonts->TexPixelsRGBA32 != nullptr;
        if (colour) io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        else io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        if (!font_texture_) glGenTextures(1, &font_texture_);
        glBindTexture(GL_TEXTURE_2D, font_texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, colour ? identity : swizzle);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (colour) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        else glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture_)));
    }

    void render(ImDrawData* dd, int fb_w, int fb_h) {
        if (fb_w <= 0 || fb_h <= 0 || !dd) return;
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_SCISSOR_TEST);
        glViewport(0, 0, fb_w, fb_h);
        const float L = dd->DisplayPos.x, R = dd->DisplayPos.x + dd->DisplaySize.x;
        const float T = dd->DisplayPos.y, B = dd->DisplayPos.y + dd->DisplaySize.y;
        const float proj[4][4] = {
            {2.0f / (R - L), 0.0f, 0.0f, 0.0f},
            {0.0f, 2.0f / (T - B), 0.0f, 0.0f},
            {0.0f, 0.0f, -1.0f, 0.0f},
            {(R + L) / (L - R), (T + B) / (B - T), 0.0f, 1.0f},
        };
        glUseProgram(program_);
        glUniform1i(loc_texture_, 0);
        glUniformMatrix4fv(loc_proj_, 1, GL_FALSE, &proj[0][0]);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
        const ImVec2 off = dd->DisplayPos, scale = dd->FramebufferScale;
        for (int n = 0; n < dd->CmdListsCount; ++n) {
            const ImDrawList* list = dd->CmdLists[n];
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list->VtxBuffer.Size) * GLsizeiptr(sizeof(ImDrawVert)),
                         list->VtxBuffer.Data, GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list->IdxBuffer.Size) * GLsizeiptr(sizeof(ImDrawIdx)),
                         list->IdxBuffer.Data, GL_STREAM_DRAW);
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback) {
                    if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                    continue;
                }
                const float x0 = (cmd.ClipRect.x - off.x) * scale.x, y0 = (cmd.ClipRect.y - off.y) * scale.y;
                const float x1 = (cmd.ClipRect.z - off.x) * scale.x, y1 = (cmd.ClipRect.w - off.y) * scale.y;
                if (x1 <= x0 || y1 <= y0) continue;
                glScissor(GLint(x0), GLint(float(fb_h) - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
                glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())));
                glDrawElements(GL_TRIANGLES, GLsizei(cmd.ElemCount),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               (void*)(std::uintptr_t(cmd.IdxOffset) * sizeof(ImDrawIdx)));
            }
        }
        glBindVertexArray(0);
        glDisable(GL_SCISSOR_TEST);
    }

    void shutdown() {
        if (font_texture_) glDeleteTextures(1, &font_texture_);
        if (vbo_) glDeleteBuffers(1, &vbo_);
        if (ebo_) glDeleteBuffers(1, &ebo_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (program_) glDeleteProgram(program_);
        font_texture_ = vbo_ = ebo_ = vao_ = program_ = 0;
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    }

private:
    static GLuint compile(GLenum kind, const char* source) {
        GLuint sh = glCreateShader(kind);
        glShaderSource(sh, 1, &source, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(sh);
            return 0;
        }
        return sh;
    }
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, font_texture_ = 0;
    GLint loc_texture_ = -1, loc_proj_ = -1;
};

// What the callbacks collect between frames.
struct Pending {
    bool close_requested = false;
    bool refresh = false;
    std::vector<std::string> dropped;
};
Pending g_pending;
std::string g_glfw_error;
std::function<bool(float)> g_fonts_prepare;
std::function<void(float)> g_preload;

Key map_key(int k) {
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return Key(int(Key::A) + (k - GLFW_KEY_A));
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return Key(int(Key::Num0) + (k - GLFW_KEY_0));
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9) return Key(int(Key::Num0) + (k - GLFW_KEY_KP_0));
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12) return Key(int(Key::F1) + (k - GLFW_KEY_F1));
    switch (k) {
        case GLFW_KEY_ESCAPE: return Key::Escape;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: return Key::Enter;
        case GLFW_KEY_TAB: return Key::Tab;
        case GLFW_KEY_BACKSPACE: return Key::Backspace;
        case GLFW_KEY_DELETE: return Key::Delete;
        case GLFW_KEY_INSERT: return Key::Insert;
        case GLFW_KEY_SPACE: return Key::Space;
        case GLFW_KEY_LEFT: return Key::Left;
        case GLFW_KEY_RIGHT: return Key::Right;
        case GLFW_KEY_UP: return Key::Up;
        case GLFW_KEY_DOWN: return Key::Down;
        case GLFW_KEY_HOME: return Key::Home;
        case GLFW_KEY_END: return Key::End;
        case GLFW_KEY_PAGE_UP: return Key::PageUp;
        case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
        case GLFW_KEY_KP_ADD: return Key::Plus;
        case GLFW_KEY_MINUS:
        case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
        case GLFW_KEY_EQUAL:
        case GLFW_KEY_KP_EQUAL: return Key::Equals;
        default: return Key::Unknown;
    }
}

// Key events go through their pacer, so a chord sent in one burst (a press and its release
// arriving together) is seen by the widgets and the shortcuts alike.
KeyPacer g_keys{KeyPacer::ModifierKeys{{GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL},
                                       {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT},
                                       {GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT},
                                       {GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER}}};

void on_key(GLFWwindow*, int key, int, int action, int mods) {
    if (action != GLFW_PRESS && action != GLFW_REPEAT && action != GLFW_RELEASE) return;
    KeyEvent e{key, action != GLFW_RELEASE, std::nullopt};
    KeyPress p;
    p.key = map_key(key);
    // Shift+= is the plus key on most layouts; report it as Plus like a keypad plus.
    if (key == GLFW_KEY_EQUAL && (mods & GLFW_MOD_SHIFT)) p.key = Key::Plus;
    if (e.down && p.key != Key::Unknown) {
        p.mods = Modifiers{(mods & GLFW_MOD_CONTROL) != 0, (mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_ALT) != 0};
        p.repeat = action == GLFW_REPEAT;
        p.native = key;
        e.press = p;
    }
    g_keys.push(e);
}

// Button events go through the pacer, so a press and its release that arrive together are
// seen in two frames. Positions are scaled like ImGui's pointer (see scale_to_points).
PointerPacer g_pointer;
float g_pointer_scale = 1.0f;

// Where the window system's events last put the pointer. glfwGetCursorPos asks the server where
// the pointer is now: for a button event read late (after a busy frame) that is past the moves
// that came after it, so a quick drag would seem to start at its first move.
std::optional<std::array<double, 2>> g_event_pointer;

void on_cursor_pos(GLFWwindow*, double x, double y) { g_event_pointer = std::array<double, 2>{x, y}; }

void on_mouse_button(GLFWwindow* w, int button, int action, int) {
    if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
    double x = 0, y = 0;
    if (g_event_pointer) {
        x = (*g_event_pointer)[0];
        y = (*g_event_pointer)[1];
    } else {
        glfwGetCursorPos(w, &x, &y);
    }
    g_pointer.push(
        PointerButtonEvent{button, action == GLFW_PRESS, float(x) * g_pointer_scale, float(y) * g_pointer_scale});
}

void on_drop(GLFWwindow*, int count, const char** paths) {
    for (int i = 0; i < count; ++i)
        if (paths[i] && *paths[i]) g_pending.dropped.emplace_back(paths[i]);
}

void on_close(GLFWwindow*) { g_pending.close_requested = true; }
void on_refresh(GLFWwindow*) { g_pending.refresh = true; }
void on_error(int, const char* text) { g_glfw_error = text ? text : "unknown GLFW error"; }

WindowInfo read_window_info(GLFWwindow* w) {
    WindowInfo info;
    int x = 0, y = 0, cw = 0, ch = 0, l = 0, t = 0, r = 0, b = 0;
    glfwGetWindowPos(w, &x, &y);
    glfwGetWindowSize(w, &cw, &ch);
    glfwGetWindowFrameSize(w, &l, &t, &r, &b);
    info.inner = PointRect{float(x), float(y), float(cw), float(ch)};
    info.outer = PointRect{float(x - l), float(y - t), float(cw + l + r), float(ch + t + b)};
    info.minimized = glfwGetWindowAttrib(w, GLFW_ICONIFIED) != 0;
    info.maximized = glfwGetWindowAttrib(w, GLFW_MAXIMIZED) != 0;
    return info;
}

float content_scale(GLFWwindow* w) {
    float sx = 1.0f, sy = 1.0f;
    glfwGetWindowContentScale(w, &sx, &sy);
    float s = std::max(sx, sy);
    return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

RgbaBitmap read_framebuffer(GLFWwindow* w) {
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w, &fw, &fh);
    RgbaBitmap out(std::uint32_t(std::max(fw, 0)), std::uint32_t(std::max(fh, 0)));
    if (out.empty()) return out;
    std::vector<std::uint8_t> raw(out.byte_size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // OpenGL rows run bottom up.
    for (int y = 0; y < fh; ++y)
        std::memcpy(out.row(std::uint32_t(y)), raw.data() + std::size_t(fh - 1 - y) * out.stride(), out.stride());
    return out;
}

// Whether the platform measures the window in pixels (its size equals the framebuffer's) rather
// than in points.
bool window_measured_in_pixels(GLFWwindow* w) {
    int ww = 0, wh = 0, fw = 0, fh = 0;
    glfwGetWindowSize(w, &ww, &wh);
    glfwGetFramebufferSize(w, &fw, &fh);
    return ww <= 0 || fw == ww;
}

// Where the platform measures the window in pixels (X11) while the desktop asks for a scale,
// ImGui gets logical points: its display shrinks by the scale, the framebuffer scale grows and
// the pointer follows, so the interface keeps its size in points on dense screens. Returns the
// factor applied to pointer positions.
float scale_to_points(GLFWwindow* w, float density) {
    if (density <= 1.0f) return 1.0f;
    int ww = 0, wh = 0, fw = 0, fh = 0;
    glfwGetWindowSize(w, &ww, &wh);
    glfwGetFramebufferSize(w, &fw, &fh);
    if (ww <= 0 || wh <= 0 || fw != ww) return 1.0f;  // already in points (Wayland, macOS-style scaling)
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(ww) / density, float(wh) / density);
    io.DisplayFramebufferScale = ImVec2(float(fw) / io.DisplaySize.x, float(fh) / io.DisplaySize.y);
    if (io.MousePos.x > -FLT_MAX / 2 && io.MousePos.y > -FLT_MAX / 2)
        io.MousePos = ImVec2(io.MousePos.x / density, io.MousePos.y / density);
    return 1.0f / density;
}

struct WindowedPlacement {
    int x = 0, y = 0, w = 0, h = 0;
};

// The shortest time between two frames: the display's refresh period, or 1/60 s when the
// display gives none. Where vsync holds the swap, the swap has already waited that long; where
// it does not (a virtual display, a driver that ignores the swap interval), an animation would
// otherwise redraw as fast as the processor allows.
Clock::duration frame_interval(GLFWwindow* w) {
    GLFWmonitor* mon = glfwGetWindowMonitor(w);
    if (!mon) mon = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = mon ? glfwGetVideoMode(mon) : nullptr;
    const int hz = mode && mode->refreshRate > 0 ? std::min(mode->refreshRate, 480) : 60;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

// Waits, taking the events that arrive meanwhile, until a frame may start.
void pace_frame(Clock::time_point last_start, Clock::duration interval) {
    for (;;) {
        const auto left = std::chrono::duration<double>(last_start + interval - Clock::now()).count();
        if (left <= 0.0) return;
        glfwWaitEventsTimeout(left);
    }
}

}  // namespace

WindowSize window_size_for_points(float width, float height, float content_scale, bool measured_in_pixels) {
    const float s = measured_in_pixels && std::isfinite(content_scale) && content_scale > 0.0f ? content_scale : 1.0f;
    const auto side = [s](float points) {
        const float px = points * s;
        return std::isfinite(px) ? int(std::clamp(std::lround(px), 1l, 1l << 20)) : 1;
    };
    return {side(width), side(height)};
}

void set_fonts_prepare_hook(std::function<bool(float)> hook) { g_fonts_prepare = std::move(hook); }
void set_preload_hook(std::function<void(float)> hook) { g_preload = std::move(hook); }

Result<int> run_window(std::string_view app_name, const WindowOptions& options, const AppCreator& create) {
    const auto entered = Clock::now();
    // The start-up figure is not one of VELUNATRIX_PERF's timing lines; benchmarks ask for it alone.
    const bool startup_timing = std::getenv("VELUNATRIX_STARTUP_TIMING") != nullptr;
    glfwSetErrorCallback(on_error);
    if (!glfwInit()) {
        std::string why = g_glfw_error.empty() ? "the display could not be opened" : g_glfw_error;
        return make_error(why);
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, options.decorations ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
    std::string app_id(options.app_id);
    std::string name(app_name);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_id.c_str());

    // ImGui's context first, so the preload can bake into its atlas while GLX and the driver
    // set up the window. Nothing else touches ImGui until the preload has been joined.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // window layout is the App's, never a file next to the program
    io.LogFilename = nullptr;
    float monitor_density = 1.0f;
    if (GLFWmonitor* mon = glfwGetPrimaryMonitor()) {
        float sx = 1.0f, sy = 1.0f;
        glfwGetMonitorContentScale(mon, &sx, &sy);
        float d = std::max(sx, sy);
        if (std::isfinite(d) && d > 0.0f) monitor_density = d;
    }
    std::thread preload;
    // The toolkit's current context is per thread: the preload makes this one its own.
    if (g_preload)
        preload = std::thread([d = monitor_density, ctx = ImGui::GetCurrentContext()] {
            ImGui::SetCurrentContext(ctx);
            g_preload(d);
        });
    struct JoinGuard {
        std::thread& t;
        ~JoinGuard() {
            if (t.joinable()) t.join();
        }
    } join_guard{preload};

    // The first size is guessed from the primary monitor's scale, then corrected below once the
    // window knows its own scale and how the platform measures it.
    const bool scaled = !options.exact_size;
    const WindowSize guess = window_size_for_points(options.inner_width, options.inner_height, monitor_density, scaled);
    GLFWwindow* window = glfwCreateWindow(guess.width, guess.height, options.title.c_str(), nullptr, nullptr);
    if (!window) {
        std::string why = g_glfw_error.empty() ? "the window could not be created" : g_glfw_error;
        if (preload.joinable()) preload.join();
        ImGui::DestroyContext();
        glfwTerminate();
        return make_error(why);
    }
    const auto apply_size_limits = [&](float scale) {
        if (!options.apply_min_size) return;
        const WindowSize min = window_size_for_points(options.min_width, options.min_height, scale,
                                                      scaled && window_measured_in_pixels(window));
        glfwSetWindowSizeLimits(window, min.width, min.height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    };
    {
        const WindowSize first =
            window_size_for_points(options.inner_width, options.inner_height, content_scale(window),
                                   scaled && window_measured_in_pixels(window));
        if (first != guess) glfwSetWindowSize(window, first.width, first.height);
        apply_size_limits(content_scale(window));
    }
    if (options.icon && !options.icon->empty()) {
        GLFWimage img{int(options.icon->width), int(options.icon->height),
                      const_cast<unsigned char*>(options.icon->pixels.data())};
        glfwSetWindowIcon(window, 1, &img);
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    if (options.exact_size) {
        GLint renderbuffer = 0, viewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        const int max_side = std::min({int(renderbuffer), int(viewport[0]), int(viewport[1]), kMaxScreenshotSide});
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(window, &fw, &fh);
        if (auto why = screenshot_size_refusal(float(fw), float(fh), max_side)) {
            std::fprintf(stderr, "Error: the window's framebuffer is %s\n", why->c_str());
            if (preload.joinable()) preload.join();
            ImGui::DestroyContext();
            glfwDestroyWindow(window);
            glfwTerminate();
            return 2;
        }
    }

    // Ours first: ImGui's backend chains to callbacks installed before it.
    glfwSetKeyCallback(window, on_key);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetDropCallback(window, on_drop);
    glfwSetWindowCloseCallback(window, on_close);
    glfwSetWindowRefreshCallback(window, on_refresh);

    const bool preloaded = preload.joinable();
    if (preloaded) preload.join();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    GlRenderer renderer;
    if (!renderer.init()) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return make_error("the OpenGL 3.3 shaders could not be built");
    }

    static GlTextures gl_textures;
    set_texture_backend(&gl_textures);
    set_repaint_waker([] { glfwPostEmptyEvent(); });

    float density = content_scale(window);
    CreationContext cc{density, preloaded && density == monitor_density};
    std::unique_ptr<FrameHandler> app = create(cc);
    renderer.upload_fonts();

    int exit_code = 0;
    std::optional<std::string> last_title;
    bool fullscreen = false;
    WindowedPlacement windowed;
    bool want_frame = true;
    int settle_frames = 0;
    bool first_frame = true;
    std::vector<WindowCommand> held_screenshots;  // asked for in a frame that was not shown
    std::optional<Clock::time_point> holding_since;

    const Clock::duration interval = frame_interval(window);
    Clock::time_point frame_started = Clock::now() - interval;
    while (true) {
        if (want_frame) {
            pace_frame(frame_started, interval);
            glfwPollEvents();
        } else {
            RepaintRequest r = take_runner_repaint();
            if (r.now) {
                glfwPollEvents();
            } else if (r.wait_seconds >= 0.0) {
                glfwWaitEventsTimeout(r.wait_seconds);
            } else {
                glfwWaitEvents();
            }
            // Whatever woke us (input, a timer, another thread) gets a frame, and one more so
            // ImGui settles hover and release states that it resolves a frame late.
            settle_frames = 1;
        }

        frame_started = Clock::now();
        float now_density = content_scale(window);
        if (g_fonts_prepare && g_fonts_prepare(now_density)) renderer.upload_fonts();
        // Moved to a screen of another density: the smallest window keeps its size in points.
        if (now_density != density) apply_size_limits(now_density);
        density = now_density;

        ImGui_ImplGlfw_NewFrame();
        g_pointer_scale = scale_to_points(window, density);
        g_pointer.deliver(ImGui::GetIO());
        std::vector<KeyPress> keys = g_keys.deliver(ImGui::GetIO());
        ImGui::NewFrame();

        Frame frame;
        frame.close_requested = g_pending.close_requested;
        frame.dropped_files = std::move(g_pending.dropped);
        frame.keys = std::move(keys);
        frame.window = read_window_info(window);
        frame.window.maximized = frame.window.maximized.value_or(false) && !fullscreen;
        frame.pixels_per_point = density;
        g_pending = Pending{};

        app->update(frame);

        ImGui::Render();
        // A frame whose text fields show emoji before the colour glyphs are in is not shown:
        // the window keeps the last frame until one draws them (its pictures are taken then).
        const bool held = fonts_frame_held();
        if (held && !holding_since) holding_since = Clock::now();
        if (!held && holding_since) {
            if (std::getenv("VELUNATRIX_PERF"))
                std::fprintf(stderr, "fonts: frames held %.1f ms until the colour emoji were in\n",
                             std::chrono::duration<double, std::milli>(Clock::now() - *holding_since).count());
            holding_since.reset();
        }
        if (!held) {
            int fw = 0, fh = 0;
            glfwGetFramebufferSize(window, &fw, &fh);
            glViewport(0, 0, fw, fh);
            glClearColor(0.0314f, 0.0314f, 0.0314f, 0.7059f);
            glClear(GL_COLOR_BUFFER_BIT);
            renderer.render(ImGui::GetDrawData(), fw, fh);
            for (WindowCommand& c : held_screenshots)
                if (c.on_capture) c.on_capture(read_framebuffer(window));
            held_screenshots.clear();
        }

        for (WindowCommand& c : frame.commands) {
            switch (c.kind) {
                case WindowCommand::Kind::Title:
                    if (!last_title || *last_title != c.text) {
                        glfwSetWindowTitle(window, c.text.c_str());
                        last_title = c.text;
                    }
                    break;
                case WindowCommand::Kind::Icon:
                    if (!c.icon.empty()) {
                        GLFWimage img{int(c.icon.width), int(c.icon.height), c.icon.pixels.data()};
                        glfwSetWindowIcon(window, 1, &img);
                    }
                    break;
                case WindowCommand::Kind::Maximized:
                    if (c.flag) glfwMaximizeWindow(window);
                    else glfwRestoreWindow(window);
                    break;
                case WindowCommand::Kind::Fullscreen:
                    if (c.flag && !fullscreen) {
                        GLFWmonitor* mon = glfwGetPrimaryMonitor();
                        const GLFWvidmode* mode = mon ? glfwGetVideoMode(mon) : nullptr;
                        if (mode) {
                            glfwGetWindowPos(window, &windowed.x, &windowed.y);
                            glfwGetWindowSize(window, &windowed.w, &windowed.h);
                            glfwSetWindowMonitor(window, mon, 0, 0, mode->width, mode->height, mode->refreshRate);
                            fullscreen = true;
                        }
                    } else if (!c.flag && fullscreen) {
                        glfwSetWindowMonitor(window, nullptr, windowed.x, windowed.y, std::max(windowed.w, 1),
                                             std::max(windowed.h, 1), 0);
                        fullscreen = false;
                    }
                    break;
                case WindowCommand::Kind::InnerSize:
                    if (std::isfinite(c.x) && std::isfinite(c.y) && c.x >= 1 && c.y >= 1)
                        glfwSetWindowSize(window, int(std::lround(c.x)), int(std::lround(c.y)));
                    break;
                case WindowCommand::Kind::OuterPosition:
                    if (std::isfinite(c.x) && std::isfinite(c.y)) {
                        int l = 0, t = 0, r = 0, b = 0;
                        glfwGetWindowFrameSize(window, &l, &t, &r, &b);
                        glfwSetWindowPos(window, int(std::lround(c.x)) + l, int(std::lround(c.y)) + t);
                    }
                    break;
                case WindowCommand::Kind::CancelClose: glfwSetWindowShouldClose(window, GLFW_FALSE); break;
                case WindowCommand::Kind::Close:
                    exit_code = c.exit_code;
                    glfwSetWindowShouldClose(window, GLFW_TRUE);
                    break;
                case WindowCommand::Kind::Screenshot:
                    if (held) held_screenshots.push_back(std::move(c));
                    else if (c.on_capture) c.on_capture(read_framebuffer(window));
                    break;
            }
        }

        if (!held) {
            glfwSwapBuffers(window);
            if (startup_timing && first_frame) {
                std::fprintf(stderr, "startup %.1f ms to the first frame\n",
                             std::chrono::duration<double, std::milli>(Clock::now() - entered).count());
            }
            first_frame = false;
        }
        if (glfwWindowShouldClose(window)) break;

        // A text field being edited keeps its caret blinking without input.
        if (ImGui::GetIO().WantTextInput) request_repaint_after(0.53);
        RepaintRequest r = take_runner_repaint();
        bool animating = take_repaint_request();
        if (held || r.now || animating || g_pending.refresh || g_pointer.wants_frame() || g_keys.wants_frame()) {
            want_frame = true;
        } else if (settle_frames > 0) {
            --settle_frames;
            want_frame = true;
        } else {
            want_frame = false;
        }
    }

    app.reset();
    set_texture_backend(nullptr);
    set_repaint_waker(nullptr);
    renderer.shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return exit_code;
}

}  // namespace vx
