// The memory floor of the game's window: what the window, its GL context and the driver cost
// before the game draws anything. It opens the window the game opens (same attributes, the
// windowed line run's 1280x720), makes the reduced-resolution target the world is drawn into
// at the default image quality, and then only clears both and swaps for a few hundred frames.
// Each stage prints what is resident and the peak so far; the windowed line run
// (bench_line_run --stages) prints the game's stages next to these.
//
// Run: taskset -c 6-14 env SDL_VIDEODRIVER=offscreen ./build/bench/bench_gl_floor
//      [--frames N] [--scale 0.6] [--present] [--renderer]
// --present also stretches the target onto the window with a one-texture program, as the game
// does (one program compiled); --renderer then makes the game's renderer (its programs and font
// atlas), with no scene.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/proc_memory.h"
#include "platform/gl/gl.h"
#include "platform/window/window.h"

namespace {

const char* kVertex = R"(#version 300 es
out vec2 vUv;
void main() {
  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

const char* kFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uTex;
in vec2 vUv;
out vec4 color;
void main() { color = texture(uTex, vUv); })";

GLuint shader(GLenum kind, const char* source) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 300;
  float scale = 0.6f;
  bool present = false, renderer = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (a == "--scale" && i + 1 < argc) scale = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--present") present = true;
    else if (a == "--renderer") renderer = present = true;
    else {
      std::fprintf(stderr, "usage: bench_gl_floor [--frames N] [--scale 0.25..1] [--present] [--renderer]\n");
      return 2;
    }
  }
  const char* cache = std::getenv("MESA_SHADER_CACHE_DISABLE");
  std::printf("window floor, 1280x720, scene target at %.2f, %d frames, shader cache %s\n", scale, frames,
              cache && std::string(cache) == "true" ? "off (cold)" : "on");
  benchmem::print("start");
  engine::WindowSettings ws;  // as the windowed line run opens it
  ws.vsync = false;
  ws.offscreen = std::getenv("DISPLAY") == nullptr;
  ws.depth = false;
  auto win = engine::Window::open(ws);
  if (!win) {
    std::fprintf(stderr, "no window could be opened (SDL_VIDEODRIVER=offscreen?)\n");
    return 1;
  }
  GLint depth = 0, stencil = 0, samples = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetIntegerv(GL_SAMPLES, &samples);
  std::printf("  window %dx%d: depth %d bits, stencil %d bits, %d samples; %s\n", win->width(), win->height(),
              depth, stencil, samples, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  benchmem::print("window and context");

  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(win->width()) * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(win->height()) * scale)));
  GLuint color = 0, depthBuffer = 0, fbo = 0;
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "scene target incomplete\n");
    return 1;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  benchmem::print(("scene target " + std::to_string(w) + "x" + std::to_string(h)).c_str());

  GLuint program = 0, vao = 0;
  if (present) {
    program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      std::fprintf(stderr, "present program did not link\n");
      return 1;
    }
    glGenVertexArrays(1, &vao);
    benchmem::print("present program linked");
  }
  std::unique_ptr<engine::Renderer> game;
  if (renderer) {
    game = engine::Renderer::create(engine::RendererSettings{});
    benchmem::print("the game's renderer made (no scene)");
  }

  for (int f = 0; f < frames; ++f) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w, h);
    glClearColor(0.3f, 0.5f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, win->width(), win->height());
    if (present) {
      glDisable(GL_DEPTH_TEST);
      glUseProgram(program);
      glBindTexture(GL_TEXTURE_2D, color);
      glBindVertexArray(vao);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    } else {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    win->swap();
    glFinish();
    if (f == 0) benchmem::print("first frame");
  }
  benchmem::print(("after " + std::to_string(frames) + " frames").c_str());
  benchmem::printRollup();
  return 0;
}
