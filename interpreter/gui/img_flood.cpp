// Flood fill: a scanline fill over a separate mark map, so the match test always sees
// the pixels as they were and a fill with the region's own colour still ends. Nothing
// is drawn until the region is known; running out of memory leaves the image as it was.
#include "gui/image.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Seed {
    int32_t x, y;
};

struct FloodState {
    const Image* img = nullptr;
    uint32_t target = 0;
    int32_t tolerance = 0;
    uint8_t* marks = nullptr;
    Seed* stack = nullptr;
    size_t depth = 0;
    size_t capacity = 0;

    FloodState() = default;
    FloodState(const FloodState&) = delete;
    FloodState& operator=(const FloodState&) = delete;
    ~FloodState()
    {
        std::free(marks);
        std::free(stack);
    }
};

}  // namespace

static size_t at(const FloodState& st, int64_t x, int64_t y)
{
    return size_t(y) * size_t(st.img->width) + size_t(x);
}

static bool matches(const FloodState& st, uint32_t p)
{
    if (p == st.target)
        return true;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t diff = int32_t((p >> shift) & 0xFF) - int32_t((st.target >> shift) & 0xFF);
        if (diff > st.tolerance || -diff > st.tolerance)
            return false;
    }
    return true;
}

// Unmarked and matching: the pixel still belongs to the region being found.
static bool unfilled(const FloodState& st, int64_t x, int64_t y)
{
    size_t i = at(st, x, y);
    return !st.marks[i] && matches(st, st.img->pixels[i]);
}

static bool push(FloodState& st, int32_t x, int32_t y)
{
    if (st.depth == st.capacity) {
        size_t grown = st.capacity * 2;
        void* block = std::realloc(st.stack, grown * sizeof(Seed));
        if (!block)
            return false;
        st.stack = static_cast<Seed*>(block);
        st.capacity = grown;
    }
    st.stack[st.depth++] = {x, y};
    return true;
}

// Pushes the first pixel of every open run of columns a..b on the row.
static bool push_runs(FloodState& st, int64_t a, int64_t b, int64_t row)
{
    bool in_run = false;
    for (int64_t c = a; c <= b; c++) {
        bool here = unfilled(st, c, row);
        if (here && !in_run && !push(st, int32_t(c), int32_t(row)))
            return false;
        in_run = here;
    }
    return true;
}

// Marks the region; false when the stack cannot grow.
static bool mark_region(FloodState& st)
{
    const Image& img = *st.img;
    while (st.depth > 0) {
        Seed seed = st.stack[--st.depth];
        if (!unfilled(st, seed.x, seed.y))
            continue;
        int64_t a = seed.x, b = seed.x;
        while (a > 0 && unfilled(st, a - 1, seed.y))
            a--;
        while (b + 1 < img.width && unfilled(st, b + 1, seed.y))
            b++;
        for (int64_t c = a; c <= b; c++)
            st.marks[at(st, c, seed.y)] = 1;
        if (seed.y > 0 && !push_runs(st, a, b, seed.y - 1))
            return false;
        if (seed.y + 1 < img.height && !push_runs(st, a, b, seed.y + 1))
            return false;
    }
    return true;
}

int img_flood_fill(Image& img, int32_t x, int32_t y, uint32_t colour, int32_t tolerance)
{
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || !img.pixels)
        return 0;
    FloodState st;
    st.img = &img;
    st.target = img.pixels[size_t(y) * size_t(img.width) + size_t(x)];
    st.tolerance = tolerance;
    st.capacity = size_t(img.width) + size_t(img.height) + 64;
    st.marks = static_cast<uint8_t*>(std::calloc(size_t(img.width) * size_t(img.height), 1));
    st.stack = static_cast<Seed*>(std::malloc(st.capacity * sizeof(Seed)));
    if (!st.marks || !st.stack)
        return -1;
    st.stack[st.depth++] = {x, y};
    if (!mark_region(st))
        return -1;
    for (int64_t row = 0; row < img.height; row++) {
        for (int64_t c = 0; c < img.width; c++) {
            if (!st.marks[at(st, c, row)])
                continue;
            int64_t end = c;
            while (end + 1 < img.width && st.marks[at(st, end + 1, row)])
                end++;
            img_hline(img, int32_t(c), int32_t(end), int32_t(row), colour);
            c = end;
        }
    }
    return 0;
}
