// The HC12 (CPU12) core: one instruction at a time through the opcode
// wrapper's handler tables, with the cycle accounting by cycle code and cycle
// class, indexed addressing, stacking and the operations the instruction
// handlers are built from.
//
// One step (cl_uc::do_instruction): begin_instruction, run_instruction, which
// fetches the opcode (0x18: and the second byte; 0x04: the loop primitive),
// loads the cycle code of the opcode and calls its handler, then
// finish_instruction, which ticks the decoded cycle count and the extra cycles
// of taken branches, writes PC back through its cell, ticks the hardware and
// reports what the instruction collected.
//
// Handlers: hc12_op_XX (page 0) and hc12_op18_XX (after the prefix 0x18), each
// (controller, opcode byte; for page 0x18 the second byte) -> stop code: 0 to
// go on, 111 for an instruction that is not implemented (reported once by the
// run step), anything else to stop.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/hc12_indexed.h"
#include "cpu/hc12_tables.h"
#include "cpu/m6800.h"
#include "framework/memory.h"

class cl_12wrap;
class cl_m68hc12;
class cl_hc12_cpu;

typedef int (*hc12_handler)(cl_m68hc12 *uc, t_mem code);

class cl_m68hc12 : public cl_m68hcbase
{
public:
  explicit cl_m68hc12(cl_sim *asim);
  cl_m68hc12(const cl_m68hc12 &) = delete;
  cl_m68hc12 &operator=(const cl_m68hc12 &) = delete;
  ~cl_m68hc12() override;

  int init() override;
  const char *id_string() override { return "M68HC12"; }
  void reset() override;
  void make_memories() override;
  double default_xtal() override { return 8000000; }
  int longest_instruction() override { return 6; }
  void install_cc_operator() override {}
  // The framework's tick and fetch-break test; final, so that the run step
  // and the handlers call them directly.
  [[gnu::always_inline]] int tick(int cycles) final { return cl_uc::tick(cycles); }
  bool fetch_break_hit() final { return cl_uc::fetch_break_hit(); }
  // The byte at PC; PC advances under its mask; one fetch counted.
  [[gnu::always_inline]] t_mem fetch() final
  {
    const t_mem code = rom_space->read_code(PC);
    PC = (PC + 1) & PC_mask;
    fetches++;
    return code;
  }
  // fetch()'s work once the byte its read answers is known (a caller that
  // had the read served without a hook): PC advances, one fetch counted.
  [[gnu::always_inline]] t_mem fetched(t_mem code)
  {
    PC = (PC + 1) & PC_mask;
    fetches++;
    return code;
  }
  // Begin and finish are final and inline: a loop that steps a controller
  // built on the core runs them without a call.
  void begin_instruction() final
  {
    cl_uc::begin_instruction();
    begin_fields();
  }
  void begin_instruction_fast() final
  {
    cl_uc::begin_instruction_fast();
    begin_fields();
  }
  // A settled run's begin (cl_uc::settled_begin_on) with the core's fields.
  template <class C> [[gnu::always_inline]] static void settled_begin_on(C *uc)
  {
    cl_uc::settled_begin_on(uc);
    static_cast<cl_m68hc12 *>(uc)->begin_fields();
  }
  // A settled run's own condition and instruction (found by name, see
  // cl_uc::settled_steps): the opcode from the run window while it holds PC
  // (framework/memory.h, run_code_window; its guard is looked at as the run
  // begins, and every element announces a raise of one), otherwise the
  // quiet step's read. With the code space from 0 a window at PC (at most
  // 0xFFFF) ends at 0xFFFF at the latest, as its page does, so run_step may
  // take its bytes as read.
  template <class C> static bool settled_own(C *uc)
  {
    if (uc->rom_space->get_start_address() != 0)
      return false;
    uc->rom_space->begin_code_run();
    return true;
  }
  template <class C> [[gnu::always_inline]] static int settled_run_on(C *uc)
  {
    t_mem code;
    uintptr_t window;
    if (uc->rom_space->run_code_window(uc->PC, code, window)) [[likely]]
      return uc->template run_step<true, true, true>(code, window);
    return uc->template run_instruction_as<true>();
  }
  int run_instruction() override { return run_step(); }
  // The framework's step calls it after setting instPC to PC.
  template <bool no_fetch_breaks> [[gnu::always_inline]] int run_instruction_as()
  {
    return run_step<no_fetch_breaks, false, true>();
  }
  // Final, so that the steps below record inline.
  void record_pc() final { record_pc_inline(); }
  // The framework's step, with the final operations above called directly.
  int do_instruction() override
  {
    record_pc();
    return instruction_step<true>(this);
  }
  int do_instruction_fast() override { return instruction_step<false>(this); }
  // Not final: a controller whose tick_hardware is final finishes on its
  // own type (finish_on), so that the tick is called directly.
  [[gnu::always_inline]] int finish_instruction() override { return finish_on(this); }
  [[gnu::always_inline]] void finish_instruction_fast() override { finish_fast_on(this); }
  // The window of the running instruction (framework/memory.h,
  // code_window): taken with its opcode, nonzero when the code copy served
  // all the bytes an instruction can have from there. Its handler's look
  // ahead (cpu/hc12_operands.h) loads its bytes from it: from the opcode's
  // read to that look nothing runs that could change a cell or a guard.
  uintptr_t code_window = 0;
  static_assert(6 <= cl_address_space::code_window_bytes, "a window holds the longest instruction");
  // The cycles ticked, then the framework's finish on C.
  template <class C> [[gnu::always_inline]] static int finish_on(C *uc)
  {
    finish_ticks_on<known_nothing>(uc);
    return finish_reports_on(uc);
  }
  // Its first part: the cycles and the framework's (known: what a settled
  // run knows, see step_known).
  template <int known, class C> [[gnu::always_inline]] static void finish_ticks_on(C *uc)
  {
    uc->template tick_cycles<known>();
    cl_uc::finish_ticks_on<known>(uc);
  }
  template <class C> [[gnu::always_inline]] static void finish_fast_on(C *uc)
  {
    uc->tick_cycles();
    cl_uc::finish_fast_on(uc);
  }
  void print_registers(cl_console_base *con) override;
  const dis_row *dis_table() override;
  // The row of the instruction at an address (page 0x18 after the prefix).
  const dis_row *dis_row_at(t_mem addr) override;
  int instruction_length(t_addr addr) override;
  // The text is the caller's to free; the comment stays valid until the next
  // disassembly.
  char *disassemble(t_addr addr, const char **comment) override;
  // Nine-byte stacking; the flag is ignored.
  void push_all_registers(int no_cycles) override;
  void pull_all_registers(int no_cycles) override;
  // A taken short branch adds two extra cycles. Final, as the indexed
  // operations below: the handlers run their inline forms
  // (cpu/hc12_operands.h).
  int branch_if(t_addr target, int condition) final;
  // Creates the page-register element "cpu".
  void make_cpu_hw() override;

