/* What the Windows end-to-end test asks of the desktop it runs the program on (under Wine), in the
 * terms a Windows user's tools see it: a process by its id, a dialog by its texts.
 *
 *   desktop_tool wait PID SECONDS   says "waiting" once it holds the process, then waits for its
 *                                   end; exits with its exit code, 124 when it still runs after
 *                                   SECONDS, 125 when there is no such process
 *   desktop_tool dialogs            prints every visible dialog box: "title|text|text..." a line,
 *                                   in UTF-8, the texts of its controls in their order
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void PutUtf8(const wchar_t* text) {
  char bytes[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  if (n > 1) fwrite(bytes, 1, (size_t)n - 1, stdout);
}

static BOOL CALLBACK EachControl(HWND control, LPARAM unused) {
  wchar_t text[2048];
  (void)unused;
  /* A line per dialog: line breaks inside a text become blanks. */
  if (GetWindowTextW(control, text, 2048) > 0) {
    for (wchar_t* c = text; *c; ++c)
      if (*c == L'\r' || *c == L'\n') *c = L' ';
    fputs("|", stdout);
    PutUtf8(text);
  }
  return TRUE;
}

static BOOL CALLBACK EachWindow(HWND window, LPARAM unused) {
  wchar_t name[64], title[512];
  (void)unused;
  if (!IsWindowVisible(window) || !GetClassNameW(window, name, 64) || wcscmp(name, L"#32770") != 0) return TRUE;
  GetWindowTextW(window, title, 512);
  PutUtf8(title);
  EnumChildWindows(window, EachControl, 0);
  fputs("\n", stdout);
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "wait") == 0) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, strtoul(argv[2], NULL, 10));
    DWORD code = 0;
    if (!process) return 125;
    /* From here on the exit code stays readable, however soon the process ends. */
    puts("waiting");
    fflush(stdout);
    if (WaitForSingleObject(process, (DWORD)(atof(argv[3]) * 1000)) != WAIT_OBJECT_0) return 124;
    GetExitCodeProcess(process, &code);
    return (int)code;
  }
  if (argc == 2 && strcmp(argv[1], "dialogs") == 0) {
    EnumWindows(EachWindow, 0);
    return 0;
  }
  fputs("usage: desktop_tool wait PID SECONDS | dialogs\n", stderr);
  return 2;
}
