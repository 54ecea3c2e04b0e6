// Element displays on real terminals (openpty) and on pipes: the display
// console, its keys, the status line, the port display, and who owns what.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/app.h"
#include "console/commander.h"
#include "console/hw_io.h"
#include "console/stream.h"
#include "console/tests/test_cmds.h"
#include "framework/port_display.h"
#include "framework/sim.h"
#include "framework/tests/toy_uc.h"

namespace {

// A controller without elements of its own: each test adds what it shows.
struct bare_controller : toy::controller
{
  using toy::controller::controller;
  void create_hw_elements() override {}
};

struct bare_sim : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new bare_controller(this); }
};

struct counting_hw : cl_hw
{
  counting_hw(cl_uc *u, int n) : cl_hw(u, 1, n, "timer") {}
  void reset() override { resets++; }
  int resets = 0;
};

// What arrives on a descriptor until the text is there (or 5 s pass).
std::string read_until(int fd, const std::string &want, std::string *all = nullptr)
{
  std::string got;
  for (int waited = 0; got.find(want) == std::string::npos && waited < 5000;) {
    struct pollfd p = { fd, POLLIN, 0 };
    if (poll(&p, 1, 50) <= 0) {
      waited += 50;
      continue;
    }
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
      break;
    got.append(buf, size_t(n));
  }
  if (all)
    *all += got;
  return got;
}

std::string file_text(FILE *f, bool clear = true)
{
  fflush(f);
  std::string s;
  rewind(f);
  for (int c; (c = fgetc(f)) != EOF;)
    s += char(c);
  if (clear) {
    if (ftruncate(fileno(f), 0) != 0)
      s += "<truncate failed>";
    rewind(f);
  }
  return s;
}

size_t count_of(const std::string &text, const std::string &part)
{
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

struct session
{
  session()
  {
    current_application = &app;
    app.quiet = 1;
    app.make_options();
    app.set_option_text("black_and_white", "1");
    app.cmdset = test_cmds::make_set();
    app.commander = commander = new cl_commander(&app, app.cmdset);
    sim = new bare_sim(&app);
    sim->init();
    app.set_simulator(sim);
    uc = sim->uc();
  }
  ~session()
  {
    app.remove_simulator();
    delete app.commander;
    app.commander = nullptr;
    for (int fd : fds)
      close(fd);
    for (FILE *f : files)
      fclose(f);
    current_application = nullptr;
  }
  template <class T> T *add(T *h)
  {
    uc->init_and_add_hw(h);
    return h;
  }
  // A pipe: its reading end as a stream, its writing end returned.
  cl_f *pipe_input(int *feed)
  {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
      return nullptr;
    fds.push_back(p[0]);
    *feed = p[1];
    return new_fd_io(p[0], "r");
  }
  cl_f *file_output(FILE **f)
  {
    *f = tmpfile();
    files.push_back(*f);
    return new_fd_io(fileno(*f), "w");
  }
  // A terminal: both streams on its slave end, the master returned.
  bool terminal(cl_f **in, cl_f **out, int *master)
  {
    int m = -1, s = -1;
    if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0)
      return false;
    fds.push_back(m);
    fds.push_back(s);
    *master = m;
    *in = new_fd_io(s, "r");
    *out = new_fd_io(s, "w");
    return true;
  }
  // A terminal given to the element as its display; the master returned
  // once the frame is drawn.
  int terminal_display(cl_hw *h, cl_f **in, cl_f **out)
  {
    int master = -1;
    if (!terminal(in, out, &master))
      return -1;
    h->new_io(*in, *out);
    read_until(master, "\033[0J\n");
    return master;
  }
  // Lets the commander serve the console once its input is there.
  bool serve(cl_console_base *con)
  {
    for (int waited = 0; waited < 5000; waited += 10) {
      if (con->input() && con->has_input()) {
        commander->proc_input();
        return true;
      }
      struct pollfd p = { con->input_fd(), POLLIN, 0 };
      poll(&p, 1, 10);
    }
    return false;
  }
  cl_app app;
  cl_commander *commander;
  cl_sim *sim;
  cl_uc *uc;
  std::vector<int> fds;
  std::vector<FILE *> files;
};

