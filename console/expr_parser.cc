// The expression grammar and its meaning.
//
// A shift-reduce machine: the operand just completed is held in `cur`, the
// phrases still open wait on an explicit stack of frames. Each token either
// continues the innermost phrase, or completes (reduces) frames until one
// it can continue or close. A frame is reduced as soon as the token after
// it shows that its phrase is complete, so values are computed, and cells
// read and written, in the order their phrases complete: left to right.
//
// Levels, loosest first: 1 ",", 2 assignments (right), 3 "?:" (right),
// 4 "||", 5 "&&", 6 "|", 7 "^", 8 "&", 9 equality, 10 relational,
// 11 shifts, 12 additive, 13 multiplicative; unary, cast and postfix
// operators bind tightest. The bit number after "." is a whole comma
// expression that extends as far as the tokens allow.
#include <climits>
#include <vector>

#include "console/expression.h"
#include "framework/memory.h"
#include "framework/uc.h"

namespace {

constexpr size_t stack_limit = 10000;

// A completed phrase: a plain value, or a place that is read only when the
// phrase around it needs its value.
struct operand
{
  enum kind_t { number, cell, cell_var, bit } kind = number;
  int32_t value = 0;
  cl_memory *mem = nullptr;         // cell, bit
  t_addr addr = 0;                  // cell, bit
  cl_memory_cell *var = nullptr;    // cell_var
  int32_t bit_addr = -1;            // bit
  int32_t high = 0, low = 0;        // bit
  bool assignable = false;          // written directly where an assignment may begin
};

enum frame_kind
{
  f_bottom,   // the whole text, ended by the end of the text
  f_paren,    // "(" ... ")"
  f_index,    // memory "[" ... "]"
  f_bitdot,   // cell "." ...
  f_range1,   // cell "[" ... ":"
  f_range2,   // cell "[" a ":" ... "]"
  f_cond1,    // c "?" ... ":"
  f_cond2,    // c "?" m ":" ...
  f_comma,    // left "," ...
  f_assign,   // place op ...
  f_binary,   // left op ...
  f_unary,    // "-", "+", "~", "!" ...
  f_preinc,   // "++" or "--" before a place
  f_addr,     // "&" before a place
  f_cast,     // "(" "int" ")" before a cell
};

struct frame
{
  explicit frame(frame_kind k) : kind(k) {}
  frame_kind kind;
  int op = 0;
  int level = 0;
  operand left;   // the operand the frame's phrase began with
  int32_t extra = 0;   // f_cond2: the middle value; f_range2: the first number
  bool assignable = false;   // f_index: the cell begins where an assignment may
};

// The level of a binary operator token, 0 for any other token.
int binary_level(int code)
{
  switch (code) {
  case ET_COMMA: return 1;
  case ET_QUESTION: return 3;
  case ET_OROR: return 4;
  case ET_ANDAND: return 5;
  case ET_PIPE: return 6;
  case ET_CARET: return 7;
  case ET_AMP: return 8;
  case ET_EQ: case ET_NE: return 9;
  case ET_LT: case ET_GT: case ET_LE: case ET_GE: return 10;
  case ET_SHL: case ET_SHR: return 11;
  case ET_PLUS: case ET_MINUS: return 12;
  case ET_STAR: case ET_SLASH: case ET_PERCENT: return 13;
  default: return 0;
  }
}

bool is_assign_op(int code)
{
  return code == ET_ASSIGN || (code >= ET_MUL_ASSIGN && code <= ET_OR_ASSIGN);
}

t_mem bit_mask(int32_t high, int32_t low)
{
  t_mem m = 0;
  for (int64_t b = low; b <= high && b < int64_t(low) + 32; b++)
    m |= t_mem(1) << (uint32_t(b) & 31);
  return m;
}

class parser
{
public:
  parser(const char *text, cl_uc *auc, cl_expr_messages *amessages)
    : scan(text, auc), messages(amessages)
  {
    stack.reserve(200);
  }
  int run(uint32_t *value);

private:
  enum step_result { go_on, accept, fail };

  void error(const char *text)
  {
    if (messages)
      messages->parser_error(text);
  }
  bool push(frame f)
  {
    if (stack.size() >= stack_limit) {
      exhausted = true;
      return false;
    }
    stack.push_back(f);
    return true;
  }
  frame &top() { return stack.back(); }
  bool assign_context() const
  {
    switch (stack.back().kind) {
    case f_bottom: case f_paren: case f_index: case f_bitdot: case f_range1: case f_range2:
    case f_cond1: case f_comma: case f_assign:
      return true;
    default:
      return false;
    }
  }

