// Calls of built-in functions: the ERRCODE class of a call, the built-ins that take their
// argument nodes, the evaluation and counting of the others, and one fixed routing table
// from id to handler. No built-in's own behaviour lives here, only the GPIO refusal.
#include "core/builtin_dispatch.h"

#include <array>
#include <cstdlib>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/text.h"

// Argument 0 of this id and of ID_DROPDOWN, and argument 1 of ID_ADDITEM, may be a whole array;
// array_join_separator tests for them.
static constexpr int ID_RADIO = 130;
static constexpr int ID_DROPDOWN = 131;
static constexpr int ID_ADDITEM = 228;
// gpio_node_builtin serves 297 and 298 alike and uses this id to tell sending from receiving.
static constexpr int ID_I2CSENDN = 297;

// A routed id has exactly one of the two handlers set; builtin_dispatch tests nodes and otherwise
// calls evaluated without a null test, so an id left without a row could not be called.
struct Route {
    ModuleHandler evaluated;  // set for built-ins that take evaluated arguments
    NodeHandler nodes;        // set for built-ins that take their argument nodes
    bool count_nodes;         // the node count is checked against the table first
};

// Both ends are inclusive, so a single id is written with first equal to last.
struct RouteRange {
    int first;
    int last;
    Route route;
};

[[noreturn]] static void raise_gpio_unavailable()
{
    raise_runtime_error("I2C and sensors are not available on Windows (Linux and AROS only)");
}

static void gpio_builtin(Value*, int, Value*, int, const char*)
{
    raise_gpio_unavailable();
}

// Evaluates one node and insists on a number. The raise leaves by exception, so a Value of another
// kind has to be released before it.
static int32_t gpio_number_argument(Node* arg, const char* label, const char* name)
{
    Value v;
    eval_expr(&v, arg);
    if (v.kind != VAL_NUMBER) {
        value_release(&v);
        raise_runtime_error("%s: %s must be a number", name, label);
    }
    return round_to_int(v.number);
}

// I2CSENDN and I2CRECVN: (address, array, count). Everything a real bus would need is
// checked first, so a program gets the same refusals here as where the bus exists.
static void gpio_node_builtin(Value*, int id, Node* first_argument, const char* name)
{
    // The next links are followed without a null test. That relies on the counted route of 297 and
    // 298, which checks the number of nodes against the table before this runs.
    Node* array_arg = first_argument->next;
    int32_t address = gpio_number_argument(first_argument, "the address", name);
    int32_t count = gpio_number_argument(array_arg->next, "the number of bytes", name);
    // The count is evaluated after the address but tested before it, so a call with both out of
    // range reports the number of bytes.
    if (count < 1 || count > 255)
        raise_runtime_error("%s: the number of bytes must be 1-255", name);
    if (address < 0 || address > 255)
        raise_runtime_error("%s: address must be 0-255 (&H00-&HFF)", name);
    // The converted bytes are wanted only for the checks made on the way and are freed at once.
    // Receiving has no data to store, so it passes a null pointer with a length of 0.
    if (id == ID_I2CSENDN)
        std::free(array_to_bytes(array_arg, count, name));
    else
        bytes_to_array(array_arg, nullptr, 0, name);
    raise_gpio_unavailable();
}

static constexpr Route evaluated_by(ModuleHandler handler)
{
    // count_nodes stays false because call_with_values checks the number of evaluated Values
    // instead.
    return Route{handler, nullptr, false};
}

static constexpr Route nodes_to(NodeHandler handler)
{
    // With this route the dispatcher checks no count at all; the handler has to do it, for which
    // require_argument_count exists.
    return Route{nullptr, handler, false};
}

static constexpr Route counted_nodes_to(NodeHandler handler)
{
    return Route{nullptr, handler, true};
}

