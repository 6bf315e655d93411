#include "app/fAbout.h"

#include <QCoreApplication>
#include <QDir>

#include "Version.h"
#include "platform/gui/ShellExecute.h"

TAboutForm* AboutForm = nullptr;

TAboutForm::TAboutForm(TComponent* AOwner) : TForm(AOwner) {
  ReadLayout("fAbout", {FORM_HANDLER(Label5MouseEnter), FORM_HANDLER(Label5MouseLeave),
                        FORM_HANDLER(Label5Click)});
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
  for (TLabel* own : {Label5, Label6, Label7, Label8}) own->SetCaption(DocumentationFolder());
}

void TAboutForm::Label5MouseEnter(TPersistent* Sender) {
  if (auto* label = dynamic_cast<TLabel*>(Sender)) label->Font().SetColor(clRed);
}

void TAboutForm::Label5MouseLeave(TPersistent* Sender) {
  if (auto* label = dynamic_cast<TLabel*>(Sender)) label->Font().SetColor(clBlue);
}

void TAboutForm::Label5Click(TPersistent* Sender) {
  if (auto* label = dynamic_cast<TLabel*>(Sender))
    ShellExecute(Widget(), "open", label->Caption(), "", "", SW_SHOWNORMAL);
}

std::string DocumentationFolder() {
  const QString installed =
      QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/doc/velvane");
  if (QDir(installed).exists()) return installed.toStdString();
  if (QDir(VELVANE_SOURCE_DIR).exists()) return VELVANE_SOURCE_DIR;
  return "/usr/share/doc/velvane";
}