  // Accesses: the cells' operators run.
  t_mem read_place(const operand &p)
  {
    if (p.kind == operand::cell_var)
      return p.var ? p.var->read() : 0;
    return p.mem ? p.mem->read(p.addr) : 0;
  }
  void write_place(const operand &p, t_mem v)
  {
    if (p.kind == operand::cell_var) {
      if (p.var)
        p.var->write(v);
    } else if (p.mem)
      p.mem->write(p.addr, v);
  }
  int32_t read_bit(const operand &b)
  {
    const t_mem m = bit_mask(b.high, b.low);
    return int32_t((read_place(b) & m) >> (uint32_t(b.low) & 31));
  }
  static operand number(int32_t v)
  {
    operand o;
    o.value = v;
    return o;
  }

  enum place_step { not_taken, opened, postfix };

  step_result operand_step();
  step_result after_step();
  place_step place_continues();
  bool reduce_top();
  int32_t binary(int op, int32_t a, int32_t b);
  int32_t assign(const operand &target, int op, int32_t rhs);

  cl_expr_scanner scan;
  cl_expr_messages *messages;
  std::vector<frame> stack;
  expr_token_value tok;
  operand cur;
  bool exhausted = false;
  bool have_operand = false;
};

int32_t parser::binary(int op, int32_t a, int32_t b)
{
  const uint32_t ua = uint32_t(a), ub = uint32_t(b);
  switch (op) {
  case ET_OROR: return (a || b) ? 1 : 0;
  case ET_ANDAND: return (a && b) ? 1 : 0;
  case ET_PIPE: return int32_t(ua | ub);
  case ET_CARET: return int32_t(ua ^ ub);
  case ET_AMP: return int32_t(ua & ub);
  case ET_EQ: return a == b;
  case ET_NE: return a != b;
  case ET_LT: return a < b;
  case ET_GT: return a > b;
  case ET_LE: return a <= b;
  case ET_GE: return a >= b;
  case ET_SHL: return int32_t(ua << (ub & 31));
  case ET_SHR: return a >> (ub & 31);
  case ET_PLUS: return int32_t(ua + ub);
  case ET_MINUS: return int32_t(ua - ub);
  case ET_STAR: return int32_t(ua * ub);
  case ET_SLASH:
  case ET_PERCENT:
    if (b == 0) {
      error("Division by zero.");
      return 0;
    }
    if (a == INT32_MIN && b == -1)
      return op == ET_SLASH ? INT32_MIN : 0;
    return op == ET_SLASH ? a / b : a % b;
  default: return 0;
  }
}

// Address and right-hand side are known; the target is read, the new value
// computed unsigned, written, and read back.
int32_t parser::assign(const operand &target, int op, int32_t rhs)
{
  if (target.kind == operand::bit) {
    const t_mem m = bit_mask(target.high, target.low);
    const t_mem old = read_place(target);
    const t_mem word = (old & ~m) | ((uint32_t(rhs) << (uint32_t(target.low) & 31)) & m);
    write_place(target, word);
    return int32_t(word);
  }
  const uint32_t old = read_place(target), r = uint32_t(rhs);
  uint32_t v = r;
  switch (op) {
  case ET_MUL_ASSIGN: v = old * r; break;
  case ET_DIV_ASSIGN:
  case ET_MOD_ASSIGN:
    if (r == 0) {
      error("Division by zero.");
      return int32_t(read_place(target));
    }
    v = op == ET_DIV_ASSIGN ? old / r : old % r;
    break;
  case ET_ADD_ASSIGN: v = old + r; break;
  case ET_SUB_ASSIGN: v = old - r; break;
  case ET_SHL_ASSIGN: v = old << (r & 31); break;
  case ET_SHR_ASSIGN: v = old >> (r & 31); break;
  case ET_AND_ASSIGN: v = old & r; break;
  case ET_XOR_ASSIGN: v = old ^ r; break;
  case ET_OR_ASSIGN: v = old | r; break;
  default: break;
  }
  write_place(target, v);
  return int32_t(read_place(target));
}

// At the start of an operand.
parser::step_result parser::operand_step()
{
  const frame_kind k = top().kind;
  // After "++"/"--", "&" and "(int)" only a place written directly may come.
  const bool place_only = k == f_preinc || k == f_addr || k == f_cast;
  switch (tok.code) {
  case ET_NUMBER:
    if (place_only)
      return fail;
    cur = number(tok.number);
    break;
  case ET_NAMED_CELL:
    cur = operand();
    cur.kind = operand::cell;
    cur.mem = tok.mem;
    cur.addr = tok.addr;
    cur.assignable = assign_context();
    break;
  case ET_CELL_VARIABLE:
    if (k == f_addr || k == f_cast)
      return fail;
    cur = operand();
    cur.kind = operand::cell_var;
    cur.var = tok.cell;
    cur.assignable = assign_context();
    break;
  case ET_MEMORY: {
    frame f{ f_index };
    f.left.mem = tok.mem;
    f.assignable = assign_context();
    tok = scan.next();
    if (tok.code != ET_LBRACKET)
      return fail;
    if (!push(f))
      return fail;
    tok = scan.next();
    return go_on;
  }
  case ET_LPAREN: {
    if (place_only)
      return fail;
    tok = scan.next();
    frame f{ f_paren };
    if (tok.code == ET_INT) {
      tok = scan.next();
      if (tok.code != ET_RPAREN)
        return fail;
      f.kind = f_cast;
      tok = scan.next();
    }
    return push(f) ? go_on : fail;
  }
  case ET_MINUS: case ET_PLUS: case ET_TILDE: case ET_BANG:
  case ET_INC: case ET_DEC: case ET_AMP: {
    if (place_only)
      return fail;
    frame f{ tok.code == ET_INC || tok.code == ET_DEC ? f_preinc
             : tok.code == ET_AMP ? f_addr : f_unary };
    f.op = tok.code;
    tok = scan.next();
    return push(f) ? go_on : fail;
  }
  default:
    return fail;
  }
  tok = scan.next();
  have_operand = true;
  return go_on;
}

// A place just completed: what the token after it does with it before it
// is read.
parser::place_step parser::place_continues()
{
  const frame_kind k = top().kind;
  if (cur.kind == operand::bit) {
    if (k != f_addr && tok.code == ET_ASSIGN && cur.assignable) {
      frame f{ f_assign };
      f.op = ET_ASSIGN;
      f.left = cur;
      return push(f) ? opened : not_taken;
    }
    return not_taken;
  }
  if (k == f_preinc || k == f_cast)
    return not_taken;
  if (cur.kind == operand::cell && (tok.code == ET_DOT || tok.code == ET_LBRACKET)) {
    frame f{ tok.code == ET_DOT ? f_bitdot : f_range1 };
    f.left = cur;
    return push(f) ? opened : not_taken;
  }
  if (k == f_addr)
    return not_taken;
  if (tok.code == ET_INC || tok.code == ET_DEC) {
    const t_mem old = read_place(cur);
    write_place(cur, tok.code == ET_INC ? old + 1 : old - 1);
    cur = number(int32_t(old));
    return postfix;
  }
  if (is_assign_op(tok.code) && cur.assignable) {
    frame f{ f_assign };
    f.op = tok.code;
    f.left = cur;
    return push(f) ? opened : not_taken;
  }
  return not_taken;
}

// Completes the top frame with cur as its last operand. False when the
// top frame is an open bracket that only its closing token completes.
bool parser::reduce_top()
{
  frame f = top();
  switch (f.kind) {
  case f_unary: {
    const uint32_t v = uint32_t(cur.value);
    switch (f.op) {
    case ET_MINUS: cur = number(int32_t(0u - v)); break;
    case ET_TILDE: cur = number(int32_t(~v)); break;
    case ET_BANG: cur = number(v == 0); break;
    default: break;
    }
    break;
  }
  case f_preinc: {
    const t_mem old = read_place(cur);
    write_place(cur, f.op == ET_INC ? old + 1 : old - 1);
    cur = number(int32_t(read_place(cur)));
    break;
  }
  case f_cast: {
    t_mem v = read_place(cur);
    const int w = cur.mem ? cur.mem->get_width() : 32;
    if (w > 0 && w < 32 && (v >> (w - 1)) & 1)
      v |= ~width_mask(w);
    cur = number(int32_t(v));
    break;
  }
  case f_addr:
    if (cur.kind == operand::bit) {
      if (cur.bit_addr == -1) {
        error("Bit has no address.");
        cur = number(0);
      } else
        cur = number(cur.bit_addr);
    } else
      cur = number(int32_t(cur.addr));
    break;
  case f_binary: cur = number(binary(f.op, f.left.value, cur.value)); break;
  case f_assign: cur = number(assign(f.left, f.op, cur.value)); break;
  case f_comma: break;
  case f_cond2: cur = number(f.left.value ? f.extra : cur.value); break;
  case f_bitdot: {
    operand b = f.left;
    b.kind = operand::bit;
    b.high = b.low = cur.value;
    cl_uc *u = b.mem ? b.mem->get_uc() : nullptr;
    b.bit_addr = u ? int32_t(u->bit_address(b.mem, b.addr, cur.value)) : -1;
    cur = b;
    break;
  }
  default:
    return false;
  }
  stack.pop_back();
  return true;
}

// With an operand completed, at the token after it.
parser::step_result parser::after_step()
{
  for (;;) {
    if (cur.kind != operand::number) {
      const place_step p = place_continues();
      if (exhausted)
        return fail;
      if (p != not_taken) {
        tok = scan.next();
        if (p == postfix)
          continue;
        have_operand = false;
        return go_on;
      }
      const frame_kind k = top().kind;
      // A place is read unless "++", "&" or "(int)" takes it as a place.
      if (k == f_addr || (cur.kind != operand::bit && (k == f_preinc || k == f_cast))) {
        reduce_top();
        continue;
      }
      cur = number(cur.kind == operand::bit ? read_bit(cur) : int32_t(read_place(cur)));
    }
    const int level = binary_level(tok.code);
    // Complete what the token cannot continue.
    for (;;) {
      frame &f = top();
      bool reduce;
      switch (f.kind) {
      case f_unary: reduce = true; break;
      case f_binary: reduce = f.level >= level; break;
      case f_comma: reduce = level <= 1; break;
      case f_assign: reduce = level < 2; break;
      case f_cond2: reduce = level < 3; break;
      case f_bitdot: reduce = level == 0; break;
      default: reduce = false; break;
      }
      if (!reduce)
        break;
      reduce_top();
      if (cur.kind != operand::number)
        break;   // a bit field was completed
    }
    if (cur.kind != operand::number)
      continue;
    frame &f = top();
    if (level == 1) {
      frame c{ f_comma };
      if (!push(c))
        return fail;
    } else if (level == 3) {
      frame c{ f_cond1 };
      c.left = cur;
      if (!push(c))
        return fail;
    } else if (level) {
      frame b{ f_binary };
      b.op = tok.code;
      b.level = level;
      b.left = cur;
      if (!push(b))
        return fail;
    } else if (tok.code == ET_RPAREN && f.kind == f_paren) {
      stack.pop_back();
      tok = scan.next();
      continue;
    } else if (tok.code == ET_RBRACKET && f.kind == f_index) {
      operand c;
      c.kind = operand::cell;
      c.mem = f.left.mem;
      c.addr = t_addr(cur.value);
      c.assignable = f.assignable;
      stack.pop_back();
      cur = c;
      tok = scan.next();
      continue;
    } else if (tok.code == ET_COLON && f.kind == f_range1) {
      f.kind = f_range2;
      f.extra = cur.value;
    } else if (tok.code == ET_RBRACKET && f.kind == f_range2) {
      operand b = f.left;
      b.kind = operand::bit;
      b.high = f.extra > cur.value ? f.extra : cur.value;
      b.low = f.extra > cur.value ? cur.value : f.extra;
      b.bit_addr = -1;
      stack.pop_back();
      cur = b;
      tok = scan.next();
      continue;
    } else if (tok.code == ET_COLON && f.kind == f_cond1) {
      f.kind = f_cond2;
      f.extra = cur.value;
    } else if (tok.code == ET_END && f.kind == f_bottom)
      return accept;
    else
      return fail;
    tok = scan.next();
    have_operand = false;
    return go_on;
  }
}

int parser::run(uint32_t *value)
{
  push(frame{ f_bottom });
  tok = scan.next();
  for (;;) {
    step_result r = have_operand ? after_step() : operand_step();
    if (r == accept) {
      if (value)
        *value = uint32_t(cur.value);
      return expr_accepted;
    }
    if (r == fail || exhausted) {
      if (exhausted) {
        error("memory exhausted");
        return expr_exhausted;
      }
      error("syntax error");
      return expr_syntax_error;
    }
  }
}

}  // namespace

int parse_expression(const char *text, cl_uc *uc, cl_expr_messages *messages, uint32_t *value)
{
  parser p(text, uc, messages);
  return p.run(value);
}
