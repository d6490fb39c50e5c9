/*
 * Draws frame plans into a surface in memory, which can then be saved or read pixel by pixel.
 * Create builds a chain in which the canvas uses the renderer and the renderer draws into the
 * surface, so teardown runs the other way. SavePng and Pixel read the surface directly, so they
 * show whatever the last Render left there.
 */
#include "engine/render/offscreen.h"

#include <SDL.h>
#include <SDL_image.h>

namespace kelp {

struct OffscreenRenderer::Impl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    // The renderer draws into the surface, so it goes first; either may be null when Create gave
    // up halfway.
    ~Impl() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
};

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::Create(std::string& error) {
    // The constructor is private, out of reach of make_unique. On an early return this pointer
    // frees whatever was made so far.
    std::unique_ptr<OffscreenRenderer> o(new OffscreenRenderer());
    o->impl_ = std::make_unique<Impl>();
    o->impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(View::kWidth),
                                                       static_cast<int>(View::kHeight), 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
    if (!o->impl_->surface) {
        error = std::string("cannot make an offscreen picture: ") + SDL_GetError();
        return nullptr;
    }
    o->impl_->renderer = SDL_CreateSoftwareRenderer(o->impl_->surface);
    if (!o->impl_->renderer) {
        error = std::string("cannot make the software renderer: ") + SDL_GetError();
        return nullptr;
    }
    o->canvas_ = std::make_unique<Canvas>(o->impl_->renderer);
    return o;
}

OffscreenRenderer::~OffscreenRenderer() {
    canvas_.reset();  // its textures go before their renderer
    impl_.reset();
}

SDL_Renderer* OffscreenRenderer::sdlRenderer() const {
    return impl_->renderer;
}

void OffscreenRenderer::Render(const FramePlan& plan, std::shared_ptr<const Atlas> atlas) {
    canvas_->SetAtlas(std::move(atlas));
    canvas_->Draw(plan);
    SDL_RenderPresent(impl_->renderer);  // the software renderer draws its queue here
}

bool OffscreenRenderer::SavePng(const std::string& path, std::string& error) const {
    if (IMG_SavePNG(impl_->surface, path.c_str()) != 0) {
        error = "cannot write " + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

Rgba OffscreenRenderer::Pixel(int x, int y) const {
    SDL_Surface* s = impl_->surface;
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return {0, 0, 0, 0};
    // The pitch counts bytes and may include padding, so the row is found before the cast to
    // 32-bit pixels.
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 v = reinterpret_cast<const Uint32*>(row)[x];
    Uint8 r, g, b, a;
    SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
    return {r, g, b, a};
}

}  // namespace kelp
