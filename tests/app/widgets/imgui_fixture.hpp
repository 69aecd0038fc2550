// A window-free ImGui context for tests of single widgets: 800 x 600 points, 60 frames a
// second, no ini file; optionally the program's interface fonts with a texture backend that
// keeps nothing, and frames that draw into one borderless window at the origin.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/fonts.hpp"
#include "app/shell/texture.hpp"
#include "app/shell/theme.hpp"

namespace vx::testing_support {

// Hands out texture ids and keeps no pixels.
class NullTextures : public TextureBackend {
public:
    std::uintptr_t next = 1;
    TextureId create(std::uint32_t, std::uint32_t, const std::uint8_t*, bool) override {
        return reinterpret_cast<TextureId>(next++);
    }
    void replace(TextureId, std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
    void replace_region(TextureId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        const std::uint8_t*) override {}
    void destroy(TextureId) override {}
};

// Keeps every texture's pixels in memory instead of uploading them.
class MemoryTextures : public TextureBackend {
public:
    std::map<TextureId, RgbaBitmap> textures;
    std::uintptr_t next = 1;

    TextureId create(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba, bool) override {
        auto id = reinterpret_cast<TextureId>(next++);
        textures[id] = RgbaBitmap::from_bytes(w, h, rgba);
        return id;
    }
    void replace(TextureId id, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) override {
        textures[id] = RgbaBitmap::from_bytes(w, h, rgba);
    }
    void replace_region(TextureId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        const std::uint8_t*) override {}
    void destroy(TextureId id) override { textures.erase(id); }
};

// Every shape painted in the last rendered frame in exactly this colour, as the bounds of each
// run of vertices of that colour.
inline std::vector<ImRect> painted_shapes(ImU32 col) {
    std::vector<ImRect> out;
    ImDrawData* dd = ImGui::GetDrawData();
    for (int l = 0; dd && l < dd->CmdListsCount; ++l) {
        const ImDrawList* dl = dd->CmdLists[l];
        bool in_run = false;
        for (const ImDrawVert& v : dl->VtxBuffer) {
            if (v.col != col) {
                in_run = false;
                continue;
            }
            if (!in_run) out.emplace_back(v.pos, v.pos);
            out.back().Add(v.pos);
            in_run = true;
        }
    }
    return out;
}

class ImGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
    }
    void TearDown() override {
        set_texture_backend(nullptr);
        ImGui::DestroyContext(ctx_);
    }

    // The interface fonts at scale 1 in the dark theme, their textures from textures_.
    void install_interface_fonts() {
        set_texture_backend(&textures_);
        set_theme_blend_for_tests(0.0f, 0);
        install_fonts(1.0f);
    }
    // Builds the font atlas, as a renderer would before the first frame.
    static void build_font_atlas() {
        unsigned char* px;
        int w, h;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }

    // One frame whose body draws into a w x h window at the origin without padding.
    template <class Body>
    static void window_frame(float w, float h, Body&& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(w, h));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar();
        body();
        ImGui::End();
        ImGui::Render();
    }

    ImGuiContext* ctx_ = nullptr;
    NullTextures textures_;
};

}  // namespace vx::testing_support
