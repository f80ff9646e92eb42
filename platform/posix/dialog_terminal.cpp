// Native dialogs: the conduit's dialog templates drawn in the terminal and
// driven from the keyboard, with the same control IDs and texts as on
// Windows and the same messages for the dialog procedure. Plain radio
// buttons only notify (the procedure checks them); the check box toggles
// itself and then notifies, as an automatic check box does.
//
// Keys: Up/Down, Left/Right, Tab move between the choices and buttons;
// Space presses the one that has the focus; Enter presses the focused push
// button, else OK; Esc is Cancel; F1 or ? is Help; a letter presses the
// control whose text marks it with &. End of input is Cancel.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace platform {

namespace {

// The begin and end kinds bracket the controls of one template in a flat table. Of the control
// kinds, only those that Focusable accepts can be reached from the keyboard.
enum Kind {
  kDialogBegin, kDialogEnd, kGroupBox, kLabel, kBitmap, kRadioFirst, kRadio,
  kDefaultButton, kButton, kCheckBox, kPicture
};

// One row of the table, in dialog units. For kDialogBegin, id is the template's number and w and h
// are the size of the dialog; for kPicture, text and text2 are the two lines that stand in for the
// bitmap.
struct LayoutEntry {
  Kind kind;
  int32_t id;
  const char* text;
  const char* text2;
  int32_t bitmap;
  int x, y, w, h;
};

// The macros turn each line of the included layout list into one row. Order matters: a template's
// controls must stand between its begin and end rows, and their order is also the order of drawing
// and of moving the focus.
const LayoutEntry kLayouts[] = {
#define VV_DIALOG_BEGIN(id, width, height) \
  {kDialogBegin, id, nullptr, nullptr, 0, 0, 0, width, height},
#define VV_DIALOG_END() {kDialogEnd, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
#define VV_GROUP_BOX(id, text, x, y, w, h) \
  {kGroupBox, id, text, nullptr, 0, x, y, w, h},
#define VV_LABEL(id, text, x, y, w, h) {kLabel, id, text, nullptr, 0, x, y, w, h},
#define VV_BITMAP(id, bitmap, x, y, w, h) \
  {kBitmap, id, nullptr, nullptr, bitmap, x, y, w, h},
#define VV_RADIO_FIRST(id, text, x, y, w, h) \
  {kRadioFirst, id, text, nullptr, 0, x, y, w, h},
#define VV_RADIO(id, text, x, y, w, h) {kRadio, id, text, nullptr, 0, x, y, w, h},
#define VV_DEFAULT_BUTTON(id, text, x, y, w, h) \
  {kDefaultButton, id, text, nullptr, 0, x, y, w, h},
#define VV_BUTTON(id, text, x, y, w, h) {kButton, id, text, nullptr, 0, x, y, w, h},
#define VV_CHECK_BOX(id, text, x, y, w, h) \
  {kCheckBox, id, text, nullptr, 0, x, y, w, h},
#define VV_PICTURE(bitmap, top, bottom) \
  {kPicture, bitmap, top, bottom, bitmap, 0, 0, 0, 0},
#include "conduit/dialog_layouts.inc"
};

// What every template of the conduit has in common.
constexpr const char* kDefaultCaption = "Change HotSync Action";

// A bitmap of the terminal: which picture it shows.
struct TerminalBitmap {
  // Matches the bitmap field of a kPicture row, which Picture() looks up when the dialog is drawn.
  int32_t id;
};

// The live copy of a layout row. Text, check mark and image may change while the dialog runs;
// kind, ID and place stay as Build set them.
struct Control {
  Kind kind;
  int32_t id;
  std::string text;
  int x, y, w, h;
  bool checked = false;
  // Owned by the control while it is set: RunModal deletes what is left at the end, and
  // SetItemBitmap hands the old one back to its caller.
  TerminalBitmap* image = nullptr;
};

// Lives on the stack of RunModal, and its address is the DialogHandle the procedure receives. A
// handle must therefore not be used after RunModal has returned.
struct TerminalDialog {
  std::string title = kDefaultCaption;
  int width = 0;
  int height = 0;
  std::vector<Control> controls;
  // An index into controls. It starts at 0 whatever stands there; RunModal moves it to a focusable
  // control before the first drawing.
  size_t focus = 0;
  bool ended = false;
  intptr_t result = 0;
  // A message for the line under the dialog. It replaces the key help until the next key is read.
  std::string status;

