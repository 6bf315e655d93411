// The About box: the program's name and the credits with their links.
#pragma once

#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TAboutForm : public TForm {
 public:
  explicit TAboutForm(TComponent* AOwner);
  std::string ClassName() const override { return "TAboutForm"; }

  TLabel* Label9 = nullptr;
  TLabel* VersionLabel = nullptr;
  TBevel* Bevel1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label11 = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label13 = nullptr;
  TLabel* Label14 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label8 = nullptr;
  TButton* OKButton = nullptr;

  void Label5MouseEnter(TPersistent* Sender);
  void Label5MouseLeave(TPersistent* Sender);
  void Label5Click(TPersistent* Sender);
};

// Velvane's own documentation, which its credit rows open: the installed
// documentation folder, or the source tree of a program run from its build.
std::string DocumentationFolder();

// The box while it is shown; none otherwise.
extern TAboutForm* AboutForm;
