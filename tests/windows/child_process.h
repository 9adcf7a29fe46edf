// A second process for the Windows tests: this test program started again,
// running only WindowsChild.Run, which does what the parent names (a role)
// and ends with an exit code that tells how it went. What one process cannot
// show alone (a lock held by another copy, a process killed while it writes,
// standard output nobody reads) is shown with it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

// How the child's standard output is set up.
enum TchildOutput {
  kChildOutputNone,  // no standard output at all, as from the Explorer
  kChildOutputHandle,
};

// A child that is still running when its test ends, a failed assertion
// included, is killed then: it must not hold a lock or a pipe for the next test.
struct Tchild {
  HANDLE process = nullptr;
  DWORD id = 0;
  Tchild() = default;
  Tchild(HANDLE p, DWORD i) : process(p), id(i) {}
  Tchild(const Tchild&) = delete;
  Tchild& operator=(const Tchild&) = delete;
  ~Tchild();
};

// Starts the child doing `role` with `argument` (UTF-8). Its standard output
// is `output` when given; `flags` go to CreateProcessW. A child that could not
// be started has no process.
[[nodiscard]] Tchild StartChild(const std::string& role, const std::string& argument, HANDLE output = nullptr,
                                DWORD flags = 0);
// Waits for the child to end, at most `millis`; its exit code, or
// kChildStillRunning (the child is then killed).
constexpr DWORD kChildStillRunning = 0xFFFF'FFFE;
DWORD FinishChild(Tchild& child, DWORD millis = 20'000);

// What a child holding a lock tells on its standard output: whether it got
// it. Bytes that no line of the test program's own output holds.
constexpr char kTellTaken = '\x01';
constexpr char kTellRefused = '\x02';

// Reads what a child tells, skipping the test program's own lines: one of the
// two, or 0 when the child ended, or 20 s passed, without telling.
char ReadTold(HANDLE from);

// The role this process was started for, and its argument; empty in the
// parent test program.
std::string ChildRole();
std::string ChildArgument();
