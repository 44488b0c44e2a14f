; The Windows installer: makensis -DVERSION=x.y -DSTAGE=<folder with the programs> -DOUTFILE=<exe>
; Installs per machine into Program Files; /S installs without a question, the uninstaller too.
; A 64-bit installer for the 64-bit programs.
Target amd64-unicode
!include "MUI2.nsh"

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

Name "VELTRO-9 ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\veltro9"
InstallDirRegKey HKLM "Software\veltro9" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\veltro9"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

; The window's entry is named in the installer's language (the system's, or Chinese).
LangString WindowEntry ${LANG_SIMPCHINESE} "VELTRO-9 驱动器配置"
LangString WindowEntry ${LANG_ENGLISH} "VELTRO-9 Configuration"
LangString SimulatorEntry ${LANG_SIMPCHINESE} "VELTRO-9 模拟驱动器"
LangString SimulatorEntry ${LANG_ENGLISH} "VELTRO-9 Simulator"

Section "VELTRO-9"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\veltro9.exe"
  File "${STAGE}\veltro9-cli.exe"
  File "${STAGE}\veltro9-sim.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\copyright.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\VELTRO-9"
  CreateShortcut "$SMPROGRAMS\VELTRO-9\$(WindowEntry).lnk" "$INSTDIR\veltro9.exe"
  CreateShortcut "$SMPROGRAMS\VELTRO-9\$(SimulatorEntry).lnk" "$INSTDIR\veltro9-sim.exe" "--tcp 1502"
  CreateShortcut "$SMPROGRAMS\VELTRO-9\Uninstall.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "Software\veltro9" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "VELTRO-9 ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "VELTRO-9 tool developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; paraset.ini beside the program is the operator's and stays; the folder goes only when empty.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$INSTDIR\veltro9.exe"
  Delete "$INSTDIR\veltro9-cli.exe"
  Delete "$INSTDIR\veltro9-sim.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\copyright.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\VELTRO-9\VELTRO-9 驱动器配置.lnk"
  Delete "$SMPROGRAMS\VELTRO-9\VELTRO-9 Configuration.lnk"
  Delete "$SMPROGRAMS\VELTRO-9\VELTRO-9 模拟驱动器.lnk"
  Delete "$SMPROGRAMS\VELTRO-9\VELTRO-9 Simulator.lnk"
  Delete "$SMPROGRAMS\VELTRO-9\Uninstall.lnk"
  RMDir "$SMPROGRAMS\VELTRO-9"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\veltro9"
SectionEnd
