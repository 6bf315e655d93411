/*
 * Holds the toolkit-independent half of the application object: exception routing, the idle-time
 * pass over the forms, the main form's bookkeeping and the texts built for boxes. An exception
 * caught by RunHandler or Idle goes to HandleException, which turns it into text and gives it to
 * ExceptionHook or, without one, to ShowMessageBox. MessageDlg ends in ShowMessageBox as well, and
 * it uses Application unchecked, so CreateApplication has to run before it.
 */
#include "platform/gui/Forms.h"

#include <algorithm>

TApplication* Application = nullptr;

void CreateApplication() {
  // A second call keeps the existing object and its forms.
  if (Application == nullptr) Application = new TApplication(nullptr);
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    if (Application != nullptr) Application->HandleException(e);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(Exception("Unknown exception"));
  }
}

void TApplication::Idle() {
  // An update that runs a nested message loop can come back here; the flag makes that inner call
  // do nothing.
  if (FInIdle) return;
  FInIdle = true;
  try {
    // Walks a copy, since an update may create or free forms. Each pointer is looked up in the
    // live list before use, so a form freed earlier in the same pass is skipped.
    for (TForm* form : std::vector<TForm*>(TForm::Forms())) {
      const auto& alive = TForm::Forms();
      if (std::find(alive.begin(), alive.end(), form) == alive.end()) continue;
      if (UpdatesWhenIdle(form)) form->UpdateActions();
    }
  } catch (const std::exception& e) {
    HandleException(e);
  }
  FInIdle = false;
}

std::string TitleFromProgramPath(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  name = LowerCaseAscii(std::move(name));
  if (!name.empty()) name[0] = UpCaseAscii(name[0]);
  return name;
}

std::string ExceptionMessageText(const std::string& message) {
  // "Done" becomes "Done.", while "Done!" stays, as "!" sorts before ".". The cast keeps bytes
  // above 0x7F from comparing as negative where char is signed.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void TApplication::SetMainForm(TForm* form) {
  FMainForm = form;
  // A flag left from an earlier run would make Run return without handling a message.
  FTerminated = false;
}

void TApplication::FormDestroyed(TForm* form) {
  if (FMainForm != form) return;
  // The run of that main form is over; a new main form starts afresh.
  FMainForm = nullptr;
  FTerminated = false;
}

void TApplication::HandleException(const std::exception& e) {
  const auto* exception = dynamic_cast<const Exception*>(&e);
  const std::string text = ExceptionMessageText(exception ? exception->Message() : e.what());
  if (ExceptionHook) {
    ExceptionHook(text);
    return;
  }
  ShowMessageBox({text, Title(), mtError, MsgDlgButton(mbOK)});
}

TModalResult MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                        int /*helpContext*/) {
  static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm"};
  // The type indexes the table, so the captions must stay in the order of TMsgDlgType's values;
  // mtCustom has no entry and takes the program's title.
  const std::string caption = type == mtCustom ? Application->Title() : kCaptions[type];
  return Application->ShowMessageBox({msg, caption, type, buttons});
}

std::vector<TPropertyInfo> TOpenDialog::PublishedProperties() {
  return {
      StringProperty(
          "FileName", [this] { return FFileName; },
          [this](const std::string& v) { FFileName = v; }),
      StringProperty(
          "Filter", [this] { return FFilter; }, [this](const std::string& v) { FFilter = v; }),
      IntProperty(
          "FilterIndex", [this] { return FFilterIndex; },
          [this](int64_t v) { FFilterIndex = int(v); }, 1),
      StringProperty(
          "InitialDir", [this] { return FInitialDir; },
          [this](const std::string& v) { FInitialDir = v; }),
      StringProperty(
          "Title", [this] { return FTitle; }, [this](const std::string& v) { FTitle = v; }),
  };
}
