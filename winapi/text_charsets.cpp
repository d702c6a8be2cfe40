// Control texts in a charset of their own (the entry table's encoding), and what
// the user typed that the charset cannot hold.
#include "encoding/codepage.h"
#include "encoding/encoding.h"
#include "winapi/window_object.h"

namespace plat {

namespace {

subfiles::Encoding EncodingOfControl(Window ctl) {
  return ctl->charset.empty() ? CodePageEncoding() : subfiles::EncodingOfCharset(ctl->charset);
}

}  // namespace

void SetTextAndTyped(Window wnd, std::string_view text, std::string typed, std::size_t unheld) {
  wnd->text.assign(text);
  wnd->typed = std::move(typed);
  wnd->unheld = unheld;
  // A dialog's caption reaches its view too; only controls send notifications.
  if (DialogView* v = ViewOf(wnd)) v->TextChanged(wnd);
  if (wnd->type != WindowObject::Type::Control) return;
  // An edit reports every change of its text, typed or written by the program.
  if (wnd->kind == ControlKind::Edit) SendCommand(wnd, kEnUpdate);
}

std::string HeldText(Window ctl, std::string_view utf8, std::size_t* unheld) {
  return subfiles::ConvertText(utf8, subfiles::StandardEncodings()[0], EncodingOfControl(ctl), unheld);
}

void SetTextCharset(Window ctl, std::string_view charset) {
  if (!ctl || ctl->charset == charset) return;
  if (ctl->kind != ControlKind::Edit) {
    ctl->charset.assign(charset);
    return;
  }
  // What the field shows stays: characters the new charset cannot hold are kept as
  // typed text (and counted), never turned into '?' unseen.
  const std::string shown = EditTextUtf8(ctl);
  ctl->charset.assign(charset);
  std::size_t unheld = 0;
  const std::string text = HeldText(ctl, shown, &unheld);
  SetTextAndTyped(ctl, text, unheld > 0 ? shown : std::string(), unheld);
}

const std::string& TextCharset(Window ctl) { return ctl ? ctl->charset : kEmptyText; }

std::string ControlTextToUtf8(Window ctl, std::string_view bytes) {
  if (!ctl) return std::string(bytes);
  return subfiles::ToUtf8(bytes, EncodingOfControl(ctl));
}

std::size_t UnheldCharacters(Window edit) { return edit ? edit->unheld : 0; }

std::string EditTextUtf8(Window edit) {
  if (!edit) return std::string();
  if (edit->unheld > 0) return edit->typed;
  return ControlTextToUtf8(edit, edit->text);
}

}  // namespace plat