  // Indexed addressing. indexed_address takes the postbyte and its extension
  // bytes from PC (position null: execution mode) or from memory at
  // *position, which it advances (position mode). The PC base of a
  // PC-relative postbyte is pc_base when it is not 0, otherwise the address
  // just after the postbyte. An auto increment/decrement is written back
  // through the register's cell in execution mode, and in position mode only
  // with write_back. For the indirect forms, *page (when given) receives the
  // byte two after the pointer. Leaves the cycle class of the postbyte.
  virtual uint16_t sign_extend8(t_mem value);
  virtual int indexed_mode_class(t_mem postbyte);
  virtual bool indexed_is_indirect(t_mem postbyte);
  virtual bool indexed_is_pc_relative(t_mem postbyte);
  virtual t_addr indexed_address(t_addr *position, uint8_t *page, uint16_t pc_base, int write_back) final;
  // Execution mode, no counting; the reads pass the cells' operators.
  virtual t_mem indexed_read8() final;
  virtual t_mem indexed_read16() final;
  virtual cl_memory_cell *indexed_ea_cell() final;
  // One write counted, then the cell.
  virtual cl_memory_cell *indexed_ea_cell_for_write() final;
  virtual t_addr indexed_ea() final;

  // TFR, EXG, SEX.
  virtual int transfer_exchange();
  // TRAP: stacks the registers, sets I, PC from the vector at 0xFFF8.
  virtual int unimplemented_opcode_trap();

  // 16-bit arithmetic, multiply, divide, fuzzy, minimum/maximum and tables.
  virtual int sub16(cl_memory_cell *cell, t_mem m);
  virtual int add16(cl_memory_cell *cell, t_mem m);
  virtual int cmp16(t_mem p, t_mem m);
  virtual int lsr16(cl_memory_cell *cell);
  virtual int lsl16(cl_memory_cell *cell);
  virtual int inc16(cl_memory_cell *cell);
  virtual int dec16(cl_memory_cell *cell);
  virtual int ediv();
  virtual int mul();
  virtual int emul();
  virtual int daa();
  virtual int idiv();
  virtual int fdiv();
  virtual int emacs();
  virtual int emuls();
  virtual int edivs();
  virtual int idivs();
  virtual int maxa();
  virtual int mina();
  virtual int emaxd();
  virtual int emind();
  virtual int maxm();
  virtual int minm();
  virtual int emaxm();
  virtual int eminm();
  virtual int tbl();
  virtual int etbl();
  virtual int mem();
  // REV runs one rule byte per step and puts PC back to its own start until
  // the list ends; it sets jump_mark then, so the step is no jump to itself.
  virtual int rev();

