// The main window made and shown as the program shows it, gone after each test.
#pragma once

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "app/fMain.h"

class ShownMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->CreateForm(MainForm);
    MainForm->Show();
    IdleMoment();
  }
  void TearDown() override {
    delete MainForm;
    MainForm = nullptr;
  }
};
