/*
 * Paints each port as a small text block on a terminal and turns key presses into changes of its
 * input pins. add_port copies a description into a record, draw_frame paints the fixed labels and
 * keys, and update_display fills in the values, skipping ports that still match their cached
 * values unless forced. handle_key only writes the input cell; the changed bit appears at the next
 * update. Without an io nothing is drawn and no key is taken.
 */
#include "framework/port_display.h"

#include "framework/console_base.h"
#include "framework/stream.h"
#include "framework/uc.h"

int cl_port_data::init()
{
  // add_port copies this width into the record, so a description for a port of another size must
  // set it after init.
  width = 8;
  return 0;
}

cl_port_ui::cl_port_ui(cl_uc *auc, int aid, int anumber, const char *aname)
  : cl_hw(auc, aid, anumber, aname), act_port(-1)
{
}

bool cl_port_ui::add_port(cl_port_data *d, int index)
{
  if (!d || index < 0 || index >= port_count || pd[index].cell_out)
    return false;
  cl_port_data &p = pd[index];
  p.cell_out = d->cell_out;
  p.cell_in = d->cell_in;
  p.cell_dir = d->cell_dir;
  p.cache_out = p.cell_out ? p.cell_out->get() : 0;
  p.cache_in = p.cell_in ? p.cell_in->read() : 0;
  p.cache_dir = p.cell_dir ? p.cell_dir->read() : 0;
  p.keyset = d->keyset;
  p.basx = d->basx;
  p.basy = d->basy;
  p.width = d->width;
  p.set_name(d->get_name());
  // The first port added becomes the selected one.
  if (act_port < 0)
    act_port = index;
  return true;
}

void cl_port_ui::make_io() { make_io_of_kind("port"); }

void cl_port_ui::new_io(cl_f *input, cl_f *output)
{
  cl_hw::new_io(input, output);
  if (!io)
    return;
  io->mouse_on();
  io->printf("\033[2 q");
  if (input)
    input->set_escape(true);
}

void cl_port_ui::draw_frame()
{
  if (!io)
    return;
  io->clear_screen();
  cl_hw::draw_frame();
  for (cl_port_data &p : pd) {
    if (!p.cell_out)
      continue;
    static const char *const labels[] = { "Out ", "Bit ", "In  ", "Key " };
    // The labels take rows basy + 1 to basy + 4 and are four characters wide, so the bits start at
    // column basx + 4.
    for (int k = 0; k < 4; k++) {
      io->goto_xy(p.basx, p.basy + 1 + k);
      io->printf("%s", labels[k]);
    }
    const char *keys = p.keyset.c_str() ? p.keyset.c_str() : "";
    // The cursor still stands behind the "Key " label, which puts each key under the column of its
    // bit.
    for (int j = 0; j < p.width && keys[j]; j++)
      io->printf("%c", keys[j]);
    p.cache_out = p.cell_out->get();
    p.cache_in = p.cell_in ? p.cell_in->read() : 0;
  }
  // Must be forced: the screen was cleared and the caches were just refreshed, so the ports would
  // otherwise count as unchanged.
  update_display(true);
}

// Shifting a 32-bit value by 32 or more is undefined, so higher bits read as 0.
static bool bit_of(uint32_t v, int b) { return b < 32 && ((v >> b) & 1); }

void cl_port_ui::update_display(bool force)
{
  if (!io)
    return;
  io->hide_cursor();
  for (int n = 0; n < port_count; n++) {
    cl_port_data &p = pd[n];
    if (!p.cell_out)
      continue;
    int w = p.width, h = w / 4, c = p.basx, r = p.basy;
    io->goto_xy(c, r);
    // The name is redrawn on every call, in reverse video for the selected port, so a new
    // selection shows even if no value changed.
    io->printf("\033[%dm", n == act_port ? 7 : 0);
    if (p.has_nonempty_name())
      io->printf("%s", p.get_name());
    else
      io->printf("port_%d", n);
    io->printf("\033[0m");
    uint32_t o = p.cell_out->get();
    uint32_t i = p.cell_in ? p.cell_in->read() : 0;
    uint32_t d = p.cell_dir ? p.cell_dir->read() : 0;
    bool changed = o != p.cache_out || i != p.cache_in || (p.cell_dir && d != p.cache_dir);
    if (!force && !changed)
      continue;
    p.cache_out = o;
    p.cache_in = i;
    p.cache_dir = d;
    io->goto_xy(c + 4, r + 1);
    // The highest bit comes first, and bits not set as outputs show a dot: out 0x05 with direction
    // 0x0f gives "....-*-*".
    for (int b = w - 1; b >= 0; b--) {
      if (p.cell_dir && !bit_of(d, b))
        io->printf(".");
      else
        io->printf("%c", bit_of(o, b) ? '*' : '-');
    }
    io->goto_xy(c + w + 5, r + 1);
    io->printf("%0*x", h, unsigned(o));
    io->goto_xy(c + 4, r + 3);
    for (int b = w - 1; b >= 0; b--)
      io->printf("%c", bit_of(i, b) ? '*' : '-');
    io->goto_xy(c + w + 5, r + 3);
    io->printf("%0*x", h, unsigned(i));
    // Without a direction cell a bit is highlighted if either side has it set; with one, the input
    // value alone counts.
    uint32_t both = p.cell_dir ? i : (i | o);
    io->goto_xy(c + 4, r + 2);
    for (int b = w - 1; b >= 0; b--)
      io->printf("\033[%dm%d", bit_of(both, b) ? 7 : 0, b % 8);
    io->printf("\033[0m ");
    io->printf("%0*x", h, unsigned(both));
  }
  io->show_cursor();
  cl_hw::update_display(force);
  if (act_port >= 0)
    io->goto_xy(pd[act_port].basx + 4, pd[act_port].basy + 1);
  else
    io->goto_xy(1, 1);
}

bool cl_port_ui::handle_key(int key)
{
  if (!io)
    return false;
  if (key >= 0 && key < 128) {
    for (cl_port_data &p : pd) {
      if (!p.cell_out || !p.cell_in)
        continue;
      const char *keys = p.keyset.c_str() ? p.keyset.c_str() : "";
      for (int j = 0; j < p.width && keys[j]; j++) {
        if (keys[j] == ' ' || keys[j] != key)
          continue;
        // Keys are listed from the highest bit down: with width 8 the first key toggles bit 7 and
        // the last bit 0.
        int b = p.width - 1 - j;
        p.cell_in->write(p.cell_in->read() ^ (t_mem(1) << b));
        io->goto_xy(1, 1);
        return true;
      }
    }
  }
  io->goto_xy(1, 24);
  io->printf("\033[K");
  bool r = cl_hw::handle_key(key);
  // A key may have passed the terminal on.
  if (io)
    io->goto_xy(1, 1);
  return r;
}

void cl_dreg::print_info(cl_console_base *con)
{
  if (uc && con)
    uc->print_registers(con);
}
