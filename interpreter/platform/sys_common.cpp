// Platform helpers that are plain C++ and the same on every system: line ends, the icon
// file's name, reading and checking an .ico file, the icon writer's outline and the PE
// subsystem patch. Only the resource update itself differs, so it stays in the system's file.
#include "platform/sys.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <memory>

void sys_crlf_to_lf(char* text)
{
    char* out = text;
    for (const char* in = text; *in; in++) {
        if (in[0] == '\r' && in[1] == '\n')
            continue;
        *out++ = *in;
    }
    *out = '\0';
}

void sys_stdout_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void sys_icon_path(char* out, int length, const char* name)
{
    std::snprintf(out, 1024, "%.*s.ico", length, name);
}

// Length of the program name without its extension: a "." only counts after the last
// folder separator.
static int name_stem_length(const char* name)
{
    const char* base = name;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    const char* dot = std::strrchr(base, '.');
    return (int)(dot ? dot - name : std::strlen(name));
}

static unsigned read_u16(const unsigned char* p)
{
    return p[0] | (unsigned)p[1] << 8;
}

static uint32_t read_u32(const unsigned char* p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

static bool read_whole_file(FILE* file, std::vector<unsigned char>* bytes)
{
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    return !std::ferror(file);
}

// Header: reserved 0, type 1 (icon), n > 0 entries of 16 bytes that all fit in the file.
static bool ico_directory_sound(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 6 || read_u16(&bytes[0]) != 0 || read_u16(&bytes[2]) != 1)
        return false;
    size_t count = read_u16(&bytes[4]);
    return count > 0 && 6 + 16 * count <= bytes.size();
}

// Each entry names its image by size (at +8) and offset (at +12). An empty image counts
// as outside: a zero-length resource would delete the icon rather than write it.
static void ico_read_entries(SysIcoFile* ico)
{
    size_t count = read_u16(&ico->bytes[4]);
    size_t file_size = ico->bytes.size();
    ico->images_inside = true;
    ico->group.assign(ico->bytes.begin(), ico->bytes.begin() + 6);
    for (size_t i = 0; i < count; i++) {
        const unsigned char* entry = &ico->bytes[6 + 16 * i];
        SysIcoImage image{read_u32(entry + 12), read_u32(entry + 8)};
        if (image.size == 0 || image.offset > file_size || image.size > file_size - image.offset)
            ico->images_inside = false;
        ico->images.push_back(image);
        ico->group.insert(ico->group.end(), entry, entry + 12);
        ico->group.push_back((unsigned char)((i + 1) & 0xFF));
        ico->group.push_back((unsigned char)((i + 1) >> 8));
    }
}

// 1 when read and its directory is sound, 0 when it cannot be opened, -1 otherwise.
static int ico_load(const char* path, SysIcoFile* ico)
{
    FilePtr file(std::fopen(path, "rb"));
    if (!file)
        return 0;
    if (!read_whole_file(file.get(), &ico->bytes) || !ico_directory_sound(ico->bytes))
        return -1;
    ico_read_entries(ico);
    return 1;
}

int sys_set_exe_icon(const char* program, const char* exe)
{
    char icon[1024];
    sys_icon_path(icon, name_stem_length(program), program);
    SysIcoFile ico;
    int loaded = ico_load(icon, &ico);
    if (loaded == 0) {
        sys_stdout_printf("No icon (put %s next to the program to give the .exe one).\n", icon);
        return 0;
    }
    if (loaded < 0) {
        sys_stdout_printf("%s: not an .ico file\n", icon);
        return -1;
    }
    return sys_write_icon_resources(exe, icon, ico);
}

// Offset of the optional header's Subsystem word, counted from the "PE\0\0" signature.
static const long PE_SUBSYSTEM_OFFSET = 92;

// Position of the Subsystem word, or -1 when the file does not hold a PE header at the
// offset stored at byte 60 (the word itself must be there too: writing it must never
// lengthen the file).
static long pe_subsystem_position(FILE* file)
{
    unsigned char dos[64], signature[4], field[2];
    if (std::fread(dos, 1, sizeof dos, file) != sizeof dos)
        return -1;
    uint32_t header = read_u32(dos + 60);
    if (header > (uint32_t)(LONG_MAX - PE_SUBSYSTEM_OFFSET - 2))
        return -1;
    if (std::fseek(file, (long)header, SEEK_SET) != 0 ||
        std::fread(signature, 1, 4, file) != 4 || std::memcmp(signature, "PE\0\0", 4) != 0)
        return -1;
    long position = (long)header + PE_SUBSYSTEM_OFFSET;
    if (std::fseek(file, position, SEEK_SET) != 0 || std::fread(field, 1, 2, file) != 2)
        return -1;
    return position;
}

int sys_set_pe_subsystem(const char* exe, int subsystem)
{
    FILE* file = std::fopen(exe, "r+b");
    if (!file)
        return -1;
    long position = pe_subsystem_position(file);
    unsigned char word[2] = {(unsigned char)(subsystem & 0xFF), (unsigned char)((subsystem >> 8) & 0xFF)};
    bool ok = position >= 0 && std::fseek(file, position, SEEK_SET) == 0 &&
              std::fwrite(word, 1, 2, file) == 2;
    if (std::fclose(file) != 0)
        ok = false;
    return ok ? 0 : -1;
}
