// Printing entry points the core hands LPRINT jobs and pictures to.
#pragma once

#include <cstddef>
#include <cstdint>

int prn_send_text_job(const char* address, const char* bytes, size_t length);
int prn_print_picture(const char* address, const uint32_t* pixels, int width, int height, int fit);
const char* prn_last_error();
