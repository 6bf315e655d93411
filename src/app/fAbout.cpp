/*
 * Builds the About box from its layout, fills in the version and link texts, and keeps the links
 * readable against the form's colour. The handlers act on whichever label sent the event, so a
 * link's caption is also the address it opens. PickLinkColors stores a normal and a hover colour,
 * and the mouse handlers only switch between the two.
 */
#include "app/fAbout.h"

#include "Version.h"
#include "platform/gui/ShellExecute.h"

TAboutForm* AboutForm = nullptr;

TAboutForm::TAboutForm(TComponent* AOwner) : TForm(AOwner) {
  ReadLayout("fAbout", {FORM_HANDLER(Label5MouseEnter), FORM_HANDLER(Label5MouseLeave),
                        FORM_HANDLER(Label5Click), FORM_HANDLER(Label8Click)});
  Bind(Label9, "Label9");
  Bind(VersionLabel, "VersionLabel");
  Bind(Bevel1, "Bevel1");
  Bind(Label1, "Label1");
  Bind(Label5, "Label5");
  Bind(Label11, "Label11");
  Bind(Label12, "Label12");
  Bind(Label13, "Label13");
  Bind(Label14, "Label14");
  Bind(Label2, "Label2");
  Bind(Label6, "Label6");
  Bind(Label3, "Label3");
  Bind(Label7, "Label7");
  Bind(Label4, "Label4");
  Bind(Label8, "Label8");
  Bind(OKButton, "OKButton");
  VersionLabel->SetCaption(std::string("Version ") + VELVANE_VERSION);
  // Velvane's own rows: its home page, and its address for the author.
  for (TLabel* own : {Label5, Label6, Label7}) own->SetCaption(VELVANE_HOMEPAGE);
  Label8->SetCaption(VELVANE_EMAIL);
  // Has to follow the binding, since Links() hands out the label pointers and they are null until
  // then.
  PickLinkColors();
}

std::vector<TLabel*> TAboutForm::Links() const {
  // A link label left out of this list keeps its old colour when the system colours change.
  return {Label5, Label12, Label14, Label6, Label7, Label8};
}

void TAboutForm::PickLinkColors() {
  // Anti-aliased glyphs come out a step or two toward the background even
  // where a stem covers a pixel whole: the margin keeps the painted text at
  // 4.5 : 1 against the face behind it.
  constexpr double kPaintedContrast = 4.65;
  const TColor link = ReadableColor(clBlue, Color(), kPaintedContrast);
  const TColor hover = ReadableColor(clRed, Color(), kPaintedContrast);
  // A label under the pointer is recognised by still wearing the previous hover colour, so
  // FHoverColor may be replaced only after this loop.
  for (TLabel* label : Links())
    label->Font().SetColor(label->Font().Color() == FHoverColor ? hover : link);
  FLinkColor = link;
  FHoverColor = hover;
}

void TAboutForm::SysColorChange() {
  TForm::SysColorChange();
  PickLinkColors();
}

void TAboutForm::Label5MouseEnter(TPersistent* Sender) {
  // A Sender that is not a label gives a null cast and is ignored.
  if (auto* label = dynamic_cast<TLabel*>(Sender)) label->Font().SetColor(FHoverColor);
}

void TAboutForm::Label5MouseLeave(TPersistent* Sender) {
  if (auto* label = dynamic_cast<TLabel*>(Sender)) label->Font().SetColor(FLinkColor);
}

void TAboutForm::Label5Click(TPersistent* Sender) {
  if (auto* label = dynamic_cast<TLabel*>(Sender))
    ShellExecute(Handle(), "open", label->Caption(), "", "", SW_SHOWNORMAL);
}

void TAboutForm::Label8Click(TPersistent* Sender) {
  // The caption must stay a bare mail address, because the scheme is put in front of it here.
  if (auto* label = dynamic_cast<TLabel*>(Sender))
    ShellExecute(Handle(), "open", "mailto:" + label->Caption(), "", "", SW_SHOWNORMAL);
}
