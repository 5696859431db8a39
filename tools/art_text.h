// Text for the content pictures, rasterised by the project's own renderer.
#pragma once
#include "art_canvas.h"
#include <string>

// Coverage mask of one line of text in the font file at `size` pixels: the
// renderer draws it white on the cleared back buffer and the mask is read
// back. Width is the line's advance, height the font's line height. An empty
// mask when the font cannot be loaded or the text does not fit the buffer.
mask_tag text_mask(const std::string& font_file, int size, const std::string& text);
// The same with `spacing` extra pixels after each character.
mask_tag spaced_text_mask(const std::string& font_file, int size, const std::string& text, int spacing);
// Trims empty rows and columns around the ink.
mask_tag trimmed(const mask_tag& mask);
