/*
 * Connects the simulator's memory cells to the peripheral model. Initialisation proves that the
 * register and fixture storage is contiguous, then registers the block on the register and flash
 * cells, so that an access its guard does not let past arrives in read or write. Those two sort
 * the cell into fixture, flash or register, and send registers on through the register map to a
 * module hook, the pins or the masks. The byte array behind reg() is shared by all of these, and
 * reset refills it before the modules clear their own state.
 */
#include "mcu/peripheral_block.h"

#include <cstdio>
#include <stdexcept>

#include "framework/console_base.h"
#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/vars.h"
#include "mcu/controller.h"

namespace {

constexpr char storage_space_name[] = "eeprom";
constexpr char storage_chip_name[] = "eeprom_chip";
constexpr char unexpected_register_storage[] = "Unexpected MCU register storage";
constexpr char unexpected_fixture_storage[] = "Unexpected MCU fixture cell storage";

// The guard of a register whose read never needs the hook.
constexpr uint32_t plain_read = 0;

}  // namespace

// A null controller is accepted here and tested where it is used: init then throws for want of an
// address space, while in_instruction answers false and instruction_address 0.
xt_boot_hw::xt_boot_hw(xt_cpu *acontroller) : cl_hw(acontroller, 0, 0, "xtboot"), controller(acontroller) {}

xt_boot_hw::~xt_boot_hw() = default;

// ------------------------------------------------------------ initialisation

// The register cells are checked before anything is made, so a refused
// controller leaves nothing of the block behind.
int xt_boot_hw::init()
{
  rom = controller ? controller->rom() : nullptr;
  check_register_cells();
  cl_hw::init();
  for (unsigned i = 0; i < xt_fixture_cell_count; i++)
    fixture[i] = static_cast<uint32_t *>(cfg_chip->get_slot(i));
  // The model reads the cells by index from the first one's slot.
  fixture_values = fixture[0];
  // cell(index) is plain pointer arithmetic from slot 0, so a gap between two slots would make it
  // read and write foreign memory.
  for (unsigned i = 0; i < xt_fixture_cell_count; i++)
    if (fixture[i] != fixture_values + i)
      throw std::logic_error(unexpected_fixture_storage);
  make_storage_space();
  take_register_cells();
  take_flash_window();
  for (unsigned i = 0; i < xt_adc_variable_count; i++) {
    // Eight bytes hold "adc", up to four digits and the terminating zero.
    char name[8];
    snprintf(name, sizeof name, "adc%u", i);
    if (uc && uc->vars)
      uc->vars->add_var(name, cfg, xt_cell::adc0 + i, xt_adc_variable_help);
  }
  return 0;
}

// "eeprom": 512 cells one to one over "eeprom_chip", all 0xFF when created.
void xt_boot_hw::make_storage_space()
{
  eeprom = new cl_address_space(storage_space_name, 0, xt_storage_size, 8);
  eeprom->init();
  cl_memory_chip *chip = new_memory_chip(storage_chip_name, xt_storage_size, 8, 0xFF);
  uc->address_spaces->add_memory(eeprom);
  uc->memchips->add_memory(chip);
  // Both ends of the range are inclusive, hence the size minus one. The decoder is activated
  // before the fill below, which writes through the address space and not to the chip.
  auto *decoder = new cl_address_decoder(eeprom, chip, 0, xt_storage_size - 1, 0);
  eeprom->get_decoders()->add(decoder);
  decoder->activate(nullptr);
  for (t_addr a = 0; a < xt_storage_size; a++)
    eeprom->write(a, 0xFF);
}

// Every register is an 8-bit cell with the mask 0xFF that can be written,
// its byte stored next to the one of the offset before.
void xt_boot_hw::check_register_cells()
{
  // The top of the flash window is tested here too, since take_flash_window later registers cells
  // up to that address.
  if (!rom || !rom->valid_address(xt_flash_window_last))
    throw std::runtime_error(unexpected_register_storage);
  const auto *first = static_cast<const uint8_t *>(rom->get_cell(0)->get_data());
  for (unsigned offset = 0; offset < xt_register_window; offset++) {
    // reg() reaches each byte as registers[offset], past the cell object. That works only if the
    // cell adds no masking of its own and its data lies exactly offset bytes after that of cell 0.
    cl_memory_cell *c = rom->get_cell(offset);
    if (c->get_width() != 8 || c->get_mask() != 0xFF || c->get_flag(RO) || c->get_data() != first + offset)
      throw std::runtime_error(unexpected_register_storage);
  }
}

