# Sources of src/platform/gui.
target_sources(velvane_platform_gui PRIVATE
  platform/gui/ActnList.cpp
  platform/gui/Controls.cpp
  platform/gui/Dialogs.cpp
  platform/gui/ExtDlgs.cpp
  platform/gui/Forms.cpp
  platform/gui/GraphicImage.cpp
  platform/gui/Layout.cpp
  platform/gui/ShellExecute.cpp
  platform/gui/StdActns.cpp
  platform/gui/StdCtrls.cpp
)
