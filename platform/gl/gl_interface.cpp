/*
 * Draws the scene's widgets over the frame and holds the flush that sends batched flat vertices to
 * GL. Each widget becomes coloured or textured triangles in window pixels, appended to one shared
 * batch; a change of texture, mode or primitive flushes what is waiting. Depth testing is off, so
 * later items in the draw list cover earlier ones, and vertices must reach GL in the order they
 * were added. The last batch goes out before the GL state is put back.
 */
#include "platform/gl/gl_internal.h"

namespace engine {

// ------------------------------------------------------------------------------------ interface

void Renderer::State::flush() {
  if (batch.empty()) return;
  glBindVertexArray(flatVao);
  glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)),
               batch.data(), GL_STREAM_DRAW);
  // Mode 1, set by text(), comes first. Otherwise a batch on the white texture takes flat[2],
  // which is given no texture below, and the rest take flat[0].
  FlatProgram& p = flat[batchMode == 1 ? 1 : batchTexture == white ? 2 : 0];
  if (usedProgram != p.program) {
    glUseProgram(p.program);
    usedProgram = p.program;
  }
  // Uniforms belong to a program, so each of the three keeps the stamp of the matrix it was last
  // given and reloads it only after setFlatMatrix has moved flatStamp on. This must follow
  // glUseProgram, as glUniform writes to the program in use.
  if (p.stamp != flatStamp) {
    glUniformMatrix4fv(p.matrix, 1, GL_FALSE, glm::value_ptr(flatMatrix));
    p.stamp = flatStamp;
  }
  if (&p != &flat[2]) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batchTexture);
  }
  glDrawArrays(batchPrimitive, 0, static_cast<GLsizei>(batch.size()));
  batch.clear();
}

// Builds a ring from two triangles per segment; 40 segments make 240 vertices, each spanning 9
// degrees. With `inner` 0 the second triangle collapses to no area and the ring is a solid disc.
void Renderer::State::disc(Vec2 centre, float outer, float inner, Color color, int segments) {
  setBatch(white, 0, GL_TRIANGLES);
  for (int i = 0; i < segments; ++i) {
    const float a0 = kTau * static_cast<float>(i) / static_cast<float>(segments);
    const float a1 = kTau * static_cast<float>(i + 1) / static_cast<float>(segments);
    const Vec2 d0(std::cos(a0), std::sin(a0)), d1(std::cos(a1), std::sin(a1));
    const Vec2 o0 = centre + d0 * outer, o1 = centre + d1 * outer;
    const Vec2 i0 = centre + d0 * inner, i1 = centre + d1 * inner;
    batch.insert(batch.end(), {{{o0, 0}, {0, 0}, color},
                               {{o1, 0}, {0, 0}, color},
                               {{i1, 0}, {0, 0}, color},
                               {{o0, 0}, {0, 0}, color},
                               {{i1, 0}, {0, 0}, color},
                               {{i0, 0}, {0, 0}, color}});
  }
}

