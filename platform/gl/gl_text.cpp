/*
 * Turns UTF-8 text into placed glyph rectangles backed by one single-channel atlas texture.
 * loadFont rasterises a starting set of characters with FreeType, uploads the atlas and sets
 * loaded last; until then layout returns an empty block. layout decodes, wraps and aligns the
 * text, and the measuring calls run that same layout and keep only its size. Font::add brings in a
 * further character by changing the shared pen position, atlas and texture, so the GL context must
 * be current when it uploads.
 */
#include "platform/gl/gl_internal.h"

namespace engine {
namespace {

// The letters of the game's six languages and the punctuation of its texts.
std::vector<char32_t> atlasCodepoints() {
  // These are only candidates: loadFont leaves out those the text face lacks, so an icon found in
  // the second face enters the atlas later, through Font::add.
  std::vector<char32_t> cps;
  for (char32_t c = 0x20; c < 0x7F; ++c) cps.push_back(c);
  for (char32_t c = 0xA0; c <= 0x17F; ++c) cps.push_back(c);     // Latin-1, Latin Extended-A
  for (char32_t c = 0x2000; c <= 0x206F; ++c) cps.push_back(c);  // General Punctuation
  for (char32_t c : {0x20AC, 0x20BA, 0xFFFD}) cps.push_back(c);  // euro, lira, replacement
  // Symbols the menus draw as icons: sun, cloud, umbrella, moon, sun with rays, diamond, play
  // arrows, check mark, circled plus (a wheel), intersection (a padlock's shackle), star.
  for (char32_t c : {0x2600, 0x2601, 0x2602, 0x263E, 0x263C, 0x25C6, 0x25C0, 0x25B6, 0x2713,
                     0x2295, 0x2229, 0x2605})
    cps.push_back(c);
  return cps;
}

}  // namespace

namespace gldetail {

// Decodes UTF-8; malformed bytes read as U+FFFD so a bad label shows a mark instead of vanishing.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the number of continuation bytes: 110 means one, 1110 two,
    // 11110 three. A stray continuation byte such as 0x82 matches none and gets -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= s.size())) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9, 0x03 shifted left by 6 and joined
    // with 0x29 gives U+00E9.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: C3 41
    // gives U+FFFD, then A.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Rasterises one character into the next free spot of the atlas, trying the text face before the
// icon face. It does not look for an existing entry, so callers check glyphs first, as hasGlyph
// does. A character that fails is remembered in lacking and not tried again.
const Glyph* Font::add(char32_t cp, bool upload) const {
  if (!faces || lacking.count(cp)) return nullptr;
  FT_Face face = nullptr;
  for (FT_Face f : {faces->text, faces->icons})
    if (f && FT_Get_Char_Index(f, cp) != 0) {
      face = f;
      break;
    }
  if (!face || FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) {
    lacking.insert(cp);
    return nullptr;
  }
  const FT_GlyphSlot slot = face->glyph;
  const int w = static_cast<int>(slot->bitmap.width);
  const int h = static_cast<int>(slot->bitmap.rows);
  // Glyphs sit side by side on a shelf as tall as its tallest glyph. When the row is full, the
  // next shelf starts one pixel below; the gaps keep linear filtering from picking up a neighbour.
  if (penX + w + 1 > kWidth) {
    penX = 1;
    penY += shelf + 1;
    shelf = 0;
  }
  bool grew = false;
  // The width is fixed, so adding rows at the end leaves the pixels already stored where they are.
  while (penY + h + 1 > atlasHeight) {
    atlasHeight *= 2;
    atlas.resize(static_cast<size_t>(kWidth) * static_cast<size_t>(atlasHeight), 0);
    grew = true;
  }
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      atlas[static_cast<size_t>(penY + row) * kWidth + static_cast<size_t>(penX + col)] =
          slot->bitmap.buffer[row * slot->bitmap.pitch + col];
  Glyph g;
  g.size = Vec2(static_cast<float>(w), static_cast<float>(h));
  g.bearing = Vec2(static_cast<float>(slot->bitmap_left), -static_cast<float>(slot->bitmap_top));
  // FreeType gives the advance in 64ths of a pixel: 640 means 10 pixels.
  g.advance = static_cast<float>(slot->advance.x) / 64.0f;
  g.x = penX;
  g.y = penY;
  penX += w + 1;
  shelf = std::max(shelf, h);
  Glyph& placed = glyphs[cp] = g;
  // A new atlas height affects every glyph's placement, not just the new one's, so all are placed
  // again.
  if (grew)
    for (auto& [c, other] : glyphs) place(other);
  else
    place(placed);
  if (upload) {
    GLint was = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (grew) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kWidth, atlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                   atlas.data());
    } else if (w > 0 && h > 0) {
      // The source is a window inside the full atlas, so GL must step kWidth pixels per row, not
      // w. The setting is global and is put back to 0 afterwards.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, kWidth);
      glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, w, h, GL_RED, GL_UNSIGNED_BYTE,
                      &atlas[static_cast<size_t>(g.y) * kWidth + static_cast<size_t>(g.x)]);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(was));
  }
  return &placed;
}