// The order matters: the guards are set through reg_cell, which the loop fills first.
void xt_boot_hw::take_register_cells()
{
  for (unsigned offset = 0; offset < xt_register_window; offset++)
    reg_cell[offset] = register_cell(rom, offset);
  registers = static_cast<uint8_t *>(reg_cell[0]->get_data());
  guard_register_reads();
}

// Reads that only serve the stored byte skip the hook (read below): a
// modelled register read as stored does so inside and outside an
// instruction; TCNT and TCx do so while fast flag clear is off. Writes
// always take the hook, and so do unmodelled registers, pins and the
// module reads that act.
void xt_boot_hw::guard_register_reads()
{
  // A guard is the address of a word, and the hook is skipped while that word is 0. plain_read
  // stays 0 for good, whereas timer_fast_clear changes at run time with TSCR1.
  for (unsigned offset = 0; offset < xt_register_window; offset++) {
    const xt_register &r = xt_register_map[offset];
    if (r.module != xt_module::none && r.read == xt_read::stored)
      reg_cell[offset]->guard_hw_reads(this, &plain_read);
    else if (r.module == xt_module::timer && r.read == xt_read::module)
      reg_cell[offset]->guard_hw_reads(this, &timer_fast_clear);
  }
}

// A read of the window needs the hook only while its block is busy.
void xt_boot_hw::take_flash_window()
{
  // Each cell points at the countdown of its own block, so a busy block does not slow down reads
  // of the other.
  for (t_addr a = xt_flash_window_first; a <= xt_flash_window_last; a++)
    register_cell(rom, a)->guard_hw_reads(this, &flash[xt_flash_block(a)].busy_countdown);
}

// --------------------------------------------------------------------- reset

void xt_boot_hw::reset()
{
  // Closes the open batch window, whose room and work were worked out from the state about to be
  // replaced.
  reschedule();
  for (unsigned offset = 0; offset < xt_register_window; offset++)
    reg(offset) = xt_register_map[offset].reset;
  // Cells marked kept_by_reset hold their value, so a setup made through them survives.
  for (const xt_fixture_cell &c : xt_fixture_cells)
    if (!c.kept_by_reset)
      cell(c.index) = c.reset;
  // The loop above stored TSCR1 directly, past write(), so the read guard has to be derived again
  // from the new byte.
  look_at_fast_clear();
  model_fault = false;
  bus_cycles = 0;
  printed_events = 0;
  pt1_pulse_count = adc_conversions = irq_count = timer_edges = timer_matches = cop_services = 0;
  irq_vector = 0;
  generators_reset();
  timer_reset();
  modulus_reset();
  clock_reset();
  atd_reset();
  sci_reset();
  spi_reset();
  flash_reset();
}

// ------------------------------------------------------------ cell access

bool xt_boot_hw::in_instruction() const { return controller && controller->in_instruction; }

uint32_t xt_boot_hw::instruction_address() const { return controller ? controller->instPC & 0xFFFF : 0; }

t_mem xt_boot_hw::read(cl_memory_cell *cell)
{
  t_addr address;
  // A cell from outside the main address space can still be a fixture cell. For those a null value
  // pointer makes cfg_write serve a read.
  if (!rom->is_own_cell(cell, &address)) {
    t_addr index;
    if (cfg && cfg->is_own_cell(cell, &index))
      return cfg_write(cell, int(index), nullptr);
    return cell->get();
  }
  if (address >= xt_register_window) {
    // The stored byte is still returned after the report; it is the model fault that halts the
    // run.
    if (flash[xt_flash_block(address)].busy_countdown && in_instruction()) [[unlikely]]
      report_unmodelled(address, xt_unmodelled::busy_flash_read);
    return cell->get();
  }
  // Keeps tool reads free of side effects: modulus_read, for one, would clear MCZF under fast flag
  // clear.
  if (!in_instruction())
    return cell->get();
  const xt_register &r = xt_register_map[address];
  if (r.module == xt_module::none) {
    report_unmodelled(address, xt_unmodelled::read);
    return cell->get();
  }
  switch (r.read) {
  case xt_read::stored:
    break;
  case xt_read::pins:
    return port_value(address);
  case xt_read::zero:
    return 0;
  case xt_read::module:
    return module_read(r.module, address);
  }
  return cell->get();
}

