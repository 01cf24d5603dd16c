// The growable buffer every print job is built in, and the one print error text. Running
// out of memory ends the run the way it does everywhere else (mem_realloc).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/prn.h"
#include "devices/prn_internal.h"

// Collects bytes and formatted text in a buffer that grows by doubling, and keeps the last print
// error. Text and printf appends all end in prn_buffer_append, which alone enlarges the memory and
// keeps a zero byte after the data.
char g_prn_error[PRN_ERROR_SIZE];

static size_t grown_capacity(size_t capacity, size_t needed)
{
    if (capacity == 0) {
        // Doubling 0 would never end, so an empty buffer starts at 1024, or at 2048 for more: 3000
        // bytes lead to 4096.
        if (needed <= 1024)
            return 1024;
        capacity = 2048;
    }
    while (capacity < needed)
        capacity *= 2;
    return capacity;
}

void prn_buffer_append(PrintBuffer* buffer, const void* data, size_t length)
{
    // One byte more for the terminator, which length does not count.
    size_t needed = buffer->length + length + 1;
    if (needed > buffer->capacity) {
        size_t capacity = grown_capacity(buffer->capacity, needed);
        buffer->data = static_cast<char*>(mem_realloc(buffer->data, capacity));
        buffer->capacity = capacity;
    }
    // With length 0 the data may be null.
    if (length)
        memcpy(buffer->data + buffer->length, data, length);
    buffer->length += length;
    buffer->data[buffer->length] = '\0';
}

void prn_buffer_append_text(PrintBuffer* buffer, const char* text)
{
    prn_buffer_append(buffer, text, strlen(text));
}

void prn_buffer_printf(PrintBuffer* buffer, const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    int needed = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0)
        return;
    if (static_cast<size_t>(needed) < sizeof small) {
        prn_buffer_append(buffer, small, static_cast<size_t>(needed));
        return;
    }
    char* large = static_cast<char*>(mem_alloc(static_cast<size_t>(needed) + 1));
    // The first vsnprintf used up the argument list, so it is started again for the second pass.
    va_start(args, format);
    vsnprintf(large, static_cast<size_t>(needed) + 1, format, args);
    va_end(args);
    prn_buffer_append(buffer, large, static_cast<size_t>(needed));
    std::free(large);
}

void prn_buffer_free(PrintBuffer* buffer)
{
    std::free(buffer->data);
    *buffer = PrintBuffer{};
}

int prn_snprintf(char* buffer, size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, size, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Returns the characters stored, not those wanted: 12 characters into size 8 give 7.
    return static_cast<size_t>(written) < size ? written : static_cast<int>(size - 1);
}

void prn_set_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (vsnprintf(g_prn_error, sizeof g_prn_error, format, args) < 0)
        g_prn_error[0] = '\0';
    va_end(args);
}

const char* prn_last_error()
{
    return g_prn_error;
}
