/*
 * Builds a form's components from a text layout of nested "object Name: TClass ... end" blocks and
 * supplies property helpers that turn events, component references and colours into text and back.
 * TLayoutReader first parses the whole text into a tree of TObjectNode, then creates the
 * components through the class registry, and sets properties last, so that a property can name a
 * component further down. Layout mistakes and failing property setters surface as EReadError with
 * the source and line. A class that is not built in must be registered before a layout uses it.
 */
#include "platform/gui/Layout.h"

#include <list>
#include <map>
#include <sstream>

#include "platform/gui/ActnList.h"
#include "platform/gui/StdActns.h"
#include "platform/gui/StdCtrls.h"

namespace {
// Built on first use, so RegisterComponentClass works even when called during static
// initialization.
std::map<std::string, TComponentClass>& ClassRegistry() {
  static std::map<std::string, TComponentClass> classes = [] {
    std::map<std::string, TComponentClass> builtIn;
    // The null pointers passed below only tell the lambda which type T to create; they are never
    // dereferenced.
    const auto add = [&builtIn]<class T>(const std::string& name, T*) {
      builtIn[name] = [](TComponent* owner) -> TComponent* { return new T(owner); };
    };
    add("TLabel", static_cast<TLabel*>(nullptr));
    add("TButton", static_cast<TButton*>(nullptr));
    add("TSpeedButton", static_cast<TSpeedButton*>(nullptr));
    add("TEdit", static_cast<TEdit*>(nullptr));
    add("TComboBox", static_cast<TComboBox*>(nullptr));
    add("TLabeledEdit", static_cast<TLabeledEdit*>(nullptr));
    add("TBevel", static_cast<TBevel*>(nullptr));
    add("TImage", static_cast<TImage*>(nullptr));
    add("TXPManifest", static_cast<TXPManifest*>(nullptr));
    add("TActionList", static_cast<TActionList*>(nullptr));
    add("TAction", static_cast<TAction*>(nullptr));
    add("TFileExit", static_cast<TFileExit*>(nullptr));
    add("TOpenPicture", static_cast<TOpenPicture*>(nullptr));
    return builtIn;
  }();
  return classes;
}

struct TPropertyLine {
  std::string Name;
  std::string Value;
  int Line = 0;
};

struct TObjectNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<TPropertyLine> Properties;
  // A list keeps its nodes' addresses when it grows, and Parse holds pointers to the open ones.
  std::list<TObjectNode> Children;
  // Null until the component exists. The node does not own it; the root component does.
  TComponent* Component = nullptr;
};

// One reader serves one text: FTop is filled by Parse and not reset.
class TLayoutReader {
 public:
  TLayoutReader(TComponent& root, std::string source) : FRoot(root), FSource(std::move(source)) {}

  void Read(const std::string& text) {
    Parse(text);
    // The root already exists and is not created from the layout, so the top object has to name
    // its class exactly.
    if (FTop.ClassName != FRoot.ClassName())
      Error(FTop.Line, Format("the layout is of a %s, not of a %s", FTop.ClassName.c_str(),
                              FRoot.ClassName().c_str()));
    FRoot.SetName(FTop.Name);
    FTop.Component = &FRoot;
    // Every component exists before any property refers to one by name.
    CreateChildren(FTop);
    SetProperties(FTop);
  }

 private:
  [[noreturn]] void Error(int line, const std::string& message) const {
    throw EReadError(
        Format("Error reading %s, line %d: %s", FSource.c_str(), line, message.c_str()));
  }