void xt_boot_hw::write(cl_memory_cell *cell, t_mem *val)
{
  if (!val)
    return;
  // Done for tool and fixture writes as well, since any of them may start a countdown or move a
  // pin that the open window did not count on.
  reschedule();
  t_addr address;
  if (!rom->is_own_cell(cell, &address)) {
    t_addr index;
    if (cfg && cfg->is_own_cell(cell, &index))
      cfg_write(cell, int(index), val);
    return;
  }
  // The byte stored for TSCR1 sets the timer's read guard.
  if (!in_instruction()) {
    // Here the value is stored as given, without masks, so the guard follows the raw byte.
    if (address == xt_reg::TSCR1)
      set_fast_clear(*val & xt_tscr1_fast_clear);
    return;
  }
  // On return *val is the byte the cell stores. It is preset to the old byte, so the early returns
  // for flash and unmodelled registers leave the cell unchanged.
  const uint8_t old = uint8_t(cell->get());
  const uint8_t value = uint8_t(*val);
  *val = old;
  if (address >= xt_register_window) {
    flash_cpu_write(address, value);
    return;
  }
  const xt_register &r = xt_register_map[address];
  if (r.module == xt_module::none) {
    report_unmodelled(address, xt_unmodelled::write);
    return;
  }
  if (r.write == xt_write::module)
    *val = module_write(r.module, address, value);
  else
    *val = xt_register_write(r, old, value);
  // Tests the byte after the hook or the masks, not the one the CPU wrote, so the guard agrees
  // with what TSCR1 will hold.
  if (address == xt_reg::TSCR1)
    set_fast_clear(*val & xt_tscr1_fast_clear);
}

// The register map's module field names the hook; a module without a hook of
// that kind reads its stored byte and stores by the masks.
uint8_t xt_boot_hw::module_read(xt_module module, unsigned offset)
{
  switch (module) {
  case xt_module::timer:
    return timer_read(offset);
  case xt_module::modulus_counter:
    return modulus_read(offset);
  case xt_module::atd:
    return atd_read(offset);
  // Both serial interfaces share one hook, which tells them apart by the offset.
  case xt_module::sci0:
  case xt_module::sci1:
    return sci_read(offset);
  case xt_module::spi:
    return spi_read(offset);
  case xt_module::none:
  case xt_module::block:
  case xt_module::ports:
  case xt_module::interrupts:
  case xt_module::clock:
  case xt_module::pwm:
  case xt_module::flash:
    break;
  }
  return reg(offset);
}

uint8_t xt_boot_hw::module_write(xt_module module, unsigned offset, uint8_t value)
{
  switch (module) {
  case xt_module::block:
    return block_write(offset, value);
  case xt_module::ports:
    return ports_write(offset, value);
  case xt_module::interrupts:
    return interrupts_write(offset, value);
  case xt_module::clock:
    return clock_write(offset, value);
  case xt_module::timer:
    return timer_write(offset, value);
  case xt_module::modulus_counter:
    return modulus_write(offset, value);
  case xt_module::atd:
    return atd_write(offset, value);
  case xt_module::pwm:
    return pwm_write(offset, value);
  case xt_module::sci0:
  case xt_module::sci1:
    return sci_write(offset, value);
  case xt_module::spi:
    return spi_write(offset, value);
  case xt_module::flash:
    return flash_write(offset, value);
  // write() reports such registers before it dispatches, so only a direct caller gets here.
  case xt_module::none:
    break;
  }
  return xt_register_write(xt_register_map[offset], reg(offset), value);
}

void xt_boot_hw::report_unmodelled(uint32_t address, const char *text)
{
  // Only the first report prints; later ones are dropped until reset clears the fault.
  if (model_fault)
    return;
  xt_unmodelled_line(text, address, instruction_address()).print();
  model_fault = true;
  step_setting_changes.fetch_add(1, std::memory_order_relaxed);
}

// --------------------------------------------------- the block's registers