void feed(int fd, const std::string &bytes)
{
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

TEST(DisplayConsole, KeysWithoutElementAreReportedOnTerminalAndPipe)
{
  session s;
  // On a pipe, printing into a file.
  int feed_fd;
  FILE *out;
  cl_hw_io *piped = new cl_hw_io(nullptr, &s.app);
  s.commander->add_console(piped);
  piped->replace_io(false, s.pipe_input(&feed_fd), s.file_output(&out));
  feed(feed_fd, "A\001");
  ASSERT_TRUE(s.serve(piped));
  ASSERT_TRUE(s.serve(piped));
  EXPECT_EQ(file_text(out),
            "Unhandled hwio command: A 65 0x41\n"
            "Unhandled hwio command: ? 1 0x01\n");
  EXPECT_FALSE(piped->counted());
  // The end of that input closes its streams; the console stays.
  close(feed_fd);
  ASSERT_TRUE(s.serve(piped));
  EXPECT_EQ(piped->input(), nullptr);
  EXPECT_EQ(piped->output(), nullptr);
  int index;
  EXPECT_TRUE(s.commander->cons->find_index(piped, &index));

  // On a terminal: the same lines, and the console keeps the program alive.
  cl_f *in, *tout;
  int master;
  ASSERT_TRUE(s.terminal(&in, &tout, &master));
  cl_hw_io *term = new cl_hw_io(nullptr, &s.app);
  s.commander->add_console(term);
  EXPECT_FALSE(term->counted());
  term->replace_io(false, in, tout);
  in->interactive(nullptr);
  in->flush_line();
  EXPECT_TRUE(term->counted());
  EXPECT_EQ(s.commander->count_consoles(), 1);
  feed(master, "A");
  ASSERT_TRUE(s.serve(term));
  feed(master, "\001");
  ASSERT_TRUE(s.serve(term));
  // A terminal beyond the standard descriptors is a raw line: no CR added.
  EXPECT_EQ(read_until(master, "0x01\n"),
            "Unhandled hwio command: A 65 0x41\n"
            "Unhandled hwio command: ? 1 0x01\n");
  // Flagged without banner and no prompt of its own.
  EXPECT_TRUE(term->get_flag(CONS_NOWELCOME));
}

TEST(DisplayConsole, MadeOnceByKindNamedAndAddedToTheCommander)
{
  session s;
  cl_hw *plain = s.add(new cl_hw(s.uc, 1, 3, "timer"));
  cl_port_ui *ports = s.add(new cl_port_ui(s.uc));
  EXPECT_EQ(plain->get_io(), nullptr);
  plain->make_io();
  ports->make_io();
  cl_console_base *c = plain->get_io();
  ASSERT_NE(c, nullptr);
  plain->make_io();
  EXPECT_EQ(plain->get_io(), c);
  EXPECT_STREQ(c->get_name(), "timer[3]");
  EXPECT_TRUE(c->get_flag(CONS_NOWELCOME));
  EXPECT_EQ(c->display_element(), plain);
  EXPECT_NE(dynamic_cast<cl_hw_io *>(c), nullptr);
  EXPECT_EQ(dynamic_cast<cl_port_io *>(c), nullptr);
  EXPECT_NE(dynamic_cast<cl_port_io *>(ports->get_io()), nullptr);
  EXPECT_STREQ(ports->get_io()->get_name(), "dport[0]");
  EXPECT_EQ(s.commander->cons->count, 2);
  EXPECT_EQ(s.commander->count_consoles(), 0);
  EXPECT_EQ(new_hw_io(&s.app, plain, "nothing"), nullptr);
  // Without a commander no display is made.
  session t;
  delete t.app.commander;
  t.app.commander = nullptr;
  cl_hw *lone = t.add(new cl_hw(t.uc, 1, 0, "timer"));
  lone->make_io();
  EXPECT_EQ(lone->get_io(), nullptr);
}

// The halves of a terminal arrive apart: new_i keeps the output, new_o the
// input; streams that no element takes are closed.
TEST(DisplayConsole, StreamsArriveApartAndUntakenOnesClose)
{
  session s;
  cl_hw *h = s.add(new cl_hw(s.uc, 1, 0, "timer"));
  int feed_fd;
  FILE *out;
  cl_f *o = s.file_output(&out);
  h->new_o(o);
  cl_console_base *con = h->get_io();
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->input(), nullptr);
  EXPECT_EQ(con->output(), o);
  EXPECT_EQ(file_text(out).rfind("\033[2J\033[1;1H[^s]", 0), 0u);
  cl_f *i = s.pipe_input(&feed_fd);
  h->new_i(i);
  EXPECT_EQ(con->input(), i);
  EXPECT_EQ(con->output(), o);
  EXPECT_TRUE(i->get_escape());
  EXPECT_FALSE(i->get_line_editing());
  // Keys with no action are left unhandled; the console stays quiet.
  feed(feed_fd, "z");
  ASSERT_TRUE(s.serve(con));
  EXPECT_EQ(file_text(out), "\033[2J\033[1;1H[^s] Start/stop  [^t] reseT  [^q] Quit  [^o] clOse  [^l] redraw\n"
                            "\033[2;1H[^n] chaNge display  Time: \033[2;66Htimer[0]     \033[3;1H\033[2K\033[0J\n"
                            "\033[3;1H\033[K");
  // No element to take them: both streams are closed.
  con->attach_to_hw(nullptr);
  EXPECT_EQ(con->input(), nullptr);
  EXPECT_EQ(con->output(), nullptr);
  EXPECT_EQ(h->get_io(), con);
}

