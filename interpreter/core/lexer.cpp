// Tokenizer: turns program text into the token list the parser reads. Knows nothing
// of statements; line numbers, comments and "_" continuations are resolved here and
// nowhere else. Works byte by byte: letters are ASCII only, and any other byte outside
// strings and comments is an error.
#include "core/lexer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"

// Walks the program text once with a cursor and appends tokens to this shared array. The main loop
// deals with blanks, line ends, continuations and leading line numbers itself, and hands the rest
// to a reader chosen by the first character. Each reader leaves the cursor just behind what it
// consumed. The last token in the array is also state: it decides whether a line end is recorded
// and whether REM opens a comment. Nothing here clears the array, so it must be empty before a new
// text is tokenized.
std::vector<Token> g_tokens;

namespace {

constexpr int NUMBER_MANTISSA_MAX = 60;
constexpr int NUMBER_TEXT_MAX = 70;
// Doubles hold every whole number up to 2^53 exactly, and tokens carry their numbers as doubles.
constexpr uint64_t BASED_LITERAL_MAX = uint64_t{1} << 53;
// The point is missing because read_symbol accepts it only in front of a letter.
constexpr const char* SINGLE_SYMBOLS = "+-*/^&=<>(),;:#\\{}";

// The cursor shared by the readers. line_start stays true through leading blanks, so an indented
// line number is still recognised.
struct LexState {
    const char* p;
    int32_t line;
    bool line_start;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char* heap_text(const char* start, size_t length)
{
    char* text = static_cast<char*>(mem_alloc(length + 1));
    memcpy(text, start, length);
    text[length] = '\0';
    return text;
}

// Empty lines and comment lines leave no trace: a line end follows only a token
// that is not itself a line end.
void add_line_end(int32_t line)
{
    if (!g_tokens.empty() && g_tokens.back().kind != TOK_EOL)
        token_add(TOK_EOL, line, 0, nullptr);
}

void skip_to_line_end(LexState& s)
{
    // Stops on the newline without consuming it, so the main loop still counts the line and
    // records its end.
    while (*s.p && *s.p != '\n')
        s.p++;
}

[[noreturn]] void unknown_character(char c)
{
    raise_runtime_error("Unknown character '%c'", c);
}

// "_" ends the physical line but not the statement.
void read_continuation(LexState& s)
{
    s.p++;
    while (*s.p == ' ' || *s.p == '\t' || *s.p == '\r')
        s.p++;
    if (*s.p == '!' || *s.p == '\'')
        skip_to_line_end(s);
    if (*s.p == '\n') {
        s.line++;
        s.p++;
        // Digits that open the continued line belong to the statement: after X = _ a next line of
        // 10 gives the number 10, not a line number.
        s.line_start = false;
        return;
    }
    if (*s.p == '\0')
        return;
    unknown_character('_');
}

void read_string(LexState& s)
{
    std::string text;
    s.p++;
    for (;;) {
        char c = *s.p;
        if (c == '\0' || c == '\n')
            raise_runtime_error("Missing closing quote");
        if (c == '"') {
            if (s.p[1] != '"') {
                s.p++;
                break;
            }
            // Steps over the first quote of a doubled pair; c still holds a quote, so exactly one
            // is added to the text.
            s.p++;
        }
        text += c;
        s.p++;
    }
    token_add(TOK_STRING, s.line, 0, heap_text(text.data(), text.size()));
}

void read_decimal_number(LexState& s)
{
    const char* start = s.p;
    while (is_digit(*s.p))
        s.p++;
    if (*s.p == '.') {
        s.p++;
        while (is_digit(*s.p))
            s.p++;
    }
    size_t mantissa = static_cast<size_t>(s.p - start);
    if (*s.p == 'E' || *s.p == 'e') {
        const char* q = s.p + 1;
        if (*q == '+' || *q == '-')
            q++;
        // An E without digits behind it is left for the next token, so 2E becomes the number 2 and
        // the word E.
        if (is_digit(*q)) {
            while (is_digit(*q))
                q++;
            s.p = q;
        }
    }
    size_t length = static_cast<size_t>(s.p - start);
    // This check must precede the copy, as it keeps the literal and its terminator within the
    // buffer. The mantissa length includes the decimal point.
    if (mantissa > NUMBER_MANTISSA_MAX || length > NUMBER_TEXT_MAX)
        raise_runtime_error("Number too long");
    char literal[NUMBER_TEXT_MAX + 1];
    memcpy(literal, start, length);
    literal[length] = '\0';
    token_add(TOK_NUMBER, s.line, strtod(literal, nullptr), nullptr);
}

int based_digit(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int literal_base(char c)
{
    switch (c) {
    case 'H': case 'h': return 16;
    case 'B': case 'b': return 2;
    case 'O': case 'o': return 8;
    default: return 0;
    }
}

// &H, &B and &O literals. When the digits do not make a whole literal the "&" is a
// symbol and what follows is read as a word, so &H1G is "&" and H1G.
bool read_based_number(LexState& s)
{
    int base = literal_base(s.p[1]);
    if (base == 0)
        return false;
    const char* q = s.p + 2;
    // Counted exactly, so that 2^53 + 1 is refused rather than rounded to 2^53.
    uint64_t value = 0;
    bool too_long = false;
    int digits = 0;
    for (int d; (d = based_digit(*q)) >= 0 && d < base; q++, digits++) {
        // Tests value * base + d against the limit without computing it. In hex, with value at
        // 2^49, a digit 0 gives exactly 2^53 and passes, while a digit 1 lowers the quotient to
        // 2^49 - 1 and is refused. The scan goes on after that, so that the end of the literal can
        // still be judged.
        if (value > (BASED_LITERAL_MAX - d) / base)
            too_long = true;
        else
            value = value * base + d;
    }
    // Comes before the length error, since text that is no whole literal must not raise it. &B12
    // stops at the 2 and is read as & and B12. The cursor has not moved yet, so read_symbol can
    // start again at the &.
    if (digits == 0 || is_letter(*q) || is_digit(*q) || *q == '$' || *q == '_')
        return false;
    if (too_long)
        raise_runtime_error("Number too long");
    s.p = q;
    token_add(TOK_NUMBER, s.line, static_cast<double>(value), nullptr);
    return true;
}

bool is_rem(const char* word, size_t length)
{
    return length == 3 && (word[0] | 0x20) == 'r' && (word[1] | 0x20) == 'e' &&
           (word[2] | 0x20) == 'm';
}

bool at_statement_start()
{
    return g_tokens.empty() || g_tokens.back().kind == TOK_EOL;
}

void read_word(LexState& s)
{
    const char* start = s.p;
    // An underscore touching a word becomes part of it, so a continuation mark needs a blank
    // before it.
    while (is_letter(*s.p) || is_digit(*s.p) || *s.p == '_')
        s.p++;
    if (*s.p == '$')
        s.p++;
    size_t length = static_cast<size_t>(s.p - start);
    // A skipped line number leaves no token, so 10 REM note still counts as a comment line.
    if (is_rem(start, length) && at_statement_start()) {
        skip_to_line_end(s);
        return;
    }
    char* text = heap_text(start, length);
    for (char* c = text; *c; c++)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    token_add(TOK_WORD, s.line, 0, text);
}

void read_symbol(LexState& s)
{
    char c = s.p[0], next = s.p[1];
    // Two-character symbols are tried first; otherwise <= would split into < and =.
    size_t length = 0;
    if (c == '<' && (next == '=' || next == '>'))
        length = 2;
    else if (c == '>' && next == '=')
        length = 2;
    else if (strchr("+-*/&", c) && next == '=')
        length = 2;
    else if (c == '.' && is_letter(next))
        length = 1;
    else if (c != '\0' && strchr(SINGLE_SYMBOLS, c))
        length = 1;
    if (length == 0)
        unknown_character(c);
    token_add(TOK_SYMBOL, s.line, 0, heap_text(s.p, length));
    s.p += length;
}

void read_token(LexState& s)
{
    char c = *s.p;
    // Quotes are handled by read_string, so these marks inside a string do not start a comment.
    if (c == '!' || c == '\'') {
        skip_to_line_end(s);
        return;
    }
    s.line_start = false;
    if (c == '"')
        read_string(s);
    else if (is_digit(c) || (c == '.' && is_digit(s.p[1])))
        read_decimal_number(s);
    else if (c == '&' && read_based_number(s))
        return;
    else if (is_letter(c))
        read_word(s);
    else
        read_symbol(s);
}

}  // namespace

// The token keeps the text pointer itself. The returned address holds only until the next token is
// added, since growth may move the array.
Token* token_add(int32_t kind, int32_t line, double number, char* text)
{
    if (g_tokens.capacity() == 0)
        g_tokens.reserve(256);
    g_tokens.push_back(Token{kind, line, number, text});
    return &g_tokens.back();
}

void tokenize(const char* text)
{
    LexState s{text, 1, true};
    g_cur_file = g_parse_file;
    for (;;) {
        // Refreshed before every token, so that an error raised by a reader names the right line.
        g_cur_line = s.line;
        char c = *s.p;
        if (c == '\0')
            break;
        if (c == ' ' || c == '\t' || c == '\r') {
            s.p++;
        } else if (c == '\n') {
            add_line_end(s.line);
            s.line++;
            s.line_start = true;
            s.p++;
        } else if (c == '_') {
            read_continuation(s);
        } else if (s.line_start && is_digit(c)) {
            // A line number is dropped without a token. Only the first one goes: in 10 20 the 20
            // becomes a number.
            while (is_digit(*s.p))
                s.p++;
            s.line_start = false;
        } else {
            read_token(s);
        }
    }
    // Closes a last line that has no newline, so statements end in a line end even there. Text
    // without any tokens yields just TOK_EOF.
    add_line_end(s.line);
    token_add(TOK_EOF, s.line, 0, nullptr);
}
