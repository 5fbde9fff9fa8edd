// Parsing and running the headless run's script of input and snapshots.
#include "winplatform/os/HeadlessScript.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "winplatform/os/Clock.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// Longest wait a line may ask for: a day of virtual time.
constexpr int64_t kLongestWaitMs = 86'400'000;

struct CommandName {
  const char* name;
  ScriptCommand command;
};

// parse() compares names exactly, so commands must be written in lower case.
constexpr CommandName kCommands[] = {
    {"wait", ScriptCommand::kWait},   {"move", ScriptCommand::kMove},         {"click", ScriptCommand::kClick},
    {"rightclick", ScriptCommand::kRightClick}, {"key", ScriptCommand::kKey}, {"type", ScriptCommand::kType},
    {"drop", ScriptCommand::kDrop},   {"snapshot", ScriptCommand::kSnapshot}, {"close", ScriptCommand::kClose},
    {"quit", ScriptCommand::kQuit},
};

bool parseInteger(const std::string& word, int64_t low, int64_t high, int64_t* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  // Only a leading 0x selects hex, so "0x1B" gives 27 while "010" is ten, not octal eight.
  int base = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? 16 : 10;
  long long value = std::strtoll(word.c_str(), &end, base);
  // The whole word must be a number: "12a" stops at the a and is refused. Values too big for long
  // long come back as its limits, which the callers' ranges exclude.
  if (end == word.c_str() || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

std::string trimmed(std::string_view text) {
  // Dropping the carriage return lets scripts with Windows line ends parse.
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// Parses one line's arguments into step; an error message when they do not fit.
std::string parseArguments(ScriptCommand command, const std::string& rest, ScriptStep* step) {
  std::istringstream words(rest);
  std::vector<std::string> list;
  for (std::string word; words >> word;) list.push_back(word);
  int64_t first = 0;
  int64_t second = 0;
  switch (command) {
    case ScriptCommand::kWait:
      if (list.size() != 1 || !parseInteger(list[0], 0, kLongestWaitMs, &first)) {
        return "needs one number of milliseconds (0 to 86400000)";
      }
      step->x = static_cast<int32_t>(first);
      return {};
    case ScriptCommand::kMove:
    case ScriptCommand::kClick:
    case ScriptCommand::kRightClick:
      if (list.size() != 2 || !parseInteger(list[0], -32768, 32767, &first) ||
          !parseInteger(list[1], -32768, 32767, &second)) {
        return "needs two whole numbers X Y (screen coordinates)";
      }
      step->x = static_cast<int32_t>(first);
      step->y = static_cast<int32_t>(second);
      return {};
    case ScriptCommand::kKey:
      if (list.size() != 1 || !parseInteger(list[0], 1, 255, &first)) {
        return "needs one virtual key number (1 to 255, decimal or 0x hex)";
      }
      step->x = static_cast<int32_t>(first);
      return {};
    case ScriptCommand::kType:
      if (rest.empty()) return "needs the text to type";
      // Taken from the line instead of the split words, so spaces inside the text survive; those
      // at its ends are already trimmed.
      step->text = rest;
      return {};
    case ScriptCommand::kDrop:
    case ScriptCommand::kSnapshot:
      if (rest.empty()) return "needs a file path";
      step->text = rest;
      return {};
    case ScriptCommand::kClose:
    case ScriptCommand::kQuit:
      if (!list.empty()) return "takes no arguments";
      return {};
  }
  return "unknown command";
}

}  // namespace

// All or nothing: the first bad line gives null and a message with its number, and no partial
// script is returned.
std::unique_ptr<HeadlessScript> HeadlessScript::parse(std::string_view text, std::string* error) {
  std::vector<ScriptStep> steps;
  int32_t lineNumber = 0;
  size_t at = 0;
  // The test includes the end of the text, so a last line without a newline is still read; at then
  // becomes size + 1 and the loop ends.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trimmed(text.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    // A # starts a comment only at the beginning of a line; in "type #1" it is text.
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : trimmed(line.substr(space));
    const CommandName* found = nullptr;
    for (const CommandName& command : kCommands) {
      if (name == command.name) found = &command;
    }
    std::string problem;
    ScriptStep step;
    // Kept so that a snapshot failing during the run can name its line.
    step.line = lineNumber;
    if (found == nullptr) {
      problem = "unknown command \"" + name + "\"";
    } else {
      step.command = found->command;
      problem = parseArguments(found->command, rest, &step);
      if (!problem.empty()) problem = name + ": " + problem;
    }
    if (!problem.empty()) {
      if (error != nullptr) *error = "script line " + std::to_string(lineNumber) + ": " + problem;
      return nullptr;
    }
    steps.push_back(std::move(step));
  }
  return std::unique_ptr<HeadlessScript>(new HeadlessScript(std::move(steps)));
}

std::unique_ptr<HeadlessScript> HeadlessScript::load(const char* path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error != nullptr) *error = std::string("cannot read the headless script ") + path;
    return nullptr;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string problem;
  auto script = parse(text.str(), &problem);
  if (script == nullptr && error != nullptr) *error = std::string(path) + ": " + problem;
  return script;
}