  // With duplicate IDs the first control in layout order is the one found.
  Control* Find(int32_t id) {
    if (id == -1) return nullptr;  // the unnamed labels
    for (Control& c : controls)
      if (c.id == id) return &c;
    return nullptr;
  }
};

TerminalDialog* AsDialog(DialogHandle dialog) {
  // The cast is unchecked, so the handle has to be one that RunModal passed to the procedure.
  return static_cast<TerminalDialog*>(dialog);
}

bool Focusable(Kind kind) {
  return kind == kRadioFirst || kind == kRadio || kind == kDefaultButton ||
         kind == kButton || kind == kCheckBox;
}

bool IsButton(Kind kind) { return kind == kDefaultButton || kind == kButton; }

// Dialog units to character cells: 3.5 units a column, 9 a row, so that
// the full layout fits an 80 x 24 terminal.
int Column(int x) { return 1 + x * 2 / 7; }
// The added 1 steps over the frame in row 0: y = 20 gives 1 + 2 = row 3. Integer division puts
// controls less than 9 units apart in the same or in neighbouring rows.
int Row(int y) { return 1 + y / 9; }

// The text without its & marks, and the marked letter (0 when none).
std::string Plain(const std::string& text, char* mnemonic, int* mnemonic_at) {
  // "Save && E&xit" becomes "Save & Exit" with the letter 'x' at position 8. Without a marked
  // letter mnemonic_at is left untouched, so a caller sets its own default first.
  std::string out;
  if (mnemonic != nullptr) *mnemonic = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // An & at the very end has nothing to mark and stays in the text.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      // A doubled & stands for the character itself, and only the first marked letter counts.
      if (text[i] != '&' && mnemonic != nullptr && *mnemonic == 0) {
        *mnemonic = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // out does not hold the letter yet, so its size is the letter's index in the plain text.
        if (mnemonic_at != nullptr) *mnemonic_at = static_cast<int>(out.size());
      }
    }
    out += text[i];
  }
  return out;
}

const LayoutEntry* Picture(int32_t bitmap) {
  for (const LayoutEntry& e : kLayouts)
    if (e.kind == kPicture && e.bitmap == bitmap) return &e;
  // LoadMappedBitmap relies on this null to refuse a bitmap that has no picture rows.
  return nullptr;
}

// A character grid with one attribute a cell: 1 reverse, 2 underline.
class Screen {
 public:
  // Both grids get the same size, so one bounds check covers a cell in either.
  Screen(int columns, int rows)
      : columns_(columns), text_(rows, std::string(columns, ' ')),
        attr_(rows, std::string(columns, '\0')) {}

  // Cells outside the grid are skipped one by one, so a text that is too long is clipped. The
  // attribute is replaced, not merged, which is why Mark has to come after the Put of the same
  // cell.
  void Put(int col, int row, const std::string& s, char attr = 0) {
    if (row < 0 || row >= static_cast<int>(text_.size())) return;
    for (size_t i = 0; i < s.size(); ++i) {
      int c = col + static_cast<int>(i);
      if (c < 0 || c >= columns_) continue;
      text_[row][c] = s[i];
      attr_[row][c] = attr;
    }
  }
  void Mark(int col, int row, char attr) {
    if (row >= 0 && row < static_cast<int>(text_.size()) && col >= 0 &&
        col < columns_)
      attr_[row][col] = static_cast<char>(attr_[row][col] | attr);
  }
  void Box(int c0, int r0, int c1, int r1) {
    for (int c = c0; c <= c1; ++c) {
      Put(c, r0, "-");
      Put(c, r1, "-");
    }
    for (int r = r0; r <= r1; ++r) {
      Put(c0, r, "|");
      Put(c1, r, "|");
    }
    // The corners come last because the vertical edges have just overwritten them.
    Put(c0, r0, "+");
    Put(c1, r0, "+");
    Put(c0, r1, "+");
    Put(c1, r1, "+");
  }

