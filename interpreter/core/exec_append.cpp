// Appending to a string in place: s$ = s$ + x (or &), and chains s$ = s$ + a$ + CHR$(10),
// for a variable, an element or a TYPE field. The target's text grows in its own buffer
// instead of being copied whole by every append. The form is taken only where its
// result cannot differ from the full assignment's: the pieces added must be unable to
// run program code or change a variable, so the target still holds what its read gave.
#include "core/exec_append.h"

#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/eval.h"
#include "core/stack_guard.h"
#include "core/symbols.h"
#include "core/value.h"

namespace {

// What an assignment node is to this file, kept in its append_form.
enum AppendForm : int32_t {
    APPEND_NOT_KNOWN = 0,
    APPEND_NONE = 1,
    APPEND_READY = 2,
};

// Built-ins that compute from their evaluated arguments alone: no program code, no
// variable, no waiting. Ids are the rows of the built-in table.
struct IdRange {
    int first;
    int last;
};
const IdRange QUIET_BUILTINS[] = {
    {0, 72},   // ABS .. BIN$: numbers, texts, COMMAND$, ERR$, EXEC$, EOF, LOF, BAND ..
    {74, 74},  // MILLIS
    {78, 79},  // ISNUM, VERSION$
    {84, 84},  // REPLACE$
};

bool quiet_builtin(int id)
{
    for (const IdRange& range : QUIET_BUILTINS)
        if (id >= range.first && id <= range.last)
            return true;
    return false;
}

inline bool is_join_step(const Node* node)
{
    return node->kind == NODE_BINARY && (node->subkind == OP_ADD || node->subkind == OP_CONCAT);
}

bool quiet_expression(Node* node);

bool quiet_list(Node* first)
{
    for (Node* item = first; item; item = item->next)
        if (!quiet_expression(item))
            return false;
    return true;
}

// Evaluating the expression runs no program code and stores into no variable (it may
// create one on first use, as any read does).
bool quiet_expression(Node* node)
{
    check_stack_depth();
    switch (node->kind) {
    case NODE_NUMBER:
    case NODE_STRING:
        return true;
    case NODE_VARIABLE:
        return resolve_call_node(node) != RESOLVED_PROCEDURE;
    case NODE_CALL:
        switch (resolve_call_node(node)) {
        case RESOLVED_NEITHER:
            return quiet_list(node->child1);
        case RESOLVED_BUILTIN:
            return quiet_builtin(node->subkind) && quiet_list(node->child1);
        default:
            return false;
        }
    case NODE_SUBSTRING:
        return quiet_expression(node->child1) && quiet_expression(node->child2) &&
               quiet_expression(node->child3);
    case NODE_NEG:
    case NODE_NOT:
        return quiet_expression(node->child1);
    case NODE_AND:
    case NODE_OR:
    case NODE_BINARY:
        return quiet_expression(node->child1) && quiet_expression(node->child2);
    case NODE_FIELD:
        return quiet_expression(node->child1) && quiet_list(node->child2);
    default:
        return false;
    }
}

bool same_index_list(Node* a, Node* b);

// Two index expressions that give the same number whenever both are evaluated with
// no store between them: written the same way, of numbers, variables, elements and
// operators only (no call, so nothing that runs code or answers differently each time).
bool same_index(Node* a, Node* b)
{
    check_stack_depth();
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case NODE_NUMBER:
        return a->number == b->number;
    case NODE_VARIABLE:
        return strcmp(a->name, b->name) == 0 && resolve_call_node(a) != RESOLVED_PROCEDURE &&
               resolve_call_node(b) != RESOLVED_PROCEDURE;
    case NODE_CALL:
        return strcmp(a->name, b->name) == 0 && resolve_call_node(a) == RESOLVED_NEITHER &&
               resolve_call_node(b) == RESOLVED_NEITHER && same_index_list(a->child1, b->child1);
    case NODE_NEG:
    case NODE_NOT:
        return same_index(a->child1, b->child1);
    case NODE_BINARY:
    case NODE_AND:
    case NODE_OR:
        return a->subkind == b->subkind && same_index(a->child1, b->child1) &&
               same_index(a->child2, b->child2);
    default:
        return false;
    }
}

bool same_index_list(Node* a, Node* b)
{
    for (; a && b; a = a->next, b = b->next)
        if (!same_index(a, b))
            return false;
    return !a && !b;
}

// The read and the target name the same storage: a variable, an element with the same
// indices, or the same field of the same base.
bool same_place(Node* read, Node* target)
{
    if (read->kind != target->kind)
        return false;
    switch (read->kind) {
    case NODE_VARIABLE:
        return strcmp(read->name, target->name) == 0 &&
               resolve_call_node(read) != RESOLVED_PROCEDURE &&
               resolve_call_node(target) != RESOLVED_PROCEDURE;
    case NODE_CALL:
        return strcmp(read->name, target->name) == 0 && resolve_call_node(read) == RESOLVED_NEITHER &&
               resolve_call_node(target) == RESOLVED_NEITHER &&
               same_index_list(read->child1, target->child1);
    case NODE_FIELD:
        return strcmp(read->name, target->name) == 0 && read->flag == target->flag &&
               same_place(read->child1, target->child1) &&
               same_index_list(read->child2, target->child2);
    default:
        return false;
    }
}

