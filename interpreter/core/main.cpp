// The C entry of quorlin: everything happens in interpreter_main.
#include <new>

#include "core/errors.h"
#include "core/run.h"

int main(int argc, char** argv)
{
    std::set_new_handler(fatal_out_of_memory);
    return interpreter_main(argc, argv);
}
