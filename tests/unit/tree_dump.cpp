// A compact text form of the program tree, so that parser tests can state the tree
// they expect in one line: (+ 1 (* 2 3)), A(1,2), (PRINT _ [(EXPR "x") SEMI]).
#include "tree_dump.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Looked up directly with a node's kind, so the order must match the kind numbers in core/node.h.
// A kind inserted there needs its name at the same position here, or the later names shift.
const char* const KIND_NAMES[NODE_KIND_COUNT] = {
    "NUMBER", "STRING", "VARIABLE", "CALL", "SUBSTR", "NEG", "NOT", "AND", "OR", "BINARY",
    "ASSIGN", "PRINT", "INPUT", "LINEINPUT", "IF", "SELECT", "DO", "FOR", "EXIT", "CALLSTMT",
    "DIM", "STOP", "RANDOMIZE", "CLS", "COLOR", "LOCATE", "CLEAR", "LOCAL", "EXEC", "BUILTIN",
    "ROW", "ENDGROUP", "PAGE", "EXPR", "SEMI", "COMMA", "TAB", "CASE", "VALUE", "RANGE", "IS",
    "DIMITEM", "BOUND", "PARAM", "OPEN", "CLOSE", "WRITE#", "READ#", "FIELD#", "GET", "PUT",
    "ERASE", "SET", "ASK", "MORE", "ATEND", "CHITEM", "KILL", "NAME", "READ", "RESTORE", "FIELD",
    "TRY", "SHARED", "ERROR", "RETURN", "REDIM", "SWAP", "ONSTOP", "INIT", "PRINTER", "LPRINTEND",
};

// Subkinds of binary nodes start at 1, so slot 0 is a filler. With 14 operators after it,
// dump_tree accepts 1 to 14 and prints "?" for other numbers.
const char* const OPERATORS[] = {"?", "+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">=", "\\", "MOD"};

std::string number_text(double n)
{
    char buffer[40];
    // %.15g drops trailing zeros, so 3.0 gives "3" and 0.1 gives "0.1", and expected trees can be
    // typed as in source text.
    snprintf(buffer, sizeof buffer, "%.15g", n);
    return buffer;
}

std::string dump_list(const Node* first);

std::string dump_child(const Node* child)
{
    if (!child)
        return "_";
    // A child with a sibling is printed as a list in brackets, a lone one without them. A body of
    // one statement therefore looks different from a body of two.
    if (child->next)
        return dump_list(child);
    return dump_tree(child);
}

std::string dump_arguments(const Node* first)
{
    std::string text = "(";
    for (const Node* arg = first; arg; arg = arg->next) {
        if (arg != first)
            text += ",";
        text += dump_tree(arg);
    }
    return text + ")";
}

std::string dump_generic(const Node* node)
{
    std::string text = "(";
    text += node->kind >= 0 && node->kind < NODE_KIND_COUNT ? KIND_NAMES[node->kind] : "?";
    // Name, flag, subkind and number appear only when set, which keeps expected texts short.
    if (node->name)
        text += std::string(" .") + node->name;
    if (node->flag)
        text += " flag=" + std::to_string(node->flag);
    if (node->subkind)
        text += " sub=" + std::to_string(node->subkind);
    if (node->number != 0)
        text += " num=" + number_text(node->number);
    const Node* children[] = {node->child1, node->child2, node->child3, node->child4};
    int last = 3;
    // Null children at the end are cut off, but one before a present child stays as "_" so that
    // positions remain readable: child2 alone gives (KIND _ x).
    while (last >= 0 && !children[last])
        last--;
    for (int i = 0; i <= last; i++)
        text += " " + dump_child(children[i]);
    return text + ")";
}

std::string dump_list(const Node* first)
{
    std::string text = "[";
    for (const Node* item = first; item; item = item->next) {
        if (item != first)
            text += " ";
        text += dump_tree(item);
    }
    return text + "]";
}

}  // namespace

std::string dump_tree(const Node* node)
{
    if (!node)
        return "_";
    switch (node->kind) {
    case NODE_NUMBER:
        return number_text(node->number);
    case NODE_STRING:
        return std::string("\"") + (node->name ? node->name : "") + "\"";
    case NODE_VARIABLE:
        return node->name;
    case NODE_CALL:
        return std::string(node->name) + dump_arguments(node->child1);
    case NODE_BINARY:
        return std::string("(") + (node->subkind >= 1 && node->subkind <= 14 ? OPERATORS[node->subkind] : "?") +
               " " + dump_tree(node->child1) + " " + dump_tree(node->child2) + ")";
    case NODE_PRINT_SEMI:
        return "SEMI";
    case NODE_PRINT_COMMA:
        return "COMMA";
    default:
        return dump_generic(node);
    }
}

std::string dump_statements(const Node* first)
{
    // Brackets are kept even for one statement, and a null list gives [], unlike the "_" of
    // dump_tree.
    return dump_list(first);
}