// Later rows override earlier ones, so a wide range may be narrowed by the rows after it.
static const RouteRange ROUTE_RANGES[] = {
    {0, 38, evaluated_by(math_builtin)},
    {39, 56, evaluated_by(text_builtin)},
    {57, 63, evaluated_by(system_builtin)},
    {64, 65, evaluated_by(channel_builtin)},
    {66, 72, evaluated_by(math_builtin)},
    {73, 74, evaluated_by(system_builtin)},
    {75, 77, nodes_to(array_builtin)},
    {78, 78, evaluated_by(math_builtin)},
    {79, 79, evaluated_by(system_builtin)},
    {80, 80, evaluated_by(math_builtin)},
    {81, 81, evaluated_by(fs_builtin)},
    {82, 83, nodes_to(array_builtin)},
    {84, 84, evaluated_by(text_builtin)},
    {85, 86, nodes_to(fs_node_builtin)},
    {87, 89, nodes_to(array_builtin)},
    {90, 90, nodes_to(fs_node_builtin)},
    {91, 91, evaluated_by(system_builtin)},
    {92, 93, nodes_to(fs_node_builtin)},
    {94, 95, evaluated_by(fs_builtin)},
    {96, 97, nodes_to(fs_node_builtin)},
    {98, 106, evaluated_by(fs_builtin)},
    {107, 107, evaluated_by(system_builtin)},
    {108, 113, evaluated_by(fs_builtin)},
    {114, 119, nodes_to(array_builtin)},
    {120, 121, evaluated_by(fs_builtin)},
    {122, 290, evaluated_by(gui_dispatch_function)},
    {156, 156, nodes_to(gui_node_builtin)},  // HITANY
    {189, 189, nodes_to(gui_node_builtin)},  // FINDPATH
    {203, 203, nodes_to(gui_node_builtin)},  // DRAWPOLY
    {261, 261, counted_nodes_to(gui_node_builtin)},  // DROPPED
    {291, 321, evaluated_by(gpio_builtin)},
    {297, 298, counted_nodes_to(gpio_node_builtin)},
    {322, 327, evaluated_by(snd_builtin)},
    {328, 362, evaluated_by(net_builtin)},
    {350, 353, counted_nodes_to(net_builtin_arrays)},
    {363, 375, counted_nodes_to(db_builtin)},
    {376, 384, evaluated_by(ser_builtin)},
    {382, 383, counted_nodes_to(ser_builtin_arrays)},
};

// Expands the ranges into one entry per id, so a call needs a single index. Id 297 first gets
// gpio_builtin from the row 291-321 and then gpio_node_builtin from 297-298, which is why row
// order matters. The write is not bounds-checked, so each last must stay below BUILTIN_COUNT.
static std::array<Route, BUILTIN_COUNT> build_routes()
{
    std::array<Route, BUILTIN_COUNT> routes{};
    for (const RouteRange& range : ROUTE_RANGES)
        for (int id = range.first; id <= range.last; id++)
            routes[id] = range.route;
    return routes;
}

static const std::array<Route, BUILTIN_COUNT> g_routes = build_routes();

[[noreturn]] static void raise_wrong_count(const char* name)
{
    raise_runtime_error("Wrong number of arguments for function %s", name);
}

static void check_argument_count(int id, int count)
{
    // Both limits are inclusive. The count may come from nodes or from evaluated Values.
    if (count < g_builtins[id].min_args || count > g_builtins[id].max_args)
        raise_wrong_count(g_builtins[id].name);
}

int count_argument_nodes(const Node* first_argument)
{
    // A null list, a call without arguments, counts as 0.
    int count = 0;
    for (const Node* arg = first_argument; arg; arg = arg->next)
        count++;
    return count;
}

void require_argument_count(const Node* first_argument, int min, int max, const char* name)
{
    int count = count_argument_nodes(first_argument);
    if (count < min || count > max)
        raise_runtime_error("Wrong number of arguments for function %s", name);
}

// 0 when the argument is evaluated as it stands; else the separator of the joined text.
static char array_join_separator(int id, int index)
{
    // index counts from 0, so this is the first argument, while ADDITEM below takes its list as
    // the second.
    if ((id == ID_RADIO || id == ID_DROPDOWN) && index == 0)
        return '|';
    if (id == ID_ADDITEM && index == 1)
        return '\n';
    return 0;
}

// The GUI takes a list of items as one text; empty elements would be empty items.
static void join_array_elements(Value* out, const ArrayData* array, char separator,
                                const char* name)
{
    if (array->ndims != 1)
        raise_runtime_error("%s needs a one-dimensional array", name);
    // joined.text stays null until something is appended, and the loop uses that to leave out the
    // separator before the first kept element. The elements "A", "" and 5 with '|' give "A|5".
    StrBuf joined{};
    for (int32_t i = 0; i < array->total; i++) {
        const Value* element = &array->items[i];
        char number[NUMBER_TEXT_SIZE];
        // An element that is neither a number nor a string keeps this empty text and is skipped
        // like an empty string.
        const char* text = "";
        if (element->kind == VAL_NUMBER) {
            number_to_text(element->number, number);
            text = number;
        } else if (element->kind == VAL_STRING) {
            text = value_text(element);
        }
        if (!*text)
            continue;
        if (joined.text)
            strbuf_append_char(&joined, separator);
        strbuf_append(&joined, text);
    }
    *out = Value{};
    out->kind = VAL_STRING;
    // The buffer passes to out, which is why joined is not freed here. If no element had text, the
    // pointer is null.
    out->text = joined.text;
}

