// The open-file chooser: the automation answer, the desktop's chooser
// program run as a child process, or the layer's path-entry dialog.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "winplatform/os/Dialog.h"
#include "winplatform/os/DialogRun.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/UiFont.h"
#include "winplatform/os/Window.h"

namespace {

// ---- Filters ----

struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};

// Pairs of description and pattern list ("*.a;*.b"), each text ended by a
// terminator, the whole list by an empty text. The count is bounded so an
// unterminated list cannot run on.
std::vector<FileFilter> parseFilters(const char* filter) {
  constexpr int32_t kMaximumFilters = 64;
  std::vector<FileFilter> filters;
  if (filter == nullptr) return filters;
  // The cursor steps from text to text: "Text", "*.a;*.b" and an empty text give one filter with
  // the description "Text" and the patterns "*.a" and "*.b".
  const char* cursor = filter;
  while (*cursor != '\0' && static_cast<int32_t>(filters.size()) < kMaximumFilters) {
    FileFilter entry;
    entry.description = cursor;
    cursor += entry.description.size() + 1;
    // A description with no pattern list after it ends the parse and is dropped.
    if (*cursor == '\0') break;
    std::string patterns = cursor;
    cursor += patterns.size() + 1;
    size_t start = 0;
    // The start may equal the size after a trailing ';'. substr then gives an empty piece, which
    // is skipped like the one between two adjacent separators.
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      std::string pattern = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!pattern.empty()) entry.patterns.push_back(pattern);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    filters.push_back(entry);
  }
  return filters;
}

// ---- The chooser program ----

std::string findProgram(const char* name) {
  // Searching before any fork lets a missing program be reported as kUnavailable without starting
  // a child.
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string directories = path;
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    std::string directory = directories.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!directory.empty()) {
      std::string candidate = directory + "/" + name;
      struct stat info;
      // Directories usually pass the X_OK test as well, so the regular-file check is needed to
      // rule them out.
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

bool displayPresent() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// kChosen and kCancelled settle the request, while kUnavailable sends chooseFile on to the
// path-entry dialog.
enum class ChooserOutcome { kChosen, kCancelled, kUnavailable };

struct ChooserRun {
  // Set last by the worker, after outcome and output, which are plain fields; the atomic store
  // makes them visible to the thread that sees it true.
  std::atomic<bool> finished{false};
  ChooserOutcome outcome = ChooserOutcome::kUnavailable;
  std::string output;
};

// Neither 0 nor 1, so a failed exec leaves the outcome at kUnavailable.
constexpr int32_t kExecFailed = 127;

// Runs the program with an argument vector (no shell reads the texts) and
// collects what it prints; its exit status 0 means chosen, 1 cancelled.
void runChooserProgram(const std::string& program, const std::vector<std::string>& arguments, ChooserRun* run) {
  int pipeEnds[2];
  // Close-on-exec keeps the original descriptors out of the program; the copy that dup2 makes as
  // standard output does not inherit the flag and stays open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    run->finished = true;
    return;
  }
  // The vector is built before the fork because the child of a multithreaded process should not
  // allocate memory. Its pointers borrow from arguments, which must stay unchanged until the exec.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    // Unlike exit, this runs no exit handlers and flushes no stdio buffers copied from the parent.
    _exit(kExecFailed);
  }
  // While the parent held a write end, the read loop below would never see the end of the output.
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    run->finished = true;
    return;
  }
  char buffer[4096];
  // The output is drained before the wait; a child blocked on a full pipe would otherwise never
  // exit.
  while (true) {
    ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
    if (count > 0) run->output.append(buffer, static_cast<size_t>(count));
    else if (count == 0 || errno != EINTR) break;
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Another exit status, or death by a signal, leaves the outcome at kUnavailable.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) run->outcome = ChooserOutcome::kChosen;
  else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) run->outcome = ChooserOutcome::kCancelled;
  run->finished = true;
}

intptr_t chooserWaitWindowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  return defaultWindowProc(window, message, first, second);
}

bool chooserFinished(void* run) { return static_cast<ChooserRun*>(run)->finished; }