  std::string Render(bool ansi) const {
    std::string out;
    for (size_t r = 0; r < text_.size(); ++r) {
      std::string line = text_[r];
      while (!line.empty() && line.back() == ' ') line.pop_back();
      char current = 0;
      for (size_t c = 0; c < line.size(); ++c) {
        // Without ansi each cell counts as plain, so no escape sequence gets into the output.
        char a = ansi ? attr_[r][c] : 0;
        if (a != current) {
          // Attributes add up in a terminal, so each change starts with a reset: going from
          // reverse to underline would otherwise give both.
          out += "\x1b[0m";
          if (a & 1) out += "\x1b[7m";
          if (a & 2) out += "\x1b[4m";
          current = a;
        }
        out += line[c];
      }
      // Closed before the line ends, so that the attribute does not run on into the next line.
      if (current != 0) out += "\x1b[0m";
      out += '\n';
    }
    return out;
  }

 private:
  int columns_;
  std::vector<std::string> text_;
  std::vector<std::string> attr_;
};

// The terminal's size: the window's when standard output is a terminal,
// else COLUMNS and LINES when both are set. False when unknown.
bool TerminalSize(int* columns, int* rows) {
  winsize size{};
  if (::isatty(1) && ::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0) {
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
  }
  const char* c = std::getenv("COLUMNS");
  const char* r = std::getenv("LINES");
  if (c == nullptr || r == nullptr) return false;
  *columns = std::atoi(c);
  *rows = std::atoi(r);
  // atoi gives 0 for text that is no number, which is reported as an unknown size.
  return *columns > 0 && *rows > 0;
}

std::string Draw(const TerminalDialog& d, bool ansi) {
  const int right = Column(d.width);
  const int bottom = Row(d.height);
  // right and bottom are the positions of the frame itself, so the grid needs one column and one
  // row more.
  Screen screen(right + 1, bottom + 1);
  screen.Box(0, 0, right, bottom);
  screen.Put(2, 0, " " + d.title + " ");
  for (size_t i = 0; i < d.controls.size(); ++i) {
    const Control& c = d.controls[i];
    const bool focused = i == d.focus;
    const int col = Column(c.x);
    // A control of several rows shows its text at its middle: y = 18 and h = 14 give 18 + 7 = 25,
    // which is row 3.
    const int row = Row(c.y + c.h / 2);
    char mnemonic = 0;
    int at = -1;
    const std::string text = Plain(c.text, &mnemonic, &at);
    int text_col = col;
    switch (c.kind) {
      case kGroupBox:
        screen.Box(col, Row(c.y), Column(c.x + c.w), Row(c.y + c.h));
        screen.Put(col + 2, Row(c.y), " " + text + " ");
        // Skips the steps after the switch, which underline the mnemonic and show the focus; a
        // frame or label gets neither.
        continue;
      case kLabel:
        screen.Put(col, row, text);
        continue;
      case kBitmap:
        if (c.image != nullptr) {
          if (const LayoutEntry* p = Picture(c.image->id)) {
            screen.Put(col, Row(c.y), p->text);
            screen.Put(col, Row(c.y) + 1, p->text2);
          }
        }
        continue;
      case kRadioFirst:
      case kRadio:
        screen.Put(col, row, c.checked ? "(*) " : "( ) ");
        // The text begins after the four cells of the mark. text_col remembers this so that the
        // underline lands on the right letter.
        text_col = col + 4;
        screen.Put(text_col, row, text, focused ? 1 : 0);
        break;
      case kCheckBox:
        screen.Put(col, row, c.checked ? "[x] " : "[ ] ");
        text_col = col + 4;
        screen.Put(text_col, row, text, focused ? 1 : 0);
        break;
      case kDefaultButton:
      case kButton: {
        int width = Column(c.x + c.w) - col;
        // The two brackets and the text are taken off the width. A width of 13 with "OK" leaves 9
        // blanks, 4 before the text and 5 after it.
        int pad = width - 2 - static_cast<int>(text.size());
        // A text wider than its button is not cut; the closing bracket moves right instead.
        if (pad < 0) pad = 0;
        std::string face(static_cast<size_t>(pad / 2), ' ');
        face += text;
        face.append(static_cast<size_t>(pad - pad / 2), ' ');
        bool is_default = c.kind == kDefaultButton;
        screen.Put(col, row, is_default ? "<" : "[");
        text_col = col + 1 + pad / 2;
        screen.Put(col + 1, row, face, focused ? 1 : 0);
        screen.Put(col + 1 + static_cast<int>(face.size()), row,
                   is_default ? ">" : "]");
        break;
      }
      default:
        continue;
    }
    // at is still -1 when the text marks no letter.
    if (at >= 0) screen.Mark(text_col + at, row, 2);
    // The arrow shows the focus even where reverse video is not available.
    if (focused) screen.Put(col - 1, row, ">");
  }
  std::string out = screen.Render(ansi);
  // One line under the dialog, so that the frame and the cursor's line
  // after it fit 24 rows: the keys, a message in their place, or what the
  // terminal lacks (it is the line that stays in sight when the top
  // scrolls away).
  int columns = 0, rows = 0;
  const int need_columns = right + 1;
  // bottom + 1 rows of dialog, one line of text and the line the cursor ends on: a bottom of 21
  // needs 24 rows.
  const int need_rows = bottom + 3;
  // When the size is unknown nothing is said about it. A terminal that is too small takes
  // precedence over a status message.
  if (TerminalSize(&columns, &rows) &&
      (columns < need_columns || rows < need_rows)) {
    out += "The terminal is " + std::to_string(columns) + " x " +
           std::to_string(rows) + "; this dialog needs " +
           std::to_string(need_columns) + " x " + std::to_string(need_rows) +
           ": make it larger";
  } else if (!d.status.empty()) {
    out += d.status;
  } else {
    out += "Up/Down, Tab: move  Space: press  Enter: OK  Esc: Cancel  F1: Help";
  }
  out += '\n';
  return out;
}