// The frame and the status on a pipe, byte for byte: row 1 the menu and
// the run state at column 66, row 2 the time right after "Time: " and the
// element's name at column 66.
TEST(DisplayConsole, FrameAndStatusBytes)
{
  session s;
  cl_hw *h = s.add(new cl_hw(s.uc, 1, 0, "timer"));
  int feed_fd;
  FILE *out;
  h->new_io(s.pipe_input(&feed_fd), s.file_output(&out));
  const std::string frame =
    "\033[1;1H[^s] Start/stop  [^t] reseT  [^q] Quit  [^o] clOse  [^l] redraw\n"
    "\033[2;1H[^n] chaNge display  Time: \033[2;66Htimer[0]     \033[3;1H\033[2K\033[0J\n";
  EXPECT_EQ(file_text(out), "\033[2J" + frame);
  EXPECT_EQ(std::string("[^n] chaNge display  Time: ").size() + 1, 28u);
  EXPECT_EQ(std::string("[^s] Start/stop  [^t] reseT  [^q] Quit  [^o] clOse  [^l] redraw").size(),
            63u);

  // A forced status draws both; an unforced one only what changed.
  s.uc->ticks->time = 12.345;
  h->draw_status(true);
  EXPECT_EQ(file_text(out), "\033[1;66HStop\033[2;28H12345 ms");
  h->draw_status(false);
  EXPECT_EQ(file_text(out), "");
  s.uc->ticks->time = 0;
  h->draw_status(false);
  EXPECT_EQ(file_text(out), "\033[2;28H0 ms                ");
  s.uc->ticks->time = 0.0015;
  h->refresh_display();
  EXPECT_EQ(file_text(out), "\033[?25l\033[4;1Htimer[0] ON\n\033[2;28H1 ms\033[?25h");
  s.sim->state |= SIM_GO;
  h->refresh_display();
  EXPECT_EQ(file_text(out), "\033[?25l\033[4;1Htimer[0] ON\n\033[1;66HRun \033[?25h");
  s.sim->state &= ~unsigned(SIM_GO);
}

