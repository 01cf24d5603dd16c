// Appending to a string in place: s$ = s$ + x, s$ = s$ & x and chains such as
// s$ = s$ + a$ + CHR$(10), for variables, elements and TYPE fields.
#pragma once

#include "core/node.h"

// Runs an assignment node with one plain target (its role already worked out) as an
// append to the target's own text, when it has that form. False when it has not, or
// when the target holds no string (then only the target was looked up, as the full
// assignment's first read does again); the caller then assigns the full way.
bool append_assignment_run(Node* assign);
