// Fuzz target: the pack reader on a hostile executable image. Whatever the trailer and
// the payload claim, the reader may read only inside the image, must leave its bytes as
// they were, and a table it accepts must hold its count of NUL-terminated entries. The
// comment stripping of the writer runs over every entry it yields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/pack.h"

static void check_entry_texts()
{
    for (int32_t i = 0; i < g_pack_count; i++) {
        const PackEntry& entry = g_pack_table[i];
        if (!entry.name || !entry.text)
            abort();
        size_t length = strlen(entry.text);
        std::vector<char> stripped(entry.text, entry.text + length + 1);
        pack_strip_comments(stripped.data());
        // Lines keep their numbers: every line feed stays, nothing is added.
        if (strlen(stripped.data()) > length)
            abort();
        size_t before = 0, after = 0;
        for (size_t k = 0; k < length; k++)
            before += entry.text[k] == '\n';
        for (const char* p = stripped.data(); *p; p++)
            after += *p == '\n';
        if (before != after)
            abort();
    }
    if (g_pack_count > 0 && (g_pack_table[g_pack_count].name || g_pack_table[g_pack_count].text))
        abort();
}

// Each input starts as a process that has found no pack yet.
static void forget_table()
{
    for (int32_t i = 0; g_pack_table && i < g_pack_count; i++) {
        free(g_pack_table[i].name);
        free(g_pack_table[i].text);
    }
    free(g_pack_table);
    g_pack_table = nullptr;
    g_pack_count = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    forget_table();
    // An exact-size copy, so that one byte past the image is outside the allocation.
    if (size == 0)
        return 0;
    std::vector<unsigned char> image(data, data + size);
    size_t image_length = 0;
    pack_read_trailer(image.data(), size, &image_length);
    if (image_length > size || memcmp(image.data(), data, size) != 0)
        abort();
    bool accepted = image_length < size;
    if (accepted != (g_pack_count > 0))
        abort();
    if (accepted)
        check_entry_texts();
    return 0;
}
