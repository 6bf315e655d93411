# Sources of src/platform/gui: the toolkit-free parts, then Qt's or Win32's.
target_sources(velvane_platform_gui PRIVATE
  platform/gui/ActnList.cpp
  platform/gui/ControlsCommon.cpp
  platform/gui/FormsCommon.cpp
  platform/gui/Layout.cpp
  platform/gui/MenusCommon.cpp
  platform/gui/StdActns.cpp
  platform/gui/StdCtrlsCommon.cpp
)
if(WIN32)
  target_sources(velvane_platform_gui PRIVATE
    platform/gui/ControlsWin32.cpp
    platform/gui/DialogsWin32.cpp
    platform/gui/FormsWin32.cpp
    platform/gui/MenusWin32.cpp
    platform/gui/ShellExecuteWin32.cpp
    platform/gui/StdCtrlsWin32.cpp
  )
else()
  target_sources(velvane_platform_gui PRIVATE
    platform/gui/Controls.cpp
    platform/gui/Dialogs.cpp
    platform/gui/ExtDlgs.cpp
    platform/gui/Forms.cpp
    platform/gui/GraphicImage.cpp
    platform/gui/Menus.cpp
    platform/gui/ShellExecute.cpp
    platform/gui/StdCtrls.cpp
  )
endif()
