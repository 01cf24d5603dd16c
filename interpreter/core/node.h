// The program tree: one Node layout for expressions and statements, the kinds with
// their fixed numbers, and the binary operator codes. The executor, the evaluator,
// the checker and every built-in that takes raw argument nodes read the tree by the
// field meanings listed with each kind.
#pragma once

#include <cstdint>

struct Procedure;
struct Variable;
struct TypeDesc;

enum NodeKind : int32_t {
    NODE_NUMBER = 0,         // number
    NODE_STRING = 1,         // name = text
    NODE_VARIABLE = 2,       // name (qualified)
    NODE_CALL = 3,           // name; child1 = arguments; subkind = built-in id once resolved
    NODE_SUBSTRING = 4,      // child1 = string node; child2 = from; child3 = to
    NODE_NEG = 5,            // child1
    NODE_NOT = 6,            // child1
    NODE_AND = 7,            // child1, child2
    NODE_OR = 8,             // child1, child2
    NODE_BINARY = 9,         // subkind = BinaryOp; child1, child2
    NODE_ASSIGN = 10,        // child1 = targets; child2 = value
    NODE_PRINT = 11,         // child4 = channel; child1 = items; flag 2 = LPRINT
    NODE_INPUT = 12,         // child4 = channel; child1 = prompt; child2 = targets
    NODE_LINE_INPUT = 13,    // as NODE_INPUT
    NODE_IF = 14,            // child1 = condition; child2 = THEN; child3 = ELSE or ELSEIF
    NODE_SELECT = 15,        // child1 = selector; child2 = NODE_CASE list
    NODE_DO = 16,            // flag/child1 = top test; child2 = body; subkind/child3 = bottom
    NODE_FOR = 17,           // name; child1 = start; child2 = end; child3 = step; child4 = body
    NODE_EXIT = 18,          // flag 1 DO, 2 FOR, 3 SUB, 4 FUNCTION
    NODE_CALL_STMT = 19,     // name; child1 = arguments; flag 1 = dynamic, child2 = name expr
    NODE_DIM = 20,           // child1 = NODE_DIM_ITEM list
    NODE_STOP = 21,          // child1 = code
    NODE_RANDOMIZE = 22,
    NODE_CLS = 23,           // child1 = colour
    NODE_COLOR = 24,         // child1 = arguments (1 or 2)
    NODE_LOCATE = 25,        // child1 = arguments (2)
    NODE_CLEAR = 26,
    NODE_LOCAL = 27,         // child1 = NODE_VARIABLE items
    NODE_EXEC = 28,          // child1
    NODE_BUILTIN_STMT = 29,  // child1 = NODE_CALL
    NODE_ROW = 30,
    NODE_END_GROUP = 31,     // number = GroupKind
    NODE_PAGE = 32,
    NODE_PRINT_EXPR = 33,    // child1
    NODE_PRINT_SEMI = 34,
    NODE_PRINT_COMMA = 35,
    NODE_PRINT_TAB = 36,     // child1 = column
    NODE_CASE = 37,          // flag 1 = CASE ELSE; child1 = items; child2 = body
    NODE_CASE_VALUE = 38,    // child1
    NODE_CASE_RANGE = 39,    // child1, child2
    NODE_CASE_IS = 40,       // subkind = BinaryOp 7-12; child1
    NODE_DIM_ITEM = 41,      // name; child1 = bounds; child2 = AS type; child3 = init; flag 1
    NODE_DIM_BOUND = 42,     // child1 = lower; child2 = upper; number = base; flag 2 = ()
    NODE_PARAM = 43,         // name; flag 1 = array; child2 = AS type; child3 = default
    NODE_OPEN = 44,          // child1 = channel; child2 = name; child3 = record length
    NODE_CLOSE = 45,         // child1 = channels
    NODE_WRITE_CH = 46,      // child1 = channel; child2 = record; child3 = values
    NODE_READ_CH = 47,       // child1 = channel; child2 = record; child3 = targets
    NODE_FIELD_CH = 48,      // child1 = channel; child2 = NODE_CH_ITEM list
    NODE_GET = 49,           // child1 = channel; child2 = record
    NODE_PUT = 50,           // as NODE_GET
    NODE_ERASE = 51,         // child1
    NODE_SET = 52,           // child1 = channel; flag 1 BEGIN, 2 END, 3 RECORD; child2
    NODE_ASK = 53,           // child1 = channel; child2 = NODE_CH_ITEM list
    NODE_MORE_DATA = 54,     // child1 = channel (an expression)
    NODE_AT_END = 55,        // child1 = channel (an expression)
    NODE_CH_ITEM = 56,
    NODE_KILL = 57,          // child1
    NODE_NAME = 58,          // child1, child2
    NODE_READ = 59,          // child1 = targets
    NODE_RESTORE = 60,
    NODE_FIELD = 61,         // name = field; child1 = object; flag 1 = indexed; child2
    NODE_TRY = 62,           // child1 = TRY list; child2 = CATCH list
    NODE_SHARED = 63,        // child1 = NODE_VARIABLE list (flag 1 = name())
    NODE_ERROR = 64,         // child1 = text; child2 = code
    NODE_RETURN = 65,        // child1
    NODE_REDIM = 66,         // as NODE_DIM; flag 1 = PRESERVE
    NODE_SWAP = 67,          // child1, child2
    NODE_ONSTOP = 68,        // child1
    NODE_INIT_LIST = 69,     // child1 = items; number = count
    NODE_PRINTER = 70,       // child1
    NODE_LPRINT_END = 71,
    NODE_KIND_COUNT = 72,
};