enum Key { kKeyNone, kKeyEnd, kKeyUp, kKeyDown, kKeyTab, kKeyBackTab, kKeySpace,
           kKeyEnter, kKeyEscape, kKeyHelp, kKeyLetter };

// A negative wait_ms blocks until a byte comes. False covers the time-out, the end of input and an
// error alike, so callers cannot tell them apart.
bool ReadByte(int fd, unsigned char* b, int wait_ms) {
  if (wait_ms >= 0) {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return false;
  }
  return ::read(fd, b, 1) == 1;
}

Key ReadKey(int fd, char* letter) {
  unsigned char b;
  // With no time limit here, a failure means that no more input can be had; RunModal answers
  // kKeyEnd like Esc.
  if (!ReadByte(fd, &b, -1)) return kKeyEnd;
  switch (b) {
    case '\t': return kKeyTab;
    case ' ': return kKeySpace;
    case '\r':
    case '\n': return kKeyEnter;
    case '?': return kKeyHelp;
    case 0x1b: break;
    default:
      if (std::isalpha(b)) {
        *letter = static_cast<char>(std::tolower(b));
        return kKeyLetter;
      }
      return kKeyNone;
  }
  // An escape sequence follows at once; a lone Esc is Cancel.
  unsigned char c;
  // The 50 ms wait tells the two apart: a terminal sends the rest of a sequence with the Esc,
  // while a person pressing Esc sends nothing more.
  if (!ReadByte(fd, &c, 50)) return kKeyEscape;
  if (c == 'O') {
    if (ReadByte(fd, &c, 50) && c == 'P') return kKeyHelp;
    return kKeyNone;
  }
  if (c != '[') return kKeyNone;
  std::string seq;
  while (ReadByte(fd, &c, 50)) {
    seq += static_cast<char>(c);
    // A final byte ends the sequence: the Up key sends just 'A' here, while F1 as "11~" goes on
    // through the digits to '~'.
    if (c >= 0x40 && c <= 0x7e) break;
  }
  if (seq == "A" || seq == "D") return kKeyUp;
  if (seq == "B" || seq == "C") return kKeyDown;
  if (seq == "Z") return kKeyBackTab;
  if (seq == "11~" || seq == "[A") return kKeyHelp;
  return kKeyNone;
}

