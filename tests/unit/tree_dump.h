// Text form of the program tree for the parser tests.
#pragma once

#include <string>

#include "core/node.h"

std::string dump_tree(const Node* node);
std::string dump_statements(const Node* first);
