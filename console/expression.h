// The expression language of console lines, breakpoint conditions and
// display expressions: C-like 32-bit integer expressions over numbers,
// memory cells, bit fields and cell variables of the controller.
//
// Every evaluation owns its scanner and parser state, so an evaluation
// started from inside another one (a breakpoint condition run by a cell
// access of the outer expression) leaves the outer one intact. The parser
// is a shift-reduce machine over an explicit stack of at most 10000
// frames: no text can deepen the C stack.
#ifndef CONSOLE_EXPRESSION_H
#define CONSOLE_EXPRESSION_H

#include <cstdint>
#include <string>

#include "framework/cells.h"

class cl_uc;
class cl_memory;
class cl_memory_cell;

// A new heap copy (free with free()) of the text with its escapes
// resolved, NUL-terminated; *length gets its size in bytes, escaped NULs
// included.
char *unescape_string(const char *text, int *length);

// Token codes of the scanner; a character the grammar does not know is
// passed on as its own code.
enum expr_token
{
  ET_END = 0,
  ET_PLUS = 258, ET_MINUS, ET_STAR, ET_SLASH, ET_ASSIGN, ET_LPAREN, ET_RPAREN, ET_LBRACKET,
  ET_RBRACKET, ET_DOT, ET_AMP, ET_PIPE, ET_CARET, ET_PERCENT, ET_TILDE, ET_QUESTION, ET_COLON,
  ET_BANG, ET_LT, ET_GT, ET_COMMA, ET_ANDAND, ET_OROR, ET_INC, ET_DEC, ET_EQ, ET_NE, ET_GE,
  ET_LE, ET_SHL, ET_SHR, ET_MUL_ASSIGN, ET_DIV_ASSIGN, ET_MOD_ASSIGN, ET_ADD_ASSIGN,
  ET_SUB_ASSIGN, ET_SHL_ASSIGN, ET_SHR_ASSIGN, ET_AND_ASSIGN, ET_XOR_ASSIGN, ET_OR_ASSIGN,
  ET_INT = 299,
  ET_MEMORY = 300,
  ET_NAMED_CELL = 301,
  ET_NUMBER = 302,
  ET_CELL_VARIABLE = 304,
};

struct expr_token_value
{
  int code = ET_END;
  int32_t number = 0;
  cl_memory *mem = nullptr;      // ET_MEMORY, ET_NAMED_CELL
  t_addr addr = 0;               // ET_NAMED_CELL
  cl_memory_cell *cell = nullptr;   // ET_CELL_VARIABLE
};

// The scanner over a private copy of one text. Names are classified
// against the controller when they are read; without a controller, or for
// a name that means nothing, the text ends there.
class cl_expr_scanner
{
public:
  cl_expr_scanner(const char *text, cl_uc *auc);
  expr_token_value next();

private:
  bool name_start(size_t i) const;
  expr_token_value name_token(const std::string &word);
  expr_token_value number_token(uint32_t value, size_t end);

  std::string text;
  size_t pos = 0;
  bool ended = false;
  cl_uc *uc;
};

// Where the parser's messages go: each one is the text of a "Parser
// error: %s\n" line.
class cl_expr_messages
{
public:
  virtual ~cl_expr_messages() {}
  virtual void parser_error(const char *text) = 0;
};

enum expr_status
{
  expr_accepted = 0,
  expr_syntax_error = 1,
  expr_exhausted = 2,
};

// Parses and evaluates one text against the controller (may be null):
// expr_accepted with *value set, or the error status after the message.
int parse_expression(const char *text, cl_uc *uc, cl_expr_messages *messages, uint32_t *value);

#endif