  // Stack and moves.
  virtual int push8(t_mem value);
  virtual int pull8(cl_memory_cell *cell);
  virtual int push16(t_mem value);
  virtual int pull16(cl_memory_cell *cell);
  virtual int movw_imid();
  virtual int movb_imid();
  virtual int movw_exid();
  virtual int movb_exid();
  virtual int movw_idid();
  virtual int movb_idid();
  virtual int movw_imex();
  virtual int movb_imex();
  virtual int movw_exex();
  virtual int movb_exex();
  virtual int movw_idex();
  virtual int movb_idex();

  // CALL.
  virtual int call_extended();
  virtual int call_indexed();
  // The CALL frame (old program page at the new SP, then the return address
  // PC, high byte first), the new page, the jump; neither counter changes.
  // Needs the page registers.
  void call_paged(t_addr target, t_mem page);

  // Bit branches: get the operand cell (indexed, extended or direct), then
  // the cell operation fetches the mask and the displacement, tests and
  // branches.
  virtual int brset_indexed();
  virtual int brset_extended();
  virtual int brset_direct();
  virtual int brclr_indexed();
  virtual int brclr_extended();
  virtual int brclr_direct();
  virtual int brset_cell(cl_memory_cell *cell);
  virtual int brclr_cell(cl_memory_cell *cell);
  virtual int jump(t_addr target);

  // Control flow.
  virtual int bsr();
  virtual int jsr(t_addr target);
  virtual int rtc();
  virtual int rts();
  virtual int swi();
  virtual int return_from_interrupt();
  virtual int long_branch(t_mem code);
  // DBEQ ... IBNE; answers 0 or 106.
  virtual int loop_primitive(t_mem postbyte);
  virtual int andcc(t_mem mask);
  virtual int orcc(t_mem mask);
  virtual int lea(cl_memory_cell *cell);

  // Memory of the code space at a 16-bit address (wrapped), through the
  // cells' operators and without counting.
  t_mem read_byte(t_addr addr) { return rom_space->read(addr & 0xFFFF); }
  void write_byte(t_addr addr, t_mem value) { rom_space->write(addr & 0xFFFF, value); }
  cl_memory_cell *cell_at(t_addr addr) { return rom_space->get_cell(addr & 0xFFFF); }

  // The steps of run_instruction, inline so that a controller built on the
  // core (the DA660 one wraps them in its own checks) runs them without a
  // further call: the start address, the fetch with the breakpoint test, the
  // cycle code and the handler of the opcode (page 0x18 after the prefix, the
  // loop primitive for 0x04), and the report of a code not implemented.
  // Without the fetch-break test (no_fetch_breaks) for a caller that knows
  // it cannot hit; with the opcode's read done by the caller (read_done:
  // first is the byte it answered, without a hook, and window its code
  // window, which holds the opcode's byte and those after it, all below
  // 0xFFFF, so PC steps past the opcode without its mask); without the start
  // address for a caller that set instPC to PC (start_noted).
  template <bool no_fetch_breaks = false, bool read_done = false, bool start_noted = false>
  [[gnu::always_inline]] int run_step(t_mem first = 0, uintptr_t window = 0)
  {
    static_assert(no_fetch_breaks || !read_done, "the fetch-break test comes before the fetch's read");
    if (!start_noted)
      instPC = PC;
    if (!no_fetch_breaks && fetch_break_hit())
      return resBREAKPOINT;
    if (!read_done)
      first = rom_space->read_code_window(PC, window);
    code_window = window;
    const t_mem code = first;
    if (read_done) {
      // From instPC when the caller noted PC there: nothing since then
      // moved PC (no hook ran), and the compiler has that value at hand.
      PC = (start_noted ? instPC : PC) + 1;
      fetches++;
    } else
      fetched(first);
    // One test for both prefixes: their cycle codes are marked.
    const int32_t cycles = hc12_step_cycles[code & 0xFF];
    if (cycles < 0) [[unlikely]]
      return run_marked(code);
    cycle_code = cycles;
    return run_handler(page0_handlers[code & 0xFF], code & 0xFF);
  }

  // The instruction's cycle count from its cycle code and the cycle class,
  // the class loaded only for a packed code.
  [[gnu::always_inline]] int cycle_count() const
  {
    return (cycle_code & 0xF00) ? hc12_cycle_count(cycle_code, cycle_class) : cycle_code;
  }
  cl_12wrap *wrapper() { return wrap; }

