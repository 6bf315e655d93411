// The About box: the program's name and the credits with their links.
#pragma once

#include <string>
#include <vector>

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
  void Label8Click(TPersistent* Sender);

  // The six link labels.
  std::vector<TLabel*> Links() const;
  // The blue of the links and the red under the pointer, in the shades that
  // read on the box's background (at least 4.5 : 1).
  TColor LinkColor() const { return FLinkColor; }
  TColor HoverColor() const { return FHoverColor; }

  void SysColorChange() override;

 private:
  void PickLinkColors();

  TColor FLinkColor = clBlue;
  TColor FHoverColor = clRed;
};

// The box while it is shown; none otherwise.
extern TAboutForm* AboutForm;