uint8_t xt_boot_hw::block_write(unsigned offset, uint8_t value)
{
  // The two accepted values differ only in bit 4. Any other value raises the fault and answers the
  // old byte, so the register keeps its setting.
  if (value == 0x01 || value == 0x11)
    return value;
  report_unmodelled(offset, xt_unmodelled::alternate_calram_mapping);
  return reg(offset);
}

uint8_t xt_boot_hw::pwm_write(unsigned offset, uint8_t value)
{
  // Only 0, with every channel off, is accepted. Writing 0x02, for example, raises the fault and
  // leaves the old byte in place.
  if (value == 0)
    return 0;
  report_unmodelled(offset, xt_unmodelled::pwm_channel_enable);
  return reg(offset);
}

// ----------------------------------------------------------- status report

void xt_boot_hw::print_info(cl_console_base *con)
{
  if (!con)
    return;
  // The report takes registers through reg() and reg16(), not through the read hooks, so printing
  // it clears no flag and disturbs no module.
  con->printf("DA660 partial peripherals; not a full engine model\n");
  con->printf("PLL_LOCK=%u MCCNT=%u MC_LOAD=%u MCZF=%u FAULT=%u\n", unsigned(reg(xt_reg::CRGFLG) >> 3 & 1),
              unsigned(modulus.counter), unsigned(modulus.load), unsigned(reg(xt_reg::MCFLG) >> 7),
              unsigned(model_fault));
  con->printf("ADC_BUSY=%u ADC_SLOT=%u ADC_CONVERSIONS=%u ADC_SEQUENCES=%u SCF=%u CCF=%02x IRQ_COUNT=%u "
              "IRQ_VECTOR=%04x\n",
              unsigned(atd.running), unsigned(atd.result_slot), unsigned(adc_conversions), unsigned(atd.sequences),
              unsigned(reg(xt_reg::ATDSTAT0) >> 7), unsigned(reg(xt_reg::ATDSTAT1)), unsigned(irq_count),
              unsigned(irq_vector));
  con->printf("TCNT=%u TIMER_OUT=%02x CAPTURES=%u COMPARES=%u RTI_EVENTS=%u COP_SERVICES=%u SPI_BYTES=%u "
              "SPI_DROPPED=%u\n",
              unsigned(reg16(xt_reg::TCNT)), unsigned(timer.output_levels), unsigned(timer_edges),
              unsigned(timer_matches), unsigned(clock.rti_events), unsigned(cop_services), unsigned(spi.bytes),
              unsigned(spi.dropped));
  // Status comes from each block's own state, because the FSTAT register shows just the block that
  // FCNFG bit 0 selects.
  for (unsigned b = 0; b < xt_flash_block_count; b++)
    con->printf("FLASH%u_PROGRAMS=%u FLASH%u_ERASES=%u FLASH%u_STATUS=%02x\n", b, unsigned(flash[b].programs), b,
                unsigned(flash[b].erases), b, unsigned(flash[b].fstat));
  for (unsigned n = 0; n < xt_sci_count; n++) {
    const unsigned bdh = xt_reg::SCI0BDH + n * xt_sci_register_stride;
    // The divisor has 13 bits: the low five of the high byte, then the whole low byte. High 0x21
    // and low 0x38 give 0x01 << 8 | 0x38 = 312; the upper three bits are dropped.
    const unsigned divisor = unsigned(reg(bdh) & 0x1F) << 8 | reg(bdh + 1);
    con->printf("SCI%u_TX=%u SCI%u_RX=%u SCI%u_DROPPED=%u SCI%u_DIVISOR=%u\n", n, unsigned(sci[n].tx_count), n,
                unsigned(sci[n].rx_count), n, unsigned(sci[n].dropped), n, divisor);
  }
  con->printf("EEPROM_READS=%u EEPROM_WRITES=%u EEPROM_BUSY=%u\n", unsigned(storage.reads),
              unsigned(storage.writes), unsigned(storage.busy_countdown));
  // The cast matches %llu on platforms where uint64_t is unsigned long.
  con->printf("BUS_CYCLES=%llu PULSES=%u PULSE_RUNNING=%u\n", static_cast<unsigned long long>(bus_cycles),
              unsigned(pt1_pulse_count), unsigned(cell(xt_cell::pt1_run)));
  con->printf("VSS_PULSES=%u VSS_INTERVAL=%u\n", unsigned(generators.pt2_pulse_count),
              unsigned(cell(xt_cell::pt2_period)));
}
