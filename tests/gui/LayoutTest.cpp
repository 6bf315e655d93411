/*
 * Reads a small form from layout text and checks both the components it creates and the Qt widgets
 * behind them. Most tests build a TSampleForm, whose constructor reads kLayout and binds two
 * counting handlers, then fetch components by name and compare their state. The error tests feed
 * broken texts to the same constructor and compare the message of the exception. The colour test
 * needs no form.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Layout.h"
#include "platform/gui/StdActns.h"
#include "platform/gui/StdCtrls.h"

namespace {

// The order of the entries matters to the tests. Second comes before First but has the higher
// TabOrder, so creation order and tab order differ. Second and Speed name RunAct before it is
// declared, so the reader has to settle such links after the target exists. A doubled quote stands
// for one quote, and #13#10 adds a line break to a string.
const char* const kLayout = R"(object SampleForm: TSampleForm
  Left = 40
  Top = 30
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'It''s a sample'
  ClientHeight = 120
  ClientWidth = 300
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  object Second: TButton
    Left = 10
    Top = 80
    Width = 90
    Height = 25
    Action = RunAct
    TabOrder = 1
  end
  object First: TLabeledEdit
    Left = 10
    Top = 40
    Width = 200
    Height = 21
    EditLabel.Caption = 'Name :'
    ReadOnly = True
    TabOrder = 0
  end
  object Link: TLabel
    Left = 220
    Top = 8
    Cursor = crHandPoint
    Caption = 'first line' + 
      #13#10'second'
    Font.Color = clBlue
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = [fsBold, fsUnderline]
    ParentFont = False
    OnClick = LinkClick
  end
  object Speed: TSpeedButton
    Left = 220
    Top = 40
    Width = 23
    Height = 22
    Action = RunAct
  end
  object Actions: TActionList
    object RunAct: TAction
      Category = 'Misc'
      Caption = '&Run'
      OnExecute = RunActExecute
    end
    object QuitAct: TFileExit
      Category = 'File'
    end
  end
end
)";

class TSampleForm : public TForm {
 public:
  explicit TSampleForm(const std::string& layout = kLayout) : TForm(Application) {
    // Read here and not in a base constructor, because ClassName() gives "TSampleForm" only once
    // this class's constructor runs, and the layout's class is checked against that name. A
    // handler name in the layout that is not in this table is a read error.
    ReadLayoutText(layout, "Sample.layout",
                   {{"LinkClick", [this](TPersistent*) { ++LinkClicks; }},
                    {"RunActExecute", [this](TPersistent*) { ++Runs; }}});
  }
  std::string ClassName() const override { return "TSampleForm"; }
  // Fetches a component by name; the type of the field tells Bind which class is wanted. An
  // unknown name or a component of another class throws EReadError, so callers use the result
  // without a null check.
  template <class T>
  T* Get(const std::string& name) {
    T* field = nullptr;
    Bind(field, name);
    return field;
  }
  int LinkClicks = 0;
  int Runs = 0;
};

TEST(Layout, SetsTheFormsOwnProperties) {
  TSampleForm form;
  EXPECT_EQ(form.Name(), "SampleForm");
  EXPECT_EQ(form.Caption(), "It's a sample");
  EXPECT_EQ(form.Widget()->windowTitle().toStdString(), "It's a sample");
  EXPECT_EQ(form.ClientWidth(), 300);
  EXPECT_EQ(form.ClientHeight(), 120);
  // A bsSingle form cannot be resized, so both limits equal the client size.
  EXPECT_EQ(form.Widget()->minimumSize(), QSize(300, 120));
  EXPECT_EQ(form.Widget()->maximumSize(), QSize(300, 120));
  EXPECT_EQ(form.Left(), 40);
  EXPECT_EQ(form.Top(), 30);
  EXPECT_EQ(form.BorderStyle(), bsSingle);
  const Qt::WindowFlags flags = form.Widget()->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form.Font().Name(), "Tahoma");
  // A negative font height counts pixels, so -11 becomes a pixel size of 11.
  EXPECT_EQ(form.Widget()->font().pixelSize(), 11);
}

TEST(Layout, CreatesNestedComponentsOwnedByTheFormAndParentedAsNested) {
  TSampleForm form;
  auto* second = form.Get<TButton>("Second");
  auto* first = form.Get<TLabeledEdit>("First");
  auto* list = form.Get<TActionList>("Actions");
  auto* run = form.Get<TAction>("RunAct");
  EXPECT_EQ(second->Owner(), &form);
  // RunAct is nested in the action list, yet its owner is the form: nesting decides the parent or
  // the list, not the owner.
  EXPECT_EQ(run->Owner(), &form);
  EXPECT_EQ(second->Parent(), &form);
  EXPECT_EQ(second->Widget()->parentWidget(), form.Widget());
  EXPECT_EQ(second->Widget()->geometry(), QRect(10, 80, 90, 25));
  EXPECT_EQ(run->ActionList(), list);
  EXPECT_EQ(run->Index(), 0);
  EXPECT_EQ(form.Get<TFileExit>("QuitAct")->Index(), 1);
  EXPECT_EQ(run->Category(), "Misc");
  EXPECT_TRUE(first->ReadOnly());
  EXPECT_EQ(first->EditLabel()->Caption(), "Name :");
}

TEST(Layout, ActionsTakeTheirHelpAndShortcutSettings) {
  std::string layout = kLayout;
  // Replacing zero characters inserts the lines before RunAct's caption, which makes them
  // properties of that action. The searched text must match kLayout exactly, or find returns npos
  // and replace throws.
  layout.replace(
      layout.find("      Caption = '&Run'\n"), 0,
      "      HelpContext = 12\n      HelpKeyword = 'running'\n      HelpType = htContext\n"
      "      ShortCut = 16466\n      SecondaryShortCuts = 'Ctrl+Y'\n      OnHint = LinkClick\n");
  TSampleForm form(layout);
  auto* run = form.Get<TAction>("RunAct");
  EXPECT_EQ(run->HelpContext(), 12);
  EXPECT_EQ(run->HelpKeyword(), "running");
  EXPECT_EQ(run->HelpType(), htContext);
  EXPECT_EQ(run->ShortCut(), 16466);
  EXPECT_EQ(run->SecondaryShortCuts(), "Ctrl+Y");
  ASSERT_TRUE(run->OnHint);
  // The layout binds OnHint to LinkClick, so calling it by hand must raise that counter.
  run->OnHint(run);
  EXPECT_EQ(form.LinkClicks, 1);
  TAction fresh(nullptr);
  EXPECT_EQ(WriteProperties(fresh), "") << "the defaults are not stored";
}

TEST(Layout, LinkedControlsTakeTheActionsCaption) {
  TSampleForm form;
  // The layout gives neither button a caption; the text comes from RunAct through the link.
  // QuitAct has none either, so its caption is the default of its class.
  EXPECT_EQ(form.Get<TButton>("Second")->Caption(), "&Run");
  EXPECT_EQ(static_cast<QPushButton*>(form.Get<TButton>("Second")->Widget())->text(), "&Run");
  EXPECT_EQ(static_cast<QToolButton*>(form.Get<TSpeedButton>("Speed")->Widget())->text(), "&Run");
  EXPECT_EQ(form.Get<TFileExit>("QuitAct")->Caption(), "E&xit");
}

TEST(Layout, StringsJoinAcrossLinesWithControlCodes) {
  TSampleForm form;
  auto* link = form.Get<TLabel>("Link");
  EXPECT_EQ(link->Caption(), "first line\r\nsecond");
}

// Link sets its own font and ParentFont = False, while Second sets nothing and takes the form's
// font. The change to -14 after loading shows that the following is live: Second goes along and
// Link stays at -11.
TEST(Layout, OwnFontTurnsParentFontOffOthersFollowTheForm) {
  TSampleForm form;
  auto* link = form.Get<TLabel>("Link");
  auto* second = form.Get<TButton>("Second");
  EXPECT_FALSE(link->ParentFont());
  EXPECT_EQ(link->Font().Color(), clBlue);
  EXPECT_EQ(link->Font().Style(), (1u << fsBold) | (1u << fsUnderline));
  EXPECT_TRUE(link->Widget()->font().bold());
  EXPECT_EQ(link->Widget()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(link->Cursor(), crHandPoint);
  EXPECT_EQ(link->Widget()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(second->ParentFont());
  EXPECT_EQ(second->Font().Name(), "Tahoma");
  form.Font().SetHeight(-14);
  EXPECT_EQ(second->Font().Height(), -14);
  EXPECT_EQ(link->Font().Height(), -11);
}

TEST(Layout, HandlersAreBoundByName) {
  TSampleForm form;
  form.Show();
  form.Get<TLabel>("Link")->Click();
  EXPECT_EQ(form.LinkClicks, 1);
  form.Get<TButton>("Second")->Click();
  form.Get<TSpeedButton>("Speed")->Click();
  // Two different controls share RunAct, so one click on each makes two runs.
  EXPECT_EQ(form.Runs, 2);
}

TEST(Layout, TabOrderFollowsTabOrderNotCreationOrder) {
  TSampleForm form;
  QWidget* first = form.Get<TLabeledEdit>("First")->Widget();
  QWidget* second = form.Get<TButton>("Second")->Widget();
  // The next widget of the chain that Tab stops at.
  QWidget* next = first->nextInFocusChain();
  while (next != first && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  // The walk skips widgets that Tab does not stop at, such as labels, and ends at First if it
  // finds no other.
  EXPECT_EQ(next, second);
  EXPECT_EQ(form.Get<TSpeedButton>("Speed")->Widget()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(form.Get<TLabel>("Link")->Widget()->focusPolicy(), Qt::NoFocus);
}

TEST(Layout, LabeledEditPlacesItsLabelAboveWithSpacing) {
  TSampleForm form;
  auto* edit = form.Get<TLabeledEdit>("First");
  TBoundLabel* label = edit->EditLabel();
  EXPECT_EQ(label->Left(), 10);
  // The label's bottom edge lies 3 pixels above the edit: with the edit at 40, top plus height is
  // 37. After the move to 60 it must be 57, so the label follows its edit.
  EXPECT_EQ(label->Top() + label->Height() + 3, 40);
  edit->SetTop(60);
  EXPECT_EQ(label->Top() + label->Height() + 3, 60);
  EXPECT_EQ(label->Widget()->parentWidget(), form.Widget());
  EXPECT_EQ(static_cast<QLabel*>(label->Widget())->buddy(), edit->Widget());
}

TEST(Layout, ErrorsNameTheLayoutAndLine) {
  const struct {
    const char* Layout;
    const char* Message;
  } cases[] = {
      {"object SampleForm: TSampleForm\n  object X: TNoSuchClass\n  end\nend\n",
       "Error reading Sample.layout, line 2: Class TNoSuchClass not found"},
      {"object SampleForm: TSampleForm\n  Colour = clRed\nend\n",
       "Error reading Sample.layout, line 2: SampleForm.Colour: Property Colour does not exist"},
      {"object SampleForm: TSampleForm\n  object B: TButton\n    Action = Nowhere\n  end\nend\n",
       "Error reading Sample.layout, line 3: B.Action: Component Nowhere not found"},
      {"object SampleForm: TSampleForm\n  object L: TLabel\n    OnClick = Missing\n  end\nend\n",
       "Error reading Sample.layout, line 3: L.OnClick: Method Missing not found"},
      {"object SampleForm: TSampleForm\n  Caption = 'open\nend\n",
       "Error reading Sample.layout, line 2: SampleForm.Caption: Unterminated string"},
      {"object SampleForm: TSampleForm\n  object B: TButton\nend\n",
       "Error reading Sample.layout, line 3: 'end' missing"},
      {"object Other: TOtherForm\nend\n",
       "Error reading Sample.layout, line 1: the layout is of a TOtherForm, not of a TSampleForm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Layout);
    try {
      TSampleForm form(c.Layout);
      // Reached only when the constructor did not throw; the loop then goes on with the other
      // cases. An exception of another type leaves the test at once.
      ADD_FAILURE() << c.Layout;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(Layout, MissingFieldIsAnError) {
  TSampleForm form;
  try {
    form.Get<TButton>("First");  // a TLabeledEdit, not a TButton
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Field TSampleForm.First not found");
  }
}

// A dollar sign starts a hexadecimal number, other digits are decimal. System colours have the top
// bit set, so as a signed number clBtnFace is negative: -2147483633 is 0x8000000F. Writing prefers
// the name and falls back to eight hexadecimal digits.
TEST(Layout, ColoursReadByNameOrNumber) {
  const struct {
    const char* Text;
    TColor Color;
  } cases[] = {{"clBlue", clBlue},        {"clRed", clRed},
               {"clBtnFace", clBtnFace},  {"clWindowText", clWindowText},
               {"$00FF8000", 0x00FF8000}, {"255", 255},
               {"-2147483633", clBtnFace}};
  for (const auto& c : cases) EXPECT_EQ(StringToColor(c.Text), c.Color) << c.Text;
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToString(0x00123456), "$00123456");
}

}  // namespace