TEST(DisplayKeys, RunStopResetQuitAndUnhandledOnATerminal)
{
  session s;
  counting_hw *h = s.add(new counting_hw(s.uc, 0));
  cl_f *in, *out;
  int master = s.terminal_display(h, &in, &out);
  ASSERT_GE(master, 0);
  cl_console_base *con = h->get_io();
  ASSERT_NE(con, nullptr);
  EXPECT_TRUE(con->counted());
  EXPECT_FALSE(in->get_line_editing());

  const std::string clear_line = "\033[3;1H\033[K";
  struct key_case
  {
    const char *key;
    std::string shown;
    bool running_after;
  };
  const key_case cases[] = {
    { "\023", clear_line + "Simulation started.", true },
    { "\023", clear_line + "Simulation stopped.", false },
    { "\007", clear_line + "Simulation started.", true },
    { "\022", clear_line + "Simulation stopped.", false },
    { "\024", clear_line + "CPU reset.", false },
    { "\001", clear_line, false },   // no action: only the message line cleared
  };
  for (const key_case &k : cases) {
    feed(master, k.key);
    ASSERT_TRUE(s.serve(con));
    EXPECT_EQ(read_until(master, k.shown), k.shown) << int(k.key[0]);
    EXPECT_EQ(s.sim->running(), k.running_after) << int(k.key[0]);
  }
  EXPECT_EQ(h->resets, 1);
  EXPECT_EQ(s.sim->state & SIM_QUIT, 0u);

  // The status after a start shows "Run ".
  s.sim->start_or_stop(110);
  h->refresh_display();
  EXPECT_NE(read_until(master, "Run \033[?25h").find("\033[1;66HRun \033[?25h"), std::string::npos);
  s.sim->stop(110);

  // Ctrl-P steps once; Ctrl-Q asks to quit.
  uint32_t ticks = s.uc->tick_count();
  feed(master, "\020");
  ASSERT_TRUE(s.serve(con));
  EXPECT_EQ(read_until(master, clear_line), clear_line);
  EXPECT_EQ(s.uc->tick_count(), ticks + 1);
  feed(master, "\021");
  ASSERT_TRUE(s.serve(con));
  EXPECT_EQ(read_until(master, "Exit simulator."), clear_line + "Exit simulator.");
  EXPECT_NE(s.sim->state & SIM_QUIT, 0u);
}

// Ctrl-N with no free element keeps the display; otherwise the next free
// one, after this element and then from the start, takes the terminal.
TEST(DisplayKeys, ChangeDisplayPassesTheTerminalToTheNextFreeElement)
{
  session s;
  cl_hw *a = s.add(new cl_hw(s.uc, 1, 0, "timer"));
  cl_f *in, *out;
  int master = s.terminal_display(a, &in, &out);
  ASSERT_GE(master, 0);
  feed(master, "\016");
  ASSERT_TRUE(s.serve(a->get_io()));
  EXPECT_EQ(read_until(master, "displayer."), "\033[3;1H\033[KNo other displayer.");
  EXPECT_EQ(a->get_io()->input(), in);

  cl_hw *b = s.add(new cl_hw(s.uc, 1, 1, "timer"));
  cl_hw *c = s.add(new cl_hw(s.uc, 2, 0, "pia"));
  // b holds a stream already: c is next.
  int spare_feed;
  b->new_i(s.pipe_input(&spare_feed));
  EXPECT_TRUE(b->get_io()->input()->get_escape());
  feed(master, "\016");
  ASSERT_TRUE(s.serve(a->get_io()));
  EXPECT_NE(read_until(master, "pia[0]").find("pia[0]"), std::string::npos);
  EXPECT_EQ(a->get_io()->input(), nullptr);
  EXPECT_EQ(a->get_io()->output(), nullptr);
  EXPECT_EQ(c->get_io()->input(), in);
  EXPECT_EQ(c->get_io()->output(), out);
  EXPECT_EQ(c->get_io()->display_element(), c);
  // From c the search wraps round to a, the first free one.
  EXPECT_EQ(c->next_displayer(), a);
  EXPECT_EQ(s.uc->hws->next_displayer(nullptr), nullptr);
  EXPECT_EQ(s.commander->count_consoles(), 1);
}

// Ctrl-O gives the terminal to a new command console: banner and prompt
// once, and line editing back.
TEST(DisplayKeys, CloseReturnsTheTerminalToACommandConsole)
{
  session s;
  s.app.quiet = 0;
  cl_hw *h = s.add(new cl_hw(s.uc, 1, 0, "timer"));
  cl_f *in, *out;
  int master = s.terminal_display(h, &in, &out);
  ASSERT_GE(master, 0);
  feed(master, "\017");
  ASSERT_TRUE(s.serve(h->get_io()));
  std::string shown = read_until(master, "> ");
  EXPECT_EQ(shown.rfind("\033[3;1H\033[KClosing display.\033[2J", 0), 0u) << shown;
  EXPECT_EQ(count_of(shown, "Copyright"), 1u);
  EXPECT_EQ(count_of(shown, "> "), 1u);
  EXPECT_EQ(h->get_io()->input(), nullptr);
  ASSERT_EQ(s.commander->cons->count, 2);
  cl_console_base *command = static_cast<cl_console_base *>(s.commander->cons->at(1));
  EXPECT_EQ(command->input(), in);
  EXPECT_EQ(command->display_element(), nullptr);
  EXPECT_TRUE(in->get_line_editing());
  // A command runs there.
  feed(master, "app\r");
  ASSERT_TRUE(s.serve(command));
  EXPECT_NE(read_until(master, "app:app").find("app:app"), std::string::npos);

  // Without an output stream no console is made, and the input goes.
  cl_hw *lone = s.add(new cl_hw(s.uc, 1, 1, "timer"));
  int feed_fd;
  lone->new_i(s.pipe_input(&feed_fd));
  ASSERT_NE(lone->get_io()->input(), nullptr);
  lone->get_io()->return_to_console();
  EXPECT_EQ(lone->get_io()->input(), nullptr);
  EXPECT_EQ(s.commander->cons->count, 3);
}

