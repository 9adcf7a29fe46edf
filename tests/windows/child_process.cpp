// The second process of the Windows tests, and the roles it plays.
#include "tests/windows/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "services/services.h"
#include "system/file_faults.h"
#include "system/system.h"

namespace {

constexpr const wchar_t* kRoleVariable = L"PIGMENT_CHILD_ROLE";
constexpr const wchar_t* kArgumentVariable = L"PIGMENT_CHILD_ARGUMENT";

std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Variable(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  if (length == 0 || length >= 4096) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(length), text.data(), size, nullptr, nullptr);
  return text;
}

// What a child tells its parent on standard output comes after the test
// program's own lines: bytes no such line holds.
void Tell(char c) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &c, 1, &written, nullptr);
}

}  // namespace

std::string ChildRole() { return Variable(kRoleVariable); }
std::string ChildArgument() { return Variable(kArgumentVariable); }

Tchild StartChild(const std::string& role, const std::string& argument, HANDLE output, DWORD flags) {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring command = L"\"" + std::wstring(self, length) + L"\" --gtest_filter=WindowsChild.Run";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (output != nullptr) SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  // The child reads its role from its environment, a copy of this one's.
  SetEnvironmentVariableW(kRoleVariable, Wide(role).c_str());
  SetEnvironmentVariableW(kArgumentVariable, Wide(argument).c_str());
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                 &startup, &started);
  SetEnvironmentVariableW(kRoleVariable, nullptr);
  SetEnvironmentVariableW(kArgumentVariable, nullptr);
  // Only this child gets the handle: a later one holding a copy of a pipe's
  // write end would keep its reader from ever seeing the end.
  if (output != nullptr) SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
  if (!ok) return {};
  CloseHandle(started.hThread);
  return {started.hProcess, started.dwProcessId};
}

Tchild::~Tchild() {
  if (process == nullptr) return;
  TerminateProcess(process, 1);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}

DWORD FinishChild(Tchild& child, DWORD millis) {
  if (child.process == nullptr) return kChildStillRunning;
  DWORD code = kChildStillRunning;
  if (WaitForSingleObject(child.process, millis) == WAIT_OBJECT_0)
    GetExitCodeProcess(child.process, &code);
  else
    TerminateProcess(child.process, 1);
  WaitForSingleObject(child.process, INFINITE);
  CloseHandle(child.process);
  child.process = nullptr;
  return code;
}

char ReadTold(HANDLE from) {
  const ULONGLONG deadline = GetTickCount64() + 20'000;
  while (GetTickCount64() < deadline) {
    DWORD waiting = 0;
    // Once every writer has closed it, reads take what is left and then fail.
    const bool open = PeekNamedPipe(from, nullptr, 0, nullptr, &waiting, nullptr);
    if (open && waiting == 0) {
      Sleep(5);
      continue;
    }
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(from, &c, 1, &got, nullptr) || got != 1) return 0;
    if (c == kTellTaken || c == kTellRefused) return c;
  }
  return 0;
}

// In the test program started as a child: plays its role and ends the
// process; in the parent it does nothing.
TEST(WindowsChild, Run) {
  const std::string role = ChildRole();
  if (role.empty()) return;
  const std::string argument = ChildArgument();
  std::string reason;
  if (role == "hold-lock") {
    // Says whether it got the lock, then holds it until it is killed.
    const bool taken = SysLockFolder(argument.c_str(), reason) == kLockTaken;
    Tell(taken ? kTellTaken : kTellRefused);
    if (taken) Sleep(INFINITE);
    ExitProcess(3);
  }
  if (role == "try-lock") ExitProcess(static_cast<UINT>(SysLockFolder(argument.c_str(), reason)));
  if (role == "die-mid-write") {
    InjectExitDuringWrite(2, 42);
    const std::vector<uint8_t> bytes(3 * kWriteChunk, 'b');
    SysReplaceFile(argument.c_str(), bytes);
    ExitProcess(0);  // the seam did not stop it
  }
  if (role == "stdout-lines") {
    for (int i = std::atoi(argument.c_str()); i > 0; --i) WriteStdoutLine("generator spawned");
    std::exit(0);  // as the game ends: through the C runtime's exit
  }
  if (role == "console-of-parent") {
    SysCatchEndNotices();
    DWORD attached = 0;
    ExitProcess(GetConsoleProcessList(&attached, 1) == 0 ? 0 : 1);
  }
  if (role == "console-starter") {
    // Has a console of its own, and starts a child without one from it.
    Tchild detached = StartChild("console-of-parent", "", nullptr, DETACHED_PROCESS);
    ExitProcess(FinishChild(detached));
  }
  if (role == "console-notice") {
    SysCatchEndNotices();
    if (!GenerateConsoleCtrlEvent(argument == "break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0)) ExitProcess(100);
    for (int i = 0; i < 500 && SysEndNotice() == 0; ++i) Sleep(10);
    ExitProcess(static_cast<UINT>(SysEndNotice()));
  }
  ExitProcess(99);
}