enum BinaryOp : int32_t {
    OP_ADD = 1,
    OP_SUB = 2,
    OP_MUL = 3,
    OP_DIV = 4,
    OP_POW = 5,
    OP_CONCAT = 6,
    OP_EQ = 7,
    OP_NE = 8,
    OP_LT = 9,
    OP_GT = 10,
    OP_LE = 11,
    OP_GE = 12,
    OP_IDIV = 13,
    OP_MOD = 14,
};

enum GroupKind : int32_t {
    GROUP_ROW = 0,
    GROUP_FRAME = 1,
    GROUP_GRID = 2,
    GROUP_TABS = 3,
    GROUP_SCROLLBOX = 5,
    GROUP_SPLITTER = 6,
    GROUP_TOOLBAR = 7,
};

// What an assignment target is, worked out on its first store.
enum TargetRole : int32_t {
    ROLE_NOT_KNOWN = 0,
    ROLE_PLAIN = 1,
    ROLE_FUNCTION_RESULT = 2,
};

// The compiled number steps of an expression or an assignment (see numeric_code.h).
enum CodeState : int32_t {
    CODE_NOT_TRIED = 0,
    CODE_READY = 1,
    CODE_NONE = 2,
    CODE_WITH_CALLS = 3,  // steps that call FUNCTIONs: only number_code_run_calls runs them
};

// Resolution cache of call and name nodes.
enum NodeResolution : int32_t {
    RESOLVED_NOT_YET = 0,
    RESOLVED_BUILTIN = 1,
    RESOLVED_PROCEDURE = 2,
    RESOLVED_NEITHER = 3,
};

struct Node {
    int32_t kind;
    int32_t line;
    int32_t subkind;
    int32_t flag;
    const char* file;  // module file; nullptr for the main program
    double number;
    char* name;
    Node* child1;
    Node* child2;
    Node* child3;
    Node* child4;
    Node* next;
    Procedure* proc;
    int32_t resolved;
    // Caches of the evaluator, so that a name is looked up once per table, not on
    // every execution. A field node keeps the TYPE and field number it last found.
    int32_t field_index;
    TypeDesc* field_type;
    uint64_t var_layout;          // layout of the scope's locals when the variable was found
    uint64_t var_globals_layout;  // and of its globals (0 when it has none)
    int32_t var_slot;             // where it was found (see scope_variable_slot)
    int32_t name_bucket;          // hash bucket of name + 1; 0 until first needed
    int32_t purity;               // evaluation free of side effects: 0 not known, 1 yes, 2 no
    int32_t number_code_state;    // a CodeState
    struct NumCode* number_code;
    int32_t target_role;          // of an assignment target: a TargetRole
    int32_t checked_type;         // the checker's static type + 1; 0 until worked out
    int32_t append_form;          // of an assignment: whether it appends in place (exec_append)
};

Node* new_node(int32_t kind);