Font loadFont(const std::string& path, const std::string& iconPath, int pixels) {
  Font font;
  auto faces = std::make_shared<FontFaces>();
  if (FT_Init_FreeType(&faces->ft) != 0) {
    log("text: FreeType did not start; text is not drawn");
    return font;
  }
  if (FT_New_Face(faces->ft, path.c_str(), 0, &faces->text) != 0) {
    faces->text = nullptr;
    log("text: cannot open the font " + path + "; text is not drawn");
    return font;
  }
  if (!iconPath.empty() && FT_New_Face(faces->ft, iconPath.c_str(), 0, &faces->icons) != 0) {
    faces->icons = nullptr;
    log("text: cannot open the icon font " + iconPath + "; icons show as replacement marks");
  }
  FT_Set_Pixel_Sizes(faces->text, 0, static_cast<FT_UInt>(pixels));
  if (faces->icons) FT_Set_Pixel_Sizes(faces->icons, 0, static_cast<FT_UInt>(pixels));
  font.faces = faces;
  font.pixels = static_cast<float>(pixels);
  font.ascender = static_cast<float>(faces->text->size->metrics.ascender) / 64.0f;
  font.lineHeight = static_cast<float>(faces->text->size->metrics.height) / 64.0f;

  // Shelf packing into a fixed-width atlas that grows in height as needed; the start leaves
  // room for what is added on demand.
  font.atlas.assign(static_cast<size_t>(Font::kWidth) * static_cast<size_t>(font.atlasHeight), 0);
  // No upload here, as the texture does not exist yet; the whole atlas goes up in one call below.
  for (char32_t cp : atlasCodepoints())
    if (FT_Get_Char_Index(faces->text, cp) != 0) font.add(cp, false);
  // Past half full, the atlas is doubled now, so that early additions are less likely to force a
  // full upload again.
  if (font.penY > font.atlasHeight / 2) {
    font.atlasHeight *= 2;
    font.atlas.resize(static_cast<size_t>(Font::kWidth) * static_cast<size_t>(font.atlasHeight), 0);
    for (auto& [c, g] : font.glyphs) font.place(g);
  }
  glGenTextures(1, &font.texture);
  glBindTexture(GL_TEXTURE_2D, font.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kWidth, font.atlasHeight, 0, GL_RED,
               GL_UNSIGNED_BYTE, font.atlas.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  font.loaded = true;
  return font;
}

TextBlock layout(const Font& font, std::string_view text, float lineHeight, float maxWidth,
                 int align) {
  TextBlock block;
  if (!font.loaded || lineHeight <= 0) return block;
  const float scale = lineHeight / font.lineHeight;
  auto advance = [&](char32_t cp) {
    const Glyph* g = font.find(cp);
    return g ? g->advance * scale : 0.0f;
  };
  std::vector<std::u32string> lines;
  std::u32string all = decodeUtf8(text);
  std::u32string current;
  float width = 0;
  size_t lastSpace = std::u32string::npos;
  for (char32_t cp : all) {
    if (cp == U'\n') {
      lines.push_back(current);
      current.clear();
      width = 0;
      lastSpace = std::u32string::npos;
      continue;
    }
    const float a = advance(cp);
    // Wraps at the last space, which is dropped, and carries the unfinished word over. With
    // advances of 10 and a limit of 40, "ab cd" overflows at d: "ab" is stored, "c" starts the
    // next line with width 10, and d follows it. A word with no space before it on its line runs
    // past the limit.
    if (maxWidth > 0 && width + a > maxWidth && cp != U' ' && lastSpace != std::u32string::npos) {
      lines.push_back(current.substr(0, lastSpace));
      current = current.substr(lastSpace + 1);
      width = 0;
      for (char32_t c : current) width += advance(c);
      lastSpace = std::u32string::npos;
    }
    if (cp == U' ') lastSpace = current.size();
    current.push_back(cp);
    width += a;
  }
  lines.push_back(current);

  std::vector<float> widths;
  for (const auto& line : lines) {
    float w = 0;
    for (char32_t cp : line) w += advance(cp);
    // Trailing spaces do not count towards alignment.
    for (auto it = line.rbegin(); it != line.rend() && *it == U' '; ++it) w -= advance(*it);
    widths.push_back(w);
    block.size.x = std::max(block.size.x, w);
  }
  // A line too long to wrap widens the box, so its pen does not start left of zero. In a box of
  // 100, a line of 60 starts at 20 when align is 1 and at 40 when it is 2.
  const float boxWidth = maxWidth > 0 ? std::max(maxWidth, block.size.x) : block.size.x;
  for (size_t i = 0; i < lines.size(); ++i) {
    float pen = align == 0 ? 0 : align == 1 ? (boxWidth - widths[i]) * 0.5f : boxWidth - widths[i];
    const float baseline = static_cast<float>(i) * lineHeight + font.ascender * scale +
                           (lineHeight - font.lineHeight * scale) * 0.5f;
    for (char32_t cp : lines[i]) {
      const Glyph* g = font.find(cp);
      if (!g) continue;
      if (g->size.x > 0 && g->size.y > 0) {
        const Vec2 min(pen + g->bearing.x * scale, baseline + g->bearing.y * scale);
        block.glyphs.push_back({min, min + g->size * scale, g});
      }
      pen += g->advance * scale;
    }
  }
  block.size.y = static_cast<float>(lines.size()) * lineHeight;
  // With a limit set, the reported width is the box, at least maxWidth, even for shorter text.
  if (maxWidth > 0) block.size.x = boxWidth;
  return block;
}

}  // namespace gldetail

Vec2 Renderer::measureText(std::string_view text, float lineHeight) const {
  return layout(s_->font, text, lineHeight, 0, 0).size;
}

Vec2 Renderer::measureText(std::string_view text, float lineHeight, float maxWidth) const {
  return layout(s_->font, text, lineHeight, std::max(maxWidth, 0.0f), 0).size;
}

// May add the character to the atlas and texture as a side effect, so a true answer means it is
// ready to draw.
bool Renderer::hasGlyph(char32_t codepoint) const {
  const Font& f = s_->font;
  return f.loaded && (f.glyphs.count(codepoint) != 0 || f.add(codepoint, true) != nullptr);
}

}  // namespace engine
