; Velvane's Windows installer: a per-user installation that needs no
; administrator, a Start-menu entry and an entry in Apps & features whose
; uninstaller removes exactly the files it installed. Tiles that Velvane wrote
; into games, the original tiles it kept, and anything the user put beside the
; program, stay. An upgrade first runs the installed version's uninstaller,
; which removes that version's files by its own list. Neither the installer
; nor the uninstaller goes on while a Velvane program runs: they ask for it to
; be closed, and in silent mode (/S) end with status 3.
;
; Built by scripts/windows-build.sh --zip:
;   makensis -DVERSION=1.2.3 -DSTAGE=<folder of the zip's files>
;            -DFILES=<generated list> -DPICTURES=<folder of the wizard pictures>
;            -DOUTFILE=<installer> [-DWINDOW] velvane.nsi
; FILES is an NSIS include with the macros InstallFiles and RemoveFiles
; (packaging/windows/installer-files.sh), so that the uninstaller deletes by
; name, never by wildcard; PICTURES holds wizard.bmp and header.bmp
; (packaging/windows/wizard-pictures.sh).

; The programs are x86-64 only, and so is the installer (Wine needs no 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Velvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velvane"
; The mutex each Velvane program holds while it runs (src/platform/core/Win32Running.h).
!define RUNNING_MUTEX "Local\Velvane.Running"
; Where Velvane keeps the original tiles it replaced (src/background/KeptSets.cpp).
!define KEPT_FOLDER "$LOCALAPPDATA\velvane\kept"
; The status of a silent run that found Velvane running.
!define STATUS_RUNNING 3

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velvane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Velvane authors"

!define MUI_ABORTWARNING
!define MUI_ICON "${__FILEDIR__}/../../resources/windows/velvane.ico"
!define MUI_UNICON "${__FILEDIR__}/../../resources/windows/velvane.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURES}/wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURES}/wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${PICTURES}/header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${PICTURES}/header.bmp"
; The licence (MIT) asks nothing of the user: it is named, not agreed to.
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} for you alone, without \
  administrator rights.$\r$\n$\r$\n${PRODUCT} is free software under the MIT licence; \
  its text is installed beside the program as LICENSE.$\r$\n$\r$\nClose ${PRODUCT} \
  before you go on."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!ifdef WINDOW
  !define MUI_FINISHPAGE_RUN "$INSTDIR\velvane.exe"
!endif
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

; Jumps to LABEL when FILE is a program that runs: opening it for writing
; (GENERIC_WRITE, every sharing, OPEN_EXISTING) then fails with
; ERROR_SHARING_VIOLATION. Uses $R1 and $R2.
!macro JumpIfRunning FILE LABEL
  ${If} ${FileExists} "${FILE}"
    System::Call 'kernel32::CreateFileW(w "${FILE}", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .R1 ?e'
    Pop $R2
    ${If} $R1 = -1
      ${If} $R2 = 32
        Goto ${LABEL}
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p R1)'
    ${EndIf}
  ${EndIf}
!macroend

; Waits until no Velvane program runs: the mutex they hold, or a program of
; the folder on the stack in use (which catches versions without the mutex).
; Asks the user to close it; a silent run ends with STATUS_RUNNING instead.
!macro WaitUntilClosed un
  Function ${un}WaitUntilClosed
    Exch $R0
    Push $R1
    Push $R2
    check:
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .R1'
      ${If} $R1 <> 0
        System::Call 'kernel32::CloseHandle(p R1)'
        Goto running
      ${EndIf}
      !insertmacro JumpIfRunning "$R0\velvane.exe" running
      !insertmacro JumpIfRunning "$R0\velvane-cli.exe" running
      Goto done
    running:
      IfSilent 0 +3
        SetErrorLevel ${STATUS_RUNNING}
        Quit
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running. Close every ${PRODUCT} window and velvane-cli, then choose Retry." \
        IDRETRY check
      SetErrorLevel ${STATUS_RUNNING}
      Quit
    done:
    Pop $R2
    Pop $R1
    Pop $R0
  FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

Function .onInit
  SetShellVarContext current
FunctionEnd

; An installed version's files go first, by that version's own uninstaller
; (run in place, silently, so that it removes exactly what it installed).
Function RemoveInstalledVersion
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  Push $0
  Call WaitUntilClosed
  InitPluginsDir
  CopyFiles /SILENT "$0\uninstall.exe" "$PLUGINSDIR\uninstall-old.exe"
  ExecWait '"$PLUGINSDIR\uninstall-old.exe" /S _?=$0' $1
  Delete "$PLUGINSDIR\uninstall-old.exe"
  ${If} $1 <> 0
    DetailPrint "The installed version's uninstaller ended with status $1."
    SetErrorLevel $1
    Abort "The installed version of ${PRODUCT} in $0 could not be removed."
  ${EndIf}
  Delete "$0\uninstall.exe"
  RMDir "$0"
FunctionEnd

Function un.onInit
  SetShellVarContext current
  Push $INSTDIR
  Call un.WaitUntilClosed
FunctionEnd

Section "Velvane"
  Push $INSTDIR
  Call WaitUntilClosed
  Call RemoveInstalledVersion
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The window when there is one; else a console that shows velvane-cli's help.
  SetOutPath "$INSTDIR"
!ifdef WINDOW
  CreateShortcut "$SMPROGRAMS\Velvane.lnk" "$INSTDIR\velvane.exe"
!else
  CreateShortcut "$SMPROGRAMS\Velvane.lnk" "$SYSDIR\cmd.exe" \
    '/k ""$INSTDIR\velvane-cli.exe" --help"' "$INSTDIR\velvane-cli.exe"
!endif

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Velvane authors"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef WINDOW
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velvane.exe"
!else
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velvane-cli.exe"
!endif
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Velvane.lnk"
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only empty folders go: whatever the user added keeps its folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The original tiles Velvane kept are the user's: they stay, and the user is told where.
  ${If} ${FileExists} "${KEPT_FOLDER}\*.*"
    DetailPrint "The original tiles ${PRODUCT} kept stay in ${KEPT_FOLDER}."
    MessageBox MB_OK|MB_ICONINFORMATION "The original tiles ${PRODUCT} kept before replacing \
      them stay in$\r$\n${KEPT_FOLDER}$\r$\n$\r$\nInstall ${PRODUCT} again and use \
      velvane-cli --restore to put them back, or delete that folder when you no longer \
      need them." /SD IDOK
  ${EndIf}
SectionEnd