// Lets the backend's waitEvents() end its jump in time where the script goes on; false when no
// wait is pending.
bool HeadlessScript::resumeTime(uint64_t* ns) const {
  if (!m_waiting) return false;
  *ns = m_resumeNs;
  return true;
}

// Runs steps until one returns true, then gives control back so the message loop can handle the
// queued events before the next step. False means the script is waiting and has nothing to do yet.
bool HeadlessScript::runNext(HeadlessBackend& backend) {
  // The backend compares m_resumeNs with its own clock, so this value must be nanoseconds on that
  // same clock.
  uint64_t now = static_cast<uint64_t>(performanceCounter()) * 100;
  if (m_waiting) {
    if (now < m_resumeNs) return false;
    m_waiting = false;
  }
  while (m_next < m_steps.size()) {
    const ScriptStep& step = m_steps[m_next++];
    if (step.command == ScriptCommand::kWait) {
      if (step.x == 0) continue;
      m_waiting = true;
      // The wait counts from when the step is reached: at 10 s, "wait 250" resumes at 10.25 s.
      m_resumeNs = now + static_cast<uint64_t>(step.x) * 1'000'000;
      return false;
    }
    if (runStep(step, backend)) return true;
  }
  // After the last step the main window is first asked to close, as a user would do. The quit
  // message follows on a later call, or at once if there is no main window or the script already
  // asked.
  if (!m_closeAsked) {
    m_closeAsked = true;
    if (Window* main = mainTopLevelWindow()) {
      backend.requestClose(main);
      return true;
    }
  }
  postQuitMessage(0);
  return true;
}

// True ends this turn of runNext(); false lets it go straight on to the next step.
bool HeadlessScript::runStep(const ScriptStep& step, HeadlessBackend& backend) {
  Window* main = mainTopLevelWindow();
  switch (step.command) {
    // runNext() handles waits itself and does not pass them here.
    case ScriptCommand::kWait:
      return false;
    case ScriptCommand::kMove:
      backend.movePointer(step.x, step.y);
      return true;
    case ScriptCommand::kClick:
      backend.click(step.x, step.y);
      return true;
    case ScriptCommand::kRightClick:
      backend.rightClick(step.x, step.y);
      return true;
    case ScriptCommand::kKey:
      backend.tapKey(step.x);
      return true;
    case ScriptCommand::kType:
      backend.typeText(step.text.c_str());
      return true;
    case ScriptCommand::kDrop: {
      if (main == nullptr) return false;
      WinRect area = windowRect(main);
      // Files land in the middle of the main window: edges at 100 and 740 give x = 420.
      WinPoint centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
      backend.dropFiles({step.text}, centre.x, centre.y);
      return true;
    }
    case ScriptCommand::kSnapshot:
      // A missing window and a failed write are both reported, and the script carries on. The
      // picture shows what was presented so far, so a script should wait first if drawing is still
      // due.
      if (main == nullptr || !writeWindowSnapshot(backend, main, step.text)) {
        std::fprintf(stderr, "script line %d: no snapshot written to %s\n", step.line, step.text.c_str());
      }
      return false;
    case ScriptCommand::kClose:
      // Set even without a main window, so the end of the script does not ask a second time.
      m_closeAsked = true;
      if (main == nullptr) return false;
      backend.requestClose(main);
      return true;
    case ScriptCommand::kQuit:
      // Quits without a close request, so the main window is not asked.
      postQuitMessage(0);
      return true;
  }
  return false;
}