  // Keeps the objects not yet closed on a stack: "object" pushes a child of the innermost one,
  // "end" pops it, and a property line belongs to the one on top.
  void Parse(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    // Lines are trimmed, so indentation carries no meaning; nesting comes from "object" and "end"
    // alone.
    for (std::string line; std::getline(stream, line);) lines.push_back(Trim(line));
    std::vector<TObjectNode*> open;
    bool haveTop = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int lineNumber = static_cast<int>(i) + 1;
      const std::string& line = lines[i];
      // Skipped lines still count in i, which keeps the numbers in error messages right.
      if (line.empty() || line.rfind("//", 0) == 0) continue;
      if (line.rfind("object ", 0) == 0) {
        const std::string header = Trim(line.substr(7));
        const auto colon = header.find(':');
        if (colon == std::string::npos) Error(lineNumber, "'object Name: TClass' expected");
        TObjectNode* node;
        if (open.empty()) {
          if (haveTop) Error(lineNumber, "a second top object");
          haveTop = true;
          node = &FTop;
        } else {
          node = &open.back()->Children.emplace_back();
        }
        node->Name = Trim(header.substr(0, colon));
        node->ClassName = Trim(header.substr(colon + 1));
        node->Line = lineNumber;
        open.push_back(node);
        continue;
      }
      if (line == "end") {
        if (open.empty()) Error(lineNumber, "'end' without 'object'");
        open.pop_back();
        continue;
      }
      if (open.empty()) Error(lineNumber, "property outside an object");
      TPropertyLine property{{}, {}, lineNumber};
      if (!SplitPropertyLine(line, property.Name, property.Value))
        Error(lineNumber, "'Name = value' expected");
      // A long value starts on the next line; one ending in "+" goes on there.
      if (property.Value.empty() && i + 1 < lines.size()) property.Value = lines[++i];
      // The lines 'ab' + and 'cd' become 'ab' + 'cd', which JoinStrings turns into 'abcd'. Lines
      // taken here are used as they stand: a blank or "//" line between the pieces is not skipped.
      // Errors name the line the property started on.
      while (!property.Value.empty() && property.Value.back() == '+' && i + 1 < lines.size())
        property.Value += " " + lines[++i];
      property.Value = JoinStrings(property.Value, lineNumber);
      open.back()->Properties.push_back(std::move(property));
    }
    // Objects still open at the end of the text are reported at its last line.
    if (!open.empty()) Error(static_cast<int>(lines.size()), "'end' missing");
    if (!haveTop) Error(1, "no object");
  }

  // 'a' + 'b' becomes 'ab'; other values pass unchanged.
  std::string JoinStrings(const std::string& value, int line) const {
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (const char c : value) {
      // A doubled apostrophe inside a string flips the flag twice and so leaves it as it was; a
      // "+" between quotes stays part of the text.
      if (c == '\'') quoted = !quoted;
      if (c == '+' && !quoted)
        pieces.emplace_back();
      else
        pieces.back() += c;
    }
    // Without a "+" outside quotes the value is not unquoted at all, so numbers, names and sets
    // pass through here.
    if (pieces.size() == 1) return value;
    std::string joined;
    try {
      for (const std::string& piece : pieces) joined += UnquoteString(Trim(piece));
    } catch (const std::exception& e) {
      Error(line, e.what());
    }
    return QuoteString(joined);
  }

  void CreateChildren(TObjectNode& node) {
    for (TObjectNode& child : node.Children) {
      const auto it = ClassRegistry().find(child.ClassName);
      if (it == ClassRegistry().end())
        Error(child.Line, Format("Class %s not found", child.ClassName.c_str()));
      // The root owns every component, however deeply nested, which is why the name searches below
      // find them through the owner. Nesting decides only the parent or the action list.
      TComponent* component = it->second(&FRoot);
      component->SetName(child.Name);
      child.Component = component;
      Attach(*component, *node.Component);
      CreateChildren(child);
    }
  }

  // A control sits in the windowed control it is nested in; an action joins
  // the action list it is nested in.
  static void Attach(TComponent& child, TComponent& parent) {
    if (auto* control = dynamic_cast<TControl*>(&child)) {
      if (auto* container = dynamic_cast<TWinControl*>(&parent)) control->SetParent(container);
    } else if (auto* action = dynamic_cast<TAction*>(&child)) {
      if (auto* list = dynamic_cast<TActionList*>(&parent)) action->SetActionList(list);
    }
  }

  // Sets an object's properties in the order of the text and before those of its children, so a
  // child's setters find its parent already set up.
  void SetProperties(TObjectNode& node) {
    for (const TPropertyLine& property : node.Properties) {
      try {
        SetProperty(*node.Component, property.Name, property.Value);
      } catch (const std::exception& e) {
        // Adds the place to the setter's own message, as in "Button1.Width: ..." after the source
        // and line.
        Error(property.Line,
              Format("%s.%s: %s", node.Name.c_str(), property.Name.c_str(), e.what()));
      }
    }
    for (TObjectNode& child : node.Children) SetProperties(child);
  }

  static void SetProperty(TPersistent& object, const std::string& path, const std::string& value) {
    const std::optional<TPropertyInfo> property = FindProperty(object, path);
    // An unknown property stops the reading instead of being ignored, so a misspelt name shows at
    // once.
    if (!property) throw EReadError(Format("Property %s does not exist", path.c_str()));
    property->Set(value);
  }

  TComponent& FRoot;
  std::string FSource;
  TObjectNode FTop;
};
}  // namespace