TEST(DisplayKeys, EndOfInputClosesTheStreamsTheConsoleStays)
{
  session s;
  cl_hw *h = s.add(new cl_hw(s.uc, 1, 0, "timer"));
  int feed_fd;
  FILE *out;
  h->new_io(s.pipe_input(&feed_fd), s.file_output(&out));
  cl_console_base *con = h->get_io();
  EXPECT_FALSE(con->counted());
  close(feed_fd);
  ASSERT_TRUE(s.serve(con));
  EXPECT_EQ(con->input(), nullptr);
  EXPECT_EQ(con->output(), nullptr);
  EXPECT_EQ(h->get_io(), con);
  int index;
  EXPECT_TRUE(s.commander->cons->find_index(con, &index));
  // A terminal's end (its other side gone) does the same.
  cl_hw *t = s.add(new cl_hw(s.uc, 1, 1, "timer"));
  cl_f *in, *tout;
  int master;
  ASSERT_TRUE(s.terminal(&in, &tout, &master));
  t->new_io(in, tout);
  close(master);
  s.fds.erase(std::find(s.fds.begin(), s.fds.end(), master));
  ASSERT_TRUE(s.serve(t->get_io()));
  EXPECT_EQ(t->get_io()->input(), nullptr);
  EXPECT_EQ(t->get_io()->output(), nullptr);
}

// Destroying a console clears its element's pointer; destroying an element
// removes its console through the commander. Either order leaves nothing
// dangling (the sanitizer build checks it).
TEST(DisplayOwnership, EitherOrderLeavesNothingDangling)
{
  {
    session s;
    cl_hw *h = s.add(new cl_hw(s.uc, 1, 0, "timer"));
    int feed_fd;
    FILE *out;
    h->new_io(s.pipe_input(&feed_fd), s.file_output(&out));
    ASSERT_NE(h->get_io(), nullptr);
    // The commander first: the element forgets its console.
    delete s.app.commander;
    s.app.commander = nullptr;
    EXPECT_EQ(h->get_io(), nullptr);
    h->refresh_display();
    EXPECT_FALSE(h->handle_key(19));
  }
  {
    session s;
    cl_hw *h = s.add(new cl_hw(s.uc, 1, 0, "timer"));
    cl_hw *other = s.add(new cl_hw(s.uc, 1, 1, "timer"));
    h->make_io();
    other->make_io();
    EXPECT_EQ(s.commander->cons->count, 2);
    // The element first: its console leaves the commander.
    s.uc->hws->remove_item(h);
    delete h;
    EXPECT_EQ(s.commander->cons->count, 1);
    EXPECT_EQ(s.commander->cons->at(0), other->get_io());
    // Then the whole controller.
    s.app.remove_simulator();
    EXPECT_EQ(s.commander->cons->count, 0);
  }
  {
    // A console deleted on its own, as the commander does.
    session s;
    cl_hw *h = s.add(new cl_hw(s.uc, 1, 0, "timer"));
    h->make_io();
    s.commander->delete_console(h->get_io());
    EXPECT_EQ(h->get_io(), nullptr);
  }
}

