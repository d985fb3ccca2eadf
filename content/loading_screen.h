#pragma once
// The loading screen (build index 3): one `GecisEkrani` object, its message and progress bar.
//
// Paths: "GecisEkrani" (the behaviour), "Canvas/Yukleme/Mesaj" (message label),
// "Canvas/Yukleme/Cubuk" (progress bar, a scroll bar read by its handle size).

namespace engine {
class Scene;
}

namespace content {

void buildLoadingScreen(engine::Scene& scene);

}  // namespace content
