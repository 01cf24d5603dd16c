// PNG writer behind SAVEIMAGE: an Image becomes an 8-bit RGB or RGBA file with our own
// small deflate, so a given image always gives the same bytes on every platform.
#pragma once

#include "gui/image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the image (at least 1 x 1) to the file of the UTF-8 name: 0, -1 when memory
// runs out (nothing is written), -2 when the file cannot be opened, written or closed.
int img_save_png(const Image& image, const char* path);

// One chunk: length, 4-letter type, data and CRC-32 of type and data. 1 when all of it
// was written, else 0.
int png_write_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length);