Node* first_operand(Node* value)
{
    while (is_join_step(value))
        value = value->child1;
    return value;
}

// target = target + piece + piece ...: one plain target whose name holds text (so a
// running total of numbers is not looked at twice), read first in the chain, and quiet
// pieces.
int32_t append_form(Node* assign)
{
    Node* target = assign->child1;
    Node* value = assign->child2;
    if (target->next || !is_join_step(value) || target->target_role != ROLE_PLAIN ||
        !target->name || !name_is_string(target->name))
        return APPEND_NONE;
    for (Node* step = value; is_join_step(step); step = step->child1)
        if (!quiet_expression(step->child2))
            return APPEND_NONE;
    return same_place(first_operand(value), target) ? APPEND_READY : APPEND_NONE;
}

// A piece to add: a literal's own text, the text of a place read where it is, or a
// Value evaluated for it.
struct Piece {
    Node* step;
    Value owned;
};

void release_pieces(Piece* pieces, size_t count)
{
    for (size_t i = 0; i < count; i++)
        value_release(&pieces[i].owned);
}

// The checks of + and & on a text and the operand's value, in eval_binary's order.
void check_piece(int32_t op, const Value* value)
{
    if (value->kind == VAL_STRING)
        return;
    if (value_is_compound(value))
        raise_runtime_error("A whole structure cannot be used in an expression - use its fields, e.g. a.x");
    if (op == OP_CONCAT)
        raise_runtime_error("Operator & joins only strings (convert numbers with STR$)");
    raise_runtime_error("Cannot add a number to a string (convert with STR$ or VAL)");
}

// A variable, an element or a field, read as the evaluator reads it but not copied:
// the pieces after it are quiet, so its text stays as it is until the append.
bool is_place(Node* operand)
{
    return operand->kind == NODE_VARIABLE || operand->kind == NODE_FIELD ||
           (operand->kind == NODE_CALL && operand->resolved == RESOLVED_NEITHER);
}

void evaluate_piece(Piece* piece, TextPiece* text)
{
    Node* operand = piece->step->child2;
    piece->owned = number_value(0);
    if (operand->kind == NODE_STRING) {
        text->text = operand->name ? operand->name : "";
        text->length = strlen(text->text);
        return;
    }
    if (is_place(operand)) {
        const Value* place = target_value(operand);
        check_piece(piece->step->subkind, place);
        text->text = value_text(place);
        text->length = strlen(text->text);
        return;
    }
    eval_expr(&piece->owned, operand);
    try {
        check_piece(piece->step->subkind, &piece->owned);
    } catch (...) {
        value_release(&piece->owned);
        throw;
    }
    text->text = value_text(&piece->owned);
    text->length = strlen(text->text);
}

// The pieces in the chain's order, from the step nearest the target up; each is
// checked as it is evaluated, so an error comes where the full evaluation raises it
// and the target is left as it was.
void evaluate_pieces(Piece* pieces, TextPiece* texts, size_t count)
{
    size_t done = 0;
    try {
        for (; done < count; done++)
            evaluate_piece(&pieces[done], &texts[done]);
    } catch (...) {
        release_pieces(pieces, done);
        throw;
    }
}

// A piece read from the target itself (s$ = s$ + s$) is copied before the target's
// buffer moves.
void copy_pieces_of(const Value* storage, Piece* pieces, TextPiece* texts, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (!storage->text || texts[i].text != storage->text || pieces[i].owned.kind != VAL_NUMBER)
            continue;
        make_string_value(&pieces[i].owned, texts[i].text);
        texts[i].text = value_text(&pieces[i].owned);
    }
}

void append_chain(Node* assign)
{
    Node* value = assign->child2;
    Node* read = first_operand(value);
    size_t count = 0;
    for (Node* step = value; step != read; step = step->child1)
        count++;
    Piece few[4];
    TextPiece few_texts[4];
    std::vector<Piece> many;
    std::vector<TextPiece> many_texts;
    Piece* pieces = few;
    TextPiece* texts = few_texts;
    if (count > 4) {
        many.resize(count);
        many_texts.resize(count);
        pieces = many.data();
        texts = many_texts.data();
    }
    size_t k = count;
    for (Node* step = value; step != read; step = step->child1)
        pieces[--k].step = step;
    evaluate_pieces(pieces, texts, count);
    // Looked up again: the pieces may have created variables meanwhile.
    Value* storage = target_value(read);
    copy_pieces_of(storage, pieces, texts, count);
    value_append_texts(storage, texts, count);
    release_pieces(pieces, count);
}

}  // namespace

bool append_assignment_run(Node* assign)
{
    if (assign->append_form == APPEND_NONE)
        return false;
    if (assign->append_form == APPEND_NOT_KNOWN &&
        (assign->append_form = append_form(assign)) != APPEND_READY)
        return false;
    // The read of the target comes first, as in the full evaluation; it creates a
    // missing variable and raises what reading the target raises.
    Value* storage = target_value(first_operand(assign->child2));
    if (storage->kind != VAL_STRING)
        return false;
    append_chain(assign);
    return true;
}
