// Picture files decoded into Images for LOADIMAGE, LOADFRAMES and the picture controls.
// A failure answers -1 and leaves the image empty; each caller words its own message.
#pragma once

#include "gui/image.h"

#include <cstddef>
#include <cstdint>

// Decodes the picture file of the UTF-8 name (PNG, JPEG, BMP, GIF's first frame or TGA)
// into the empty image: 0, or -1 when the file cannot be opened or decoded or memory
// runs out.
int gui_load_picture(const char* path, Image& image);

// The same for a picture already in memory.
int gui_load_picture_memory(const uint8_t* data, size_t size, Image& image);

// False for a JPEG whose Huffman tables would make the decoder write past its arrays
// (both loaders refuse such a file before decoding); true for anything else.
bool gui_jpeg_tables_fit(const uint8_t* data, size_t size);
