// File channels. They are not part of this interpreter yet: every use says so with a
// runtime error in the file-error class.
#include "core/channels.h"

#include "core/builtin_dispatch.h"
#include "core/errors.h"

Channel* channel_for_file_op(int32_t number)
{
    g_errcode_class = 2;
    raise_runtime_error("File channel #%d: file channels are not built into this interpreter yet",
                        number);
}

int channel_has_more_data(Channel*)
{
    return 0;
}

void channel_builtin(Value*, int, Value*, int, const char* name)
{
    raise_runtime_error("%s: file channels are not built into this interpreter yet", name);
}