// Port records: keys toggle input bits (the first key the highest bit of
// the width), blanks never match; the screen shows output, direction and
// input bit by bit.
TEST(PortDisplay, AddPortKeysAndDrawing)
{
  session s;
  cl_port_ui *ui = s.add(new cl_port_ui(s.uc));
  EXPECT_EQ(ui->act_port, -1);
  cl_address_space *rom = s.uc->rom();
  cl_port_data d;
  d.init();
  EXPECT_EQ(d.width, 8);
  d.set_name("PA");
  d.cell_out = rom->get_cell(0x10);
  d.cell_in = rom->get_cell(0x11);
  d.cell_dir = rom->get_cell(0x12);
  d.keyset = "ab  ";
  d.width = 4;
  d.basx = 3;
  d.basy = 5;
  struct add_case
  {
    int index;
    bool added;
  };
  for (add_case c : { add_case{ 16, false }, { -1, false }, { 2, true }, { 2, false }, { 15, true } })
    EXPECT_EQ(ui->add_port(&d, c.index), c.added) << c.index;
  EXPECT_EQ(ui->act_port, 2);
  cl_port_data empty;
  EXPECT_FALSE(ui->add_port(&empty, 3) && ui->pd[3].cell_out);

  int feed_fd;
  FILE *out;
  ui->new_io(s.pipe_input(&feed_fd), s.file_output(&out));
  cl_console_base *con = ui->get_io();
  ASSERT_NE(dynamic_cast<cl_port_io *>(con), nullptr);
  EXPECT_TRUE(con->input()->get_escape());
  file_text(out);

  struct key_case
  {
    char key;
    bool handled;
    t_mem pins;
  };
  rom->set(0x11, 0);
  const key_case keys[] = {
    { 'a', true, 0x8 }, { 'b', true, 0xc }, { 'a', true, 0x4 }, { ' ', false, 0x4 }, { 'c', false, 0x4 },
  };
  for (const key_case &k : keys) {
    EXPECT_EQ(ui->handle_key(k.key), k.handled) << k.key;
    EXPECT_EQ(rom->get(0x11), k.pins) << k.key;
  }
  file_text(out);

  // Output 0b1010 with direction 0b0011, pins 0b0100: the two low bits are
  // outputs ("-" clear, "*" set); the high two are inputs (".").
  rom->set(0x10, 0xa);
  rom->set(0x12, 0x3);
  ui->pd[15].cell_out = nullptr;   // one block only
  ui->update_display(false);
  std::string shown = file_text(out);
  const std::string block =
    "\033[?25l\033[5;3H\033[7mPA\033[0m"
    "\033[6;7H..*-\033[6;12Ha"
    "\033[8;7H-*--\033[8;12H4"
    "\033[7;7H\033[0m3\033[7m2\033[0m1\033[0m0\033[0m 4"
    "\033[?25h";
  EXPECT_EQ(shown.substr(0, block.size()), block);
  // The cursor ends on the selected port's output row.
  EXPECT_EQ(shown.substr(shown.size() - 6), "\033[6;7H");
  // Nothing changed: only the name is drawn again.
  ui->update_display(false);
  EXPECT_EQ(file_text(out).rfind("\033[?25l\033[5;3H\033[7mPA\033[0m\033[?25h", 0), 0u);
}

TEST(PortDisplay, NewTerminalTurnsMouseReportsOnAndKeysGoThroughTheBase)
{
  session s;
  cl_port_ui *ui = s.add(new cl_port_ui(s.uc));
  cl_f *in, *out;
  int master;
  ASSERT_TRUE(s.terminal(&in, &out, &master));
  s.app.set_option_text("black_and_white", "0");
  ui->new_io(in, out);
  EXPECT_NE(read_until(master, "\033[2 q").find("\033[1;2'z\033[?9h\033[2 q"), std::string::npos);
  feed(master, "\024");
  ASSERT_TRUE(s.serve(ui->get_io()));
  std::string shown = read_until(master, "\033[1;1H");
  EXPECT_EQ(shown.rfind("\033[24;1H\033[K\033[3;1H\033[K", 0), 0u) << shown;
  EXPECT_NE(shown.find("CPU reset."), std::string::npos);
}

TEST(RegisterDisplay, InformationIsTheControllerRegisters)
{
  session s;
  cl_dreg *d = s.add(new cl_dreg(s.uc));
  EXPECT_STREQ(d->get_name(), "dreg");
  int feed_fd;
  FILE *out;
  d->new_io(s.pipe_input(&feed_fd), s.file_output(&out));
  file_text(out);
  d->update_display(false);
  EXPECT_EQ(file_text(out), "\033[?25l\033[4;1HNo registers\n\033[1;66HStop\033[?25h");
  cl_dreg orphan(nullptr);
  orphan.print_info(d->get_io());
  EXPECT_EQ(file_text(out), "");
}

}  // namespace
