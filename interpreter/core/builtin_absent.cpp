// Handlers of the rooms that are not part of this interpreter yet: GUI and GAME.
// Each call ends with one runtime error that names the built-in and the missing room;
// the room is told by the built-in's module class.
#include "core/builtin_dispatch.h"

#include "core/builtins.h"
#include "core/errors.h"
#include "core/symbols.h"

// By module class; the core's built-ins that reach this file are its file functions.
static const char* const ABSENT_ROOM_NAMES[MOD_CLASS_COUNT] = {
    "file", "GUI", "GAME", "GPIO", "SOUND", "NET", "DB", "SERIAL",
};

[[noreturn]] static void raise_room_absent(int id, const char* name)
{
    raise_runtime_error("%s: the %s functions are not built into this interpreter yet", name,
                        ABSENT_ROOM_NAMES[builtin_module_class(id)]);
}

void gui_dispatch_function(Value*, int id, Value*, int, const char* name)
{
    raise_room_absent(id, name);
}

void gui_node_builtin(Value*, int id, Node*, const char* name)
{
    raise_room_absent(id, name);
}