  uint16_t TMP2 = 0;
  uint16_t TMP3 = 0;
  cl_cell16 cell_TMP2;
  cl_cell16 cell_TMP3;

  // Timing state of the current instruction: the cycle code loaded from the
  // tables (the loop primitives set 3), the cycle class that indexed
  // addressing leaves (0, 1 or 2) and the extra cycles of a taken branch.
  // The code is kept apart from the instruction's cycle total (inst_ticks):
  // a tick within an instruction adds to the total, never to the code.
  // The code and the extra cycles side by side: their resets combine.
  int32_t cycle_code = 0;
  int extra_cycles = 0;
  int cycle_class = 0;
  // Set by an ANDCC that clears I: no interrupt before the next instruction.
  // As wide as the class beside it: the two resets of the begin combine.
  int interrupt_hold_off = 0;
  // Progress of the step-wise fuzzy rule evaluation and its pending rule
  // byte; reset clears the state.
  uint8_t fuzzy_state = 0;
  uint8_t fuzzy_rule_byte = 0;

  t_addr vector_trap = 0xFFF8;

  // TFR/EXG register codes 0-7: A, B, CC, TMP3, D, IX, IY, SP. Code 3 reads
  // TMP3 as a source and writes TMP2 as a destination.
  cl_memory_cell *transfer_registers[8] = {};
  const char *transfer_names[8] = { "A", "B", "CCR", "TMP3", "D", "X", "Y", "SP" };
  // Loop-primitive register codes 0-7: A, B, none, none, D, IX, IY, SP.
  cl_memory_cell *loop_registers[8] = {};
  const char *loop_names[8] = { "A", "B", "-", "-", "D", "X", "Y", "SP" };

  // The page-register element "cpu"; none in a controller without one.
  cl_hc12_cpu *page_registers = nullptr;

private:
  // A byte whose step cycle code is below 0: a prefix, or a byte given a
  // negative code, which decodes as any other.
  [[gnu::always_inline]] int run_marked(t_mem code)
  {
    if (code == 0x18) {
      code = fetch() & 0xFF;
      cycle_code = hc12_cycles18[code];
      return run_handler(page18_handlers[code], code);
    }
    if (code == 0x04)
      return loop_primitive(fetch());
    code &= 0xFF;
    cycle_code = hc12_cycles[code];
    return run_handler(page0_handlers[code], code);
  }
  // The handler's answer; a code not implemented reported once. Every slot
  // of both tables holds a handler: the wrapper's init, which the
  // constructor runs, fills them with the pages' defaults first.
  [[gnu::always_inline]] int run_handler(hc12_handler handler, t_mem code)
  {
    const int r = handler(this, code);
    // One test on the common path: the step's own tests of the answer
    // (the invalid instruction's PC put back) see it is 0 without another.
    if (r != resGO) [[unlikely]] {
      if (r == resNOT_DONE)
        report_unknown_code(rom_space->get(instPC));
      return r;
    }
    return resGO;
  }
  // index_cell (of the M6800 base) is &cell_IX for good: nothing stores
  // another cell, so the step leaves it. The cycle code and the extra
  // cycles are 0 here already: only an instruction's run sets them, and
  // the finish that follows every run uses them up (tick_cycles); the
  // class and the hold-off side by side, so that their resets combine.
  void begin_fields()
  {
    cycle_class = 0;
    interrupt_hold_off = 0;
  }
  // The decoded count of the cycle code, then the extra cycles of a taken
  // branch; the tick adds both to the instruction's cycle total. Both are
  // used up, so a finish without an instruction (an idle controller) ticks
  // nothing.
  // A taken branch ticks both in one pass over the tickers (tick is final:
  // the framework's, so tick_twice is its two calls).
  // tick is final (the framework's), so its work is called directly;
  // known: what a settled run knows (see step_known).
  template <int known = known_nothing> [[gnu::always_inline]] void tick_cycles()
  {
    const int count = cycle_count();
    const int extra = extra_cycles;
    cycle_code = 0;
    extra_cycles = 0;
    if (!extra) [[likely]] {
      if (count)
        tick_as<known>(count);
    } else if (count)
      tick_twice<known>(count, extra);
    else
      tick_as<known>(extra);
  }

  cl_12wrap *wrap;
  // The handler tables of page 0 and page 0x18, which the wrapper fills; in
  // the object, so that the step calls through them at a fixed offset from
  // it, without a pointer to load first.
  hc12_handler page0_handlers[256] = {};
  hc12_handler page18_handlers[256] = {};
  std::string dis_comment;
};