// Runs the program on a thread while the message loop goes on with the
// owner disabled, as for any modal dialog; a hidden window receives the
// thread's wake-up.
ChooserOutcome chooseWithProgram(Window* owner, const std::vector<FileFilter>& filters, std::string* path) {
  std::string program = findProgram(kFileChooserProgram);
  if (program.empty()) return ChooserOutcome::kUnavailable;
  std::vector<std::string> arguments = {program, "--file-selection", std::string("--title=") + kFileChooserTitle};
  for (const FileFilter& filter : filters) {
    // A filter "Images" with the patterns *.png and *.bmp becomes "--file-filter=Images | *.png
    // *.bmp", passed as a single argument.
    std::string argument = "--file-filter=" + filter.description + " |";
    for (const std::string& pattern : filter.patterns) argument += " " + pattern;
    arguments.push_back(argument);
  }
  WindowClass windowClass;
  windowClass.procedure = chooserWaitWindowProc;
  windowClass.name = kChooserWaitClassName;
  const uint16_t atom = findOrRegisterWindowClass(windowClass);
  Window* waiter = atom != 0 ? createWindow(atom, "", kStylePopup, nullptr, nullptr) : nullptr;
  if (waiter == nullptr) return ChooserOutcome::kUnavailable;

  // Remembered so that an owner that was already disabled is not enabled afterwards.
  bool ownerWasEnabled = owner != nullptr && windowEnabled(owner);
  if (ownerWasEnabled) enableWindow(owner, false);
  ChooserRun run;
  std::thread worker([&] {
    // This sets finished before the message is posted, so the loop finds its condition true when
    // the message wakes it.
    runChooserProgram(program, arguments, &run);
    (void)postMessage(waiter, kMsgUser, 0, 0);
  });
  runModalLoop(chooserFinished, &run);
  // The loop can end before the worker has posted its message, so the waiter must outlive the
  // join, as must the locals the thread captured by reference.
  worker.join();
  destroyWindow(waiter);
  // The owner may have been destroyed while messages were running, so it is checked again before
  // use.
  if (ownerWasEnabled && isWindow(owner)) enableWindow(owner, true);
  if (owner != nullptr && isWindow(owner)) setFocusWindow(owner);

  if (run.outcome != ChooserOutcome::kChosen) return run.outcome;
  std::string chosen = run.output;
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  // Success without a path counts as a cancel, so kChosen always comes with a non-empty path.
  if (chosen.empty()) return ChooserOutcome::kCancelled;
  *path = chosen;
  return ChooserOutcome::kChosen;
}

// ---- The path-entry dialog ----

constexpr int32_t kPathDialogWidth = 360;
// Leaves a margin of 12 below the buttons, which end at 84, just as the width of 360 leaves 12
// beyond their right edge at 348.
constexpr int32_t kPathDialogHeight = 96;

DialogTemplate pathDialogTemplate() {
  DialogTemplate dialog;
  dialog.title = kFilePathDialogTitle;
  dialog.width = kPathDialogWidth;
  dialog.height = kPathDialogHeight;
  dialog.controls = {
      {DialogControlKind::kStaticText, -1, kFilePathDialogPrompt, {12, 10, 348, 10 + kUiLineHeight}},
      {DialogControlKind::kEditField, kFilePathDialogEdit, "", {12, 28, 348, 50}},
      {DialogControlKind::kDefaultButton, kIdOk, kOkButtonCaption, {196, 62, 268, 84}},
      {DialogControlKind::kPushButton, kIdCancel, kCancelButtonCaption, {276, 62, 348, 84}},
  };
  return dialog;
}

// OK stays disabled while the field is empty; the path goes out through the
// string whose address is the dialog's parameter.
intptr_t pathDialogProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  switch (message) {
    case kMsgInitDialog:
      // The parameter is the address of the answer string in chooseFile, kept here so that the OK
      // command can reach it later.
      setWindowUserData(dialog, reinterpret_cast<void*>(second));
      // The field starts empty, so OK starts disabled; later edit notifications switch it.
      enableWindow(dialogItem(dialog, kIdOk), false);
      setFocusWindow(dialogItem(dialog, kFilePathDialogEdit));
      return 0;
    case kMsgCommand: {
      // The low word holds the control's id and the high word its notification code.
      int32_t id = static_cast<int32_t>(lowWord(first));
      std::string text;
      if (id == kFilePathDialogEdit && highWord(first) == kEditChanged) {
        bool filled = windowText(dialogItem(dialog, kFilePathDialogEdit), &text) && !text.empty();
        enableWindow(dialogItem(dialog, kIdOk), filled);
        return 0;
      }
      if (id == kIdOk) {
        // The text is tested again here: an empty or unreadable field keeps the dialog open,
        // though the command still counts as handled.
        if (windowText(dialogItem(dialog, kFilePathDialogEdit), &text) && !text.empty()) {
          *static_cast<std::string*>(windowUserData(dialog)) = text;
          endDialog(dialog, kIdOk);
        }
        return 1;
      }
      if (id == kIdCancel) {
        endDialog(dialog, kIdCancel);
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

// Tries the automation hook, then the chooser program, then the layer's own dialog. *path is
// written only when a file was chosen, so a cancel leaves the caller's value alone.
bool chooseFile(Window* owner, const char* filter, std::string* path) {
  if (path == nullptr) return false;
  UiAutomation* hook = uiAutomation();
  bool chosen = false;
  std::string answer;
  if (hook != nullptr && hook->answerFileChooser(owner, filter, &answer, &chosen) == AutomationAnswer::kAnswered) {
    if (chosen) *path = answer;
    return chosen;
  }
  // An owner that is no longer a window is dropped, and the chooser then runs without one.
  if (owner != nullptr && !isWindow(owner)) owner = nullptr;
  // A headless run never starts a program that waits for a person.
  if (headlessBackend() == nullptr && displayPresent()) {
    ChooserOutcome outcome = chooseWithProgram(owner, parseFilters(filter), &answer);
    if (outcome == ChooserOutcome::kChosen) *path = answer;
    if (outcome != ChooserOutcome::kUnavailable) return outcome == ChooserOutcome::kChosen;
  }
  intptr_t result = runDialog(pathDialogTemplate(), kFilePathDialogTemplate, owner, pathDialogProc,
                              reinterpret_cast<intptr_t>(&answer), DialogAutomation::kOffered);
  if (result != kIdOk || answer.empty()) return false;
  *path = answer;
  return true;
}