void RegisterComponentClass(const std::string& className, TComponentClass create) {
  // Registering a name again replaces the earlier entry, a built-in one included.
  ClassRegistry()[className] = std::move(create);
}

void ReadComponentLayout(TComponent& root, const std::string& text, const std::string& source) {
  TLayoutReader(root, source).Read(text);
}

// The property can be set but not read back: the getter gives an empty text and the last function
// answers false. It keeps self and a reference to the event, so it must not be used after the
// component is gone.
TPropertyInfo EventProperty(std::string name, TComponent* self, TNotifyEvent& event) {
  return {std::move(name), [] { return std::string(); },
          [self, &event](const std::string& text) {
            if (text.empty() || text == "nil") {
              event = nullptr;
              return;
            }
            // The search starts at the component itself, since self may be the form, and climbs
            // the owners. A form without the method does not end it; the next form further up is
            // asked.
            for (TComponent* c = self; c != nullptr; c = c->Owner()) {
              const auto* form = dynamic_cast<TForm*>(c);
              if (form == nullptr) continue;
              if (TNotifyEvent handler = form->FindMethod(text)) {
                event = std::move(handler);
                return;
              }
            }
            throw EConvertError(Format("Method %s not found", text.c_str()));
          },
          [] { return false; }};
}

TPropertyInfo ComponentProperty(std::string name, TComponent* self,
                                std::function<TComponent*()> get,
                                std::function<void(TComponent*)> set) {
  return {std::move(name),
          [get] {
            TComponent* c = get();
            return c != nullptr ? c->Name() : std::string();
          },
          [self, set](const std::string& text) {
            if (text.empty() || text == "nil") {
              set(nullptr);
              return;
            }
            // Starts at the owner, not at self: the components of a layout are siblings under the
            // root. The nearest owner that knows the name wins.
            for (TComponent* c = self->Owner(); c != nullptr; c = c->Owner()) {
              if (TComponent* found = c->FindComponent(text)) {
                set(found);
                return;
              }
            }
            throw EConvertError(Format("Component %s not found", text.c_str()));
          },
          [get] { return get() != nullptr; }};
}

namespace {
const std::vector<std::pair<TColor, std::string>>& ColorNames() {
  // Plain values have blue in the high byte and red in the low one: 0x000080 is a dark red,
  // clMaroon. The order matters where two entries share a value, as ColorToString takes the first.
  static const std::vector<std::pair<TColor, std::string>> names = {
      {clBlack, "clBlack"},
      {0x000080, "clMaroon"},
      {0x008000, "clGreen"},
      {0x008080, "clOlive"},
      {0x800000, "clNavy"},
      {0x800080, "clPurple"},
      {0x808000, "clTeal"},
      {0x808080, "clGray"},
      {0xC0C0C0, "clSilver"},
      {clRed, "clRed"},
      {0x00FF00, "clLime"},
      {0x00FFFF, "clYellow"},
      {clBlue, "clBlue"},
      {clFuchsia, "clFuchsia"},
      {0xFFFF00, "clAqua"},
      {clWhite, "clWhite"},
      {clNone, "clNone"},
      {clDefault, "clDefault"},
      {clBtnFace, "clBtnFace"},
      {clWindowText, "clWindowText"},
      {clWindow, "clWindow"},
      {SystemColor(TSysColor::BtnText), "clBtnText"},
      {SystemColor(TSysColor::Highlight), "clHighlight"},
      {SystemColor(TSysColor::HotLight), "clHotLight"}};
  return names;
}
}  // namespace

std::string ColorToString(TColor color) {
  for (const auto& [value, name] : ColorNames())
    if (value == color) return name;
  // A colour without a name is written as eight hex digits: 0x123456 gives "$00123456".
  return Format("$%.8X", static_cast<unsigned>(color));
}

TColor StringToColor(const std::string& text) {
  // Names must match exactly, case included; any other text goes to TextToInt.
  for (const auto& [value, name] : ColorNames())
    if (name == text) return value;
  return static_cast<TColor>(TextToInt(text));
}

TPropertyInfo ColorProperty(std::string name, std::function<TColor()> get,
                            std::function<void(TColor)> set, TColor defaultValue) {
  // The last function reports whether the colour differs from defaultValue, which has to be the
  // value a new component starts with for that answer to mean "changed".
  return {std::move(name), [get] { return ColorToString(get()); },
          [set](const std::string& text) { set(StringToColor(text)); },
          [get, defaultValue] { return get() != defaultValue; }};
}
