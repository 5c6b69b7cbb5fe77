// Message boxes, answered by the test's responder and recorded in order.
#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

struct Boxes {
  std::function<int(const tmtest::MessageBoxCall &)> responder;
  std::vector<tmtest::MessageBoxCall> calls;
};

Boxes &AllBoxes() {
  static Boxes boxes;
  return boxes;
}

// The first button of each button set.
int FirstButton(UINT style) {
  switch (style & 0xF) {
    case 2:
      return 3;  // MB_ABORTRETRYIGNORE: IDABORT
    case 3:
      return IDYES;  // MB_YESNOCANCEL
    case MB_YESNO:
      return IDYES;
    case 5:
      return 4;  // MB_RETRYCANCEL: IDRETRY
    case 6:
      return IDCANCEL;  // MB_CANCELTRYCONTINUE
  }
  return IDOK;
}

// The box is modal to its owner: the owner is disabled while it is open, and
// the messages that arrive meanwhile are dispatched before it returns.
int ShowBox(const tmtest::MessageBoxCall &call) {
  Boxes &boxes = AllBoxes();
  size_t index = boxes.calls.size();
  boxes.calls.push_back(call);
  bool ownerWasEnabled = DisableOwner(call.owner);
  auto responder = boxes.responder;
  int answer = responder ? responder(call) : FirstButton(call.style);
  DrainQueue();
  RestoreOwner(call.owner, ownerWasEnabled);
  if (index < boxes.calls.size()) boxes.calls[index].answer = answer;
  return answer;
}

}  // namespace

void ForgetMessageBoxRecords() {
  AllBoxes().responder = nullptr;
  AllBoxes().calls.clear();
}

}  // namespace tmuser

// The record keeps an A box's texts as given, and their UTF-16 form.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  tmtest::MessageBoxCall call{owner, caption ? caption : "エラー", text ? text : "", type, 0};
  call.wideCaption = tmkernel::AnsiToUtf16(call.caption);
  call.wideText = tmkernel::AnsiToUtf16(call.text);
  return tmuser::ShowBox(call);
}

// A W box's texts are also recorded as the ANSI functions would give them.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  tmtest::MessageBoxCall call{owner, "", "", type, 0};
  call.wideCaption = caption ? caption : u"エラー";
  call.wideText = text ? text : u"";
  call.caption = tmkernel::UnitsToAnsi(call.wideCaption);
  call.text = tmkernel::UnitsToAnsi(call.wideText);
  call.wide = true;
  return tmuser::ShowBox(call);
}

namespace tmtest {

void SetMessageBoxResponder(std::function<int(const MessageBoxCall &)> responder) {
  tmuser::AllBoxes().responder = std::move(responder);
}

std::vector<MessageBoxCall> &MessageBoxes() { return tmuser::AllBoxes().calls; }

}  // namespace tmtest
