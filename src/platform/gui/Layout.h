// Window layouts: a text that lists a form's properties and the components it
// holds, nested as the controls are, read when the form is created:
//
//   object MainForm: TMainForm
//     Caption = 'Velvane'
//     object GenerateButton: TButton
//       Left = 182
//       Action = GenerateAct
//     end
//   end
//
// Values are numbers, 'quoted strings' (#13-style codes for control
// characters; pieces joined by "+" across lines), identifiers (enumeration
// values, colours, component and handler names) and sets "[a, b]". A property
// "Font.Name" sets Name of the object published as "Font".
#pragma once

#include <functional>
#include <string>

#include "platform/core/Graphics.h"
#include "platform/gui/Controls.h"

using TComponentClass = std::function<TComponent*(TComponent* owner)>;

// Makes a class known to the layouts by its name.
void RegisterComponentClass(const std::string& className, TComponentClass create);
template <class T>
void RegisterComponentClass(const std::string& className) {
  RegisterComponentClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}

// Reads a layout into root: sets its properties, creates the components listed
// inside it (owned by root, parented as nested) and sets theirs. Errors raise
// EReadError naming the layout and line.
void ReadComponentLayout(TComponent& root, const std::string& text, const std::string& source);
// The text of a file of the program's Qt resources; raises EFOpenError.
std::string ReadResourceText(const std::string& path);

// Property kinds of the GUI side.
// An event: the layout names a handler of the form that (indirectly) owns self.
TPropertyInfo EventProperty(std::string name, TComponent* self, TNotifyEvent& event);
// A reference to another component of the same form, by name.
TPropertyInfo ComponentProperty(std::string name, TComponent* self,
                                std::function<TComponent*()> get,
                                std::function<void(TComponent*)> set);
// A colour: "clBlue", "clBtnFace", "$00FF0000" or a number.
TPropertyInfo ColorProperty(std::string name, std::function<TColor()> get,
                            std::function<void(TColor)> set, TColor defaultValue);
std::string ColorToString(TColor color);
TColor StringToColor(const std::string& text);