void Renderer::State::drawInterface(Scene& scene, int width, int height, RenderStats& stats) {
  UiSystem* ui = scene.findSystem<UiSystem>();
  // A zero side would also make glm::ortho divide by zero.
  if (!ui || width <= 0 || height <= 0) return;
  // Lay out for the pixels actually drawn, so touches are tested against what is on screen.
  const Vec2 screen(static_cast<float>(width), static_cast<float>(height));
  if (ui->input().screenSize() != screen) ui->input().setScreenSize(screen);
  glDisable(GL_DEPTH_TEST);
  // The y-down projection turns quads clockwise on screen, which GL by default takes for back
  // faces.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha is added with GL_ONE so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5 =
  // 1, where GL_SRC_ALPHA would leave 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Window pixels, y down, onto clip space.
  setFlatMatrix(
      glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f));

  for (const DrawItem& item : ui->drawList()) {
    const Rect& r = item.rect;
    // Counts list items, including those that end up drawing nothing, such as an empty label.
    ++stats.widgetsDrawn;
    switch (item.widget->kind()) {
      case WidgetKind::Label: {
        const auto& l = static_cast<const Label&>(*item.widget);
        if (l.text().empty()) break;
        const int a = static_cast<int>(l.align());
        const int column = a % 3, row = a / 3;  // TopLeft..BottomRight, row by row
        const TextBlock block =
            layout(font, l.text(), l.fontSize() * item.scale, l.wrap() ? r.w : 0, column);
        // A wrapped label was already aligned within r.w by layout(), so only an unwrapped block
        // is shifted here: 120 pixels centred in 200 start 40 in.
        Vec2 origin(r.x, r.y);
        if (!l.wrap())
          origin.x += column == 0   ? 0
                      : column == 1 ? (r.w - block.size.x) * 0.5f
                                    : r.w - block.size.x;
        // Text taller than its box gets a negative offset and sticks out: 60 pixels centred in 40
        // start 10 above.
        origin.y += row == 0 ? 0 : row == 1 ? (r.h - block.size.y) * 0.5f : r.h - block.size.y;
        text(block, origin, l.color());
        stats.glyphsDrawn += static_cast<int>(block.glyphs.size());
        break;
      }
      case WidgetKind::Image: {
        const auto& img = static_cast<const Image&>(*item.widget);
        const GLuint tex = picture(img.picture());
        if (tex == white && !img.picture().empty() && img.picture()[0] == '#') break;  // not yet
        if (targetTextures.count(tex)) {
          setBatch(tex, 0, GL_TRIANGLES);
          // Camera pictures are stored bottom-up, so v runs from 1 at the top edge to 0 at the
          // bottom.
          quad({r.x, r.y, 0}, {r.x + r.w, r.y, 0}, {r.x + r.w, r.y + r.h, 0}, {r.x, r.y + r.h, 0},
               {0, 1}, {1, 0}, img.tint());
        } else {
          rect(r, img.tint(), tex);
        }
        break;
      }
      case WidgetKind::Button: {
        const auto& b = static_cast<const Button&>(*item.widget);
        rect(r, b.color(), picture(b.picture()));
        break;
      }
      case WidgetKind::Slider: {
        const auto& sl = static_cast<const Slider&>(*item.widget);
        const SliderSettings& st = sl.settings();
        const float dim = sl.interactable() ? 1.0f : 0.5f;
        auto faded = [dim](Color c) { return Color(Vec3(c), c.w * dim); };
        rect(r, faded(st.background), picture(st.picture));
        const float f = sl.normalizedValue();
        Rect fill = r;
        Rect handle = r;
        switch (st.direction) {
          case Direction::LeftToRight:
            fill.w = r.w * f;
            // The handle is half as wide as the bar is thick and centred on the fill's end. For a
            // bar at x 100, 200 by 20, at 0.25, the fill ends at 150 and the handle spans 145 to
            // 155; at 0 or 1 it overhangs the bar by a quarter of its thickness.
            handle = {r.x + fill.w - r.h * 0.25f, r.y, r.h * 0.5f, r.h};
            break;
          case Direction::RightToLeft:
            fill.w = r.w * f;
            fill.x = r.x + r.w - fill.w;
            handle = {fill.x - r.h * 0.25f, r.y, r.h * 0.5f, r.h};
            break;
          case Direction::BottomToTop:
            fill.h = r.h * f;
            // With y down, a fill growing upwards has to move its top edge as well as its height.
            fill.y = r.y + r.h - fill.h;
            handle = {r.x, fill.y - r.w * 0.25f, r.w, r.w * 0.5f};
            break;
          case Direction::TopToBottom:
            fill.h = r.h * f;
            handle = {r.x, r.y + fill.h - r.w * 0.25f, r.w, r.w * 0.5f};
            break;
        }
        rect(fill, faded(st.fill));
        rect(handle, faded(st.handle));
        break;
      }
      case WidgetKind::ScrollBar: {
        const auto& sb = static_cast<const ScrollBar&>(*item.widget);
        rect(r, sb.settings().background);
        rect(sb.handleRect(r), sb.settings().handle);
        break;
      }
      case WidgetKind::SteeringWheel: {
        const auto& w = static_cast<const SteeringWheel&>(*item.widget);
        const Vec2 c = r.centre();
        const float radius = std::min(r.w, r.h) * 0.5f;
        const float a = glm::radians(w.angle());  // clockwise on screen, y down
        // The wheel's own right and down axes on screen. At 90 degrees they are (0, 1) and (-1,
        // 0), so the wheel's top points right.
        const Vec2 ax(std::cos(a), std::sin(a)), ay(-std::sin(a), std::cos(a));
        const GLuint tex = picture(w.settings().picture);
        if (tex != white) {
          setBatch(tex, 0, GL_TRIANGLES);
          auto p = [&](float x, float y) { return Vec3(c + (ax * x + ay * y) * radius, 0); };
          quad(p(-1, -1), p(1, -1), p(1, 1), p(-1, 1), {0, 0}, {1, 1}, Color(1));
          break;
        }
        // No picture: a rim with a spoke and a top mark, so the turn is visible.
        const Color rim(0.15f, 0.15f, 0.15f, 0.9f), mark(0.9f, 0.2f, 0.1f, 0.95f);
        disc(c, radius, radius * 0.78f, rim);
        setBatch(white, 0, GL_TRIANGLES);
        auto p = [&](float x, float y) { return Vec3(c + ax * x + ay * y, 0); };
        const float t = radius * 0.09f;
        // The spoke reaches 0.8 of the radius, just past the rim's inner edge at 0.78, so the two
        // join.
        quad(p(-radius * 0.8f, -t), p(radius * 0.8f, -t), p(radius * 0.8f, t), p(-radius * 0.8f, t),
             {0, 0}, {1, 1}, rim);
        quad(p(-t, -radius), p(t, -radius), p(t, -radius * 0.78f), p(-t, -radius * 0.78f), {0, 0},
             {1, 1}, mark);
        break;
      }
      case WidgetKind::Joystick: {
        const auto& j = static_cast<const Joystick&>(*item.widget);
        const float radius = std::min(r.w, r.h) * 0.5f;
        const GLuint bg = picture(j.settings().background);
        const GLuint knob = picture(j.settings().knob);
        const Vec2 k = j.knobCentre(r);
        if (bg != white)
          rect(r, Color(1), bg);
        else
          disc(r.centre(), radius, 0, Color(1, 1, 1, 0.25f));
        // The knob is 0.8 of the radius across, drawn after the background so that it lies on top.
        if (knob != white)
          rect({k.x - radius * 0.4f, k.y - radius * 0.4f, radius * 0.8f, radius * 0.8f}, Color(1),
               knob);
        else
          disc(k, radius * 0.4f, 0, Color(1, 1, 1, 0.7f));
        break;
      }
    }
  }
  // Must come before blending goes off, or the last widgets would be drawn without it.
  flush();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace engine