// Raw keys while the dialog is up, when the input is a terminal.
class RawInput {
 public:
  // Line buffering and echo are switched off so that each key arrives at once and unseen. Signal
  // keys such as Ctrl+C keep working, as ISIG is not touched. Input from a pipe or file is left as
  // it is.
  explicit RawInput(int fd) : fd_(fd) {
    if (::isatty(fd_) && ::tcgetattr(fd_, &saved_) == 0) {
      termios raw = saved_;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      // A read waits for one byte without a timer, which the blocking form of ReadByte depends on.
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
  }
  ~RawInput() {
    // Restores only what was really changed; active_ stays false if the settings could not be read
    // or set.
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // write may take only part of the text, so the loop goes on from where it stopped. On an error
    // the rest is dropped without a report.
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

class TerminalDialogSystem : public DialogSystem {
 public:
  intptr_t RunModal(ModuleHandle module, int32_t template_id, DialogProc proc,
                    void* context, intptr_t param) override {
    TerminalDialog d;
    // For an unknown template the procedure is never called and the caller gets -1.
    if (!Build(template_id, &d)) return -1;
    // Comes before the focus is chosen and anything is drawn, so that texts, pictures and check
    // marks set by the procedure already count. If it ends the dialog here, the key loop does not
    // run.
    proc(context, &d, kWmInitDialog, 0, param);
    // Picks the first checked control, else the first focusable one. With a label, an unchecked
    // radio button and a checked one, the focus goes from 0 to 1 to 2 and the search stops.
    for (size_t i = 0; i < d.controls.size(); ++i) {
      if (Focusable(d.controls[i].kind) &&
          (d.controls[i].checked || !Focusable(d.controls[d.focus].kind))) {
        d.focus = i;
        if (d.controls[i].checked) break;
      }
    }
    const bool ansi = ::isatty(1) != 0;
    RawInput raw(0);
    while (!d.ended) {
      // The whole dialog is drawn again for every key; on a terminal the cursor goes home and the
      // screen is cleared first.
      WriteAll(1, (ansi ? "\x1b[H\x1b[2J" : "") + Draw(d, ansi));
      char letter = 0;
      Key key = ReadKey(0, &letter);
      // Cleared before the key is handled, so a message set while handling it is still there for
      // the next drawing.
      d.status.clear();
      switch (key) {
        case kKeyEnd:
        case kKeyEscape:
          // Only tells the procedure. The dialog closes when the procedure answers with EndModal,
          // here as for OK.
          Press(&d, proc, context, kIdCancel);
          break;
        case kKeyUp:
        case kKeyBackTab:
          MoveFocus(&d, -1);
          break;
        case kKeyDown:
        case kKeyTab:
          MoveFocus(&d, 1);
          break;
        case kKeySpace:
          Activate(&d, proc, context, d.focus);
          break;
        case kKeyEnter:
          if (IsButton(d.controls[d.focus].kind)) {
            Activate(&d, proc, context, d.focus);
          } else {
            Press(&d, proc, context, kIdOk);
          }
          break;
        case kKeyHelp:
          proc(context, &d, kWmHelp, 0, 0);
          break;
        case kKeyLetter:
          for (size_t i = 0; i < d.controls.size(); ++i) {
            char m = 0;
            Plain(d.controls[i].text, &m, nullptr);
            // Both letters are lower case, so the match ignores case. Labels may mark a letter too
            // but are passed over, and the first focusable match wins.
            if (m == letter && Focusable(d.controls[i].kind)) {
              d.focus = i;
              Activate(&d, proc, context, i);
              break;
            }
          }
          break;
        default:
          break;
      }
    }
    // Leaves the final state on the screen without any attributes, since the focus no longer means
    // anything.
    if (ansi) WriteAll(1, "\x1b[H\x1b[2J" + Draw(d, false));
    // Whatever pictures the controls still hold go with the dialog.
    for (Control& c : d.controls) delete c.image;
    return d.result;
  }

  bool HasItem(DialogHandle dialog, int32_t id) override {
    return AsDialog(dialog)->Find(id) != nullptr;
  }

  bool SetItemText(DialogHandle dialog, int32_t id, const char* text) override {
    Control* c = AsDialog(dialog)->Find(id);
    if (c == nullptr) return false;
    // The & marks are kept in the copy, so a new text also sets a new mnemonic letter.
    c->text = text;
    return true;
  }

  bool SetTitle(DialogHandle dialog, const char* text) override {
    AsDialog(dialog)->title = text;
    return true;
  }

  void CheckRadio(DialogHandle dialog, int32_t first, int32_t last,
                  int32_t id) override {
    // The range includes both ends. Checking 12 in 10 to 13 clears 10, 11 and 13; an id outside
    // the range leaves the whole group unchecked.
    for (Control& c : AsDialog(dialog)->controls)
      if (c.id >= first && c.id <= last) c.checked = c.id == id;
  }

  bool IsChecked(DialogHandle dialog, int32_t id) override {
    Control* c = AsDialog(dialog)->Find(id);
    return c != nullptr && c->checked;
  }

  void EndModal(DialogHandle dialog, intptr_t result) override {
    // Only sets a flag: RunModal leaves its loop once the procedure has returned, so the handle
    // stays valid for the rest of that call.
    AsDialog(dialog)->ended = true;
    AsDialog(dialog)->result = result;
  }

  BitmapHandle LoadMappedBitmap(ModuleHandle, int32_t id, uint32_t) override {
    if (Picture(id) == nullptr) return nullptr;
    // The caller owns the new object until SetItemBitmap gives it to a control, and otherwise
    // frees it with DeleteBitmap.
    return new TerminalBitmap{id};
  }

  BitmapHandle SetItemBitmap(DialogHandle dialog, int32_t id,
                             BitmapHandle bitmap) override {
    Control* c = AsDialog(dialog)->Find(id);
    // On this path the control takes nothing, and the bitmap still belongs to the caller.
    if (c == nullptr || c->kind != kBitmap) return nullptr;
    // The caller now owns the previous picture and has to delete it. Null means that there was
    // none.
    TerminalBitmap* previous = c->image;
    c->image = static_cast<TerminalBitmap*>(bitmap);
    return previous;
  }

  void DeleteBitmap(BitmapHandle bitmap) override {
    delete static_cast<TerminalBitmap*>(bitmap);
  }

  bool OpenHelp(DialogHandle dialog, const std::string& help_file,
                uint32_t command, uint32_t data) override {
    // No help viewer here: say which topic would open.
    AsDialog(dialog)->status =
        "Help: " + help_file + ", context " + std::to_string(data);
    return false;
  }

 private:
  static bool Build(int32_t template_id, TerminalDialog* d) {
    bool inside = false;
    for (const LayoutEntry& e : kLayouts) {
      if (e.kind == kDialogBegin) {
        // Set again at every begin row, so the controls of other templates are passed over.
        inside = e.id == template_id;
        if (inside) {
          d->width = e.w;
          d->height = e.h;
        }
      } else if (e.kind == kDialogEnd) {
        if (inside) return true;
      } else if (inside) {
        // A std::string must not be built from a null pointer, so rows without a text get an empty
        // one. The image stays null until SetItemBitmap.
        Control c{e.kind, e.id, e.text != nullptr ? e.text : "", e.x, e.y, e.w, e.h};
        d->controls.push_back(c);
      }
    }
    return false;
  }

  static void MoveFocus(TerminalDialog* d, int step) {
    const size_t n = d->controls.size();
    size_t i = d->focus;
    for (size_t k = 0; k < n; ++k) {
      // Adding n before taking 1 away keeps the unsigned index from wrapping below 0: with 5
      // controls, one step back from 0 gives 4.
      i = step > 0 ? (i + 1) % n : (i + n - 1) % n;
      if (Focusable(d->controls[i].kind)) {
        d->focus = i;
        return;
      }
    }
  }

  static void Press(TerminalDialog* d, DialogProc proc, void* context,
                    int32_t id) {
    // No control with this ID has to exist, so Enter and Esc can send OK and Cancel in any dialog.
    proc(context, d, kWmCommand, static_cast<uintptr_t>(id), 0);
  }

  static void Activate(TerminalDialog* d, DialogProc proc, void* context,
                       size_t index) {
    Control& c = d->controls[index];
    // Toggled before the procedure hears of it, so that IsChecked gives it the new state.
    if (c.kind == kCheckBox) c.checked = !c.checked;
    Press(d, proc, context, c.id);
  }
};

}  // namespace

DialogSystem* DialogSystem::Default() {
  // Made at the first call and shared by all callers. It has no fields of its own; the state of a
  // dialog is in its TerminalDialog.
  static TerminalDialogSystem system;
  return &system;
}

}  // namespace platform