static void evaluate_argument(Value* out, int id, int index, Node* arg, const char* name)
{
    char separator = array_join_separator(id, index);
    // A null array means the argument is no array, and it is then evaluated normally, so the
    // program may also pass a text that is already joined.
    const ArrayData* array = separator ? array_of_arg_node(arg) : nullptr;
    if (array)
        join_array_elements(out, array, separator, name);
    else
        eval_expr(out, arg);
}

// *count grows with each Value made, so that a raise part-way leaves it exact.
static void evaluate_arguments(Value* args, int* count, int id, Node* first_argument,
                               const char* name)
{
    for (Node* arg = first_argument; arg; arg = arg->next) {
        // Tested before the write, so args is never overrun: a ninth argument raises before it is
        // evaluated.
        if (*count == BUILTIN_ARGS_MAX)
            raise_runtime_error("Too many arguments for function %s", name);
        evaluate_argument(&args[*count], id, *count, arg, name);
        (*count)++;
    }
}

static void release_arguments(Value* args, int count)
{
    for (int i = 0; i < count; i++)
        value_release(&args[i]);
}

static void call_with_nodes(Value* produced, int id, const Route& route, Node* first_argument)
{
    // The nodes are counted before the handler runs, so with a wrong count none of the arguments
    // is evaluated.
    if (route.count_nodes)
        check_argument_count(id, count_argument_nodes(first_argument));
    route.nodes(produced, id, first_argument, g_builtins[id].name);
}

static void call_with_values(Value* produced, int id, const Route& route, Node* first_argument)
{
    const char* name = g_builtins[id].name;
    Value args[BUILTIN_ARGS_MAX];
    // Only the first count entries of args hold Values; release_arguments must not go beyond them.
    int count = 0;
    try {
        // Evaluation comes before the count check, so a call with a wrong count still runs the
        // side effects of its arguments, and an error inside an argument is reported first.
        evaluate_arguments(args, &count, id, first_argument, name);
        check_argument_count(id, count);
        route.evaluated(produced, id, args, count, name);
    } catch (...) {
        release_arguments(args, count);
        throw;
    }
    release_arguments(args, count);
}


Value* builtin_call(Value* result, int id, Node* first_argument)
{
    // Arguments are evaluated while this call's class is set, and a built-in called inside one
    // sets its own. Restoring on both exits gives the outer call its class back.
    int32_t saved_class = g_errcode_class;
    g_errcode_class = builtin_errcode_class(id);
    try {
        builtin_dispatch(result, id, first_argument);
    } catch (...) {
        g_errcode_class = saved_class;
        throw;
    }
    g_errcode_class = saved_class;
    return result;
}

Value* builtin_dispatch(Value* result, int id, Node* first_argument)
{
    // Guards the unchecked indexing of g_routes here and of g_builtins in the two call helpers.
    if (id < 0 || id >= BUILTIN_COUNT)
        raise_runtime_error("Internal error: unknown built-in function %d", id);
    const Route& route = g_routes[id];
    // A handler that raises after filling part of its result must not leak that part.
    Value produced{};
    // The caller's result is assigned only after the handler has returned, so a raise leaves it as
    // it was. On success produced is not released, because its content now belongs to result.
    try {
        if (route.nodes)
            call_with_nodes(&produced, id, route, first_argument);
        else
            call_with_values(&produced, id, route, first_argument);
    } catch (...) {
        value_release(&produced);
        throw;
    }
    *result = produced;
    return result;
}

double arg_number(const Value* args, int index, const char* name)
{
    // index is not compared with the count. Required arguments are covered by the table check, but
    // an optional one must be tested by the handler first, as math_round does with count > 1.
    if (args[index].kind != VAL_NUMBER)
        raise_argument_not_number(index, name);
    return args[index].number;
}

const char* arg_string(const Value* args, int index, const char* name)
{
    if (args[index].kind != VAL_STRING)
        raise_argument_not_string(index, name);
    // The text stays with args, which the dispatcher releases after the handler returns, so a
    // handler must not free or keep the pointer.
    return value_text(&args[index]);
}

void raise_argument_not_number(int index, const char* name)
{
    // index counts from 0, the message from 1: index 0 is reported as argument 1.
    raise_runtime_error("%s: argument %d must be a number", name, index + 1);
}

void raise_argument_not_string(int index, const char* name)
{
    raise_runtime_error("%s: argument %d must be a string", name, index + 1);
}
